/*
 * Checks how a school's settings JSON becomes module flags and operating days, and how these
 * combine with holidays to decide whether a date is a school day. JSON text passes through
 * settings() into SchoolModules::fromSettings, and the result is read through its getters or
 * handed to isSchoolDay with a set of holiday keys. holidayDayKeys makes such keys from date
 * ranges. The last test changes the time zone of the whole process and restores it at the end.
 */
#include "app/features/school/school_modules.h"
#include "platform/core/errors.h"

#include <QJsonDocument>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

using namespace zumbel;

namespace {

// A null pointer stands for no settings at all, unlike "{}", which is an empty document. Text that
// does not parse also yields an empty object, so a typo in a case would read as defaults.
std::optional<QJsonObject> settings(const char *json)
{
    if (!json)
        return std::nullopt;
    return QJsonDocument::fromJson(json).object();
}

} // namespace

TEST(SchoolModules, ReadsFlagsAndDaysWithDefaults)
{
    struct Case {
        const char *settings;
        bool billing, messages, supply, photos;
        QSet<int> days;
    };
    // JSON null counts as absent and gives the defaults, but an empty day list stays empty. Days
    // are a set, so 6,6,9 becomes 6 and 9.
    const Case cases[] = {
        {nullptr, false, false, false, true, {1, 2, 3, 4, 5}},
        {"{}", false, false, false, true, {1, 2, 3, 4, 5}},
        {R"({"modules":{"photos":false}})", false, false, false, false, {1, 2, 3, 4, 5}},
        {R"({"modules":{"billing":true,"messages":true,"supply_requests":true,"extra":1},"theme":"x"})",
         true,
         true,
         true,
         true,
         {1, 2, 3, 4, 5}},
        {R"({"modules":null,"operating_days":null})", false, false, false, true, {1, 2, 3, 4, 5}},
        {R"({"operating_days":[1,2,3,4,5,6,6,9]})", false, false, false, true, {1, 2, 3, 4, 5, 6, 9}},
        {R"({"operating_days":[]})", false, false, false, true, {}},
    };
    for (const auto &c : cases) {
        const auto m = SchoolModules::fromSettings(settings(c.settings));
        const char *label = c.settings ? c.settings : "none";
        EXPECT_EQ(m.billing(), c.billing) << label;
        EXPECT_EQ(m.messages(), c.messages) << label;
        EXPECT_EQ(m.supplyRequests(), c.supply) << label;
        EXPECT_EQ(m.photos(), c.photos) << label;
        EXPECT_EQ(m.operatingDays(), c.days) << label;
    }
    EXPECT_EQ(SchoolModules::fromSettings(std::nullopt), SchoolModules::defaults());
}

TEST(SchoolModules, MalformedDocumentFailsWhole)
{
    // One wrong type anywhere is enough to throw, even beside a valid entry as in [1,"2"]; no part
    // falls back to defaults.
    for (const char *bad : {R"({"modules":[]})", R"({"operating_days":{}})", R"({"modules":{"billing":"yes"}})",
                            R"({"operating_days":[1,"2"]})", R"({"operating_days":[1.5]})"})
        EXPECT_THROW(SchoolModules::fromSettings(settings(bad)), platform::core::DecodeError) << bad;
}

TEST(SchoolModules, SchoolDayNeedsAnOperatingDayThatIsNoHoliday)
{
    const auto weekdays = SchoolModules::defaults();
    EXPECT_FALSE(isSchoolDay(QDate(2026, 3, 5), weekdays, {"2026-03-05"})); // Thursday, holiday
    EXPECT_TRUE(isSchoolDay(QDate(2026, 3, 5), weekdays, {"2026-03-06"}));
    EXPECT_FALSE(isSchoolDay(QDate(2026, 3, 7), weekdays, {})); // Saturday
    const auto sixDays = SchoolModules::fromSettings(settings(R"({"operating_days":[1,2,3,4,5,6]})"));
    EXPECT_TRUE(isSchoolDay(QDate(2026, 3, 7), sixDays, {}));
    // The year is padded to four digits.
    EXPECT_EQ(dayKey(QDate(987, 1, 2)), "987-01-02");
}

TEST(SchoolModules, HolidayDaysStepByCalendarDayAcrossYearsAndDaylightSaving)
{
    // Europe/Berlin moves the clocks on 29 March 2026: 24-hour steps from
    // local midnight would land on 23:00 and repeat or skip days.
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    // Makes the C library take up the changed TZ.
    tzset();
    const auto rows = QJsonDocument::fromJson(R"([
        {"start_date":"2025-12-29","end_date":"2026-01-02"},
        {"start_date":"2026-03-28","end_date":"2026-03-30"},
        {"start_date":"2026-10-24","end_date":"2026-10-26"},
        {"start_date":"2026-05-01","end_date":"2026-05-01"},
        {"start_date":"2026-06-10","end_date":"2026-06-01"}
    ])")
                          .array();
    // Both ends of a range count, giving 5 + 3 + 3 + 1 = 12 keys; the June range ends before it
    // starts and adds none.
    const QSet<QString> expected{"2025-12-29", "2025-12-30", "2025-12-31", "2026-01-01", "2026-01-02", "2026-03-28",
                                 "2026-03-29", "2026-03-30", "2026-10-24", "2026-10-25", "2026-10-26", "2026-05-01"};
    EXPECT_EQ(holidayDayKeys(rows), expected);

    const auto broken = QJsonDocument::fromJson(R"([{"start_date":"2026-01-01","end_date":null}])").array();
    EXPECT_THROW(holidayDayKeys(broken), platform::core::DecodeError);
    // An empty value and an unset variable look the same here, and both end up unset.
    if (oldTz.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    tzset();
}
