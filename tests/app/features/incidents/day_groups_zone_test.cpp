// Incidents and photos are grouped by the day on this device's calendar, in
// whatever zone it runs: a zone behind UTC, one ahead of it, the far ends of
// the offsets, and the days of a daylight-saving change.
#include "app/features/incidents/incident_day_groups.h"
#include "app/features/photos/photo_day_groups.h"
#include "platform/core/date_time.h"

#include <QByteArray>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

using namespace zumbel;

namespace {

// Runs the test body in the given zone and restores the one before.
class InZone {
public:
    // The old value is read in the initializer list, before the body overwrites TZ. Read any later
    // it would be the test's own zone, and the destructor would restore the wrong one.
    explicit InZone(const char *tz) : old_(qgetenv("TZ"))
    {
        qputenv("TZ", tz);
        // Changing the variable alone is not enough: tzset makes the C library read TZ again, so
        // local-time conversions after this point use the new zone.
        tzset();
    }
    ~InZone()
    {
        // qgetenv gives a null array for an unset variable and an empty one for a variable set to
        // nothing. Unset has to be put back as unset, because an empty TZ is a setting of its own.
        if (old_.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", old_);
        tzset();
    }

private:
    QByteArray old_;
};

} // namespace

TEST(DayGroups, IncidentsAndPhotosFallOnTheLocalDay)
{
    struct Case {
        const char *what;
        const char *zone;
        // The calendar day handed to the incident grouping as today, so the result does not depend
        // on the machine's clock.
        QDate today;
        const char *stored;
        const char *day; // the group, "yyyy-MM-dd"
    };
    // The first case traced: 06:41 UTC on the 10th less eight hours is 22:41 on the 9th, which
    // equals today. For the autumn change, Berlin is back at +01:00, so 22:59 UTC is 23:59 on the
    // 25th and 23:00 UTC is midnight on the 26th.
    const Case cases[] = {
        {"22:41 on Monday west of UTC is today, not tomorrow", "America/Los_Angeles", QDate(2026, 2, 9),
         "2026-02-10T06:41:00+00:00", "2026-02-09"},
        {"Monday 23:20 seen on Tuesday is yesterday, not today", "America/Los_Angeles", QDate(2026, 2, 10),
         "2026-02-10T07:20:00Z", "2026-02-09"},
        {"00:30 in South Africa is today, not yesterday", "Africa/Johannesburg", QDate(2026, 3, 10),
         "2026-03-09T22:30:00Z", "2026-03-10"},
        {"01:59 in South Africa, written with microseconds", "Africa/Johannesburg", QDate(2026, 3, 10),
         "2026-03-09 23:59:59.999999+00", "2026-03-10"},
        {"02:00 in South Africa, written in its own offset", "Africa/Johannesburg", QDate(2026, 3, 10),
         "2026-03-10T02:00:00+02:00", "2026-03-10"},
        {"the same instant is already tomorrow at UTC+14", "Pacific/Kiritimati", QDate(2026, 6, 2),
         "2026-06-01T11:00:00Z", "2026-06-02"},
        {"and still the day before at UTC-11", "Pacific/Pago_Pago", QDate(2026, 6, 1), "2026-06-01T11:00:00Z",
         "2026-06-01"},
        {"00:30 on the night the clocks go forward", "Europe/Berlin", QDate(2026, 3, 29), "2026-03-28T23:30:00Z",
         "2026-03-29"},
        {"00:30 on the night after, in summer time", "Europe/Berlin", QDate(2026, 3, 30), "2026-03-29T22:30:00Z",
         "2026-03-30"},
        {"the last minute of the 25-hour day", "Europe/Berlin", QDate(2026, 10, 26), "2026-10-25T22:59:00Z",
         "2026-10-25"},
        {"the first minute after it", "Europe/Berlin", QDate(2026, 10, 26), "2026-10-25T23:00:00Z", "2026-10-26"},
        {"a local time without an offset is that day", "Europe/Berlin", QDate(2026, 3, 29), "2026-03-29T00:10:00",
         "2026-03-29"},
        {"a local time the spring change skips is still that day", "Europe/Berlin", QDate(2026, 3, 29),
         "2026-03-29T02:30:00", "2026-03-29"},
        {"a text that is no time keeps its first ten characters", "Europe/Berlin", QDate(2026, 3, 29), "garbage-text",
         "garbage-te"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Declared inside the loop and before the grouping calls: its destructor runs at the end
        // of the iteration, so one case's zone does not leak into the next.
        const InZone zone(c.zone);
        const QString stored = QString::fromLatin1(c.stored);
        const QString day = QString::fromLatin1(c.day);

        const QJsonObject incident{{"id", "i1"}, {"occurred_at", stored}};
        const IncidentDayGroups groups = groupIncidentsByDay({incident}, c.today);
        // The expected day decides which half must hold the incident. Unreadable text never equals
        // a formatted date, so that case lands among the older rows.
        if (day == platform::core::formatDate(c.today)) {
            EXPECT_EQ(groups.today.size(), 1);
            EXPECT_TRUE(groups.older.isEmpty());
        } else {
            EXPECT_TRUE(groups.today.isEmpty());
            EXPECT_EQ(groups.older.size(), 1);
            // EXPECT_EQ does not stop the test on failure, so the index needs its own guard.
            if (!groups.older.isEmpty()) {
                EXPECT_EQ(groups.older[0].first.toStdString(), day.toStdString());
            }
        }

        // The photo grouping takes no today: a photo of the current day gets an ordinary dated
        // group, so one expectation serves all the cases.
        const QList<PhotoDay> days = groupPhotosByDay({QJsonObject{{"id", "p1"}, {"taken_at", stored}}});
        ASSERT_EQ(days.size(), 1);
        EXPECT_EQ(days[0].first.toStdString(), day.toStdString());
    }
}
