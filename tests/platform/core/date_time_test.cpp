/*
 * Checks how dates and instants are read from text and written back, with the process's time zone
 * pinned so that expectations hold on any machine. InZone sets TZ for as long as it lives, and the
 * local times in a test are made and compared within that span. wallClock turns a parsed instant
 * into local text for comparison. Round trips then show that what is formatted parses back to the
 * same instant.
 */
#include "platform/core/date_time.h"

#include <QTimeZone>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

using namespace zumbel::platform::core;

namespace {

// Runs the test body in the given zone and restores the old one.
class InZone {
public:
    explicit InZone(const char *tz)
    {
        // The pointer leads into the environment itself, so the value is copied into old_ before
        // qputenv replaces it.
        const char *old = std::getenv("TZ");
        // An unset TZ and an empty one mean different things to the C library, so the flag records
        // which it was and the destructor unsets rather than writing an empty value.
        had_ = old != nullptr;
        if (had_)
            old_ = old;
        qputenv("TZ", tz);
        // The C library keeps the zone it last read; without this call local conversions could go
        // on using the previous one.
        tzset();
    }
    ~InZone()
    {
        if (had_)
            qputenv("TZ", old_);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool had_ = false;
    QByteArray old_;
};

// The local wall-clock time, to compare with expectations.
QString wallClock(const QDateTime &t)
{
    // Converts with the zone in force at the time of the call, so it must run while the test's
    // InZone is alive.
    return t.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

} // namespace

TEST(DateTime, DatesAreZeroPaddedAndStrict)
{
    EXPECT_EQ(formatDate(QDate(2024, 3, 5)), "2024-03-05");
    EXPECT_EQ(parseDate("2024-02-29"), QDate(2024, 2, 29));
    // Each text breaks one rule: a leap day in a common year, missing padding, a two-digit year, a
    // trailing time, nothing at all, and the wrong separator.
    for (const char *bad : {"2023-02-29", "2024-3-5", "24-03-05", "2024-03-05T00:00", "", "2024/03/05"})
        EXPECT_FALSE(parseDate(bad).isValid()) << bad;
}

TEST(DateTime, ParsesBackendInstantsIntoLocalTime)
{
    InZone zone("Africa/Johannesburg"); // UTC+2 all year
    struct Case {
        const char *text;
        const char *local; // expected local wall time, or "" for invalid
    };
    // Worked example: 05:00 at -0330 is 08:30 UTC, which is 10:30 at +2. Likewise 23:30 at -01:00
    // is 00:30 UTC on the next day, hence 02:30 on 2 June.
    const Case cases[] = {
        {"2024-06-01T08:30:00+00:00", "2024-06-01T10:30:00.000"},
        {"2024-06-01T08:30:00.123456+00:00", "2024-06-01T10:30:00.123"}, // six digits kept to ms
        {"2024-06-01 08:30:00.5+00", "2024-06-01T10:30:00.500"}, // PostgreSQL's space form
        {"2024-06-01T08:30:00Z", "2024-06-01T10:30:00.000"},
        {"2024-06-01T10:30:00+02:00", "2024-06-01T10:30:00.000"},
        {"2024-06-01T05:00:00-0330", "2024-06-01T10:30:00.000"},
        {"2024-06-01T10:30:00", "2024-06-01T10:30:00.000"}, // no offset: local already
        {"2024-06-01T23:30:00-01:00", "2024-06-02T02:30:00.000"}, // crosses midnight
        {"2024-06-01", ""},
        {"2024-06-01T25:00:00Z", ""},
        {"2024-06-01T10:00:00+24:00", ""},
        {"garbage", ""},
    };
    for (const auto &c : cases) {
        const QDateTime t = parseInstant(c.text);
        if (*c.local == '\0') {
            EXPECT_FALSE(t.isValid()) << c.text;
            continue;
        }
        // ASSERT leaves the test by returning, so InZone's destructor still restores the zone.
        ASSERT_TRUE(t.isValid()) << c.text;
        EXPECT_EQ(wallClock(t), c.local) << c.text;
    }
}

TEST(DateTime, SendsLocalTimeWithItsOffsetAndReadTimesInUtc)
{
    InZone zone("Africa/Johannesburg");
    const QDateTime t(QDate(2024, 1, 31), QTime(23, 15, 7, 42), Qt::LocalTime);
    EXPECT_EQ(formatInstant(t), "2024-01-31T23:15:07.042+02:00");
    EXPECT_EQ(formatUtcInstant(t), "2024-01-31T21:15:07.042Z");
    // A time in another zone goes out as the same instant in local time.
    EXPECT_EQ(formatInstant(t.toUTC()), "2024-01-31T23:15:07.042+02:00");
    // 18:45 at -04:30 is 23:15 UTC, and two hours more carry the result over the month's end to 1
    // February.
    EXPECT_EQ(formatInstant(QDateTime(QDate(2024, 1, 31), QTime(18, 45, 7, 42), QTimeZone(-(4 * 3600 + 30 * 60)))),
              "2024-02-01T01:15:07.042+02:00");
    // What we send comes back unchanged.
    EXPECT_EQ(parseInstant(formatInstant(t)), t);
    EXPECT_EQ(parseInstant(formatUtcInstant(t)), t);
}

TEST(DateTime, EachInstantCarriesTheOffsetItHasAcrossDaylightSavingChanges)
{
    struct Case {
        const char *zone;
        QDate date;
        QTime time;
        const char *sent;
    };
    // Berlin's clocks skip from 02:00 to 03:00 on 29 March and go back from 03:00 to 02:00 on 25
    // October. The times lie on either side of the change, so an offset taken once per day, or
    // from today, would fail.
    const Case cases[] = {
        {"Europe/Berlin", QDate(2026, 3, 29), QTime(1, 30), "2026-03-29T01:30:00.000+01:00"},
        {"Europe/Berlin", QDate(2026, 3, 29), QTime(3, 30), "2026-03-29T03:30:00.000+02:00"},
        {"Europe/Berlin", QDate(2026, 10, 25), QTime(3, 30), "2026-10-25T03:30:00.000+01:00"},
        {"America/St_Johns", QDate(2026, 1, 15), QTime(10, 0), "2026-01-15T10:00:00.000-03:30"},
        {"America/St_Johns", QDate(2026, 7, 15), QTime(10, 0), "2026-07-15T10:00:00.000-02:30"},
        {"UTC", QDate(2026, 7, 15), QTime(10, 0), "2026-07-15T10:00:00.000+00:00"},
    };
    for (const Case &c : cases) {
        // A fresh zone for each row, set before t is built because a Qt::LocalTime value gets its
        // meaning from the current zone.
        InZone zone(c.zone);
        const QDateTime t(c.date, c.time, Qt::LocalTime);
        EXPECT_EQ(formatInstant(t), c.sent) << c.zone;
        EXPECT_EQ(parseInstant(c.sent), t) << c.sent;
    }
}

TEST(DateTime, TextsWithoutAnOffsetAreGivenTheLocalOne)
{
    InZone zone("Europe/Berlin");
    // The offset is that of the text's own date: +01:00 in March before the change, +02:00 in
    // July. The result is also normalised to a T and three decimals.
    EXPECT_EQ(withLocalOffset("2026-03-29T01:30:00"), "2026-03-29T01:30:00.000+01:00");
    EXPECT_EQ(withLocalOffset("2026-07-01 10:00:00.5"), "2026-07-01T10:00:00.500+02:00");
    // Texts that already carry an offset, have no time of day, or cannot be read come back exactly
    // as given.
    for (const char *kept : {"2026-07-01T10:00:00.000+02:00", "2026-07-01T08:00:00Z", "2026-07-01T10:00:00-03:30",
                             "2026-07-01", "soon", ""})
        EXPECT_EQ(withLocalOffset(kept), kept);
}

TEST(DateTime, AsWrittenKeepsTheTextsZone)
{
    // A zone other than UTC makes the check meaningful: had the text been converted, the offset
    // would be 7200 and the time 10:30.
    InZone zone("Africa/Johannesburg");
    const QDateTime t = parseInstantAsWritten("2024-06-01T08:30:00+00:00");
    EXPECT_EQ(t.offsetFromUtc(), 0);
    EXPECT_EQ(t.time(), QTime(8, 30));
    EXPECT_EQ(parseInstantAsWritten("2024-06-01T08:30:00").timeSpec(), Qt::LocalTime);
}
