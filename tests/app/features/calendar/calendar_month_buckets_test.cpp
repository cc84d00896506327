// Placing events, logs and birthdays on the days of the month in view, and
// the markers under each day; run in a fixed zone and in one with summer time.
#include "app/features/calendar/calendar_month_buckets.h"

#include <QByteArray>
#include <ctime>
#include <gtest/gtest.h>

using namespace zumbel;

namespace {

// The id doubles as the title, so a table row needs only one short name. The defaults give a
// holiday that does not repeat, and the marker test passes its own types because it compares
// colours.
CalendarEvent event(const QString &id, QDate start, QDate end, bool yearly = false,
                    CalendarEventType type = CalendarEventType::holiday)
{
    CalendarEvent::Fields f;
    f.id = id;
    f.title = id;
    f.startDate = start;
    f.endDate = end;
    f.isYearly = yearly;
    f.eventType = type;
    return CalendarEvent(f);
}

DailyLog log(QDate day)
{
    DailyLog::Fields f;
    f.logDate = day;
    return DailyLog(f);
}

// The days of the month holding focused on which event is placed.
QList<int> daysOf(const CalendarEvent &e, QDate focused)
{
    // Logs and birthdays are left empty, so a day can be reported only because the event itself
    // was placed on it.
    const CalendarMonthBuckets buckets(focused, {}, {e}, {}, {});
    QList<int> days;
    // The loop ends when adding a day changes the month, which covers months of 28 to 31 days
    // without knowing their length. After 31 December the month becomes 1, so that works too.
    for (QDate d(focused.year(), focused.month(), 1); d.month() == focused.month(); d = d.addDays(1)) {
        if (!buckets.events(d).isEmpty())
            days << d.day();
    }
    return days;
}

// Sets TZ for the life of the object and puts back the earlier state on destruction. TZ belongs to
// the whole process, so without the restore every later test in the same run would inherit the
// zone.
class ZoneScope {
public:
    explicit ZoneScope(const char *zone) : old_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        // The C library may go on using the zone it read before; tzset makes it take up the new
        // TZ.
        tzset();
    }
    ~ZoneScope()
    {
        // An unset TZ and an empty one mean different things to the C library, so a variable that
        // was absent is removed again rather than written back as empty.
        if (had_)
            qputenv("TZ", old_);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray old_;
    bool had_;
};

// Holds the cases apart from the tests so that the same expectations run in the process's own zone
// and in Europe/Berlin.
void checkPlacement()
{
    const struct {
        const char *what;
        CalendarEvent event;
        QDate focused;
        QList<int> days;
    } cases[] = {
        {"over a month end, first month", event("a", {2026, 4, 30}, {2026, 5, 2}), {2026, 4, 10}, {30}},
        {"over a month end, second month", event("a", {2026, 4, 30}, {2026, 5, 2}), {2026, 5, 20}, {1, 2}},
        {"over the spring clock change", event("b", {2029, 3, 24}, {2029, 3, 26}), {2029, 3, 1}, {24, 25, 26}},
        {"over the autumn clock change", event("c", {2029, 10, 27}, {2029, 10, 29}), {2029, 10, 1}, {27, 28, 29}},
        {"yearly, moved into 2029", event("y", {2024, 3, 10}, {2024, 3, 12}, true), {2029, 3, 5}, {10, 11, 12}},
        {"yearly over New Year, December", event("n", {2024, 12, 30}, {2025, 1, 2}, true), {2029, 12, 1}, {30, 31}},
        {"yearly over New Year, the stored January",
         event("n", {2024, 12, 30}, {2025, 1, 2}, true),
         {2025, 1, 15},
         {1, 2}},
        {"yearly on 29 February in a common year", event("l", {2024, 2, 29}, {2024, 2, 29}, true), {2027, 3, 1}, {1}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(daysOf(c.event, c.focused), c.days) << c.what;

    // A 29 February birthday is kept on 1 March in a common year.
    const CalendarMonthBuckets march({2027, 3, 9}, {}, {}, {ChildBirthday("Leap", {2020, 2, 29})},
                                     {StaffBirthday("Sam", "teacher", {1988, 2, 29})});
    // Children and staff come in through separate lists, so the leap day rule is checked for both.
    EXPECT_EQ(march.childBirthdays({2027, 3, 1}).size(), 1);
    EXPECT_EQ(march.staffBirthdays({2027, 3, 1}).size(), 1);
    // Walks all 28 days of February 2027 to show that the birthday has moved to March and is not
    // also shown on the 28th.
    const CalendarMonthBuckets february({2027, 2, 9}, {}, {}, {ChildBirthday("Leap", {2020, 2, 29})}, {});
    for (QDate d(2027, 2, 1); d.month() == 2; d = d.addDays(1))
        EXPECT_TRUE(february.childBirthdays(d).isEmpty());
}

} // namespace

TEST(CalendarMonthBuckets, PlacesEventsOnTheDaysOfTheMonthInView)
{
    checkPlacement();
}

TEST(CalendarMonthBuckets, PlacesEventsTheSameWayInASummerTimeZone)
{
    // Berlin's clocks change on 25 March and 28 October 2029, days of 23 and 25 hours. Both clock
    // cases of the table span them, so counting days by elapsed hours could drop or repeat one.
    // The scope must be made before the buckets are.
    ZoneScope zone("Europe/Berlin");
    checkPlacement();
}

TEST(CalendarMonthBuckets, MarkersComeInTheirOrderAndEachEventOnce)
{
    const QDate day(2026, 6, 10);
    const CalendarEvent first = event("e1", day, day, false, CalendarEventType::marketDay);
    const CalendarEvent second = event("e2", day.addDays(-1), day, false, CalendarEventType::celebration);
    // The day gets two logs and the first event twice, yet four markers are expected: one for the
    // logs, one for each of the two events and one for the birthday.
    const CalendarMonthBuckets buckets(day, {log(day), log(day)}, {first, second, first},
                                       {ChildBirthday("Ava", {2021, 6, 10})}, {});
    const QList<QColor> markers = buckets.markers(day);
    ASSERT_EQ(markers.size(), 4);
    EXPECT_EQ(markers.mid(0, 3),
              (QList<QColor>{CalendarMonthBuckets::logColor(), first.displayColor(), second.displayColor()}));
    EXPECT_EQ(markers[3], CalendarMonthBuckets::birthdayColor()) << "drawn only when fewer come before it";
    // Only the second event starts on the 9th, so that day has its marker alone. The 11th has
    // none, as the end date is the last day covered.
    EXPECT_EQ(buckets.markers(day.addDays(-1)), (QList<QColor>{second.displayColor()}));
    EXPECT_TRUE(buckets.markers(day.addDays(1)).isEmpty());
    EXPECT_EQ(dateKey({2027, 3, 5}), "2027-03-05");
}
