// The dashboard's figures against the stand-in: counts of the rows it returns,
// narrowed to a teacher's class, and zeros offline.
#include "app/data/repositories/dashboard_repository.h"
#include "app/features/dashboard/dashboard_providers.h"
#include "tests/app/support/rewriting_transport.h"
#include "tests/app/support/staff_school.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_task.h"

#include <QDate>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

QString today()
{
    return QDate::currentDate().toString(Qt::ISODate);
}
QString tomorrow()
{
    return QDate::currentDate().addDays(1).toString(Qt::ISODate);
}
QString yesterday()
{
    return QDate::currentDate().addDays(-1).toString(Qt::ISODate);
}

QString child(const StaffSchool &school, const QString &classId, bool active = true)
{
    return addChild(school.schoolId, classId, std::nullopt, QStringLiteral("Kid"), "2021-01-01", active);
}

void logDay(const StaffSchool &school, const QString &childId, const QString &classId, const QJsonValue &present,
            const QString &date = today())
{
    serviceInsert(QStringLiteral("daily_logs"),
                  QJsonObject{{"child_id", childId},
                              {"school_id", school.schoolId},
                              {"class_id", classId},
                              {"log_date", date},
                              {"is_present", present}});
}

void addIncident(const StaffSchool &school, const QString &childId, const QString &classId, const QString &occurredAt)
{
    serviceInsert(QStringLiteral("incidents"),
                  QJsonObject{{"child_id", childId},
                              {"school_id", school.schoolId},
                              {"class_id", classId},
                              {"occurred_at", occurredAt},
                              {"severity", "minor"},
                              {"description", "Bumped"},
                              {"action_taken", "Hug"},
                              {"reported_by", school.staff.id}});
}

// A scope whose requests are counted by table ("GET message_threads").
struct CountedScope {
    std::shared_ptr<RewritingTransport> transport = std::make_shared<RewritingTransport>();
    QStringList requests;
    std::unique_ptr<AppTestScope> scope;

    CountedScope()
    {
        transport->answer = [this](const platform::backend::HttpRequest &request) {
            requests << QString::fromLatin1(request.method) + QLatin1Char(' ') + request.url.path().section('/', -1);
            return std::optional<platform::backend::HttpResponse>();
        };
        AppTestScope::Options options;
        options.transport = transport;
        scope = std::make_unique<AppTestScope>(std::move(options));
    }
    DashboardRepository repository() { return DashboardRepository(scope->client()); }
};

} // namespace

TEST(DashboardRepository, AttendanceCountsTodaysLogsAgainstActiveChildren)
{
    struct Case {
        const char *name;
        int active;
        QList<QJsonValue> logs; // today's logs of active children, one child each
        QList<QJsonValue> leftLogs; // today's logs of children since deactivated
        AttendanceSummary expected;
        int logQueries;
    };
    const QJsonValue yes(true), no(false), null;
    const QList<Case> cases = {
        {"six present, two absent", 10, {yes, yes, yes, yes, yes, yes, no, no}, {}, {6, 2, 2, 10}, 1},
        {"a null presence is absence", 3, {yes, null}, {}, {1, 1, 1, 3}, 1},
        {"logs of children since deactivated", 2, {yes, yes}, {yes, no}, {3, 1, -2, 2}, 1},
        {"no active children", 0, {}, {yes}, AttendanceSummary::zero(), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const StaffSchool school = freshStaffSchool(QStringLiteral("admin"));
        QStringList active;
        for (int i = 0; i < c.active; ++i)
            active << child(school, school.classId);
        for (int i = 0; i < c.logs.size(); ++i)
            logDay(school, active.at(i), school.classId, c.logs.at(i));
        for (const QJsonValue &present : c.leftLogs)
            logDay(school, child(school, school.classId, false), school.classId, present);
        if (c.active > 0) // yesterday's log never counts
            logDay(school, active.constLast(), school.classId, yes, yesterday());

        CountedScope counted;
        signIn(*counted.scope, school.staff);
        const AttendanceSummary summary = runTask(
            counted.repository().getTodayAttendance(school.schoolId, std::nullopt));
        EXPECT_EQ(summary, c.expected);
        EXPECT_EQ(counted.requests.count(QStringLiteral("GET daily_logs")), c.logQueries);
    }
}

TEST(DashboardRepository, UnreadCountsOthersUnreadMessagesInTheSchoolsThreads)
{
    const StaffSchool school = freshStaffSchool(QStringLiteral("admin"));
    CountedScope counted;
    signIn(*counted.scope, school.staff);
    counted.requests.clear();
    EXPECT_EQ(runTask(counted.repository().getUnreadMessageCount(school.schoolId, school.staff.id)), 0);
    EXPECT_EQ(counted.requests, QStringList{QStringLiteral("GET message_threads")});

    const TestUser parent = signUpUser(QStringLiteral("parent"));
    const QString first = addThread(school.schoolId, std::nullopt, QStringLiteral("One"), "2026-01-01T08:00:00Z");
    const QString second = addThread(school.schoolId, std::nullopt, QStringLiteral("Two"), "2026-01-02T08:00:00Z");
    addMessage(first, parent.id, QStringLiteral("unread"), "2026-01-01T09:00:00Z");
    addMessage(second, parent.id, QStringLiteral("unread too"), "2026-01-02T09:00:00Z");
    addMessage(second, parent.id, QStringLiteral("read"), "2026-01-02T09:10:00Z", "2026-01-02T10:00:00Z");
    addMessage(second, school.staff.id, QStringLiteral("own"), "2026-01-02T11:00:00Z");
    const StaffSchool other = freshStaffSchool(QStringLiteral("admin"));
    addMessage(addThread(other.schoolId, std::nullopt, QStringLiteral("Elsewhere"), "2026-01-01T08:00:00Z"), parent.id,
               QStringLiteral("not ours"), "2026-01-01T09:00:00Z");

    EXPECT_EQ(runTask(counted.repository().getUnreadMessageCount(school.schoolId, school.staff.id)), 2);
}

TEST(DashboardRepository, IncidentsOfTodayUpToTheLastSecond)
{
    const StaffSchool school = freshStaffSchool(QStringLiteral("admin"));
    const QString kid = child(school, school.classId);
    addIncident(school, kid, school.classId, today() + "T00:00:00");
    addIncident(school, kid, school.classId, today() + "T23:59:59");
    addIncident(school, kid, school.classId, tomorrow() + "T00:00:00");
    addIncident(school, kid, school.classId, yesterday() + "T23:59:59");
    AppTestScope scope;
    signIn(scope, school.staff);
    DashboardRepository repository(scope.client());
    EXPECT_EQ(runTask(repository.getTodayIncidentCount(school.schoolId, std::nullopt)), 2);
}

TEST(DashboardRepository, ATeacherSeesTheClassAndTheSchoolsUnreadAnAdministratorTheSchool)
{
    const StaffSchool school = freshStaffSchool(QStringLiteral("teacher"), true);
    const QString otherClass = createClass(school.schoolId);
    const TestUser admin = signUpUser(QStringLiteral("admin"));
    grantRole(admin, school.schoolId, QStringLiteral("admin"));
    const TestUser parent = signUpUser(QStringLiteral("parent"));

    const QString own1 = child(school, school.classId);
    const QString own2 = child(school, school.classId);
    const QString away1 = child(school, otherClass);
    child(school, otherClass);
    child(school, otherClass);
    logDay(school, own1, school.classId, true);
    logDay(school, away1, otherClass, false);
    addIncident(school, own2, school.classId, today() + "T10:00:00");
    addIncident(school, away1, otherClass, today() + "T11:00:00");
    addIncident(school, away1, otherClass, today() + "T12:00:00");
    const QString thread = addThread(school.schoolId, away1, QStringLiteral("Away"), "2026-01-01T08:00:00Z");
    addMessage(thread, parent.id, QStringLiteral("hello"), "2026-01-01T09:00:00Z");

    struct Case {
        const char *name;
        TestUser user;
        int children;
        int incidents;
        AttendanceSummary attendance;
    };
    for (const Case &c :
         {Case{"teacher", school.staff, 2, 1, {1, 0, 1, 2}}, Case{"administrator", admin, 5, 3, {1, 1, 3, 5}}}) {
        SCOPED_TRACE(c.name);
        AppTestScope scope;
        signIn(scope, c.user);
        auto &container = scope.container();
        EXPECT_EQ(runTask(container.future(dashboardChildrenCountProvider)), c.children);
        EXPECT_EQ(runTask(container.future(dashboardIncidentCountProvider)), c.incidents);
        EXPECT_EQ(runTask(container.future(dashboardAttendanceProvider)), c.attendance);
        EXPECT_EQ(runTask(container.future(dashboardUnreadProvider)), 1);
    }
}

TEST(DashboardRepository, WithoutARoleTheFiguresAreZeroWithoutAQuery)
{
    CountedScope counted;
    signIn(*counted.scope, signUpUser(QStringLiteral("nobody")));
    counted.requests.clear();
    auto &container = counted.scope->container();
    EXPECT_EQ(runTask(container.future(dashboardChildrenCountProvider)), 0);
    EXPECT_EQ(runTask(container.future(dashboardUnreadProvider)), 0);
    EXPECT_EQ(runTask(container.future(dashboardIncidentCountProvider)), 0);
    EXPECT_EQ(runTask(container.future(dashboardAttendanceProvider)), AttendanceSummary::zero());
    for (const QString &request : counted.requests)
        EXPECT_FALSE(request.contains("children") || request.contains("messages") || request.contains("incidents") ||
                     request.contains("daily_logs"))
            << request.toStdString();
}

TEST(DashboardRepository, OfflineEveryFigureIsZeroAndLogged)
{
    const StaffSchool school = freshStaffSchool(QStringLiteral("admin"));
    child(school, school.classId);
    AppTestScope online;
    const auto offline = offlineScope(online);
    DashboardRepository repository(offline->client());
    LogCapture log;
    EXPECT_EQ(runTask(repository.getChildrenCount(school.schoolId, std::nullopt)), 0);
    EXPECT_EQ(runTask(repository.getUnreadMessageCount(school.schoolId, school.staff.id)), 0);
    EXPECT_EQ(runTask(repository.getTodayIncidentCount(school.schoolId, school.classId)), 0);
    EXPECT_EQ(runTask(repository.getTodayAttendance(school.schoolId, std::nullopt)), AttendanceSummary::zero());
    const QStringList lines = log.linesStartingWith(QStringLiteral("[Dashboard] "));
    ASSERT_EQ(lines.size(), 4);
    const char *operations[] = {"getChildrenCount", "getUnreadMessageCount", "getTodayIncidentCount",
                                "getTodayAttendance"};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(lines.at(i).startsWith(QStringLiteral("[Dashboard] %1 offline: ").arg(operations[i])))
            << lines.at(i).toStdString();
}
