// Times entered on this device are the same instants on every backend and
// device. The program runs in a zone with daylight-saving changes; the table
// runs against the stand-in with its sessions in UTC (as the hosted service's)
// and against one whose sessions run in the program's zone (a school whose
// database is set to its own zone).
#include "app/core/db/database_providers.h"
#include "app/core/sync/sync_worker.h"
#include "app/data/repositories/daily_log_repository.h"
#include "app/data/repositories/dashboard_repository.h"
#include "app/features/incidents/incident_providers.h"
#include "platform/core/date_time.h"
#include "platform/core/uuid.h"
#include "tests/app/support/day_changes.h"
#include "tests/app/support/outbox_drain.h"
#include "tests/app/support/staff_school.h"
#include "tests/backend/support/backend_process.h"
#include "tests/support/run_task.h"

#include <QByteArray>
#include <QJsonArray>
#include <ctime>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;
using platform::core::formatInstant;
using platform::core::parseInstant;

namespace {

// Runs while the program's globals are set up, before main starts a test, because local times are
// worked out from TZ. tzset makes the C library read the new value. The bool only gives the lambda
// a place to run at namespace scope.
const bool zoneSet = [] {
    qputenv("TZ", kZonedBackendZone);
    tzset();
    return true;
}();

// Used both for the times entered and for those expected back, so the two sides take the zone's
// rules, clock changes included, in the same way.
QDateTime at(const QDate &date, const QTime &time)
{
    return QDateTime(date, time, Qt::LocalTime);
}

// An instant as the device shows it: local time, with the offset to tell
// the hours of a daylight-saving change apart.
std::string shown(const std::optional<QDateTime> &instant)
{
    // An absent instant and one that failed to parse both give "none". The expected side comes
    // from a real local time, so a lost value fails the comparison instead of crashing it.
    return instant && instant->isValid() ? formatInstant(*instant).toStdString() : "none";
}

// One child's day as entered: a nap, a nappy change, a bottle and an
// incident, and the arrival marked when the day is saved.
struct Row {
    // Names the row in the failure trace.
    const char *what;
    QDate date;
    QTime napFrom, napTo, nappy, bottle, incident;
    bool offline = false; // entered offline, sent by the next drain
};

// What check needs to find a row's records again and judge them. The log is found by date, the
// incident by its id.
struct Entered {
    Row row;
    QDateTime before, after; // around the arrival
    QString incidentId;
};

// Runs each test body once per backend. The bool picks the backend, and a scope built from
// options() talks to that one.
class InstantRoundTrip : public ::testing::TestWithParam<bool> {
protected:
    // The param: the stand-in's sessions run in UTC.
    const BackendInfo &standIn() const { return GetParam() ? test::backend() : zonedBackend(); }
    AppTestScope::Options options() const
    {
        // Only the address differs from the default options.
        AppTestScope::Options o;
        o.url = QUrl(standIn().apiUrl);
        return o;
    }
};

// Enters every row on one device, then reads all of them back from three places: the same device
// online, the same device from its local tables, and a second client. Reading starts after the
// last row is entered and drained, so each place must show all the days.
TEST_P(InstantRoundTrip, TimesEnteredHereReadBackAsTheSameLocalTimesOnEveryDevice)
{
    // Each row needs a date of its own, since check expects exactly one log with one nap, one
    // nappy and one bottle per date. In the clock-change row the nap starts before the change and
    // ends after it, so its ends carry different offsets; one offset used for the whole day would
    // move one of them by an hour.
    const Row rows[] = {
        {"entered at 10:00", QDate::currentDate(), {10, 0}, {10, 45}, {10, 0}, {10, 0}, {10, 0}},
        {"the night the clocks go forward", QDate(2026, 3, 29), {1, 30}, {3, 30}, {3, 30}, {1, 30}, {3, 30}},
        {"entered offline at 10:00", QDate(2026, 7, 15), {10, 0}, {10, 45}, {10, 0}, {10, 0}, {10, 0}, true},
    };
    const StaffSchool school = freshStaffSchool(QStringLiteral("admin"));
    const QString child = addChild(school.schoolId, school.classId, std::nullopt, QStringLiteral("Ayanda"),
                                   QStringLiteral("2022-05-17"));
    AppTestScope here(options());
    signIn(here, school.staff);

    QList<Entered> entered;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // Null for an online row, which then uses the signed-in scope itself. The reference below
        // lets the rest of the loop be the same for both.
        std::unique_ptr<AppTestScope> away = row.offline ? offlineScope(here) : nullptr;
        AppTestScope &scope = away ? *away : here;
        auto &c = scope.container();
        DailyLogRepository logs(scope.client(), c.read(appDatabaseProvider), c.read(outboxServiceProvider));
        // The arrival is stamped when the change is made.
        Entered e{row, QDateTime::currentDateTime(), {}, {}};
        DailyLogRepository::DaySave save;
        save.childId = child;
        save.classId = school.classId;
        save.schoolId = school.schoolId;
        save.date = row.date;
        save.change = newDayChange(child, school.classId, row.date, school.schoolId, {{"arrival_mood", "happy"}});
        save.newSleeps = {SleepEntry(QString(), at(row.date, row.napFrom), at(row.date, row.napTo), std::nullopt)};
        save.newNappies = {NappyEntry(QString(), at(row.date, row.nappy), NappyType::wet, std::nullopt)};
        save.newMilks = {MilkEntry(QString(), at(row.date, row.bottle), 120, MilkSource::formula, std::nullopt)};
        runTask(logs.saveDay(save));
        // Taken before the drain. For the offline row this means the arrival must be the time of
        // entry: one stamped only when the queue is sent would come after this bound.
        e.after = QDateTime::currentDateTime();
        // Incidents go through their own repository, not through saveDay. The id returned here,
        // offline too, must be the one the backend ends up with, because check looks the report up
        // by it.
        e.incidentId = runTask(c.read(incidentsRepositoryProvider)
                                   ->createIncident(child, school.schoolId, school.classId, QStringLiteral("minor"),
                                                    at(row.date, row.incident), QStringLiteral("Bumped a knee"),
                                                    std::nullopt, QStringLiteral("Ice pack"), false, std::nullopt,
                                                    school.staff.id))
                           .id();
        // The offline scope is closed first; then the online one sends what was queued. Without
        // the drain the second client would find no log for this date.
        if (away) {
            away.reset();
            drainOnce(here);
        }
        entered << e;
    }

    // The local copy of a log read from the backend keeps no arrival time.
    const auto check = [&](AppTestScope &scope, bool withArrival) {
        // Everything is read through the scope passed in, so the same expectations apply to each
        // place.
        auto &c = scope.container();
        DailyLogRepository logs(scope.client(), c.read(appDatabaseProvider), c.read(outboxServiceProvider));
        // One read covers the incidents of all rows; each is picked out by id below.
        const QList<QJsonObject> reports = runTask(c.future(adminIncidentsListProvider(school.schoolId)));
        for (const Entered &e : entered) {
            SCOPED_TRACE(e.row.what);
            const QDate date = e.row.date;
            const QList<DailyLog> day = runTask(logs.getLogsForClass(school.classId, date));
            // A failed ASSERT returns from this lambda only, so the other places are still
            // checked. It also keeps first() from being called on an empty list.
            ASSERT_EQ(day.size(), 1);
            const DailyLog &log = day.first();
            if (withArrival) {
                // A missing arrival fails here too, as the first operand stops the comparison
                // before it is dereferenced.
                EXPECT_TRUE(log.arrivalTime() && *log.arrivalTime() >= e.before && *log.arrivalTime() <= e.after)
                    << shown(log.arrivalTime()) << " is not between " << shown(e.before) << " and " << shown(e.after);
            }
            ASSERT_EQ(log.sleepEntries().size(), 1);
            EXPECT_EQ(shown(log.sleepEntries().first().sleepStart()), shown(at(date, e.row.napFrom)));
            EXPECT_EQ(shown(log.sleepEntries().first().sleepEnd()), shown(at(date, e.row.napTo)));
            ASSERT_EQ(log.nappyEntries().size(), 1);
            EXPECT_EQ(shown(log.nappyEntries().first().entryTime()), shown(at(date, e.row.nappy)));
            ASSERT_EQ(log.milkEntries().size(), 1);
            EXPECT_EQ(shown(log.milkEntries().first().entryTime()), shown(at(date, e.row.bottle)));
            // Stays empty when no report has the id, which shows as "none" and fails the
            // comparison below.
            std::optional<QDateTime> occurred;
            for (const QJsonObject &report : reports)
                if (report.value("id").toString() == e.incidentId)
                    occurred = parseInstant(report.value("occurred_at").toString());
            EXPECT_EQ(shown(occurred), shown(at(date, e.row.incident)));
        }
    };
    {
        SCOPED_TRACE("this device");
        check(here, true);
    }
    {
        SCOPED_TRACE("this device offline, from its local tables");
        // Comes after the online check, whose reads have refreshed the local copies by then; hence
        // no arrival is expected.
        const auto away = offlineScope(here);
        check(*away, false);
    }
    {
        SCOPED_TRACE("a second client");
        // Built from options() and signed in by itself, not derived from the first scope, so what
        // it shows has to come from the backend.
        AppTestScope other(options());
        signIn(other, school.staff);
        check(other, true);
    }

    // The stand-in answers in its sessions' zone: the set-up is what it says.
    const Headers service{{"apikey", standIn().publishableKey.toUtf8()},
                          {"Authorization", "Bearer " + standIn().serviceRoleKey.toUtf8()}};
    // Asks over plain HTTP, because the app's own reading would turn the text into an instant and
    // lose the offset the backend wrote.
    const HttpReply reply = httpCall(standIn().apiUrl, "GET",
                                     "/rest/v1/incidents?select=occurred_at&id=eq." + entered.first().incidentId, {},
                                     service);
    const QString text = reply.json().toArray().at(0)["occurred_at"].toString();
    // The last six characters are the offset, such as "+02:00". For the zoned backend the expected
    // offset is taken from the same instant formatted in the program's zone, so it holds in summer
    // and in winter.
    EXPECT_TRUE(text.endsWith(GetParam() ? QStringLiteral("+00:00") : formatInstant(parseInstant(text)).right(6)))
        << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(StandIn, InstantRoundTrip, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &sessions) {
                             // Test names may hold only letters, digits and underscores, so the
                             // zones are spelt out as words.
                             return sessions.param ? "SessionsInUtc" : "SessionsInTheProgramsZone";
                         });

// Writes an earlier version queued with local times without an offset go out
// as those local times.
TEST(QueuedInstants, TimesQueuedWithoutAnOffsetAreSentAsThisDevicesLocalTimes)
{
    const StaffSchool school = freshStaffSchool(QStringLiteral("admin"));
    const QString child = addChild(school.schoolId, school.classId, std::nullopt, QStringLiteral("Ayanda"),
                                   QStringLiteral("2022-05-17"));
    const QDate summer(2026, 7, 15);
    // The log is stored directly, so that the queued nap has an existing row to refer to.
    const QString logId = serviceInsert(QStringLiteral("daily_logs"),
                                        {{"child_id", child},
                                         {"school_id", school.schoolId},
                                         {"class_id", school.classId},
                                         {"log_date", "2026-07-15"}})
                              .value("id")
                              .toString();
    AppTestScope scope;
    signIn(scope, school.staff);
    auto outbox = scope.container().read(outboxServiceProvider);
    // The ids are made here so that the rows can be found by them after the drain.
    const QString nap = platform::core::newUuidV4();
    const QString incident = platform::core::newUuidV4();
    // Put straight into the outbox, since the repositories would not write such times today. A
    // session in UTC would take a bare 10:00 as 10:00 UTC, which a device two hours ahead would
    // show as 12:00.
    runTask(outbox->enqueue(QStringLiteral("sleep_entry"), QStringLiteral("insert"), nap,
                            QJsonObject{{"id", nap},
                                        {"child_id", child},
                                        {"daily_log_id", logId},
                                        {"sleep_start", "2026-07-15T10:00:00.000"},
                                        {"sleep_end", "2026-07-15T10:45:00.000"}}));
    // A second kind of record with a differently named time field, so the handling of naps alone
    // is not enough to pass.
    runTask(outbox->enqueue(QStringLiteral("incident"), QStringLiteral("insert"), incident,
                            QJsonObject{{"id", incident},
                                        {"child_id", child},
                                        {"school_id", school.schoolId},
                                        {"class_id", school.classId},
                                        {"severity", "minor"},
                                        {"occurred_at", "2026-07-15T10:00:00.000"},
                                        {"description", "Bumped a knee"},
                                        {"action_taken", "Ice pack"},
                                        {"first_aid_given", false},
                                        {"reported_by", school.staff.id}}));
    drainOnce(scope);

    const QJsonArray naps = serviceSelect("sleep_entries?id=eq." + nap);
    ASSERT_EQ(naps.size(), 1);
    EXPECT_EQ(shown(parseInstant(naps.at(0)["sleep_start"].toString())), shown(at(summer, {10, 0})));
    EXPECT_EQ(shown(parseInstant(naps.at(0)["sleep_end"].toString())), shown(at(summer, {10, 45})));
    const QJsonArray incidents = serviceSelect("incidents?id=eq." + incident);
    ASSERT_EQ(incidents.size(), 1);
    EXPECT_EQ(shown(parseInstant(incidents.at(0)["occurred_at"].toString())), shown(at(summer, {10, 0})));
}

// The dashboard counts the incidents of the local day, whatever the zone the
// backend compares in.
TEST(DashboardInstants, TodaysIncidentsAreThoseOfTheLocalDay)
{
    const StaffSchool school = freshStaffSchool(QStringLiteral("admin"));
    const QString child = addChild(school.schoolId, school.classId, std::nullopt, QStringLiteral("Ayanda"),
                                   QStringLiteral("2022-05-17"));
    const QDate today = QDate::currentDate();
    // Three of the five fall on the local day. In a zone two hours ahead, 00:30 is 22:30 UTC of
    // the day before, so counting by the UTC day would give 2. The outer two catch a range that
    // reaches too far at either end.
    const QDateTime times[] = {
        at(today.addDays(-1), {23, 30}), // not today
        at(today, {0, 30}), // still yesterday in UTC
        at(today, {12, 0}),
        at(today, {23, 30}),
        at(today.addDays(1), {3, 0}), // not today
    };
    // Stored with their offsets, so the instants are the same whatever zone the session runs in
    // and only the counting is under test.
    for (const QDateTime &time : times)
        serviceInsert(QStringLiteral("incidents"),
                      {{"child_id", child},
                       {"school_id", school.schoolId},
                       {"class_id", school.classId},
                       {"occurred_at", formatInstant(time)},
                       {"severity", "minor"},
                       {"description", "Bumped"},
                       {"action_taken", "Hug"},
                       {"reported_by", school.staff.id}});
    AppTestScope scope;
    signIn(scope, school.staff);
    DashboardRepository repository(scope.client());
    EXPECT_EQ(runTask(repository.getTodayIncidentCount(school.schoolId, std::nullopt)), 3);
}

} // namespace
