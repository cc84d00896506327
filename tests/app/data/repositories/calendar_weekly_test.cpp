/*
 * Runs the calendar and weekly content repositories against a backend holding freshly made rows,
 * then reopens the same state without a network to see which reads still have an answer. The first
 * phase fills the cache through a signed-in scope; its options are carried into a second scope,
 * where the repository must fall back to what was cached. Log lines captured in the second phase
 * show that the fallback was taken. What is expected offline therefore depends on which reads ran
 * online, and in what order.
 */
#include "app/core/db/database_providers.h"
#include "app/data/repositories/weekly_content_repository.h"
#include "app/features/calendar/calendar_providers.h"
#include "platform/core/errors.h"
#include "platform/core/uuid.h"
#include "platform/core/write_refused.h"
#include "tests/app/data/repositories/repository_test_support.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_task.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;
using platform::core::BackendError;

namespace {

// Returned by pointer so that a test can close the online scope with reset() before it opens the
// offline one.
std::unique_ptr<AppTestScope> signedInScope(const TestUser &user)
{
    auto scope = std::make_unique<AppTestScope>();
    signIn(*scope, user);
    return scope;
}

// Keeps the order of the events, so comparing the result also checks the repository's sort order.
QStringList titlesOf(const QList<CalendarEvent> &events)
{
    QStringList titles;
    for (const CalendarEvent &event : events)
        titles << event.title();
    return titles;
}

// Sorts its own copy. It is for results whose order a test does not pin down, such as rows
// answered from the cache.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Leaves the id unset, so an id on the event that createEvent returns must have come from the
// save.
CalendarEvent event(const QString &schoolId, const QString &title, QDate start, QDate end, bool yearly = false)
{
    CalendarEvent::Fields f;
    f.schoolId = schoolId;
    f.title = title;
    f.startDate = start;
    f.endDate = end;
    f.eventType = CalendarEventType::celebration;
    f.isYearly = yearly;
    return CalendarEvent(f);
}

// Built by hand on the scope's client and the container's cache service, so entries a test reads
// or plants through that service are the ones the repository sees.
WeeklyContentRepository weeklyRepository(AppTestScope &scope)
{
    return WeeklyContentRepository(scope.client(), scope.container().read(entityCacheServiceProvider));
}

// Writes through the service request helper, not a signed-in scope, so one call serves whichever
// user the test is preparing.
void setBirthDate(const TestUser &user, const QString &date)
{
    serviceRequest("PATCH", "/rest/v1/user_profiles?id=eq." + user.id,
                   QJsonDocument(QJsonObject{{"date_of_birth", date}}).toJson());
}

} // namespace

TEST(CalendarEventsRepository, RangeReadsAreCachedAndAnsweredWholeOffline)
{
    const TestSchool school = freshSchool();
    auto online = signedInScope(school.admin);
    QString fairId;
    {
        // The handle lives in an inner block, so it is released before the scope it came from is
        // reset.
        auto repo = online->container().read(calendarEventsRepositoryProvider);
        // Month-spanning, yearly, and later in the year.
        const CalendarEvent fair = runTask(
            repo->createEvent(event(school.id, "Fair", QDate(2025, 3, 28), QDate(2025, 4, 2))));
        fairId = fair.id();
        EXPECT_FALSE(fairId.isEmpty());
        EXPECT_EQ(fair.eventType(), CalendarEventType::celebration);
        runTask(repo->createEvent(event(school.id, "Founders", QDate(2020, 3, 10), QDate(2020, 3, 10), true)));
        runTask(repo->createEvent(event(school.id, "Concert", QDate(2025, 6, 5), QDate(2025, 6, 5))));
        EXPECT_EQ(serviceRows("calendar_events", "title=eq.Concert&school_id=eq." + school.id)
                      .at(0)
                      .toObject()["start_date"]
                      .toString(),
                  "2025-06-05");

        // Fair runs from 28 March to 2 April, so it overlaps this range and the April to June one
        // below. Being in the range is a matter of overlap, not of the start date alone.
        EXPECT_EQ(titlesOf(runTask(repo->fetchEventsForSchool(school.id, "2025-03-01", "2025-03-31"))),
                  QStringList{"Fair"});
        EXPECT_EQ(titlesOf(runTask(repo->fetchEventsForSchool(school.id, "2025-04-01", "2025-06-30"))),
                  (QStringList{"Concert", "Fair"}))
            << "start date descending";
        EXPECT_EQ(titlesOf(runTask(repo->fetchYearlyEvents(school.id))), QStringList{"Founders"});

        // An update sends a whole event, so the id, school and dates are filled in again beside
        // the new title and colour.
        CalendarEvent::Fields renamed;
        renamed.id = fair.id();
        renamed.schoolId = school.id;
        renamed.title = QStringLiteral("Spring fair");
        renamed.startDate = fair.startDate();
        renamed.endDate = fair.endDate();
        renamed.color = QStringLiteral("#112233");
        const CalendarEvent updated = runTask(repo->updateEvent(CalendarEvent(renamed)));
        EXPECT_EQ(updated.title(), QStringLiteral("Spring fair"));
        EXPECT_EQ(updated.displayColor(), QColor(0x11, 0x22, 0x33));
        // Deletes the row after Fair was cached by the range reads above. The offline part relies
        // on that order: the deletion leaves the cached copy in place, still under its old title.
        runTask(repo->deleteEvent(fairId));
        EXPECT_TRUE(serviceRows("calendar_events", "id=eq." + fairId).isEmpty());

        // The same fields under an unused id, so the update matches no row and must be refused
        // instead of passing silently.
        renamed.id = platform::core::newUuidV4();
        EXPECT_THROW(runTask(repo->updateEvent(CalendarEvent(renamed))), platform::core::WriteRefused)
            << "no such event";
    }
    // Has to be taken while the online scope still exists, because the options are derived from
    // it.
    const AppTestScope::Options offline = offlineOptions(*online);
    online.reset();

    AppTestScope scope(offline);
    auto repo = scope.container().read(calendarEventsRepositoryProvider);
    LogCapture log;
    // Whatever the range: every cached event of the school, the deleted one included.
    EXPECT_EQ(sorted(titlesOf(runTask(repo->fetchEventsForSchool(school.id, "2030-01-01", "2030-01-31")))),
              (QStringList{"Concert", "Fair"}));
    // Founders was read online just before, yet nothing comes back: an empty list here stands for
    // no copy, not for no yearly events.
    EXPECT_TRUE(runTask(repo->fetchYearlyEvents(school.id)).isEmpty()) << "the yearly read keeps no copy";
    EXPECT_TRUE(runTask(repo->fetchEventsForSchool(platform::core::newUuidV4(), "2025-01-01", "2025-12-31")).isEmpty());
    // Two calls, one for the known school and one for an unknown id. The fallback is logged even
    // when it finds nothing.
    EXPECT_EQ(log.linesStartingWith("[Calendar] fetchEventsForSchool offline → cache: ").size(), 2);
    EXPECT_EQ(log.linesStartingWith("[Calendar] fetchYearlyEvents offline → cache: ").size(), 1);
}

TEST(CalendarEventsRepository, BirthdaysOfAClassAndOfTheStaff)
{
    const TestSchool school = freshSchool();
    // Two enrolled children and an inactive one. Gone has a birth date between the other two, so
    // only is_active can keep it out of the result.
    addChild(school.id, school.classId, "Older", QJsonObject{{"date_of_birth", "2020-02-29"}});
    addChild(school.id, school.classId, "Younger", QJsonObject{{"date_of_birth", "2022-11-03"}});
    addChild(school.id, school.classId, "Gone", QJsonObject{{"date_of_birth", "2021-01-01"}, {"is_active", false}});

    // Four users cover the staff filter: admin and teacher have a staff role and a date, undated
    // has a role but no date, and parent has a date but no staff role. Two entries should remain.
    setBirthDate(school.admin, "1985-04-02");
    const TestUser teacher = signUpUser(QStringLiteral("teacher"));
    grantRole(teacher, school.id, QStringLiteral("teacher"), school.classId);
    setBirthDate(teacher, "1990-08-15");
    const TestUser undated = signUpUser(QStringLiteral("undated"));
    grantRole(undated, school.id, QStringLiteral("headmaster"));
    const TestUser parent = signUpUser(QStringLiteral("parent"));
    grantRole(parent, school.id, QStringLiteral("parent"));
    setBirthDate(parent, "1988-01-01");

    auto online = signedInScope(school.admin);
    {
        auto repo = online->container().read(calendarEventsRepositoryProvider);
        const QList<ChildBirthday> children = runTask(repo->fetchBirthdaysForClass(school.classId));
        ASSERT_EQ(children.size(), 2);
        EXPECT_EQ(children[0].firstName(), QStringLiteral("Younger")) << "youngest first";
        EXPECT_EQ(children[1].dateOfBirth(), QDate(2020, 2, 29));
        // 2026 - 2020 = 6, although 2026 has no 29 February for the birthday to fall on.
        EXPECT_EQ(children[1].turningAge(2026), 6);

        QStringList staff;
        // Joins role and date into one string, so that a date paired with the wrong role fails the
        // comparison.
        for (const StaffBirthday &b : runTask(repo->fetchStaffBirthdays(school.id)))
            staff << b.role() + QLatin1Char(' ') + b.dateOfBirth().toString(Qt::ISODate);
        EXPECT_EQ(sorted(staff), (QStringList{"admin 1985-04-02", "teacher 1990-08-15"}));
    }
    const AppTestScope::Options offline = offlineOptions(*online);
    online.reset();

    AppTestScope scope(offline);
    auto repo = scope.container().read(calendarEventsRepositoryProvider);
    LogCapture log;
    // The same lists were read online above, so the empty answers show that birthdays are not kept
    // for offline use and that the network failure is not thrown.
    EXPECT_TRUE(runTask(repo->fetchBirthdaysForClass(school.classId)).isEmpty());
    EXPECT_TRUE(runTask(repo->fetchStaffBirthdays(school.id)).isEmpty());
    EXPECT_TRUE(runTask(repo->fetchStaffBirthdays(QString())).isEmpty());
    EXPECT_EQ(log.linesStartingWith("[Calendar] fetchBirthdaysForClass offline: ").size(), 1);
    EXPECT_EQ(log.linesStartingWith("[Calendar] fetchStaffBirthdays offline: ").size(), 1)
        << "an empty school id sends nothing";
}

TEST(WeeklyContentRepository, WeeksAreReadByTheirMondayAndKeptForOfflineUse)
{
    const TestSchool school = freshSchool();
    auto online = signedInScope(school.admin);
    auto cache = online->container().read(entityCacheServiceProvider);
    // The cache key is the class id, a bar and the ISO date of the week's Monday.
    const QString weekKey = school.classId + "|2025-03-03";
    {
        auto repo = weeklyRepository(*online);
        // Asked before anything is saved: a missing week is an empty optional, not an error.
        EXPECT_FALSE(runTask(repo.getWeeklyContent(school.classId, QDate(2025, 3, 5))).has_value());

        WeeklyContent::Fields f;
        f.classId = school.classId;
        f.schoolId = school.id;
        f.weekStart = QDate(2025, 3, 3);
        f.theme = QStringLiteral("Ocean");
        f.songs = QStringList{"Baby Shark"};
        f.createdBy = school.admin.id;
        const WeeklyContent saved = runTask(repo.saveWeeklyContent(WeeklyContent(f)));
        EXPECT_FALSE(saved.id().isEmpty());
        EXPECT_FALSE(runTask(cache->get("weekly_content", weekKey)).has_value()) << "a save keeps no copy";

        // Wednesday and Sunday belong to the week of Monday 3 March.
        for (const QDate day : {QDate(2025, 3, 5), QDate(2025, 3, 9), QDate(2025, 3, 3)}) {
            // Sunday 9 March goes back six days to Monday 3 March, so the Sunday closes the week
            // and does not open the next one.
            const auto read = runTask(repo.getWeeklyContent(school.classId, day));
            ASSERT_TRUE(read.has_value()) << day.toString(Qt::ISODate).toStdString();
            EXPECT_EQ(read->theme(), QStringLiteral("Ocean"));
            EXPECT_EQ(read->weekStart(), QDate(2025, 3, 3));
        }
        // Three reads leave one entry, because the three days map to the same Monday and so to the
        // same key.
        EXPECT_EQ(runTask(cache->list("weekly_content", "class:" + school.classId)).size(), 1);

        // The fields still carry no id, so getting the first id back means the save found the
        // existing row by class and week. No read follows, and the cache keeps Ocean.
        f.theme = QStringLiteral("Space");
        EXPECT_EQ(runTask(repo.saveWeeklyContent(WeeklyContent(f))).id(), saved.id()) << "one row per class and week";

        // A week without a row answers none online, whatever the cache holds.
        runTask(cache->put("weekly_content", school.classId + "|2025-03-10", saved.toUpsertMap()));
        // 12 March belongs to Monday 10 March, the key planted just above. The planted entry stays
        // in the cache for the last check of this test.
        EXPECT_FALSE(runTask(repo.getWeeklyContent(school.classId, QDate(2025, 3, 12))).has_value());
    }
    const AppTestScope::Options offline = offlineOptions(*online);
    online.reset();

    AppTestScope scope(offline);
    auto repo = weeklyRepository(scope);
    LogCapture log;
    // Friday 7 March maps to Monday 3 March, which was read online.
    const auto cached = runTask(repo.getWeeklyContent(school.classId, QDate(2025, 3, 7)));
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(cached->theme(), QStringLiteral("Ocean")) << "the copy of the last online read, not the save";
    // Monday 7 April was never read, so there is no copy and the answer is none instead of the
    // network failure.
    EXPECT_FALSE(runTask(repo.getWeeklyContent(school.classId, QDate(2025, 4, 7))).has_value());
    // Counted before the last call below, which also asks for a week offline; moving this line
    // down could change the number.
    EXPECT_EQ(log.linesStartingWith("[WeeklyContent] getWeeklyContent offline → cache: ").size(), 2);
    // A cached copy the reader rejects reaches the caller.
    EXPECT_THROW(runTask(repo.getWeeklyContent(school.classId, QDate(2025, 3, 10))), platform::core::DecodeError);
}
