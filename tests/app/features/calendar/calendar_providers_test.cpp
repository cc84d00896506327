// The calendar's lists against the stand-in: a month's bounds, yearly events
// merged into the month of their start, the logs of a month, offline copies.
#include "app/features/calendar/calendar_providers.h"
#include "tests/app/support/staff_school.h"
#include "tests/support/run_task.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

// Writes the row straight to the table and not through the application, so a test sets the exact
// dates the providers will read.
QString addEvent(const QString &schoolId, const QString &title, const QString &start, const QString &end,
                 bool yearly = false)
{
    return serviceInsert(QStringLiteral("calendar_events"),
                         {{"school_id", schoolId},
                          {"title", title},
                          {"start_date", start},
                          {"end_date", end},
                          {"event_type", "holiday"},
                          {"is_yearly", yearly}})
        .value(QStringLiteral("id"))
        .toString();
}

// Titles are kept in the order the provider returns them, so comparing the list also checks that
// order. The key takes month, school and year, which differs from the order of the parameters
// here.
QStringList titles(AppTestScope &scope, const QString &schoolId, int year, int month)
{
    const QList<CalendarEvent> events = runTask(
        scope.container().future(monthEventsProvider(MonthEventsKey{month, schoolId, year})));
    QStringList out;
    for (const CalendarEvent &e : events)
        out << e.title();
    return out;
}

} // namespace

TEST(CalendarProviders, MonthBoundsRunFromTheFirstToTheLastDay)
{
    const StaffSchool school = freshStaffSchool(QStringLiteral("admin"));
    AppTestScope scope;
    signIn(scope, school.staff);
    const QString sid = school.schoolId;
    // Each month under test has a row on its last day and one just outside it: 30 November and 1
    // January lie either side of December 2025, and 1 March follows the leap day of 2028. A bound
    // wrong by one day would change a list.
    addEvent(sid, "nov 30", "2025-11-30", "2025-11-30");
    addEvent(sid, "dec 31", "2025-12-31", "2025-12-31");
    addEvent(sid, "jan 1", "2026-01-01", "2026-01-01");
    addEvent(sid, "feb 29", "2028-02-29", "2028-02-29");
    addEvent(sid, "mar 1", "2028-03-01", "2028-03-01");

    EXPECT_EQ(titles(scope, sid, 2025, 12), QStringList{"dec 31"});
    EXPECT_EQ(titles(scope, sid, 2028, 2), QStringList{"feb 29"});
    // With no school id the provider answers with an empty list and does not fail.
    EXPECT_TRUE(titles(scope, QString(), 2025, 12).isEmpty());
    EXPECT_EQ(lastDayOfMonth(2027, 2), QDate(2027, 2, 28));
}

TEST(CalendarProviders, YearlyEventsJoinTheMonthOfTheirStartOnce)
{
    const StaffSchool school = freshStaffSchool(QStringLiteral("admin"));
    AppTestScope scope;
    signIn(scope, school.staff);
    const QString sid = school.schoolId;
    // The rows differ in one way each: a yearly event inside one month, a yearly one that runs
    // over a month end, and one in March that does not repeat.
    addEvent(sid, "march", "2024-03-10", "2024-03-12", true);
    addEvent(sid, "new month", "2024-01-30", "2024-02-02", true);
    addEvent(sid, "once", "2024-03-20", "2024-03-20");

    // In its own year an event is found in every month it touches, so "new month", 30 January to 2
    // February 2024, is in both months. In other years a yearly event is found only by the month
    // of its start: January 2025 has it, February 2025 does not.
    const struct {
        int year;
        int month;
        QStringList expected;
    } cases[] = {
        {2024, 3, {"once", "march"}}, // both from the month's own read
        {2026, 3, {"march"}}, // from the yearly read, still dated 2024
        {2024, 4, {}},
        {2025, 1, {"new month"}},
        {2025, 2, {}}, // reaches February only in its own year
        {2024, 2, {"new month"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(titles(scope, sid, c.year, c.month), c.expected) << c.year << "-" << c.month;
    // The provider hands a yearly event on with its stored dates. Moving it into the year in view
    // is left to CalendarMonthBuckets, so changing the date here as well would upset that
    // division.
    const QList<CalendarEvent> moved = runTask(
        scope.container().future(monthEventsProvider(MonthEventsKey{3, sid, 2026})));
    ASSERT_EQ(moved.size(), 1);
    EXPECT_EQ(moved.first().startDate(), QDate(2024, 3, 10));

    // Offline every cached event comes back undated, and a yearly one is not
    // added a second time.
    auto offline = offlineScope(scope);
    // March 2030 was not read while online, so what appears comes from copies kept by the earlier
    // reads. The list is sorted because only its content matters here, and a duplicate would still
    // show as an extra entry.
    QStringList shown = titles(*offline, sid, 2030, 3);
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"march", "new month", "once"}));
}

TEST(CalendarProviders, MonthLogsOfAClassAndTheirFailure)
{
    const StaffSchool school = freshStaffSchool(QStringLiteral("admin"));
    AppTestScope scope;
    signIn(scope, school.staff);
    const QString child = addChild(school.schoolId, school.classId, std::nullopt, "Ava", "2021-05-01");
    // The dates sit on both edges of March 2025 and one day outside each. The log of the 31st is
    // an absence, so the result also shows that absences are not filtered out.
    for (const auto &[date, present] : {std::pair{"2025-02-28", true}, std::pair{"2025-03-01", true},
                                        std::pair{"2025-03-31", false}, std::pair{"2025-04-01", true}})
        serviceInsert(QStringLiteral("daily_logs"),
                      {{"child_id", child},
                       {"school_id", school.schoolId},
                       {"class_id", school.classId},
                       {"log_date", date},
                       {"is_present", present}});

    // The key carries the 17th and not the first of the month: any day stands for its whole month,
    // and the logs of the 1st and the 31st must both come back.
    const QList<DailyLog> logs = runTask(
        scope.container().future(monthLogsProvider(MonthLogsKey{school.classId, QDate(2025, 3, 17)})));
    QList<QDate> days;
    for (const DailyLog &log : logs)
        days << log.logDate();
    std::sort(days.begin(), days.end());
    EXPECT_EQ(days, (QList<QDate>{QDate(2025, 3, 1), QDate(2025, 3, 31)}));

    auto offline = offlineScope(scope);
    // The same key was read online just before, yet offline it fails. Logs are not served from a
    // copy as events are, so callers have to handle the error.
    EXPECT_ANY_THROW(
        runTask(offline->container().future(monthLogsProvider(MonthLogsKey{school.classId, QDate(2025, 3, 17)}))));
    // Without a class or school id the birthday lists are empty even offline, so these two calls
    // must not fail as the logs do.
    EXPECT_TRUE(runTask(offline->container().future(classBirthdaysProvider(QString()))).isEmpty());
    EXPECT_TRUE(runTask(offline->container().future(staffBirthdaysProvider(QString()))).isEmpty());
}
