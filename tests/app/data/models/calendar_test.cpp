/*
 * Checks how calendar events and child and staff birthdays are read from JSON rows, and how an
 * event is written back for insertion. Each test takes a valid row, changes single keys through
 * with and without, and passes the result to fromMap. The third argument of with is JSON text, so
 * string values bring their own quotes. Rows that must be refused go through failingField, whose
 * result is compared with a path of table and column.
 */
#include "app/data/models/calendar_event.h"
#include "app/data/models/child_birthday.h"
#include "app/data/models/staff_birthday.h"
#include "tests/app/data/models/record_test_support.h"

#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

// Holds no event_type, scope, color or is_yearly, so a test that reads it unchanged sees the
// defaults. Being const, it cannot carry a change from one test into the next.
const QJsonObject base = row(R"({"id":"e1","school_id":"s1","title":"Market day","start_date":"2025-03-28",
    "end_date":"2025-04-02"})");

} // namespace

TEST(CalendarEvent, ReadsDatesFromTheFirstKeyThatHasOne)
{
    const CalendarEvent full = CalendarEvent::fromMap(base);
    EXPECT_EQ(full.startDate(), QDate(2025, 3, 28));
    EXPECT_EQ(full.endDate(), QDate(2025, 4, 2));
    EXPECT_EQ(full.eventType(), CalendarEventType::other);
    EXPECT_EQ(full.scope(), CalendarEventScope::schoolWide);
    EXPECT_TRUE(full.targetClassIds().isEmpty());
    EXPECT_FALSE(full.isYearly() || full.color() || full.description());

    // With both range keys gone, event_date supplies the start, and the end falls back to that
    // start: a one-day event on 5 June.
    const CalendarEvent single = CalendarEvent::fromMap(
        with(without(without(base, "start_date"), "end_date"), "event_date", "\"2025-06-05\""));
    EXPECT_EQ(single.startDate(), QDate(2025, 6, 5));
    EXPECT_EQ(single.endDate(), QDate(2025, 6, 5));
    // A null end_date counts as missing, so the end becomes the start, 28 March, instead of the
    // row being refused.
    EXPECT_EQ(CalendarEvent::fromMap(with(base, "end_date", "null")).endDate(), QDate(2025, 3, 28));

    // The first row has no event_date either, and the error then names start_date. A bad list
    // element is named by its index, while a value that is no list at all is named by the column
    // alone.
    const struct {
        QJsonObject row;
        const char *field;
    } failures[] = {
        {without(without(base, "start_date"), "end_date"), "calendar_events.start_date"},
        {with(base, "start_date", "\"28 March\""), "calendar_events.start_date"},
        {with(base, "target_class_ids", "\"k1\""), "calendar_events.target_class_ids"},
        {with(base, "target_class_ids", "[1]"), "calendar_events.target_class_ids[0]"},
        {with(base, "is_yearly", "\"yes\""), "calendar_events.is_yearly"},
        {without(base, "title"), "calendar_events.title"},
    };
    for (const auto &c : failures)
        EXPECT_EQ(failingField([&] { CalendarEvent::fromMap(c.row); }), c.field) << c.field;
}

TEST(CalendarEvent, EnumerationFallbacks)
{
    // Unknown types read as other and do not fail the row. Matching is case-sensitive: "Holiday"
    // gives other, while the colour cases below show that "holiday" has a colour of its own.
    const struct {
        const char *type;
        CalendarEventType read;
    } types[] = {{"\"market_day\"", CalendarEventType::marketDay},
                 {"\"school_event\"", CalendarEventType::schoolEvent},
                 {"\"Holiday\"", CalendarEventType::other},
                 {"\"birthday\"", CalendarEventType::other},
                 {"null", CalendarEventType::other}};
    for (const auto &c : types)
        EXPECT_EQ(CalendarEvent::fromMap(with(base, "event_type", c.type)).eventType(), c.read) << c.type;
    EXPECT_EQ(CalendarEvent::fromMap(with(base, "scope", "\"class_specific\"")).scope(),
              CalendarEventScope::classSpecific);
    // A near miss such as "class" widens the event to the whole school.
    EXPECT_EQ(CalendarEvent::fromMap(with(base, "scope", "\"class\"")).scope(), CalendarEventScope::schoolWide);
}

TEST(CalendarEvent, DisplayColourFromOwnHexOrType)
{
    // A colour counts here when it has seven characters and the last six are hex digits; otherwise
    // the type picks the colour. "#FF8800" gives FF, 88, 00, but "FF8800" is one character short
    // and shows the holiday colour. "# 12345" guards against a number parser that skips leading
    // blanks and would accept 12345.
    const struct {
        const char *color;
        const char *type;
        QColor shown;
    } cases[] = {
        {"\"#FF8800\"", "\"holiday\"", QColor(0xFF, 0x88, 0x00)},
        {"\"x00ff00\"", "\"holiday\"", QColor(0x00, 0xFF, 0x00)}, // first character ignored
        {"\"FF8800\"", "\"holiday\"", QColor(0x4C, 0xAF, 0x50)}, // six characters
        {"\"#FF88G0\"", "\"market_day\"", QColor(0xFF, 0x57, 0x22)},
        {"\"# 12345\"", "\"celebration\"", QColor(0xE9, 0x1E, 0x63)},
        {"null", "\"school_event\"", QColor(0x21, 0x96, 0xF3)},
        {"null", "null", QColor(0x60, 0x7D, 0x8B)},
    };
    for (const auto &c : cases) {
        const QColor shown =
            CalendarEvent::fromMap(with(with(base, "color", c.color), "event_type", c.type)).displayColor();
        EXPECT_EQ(shown, c.shown) << c.color;
        // Six hex digits carry no alpha. Passed on as a bare 32-bit value they would give alpha 0,
        // an invisible colour, so opacity is checked separately.
        EXPECT_EQ(shown.alpha(), 255) << c.color;
    }
}

TEST(CalendarEvent, InsertMapWritesEveryColumnButTheId)
{
    // description and color are left unset so that the null columns can be checked further down.
    const CalendarEvent event(CalendarEvent::Fields{.schoolId = "s1",
                                                    .title = "Sports day",
                                                    .startDate = QDate(2025, 6, 5),
                                                    .endDate = QDate(2025, 6, 5),
                                                    .eventType = CalendarEventType::schoolEvent,
                                                    .scope = CalendarEventScope::classSpecific,
                                                    .targetClassIds = {"k1", "k2"},
                                                    .isYearly = true});
    const QJsonObject map = event.toInsertMap();
    // Sorting both sides makes key order irrelevant, while one missing or extra column still
    // fails.
    EXPECT_EQ(sortedKeys(map),
              sorted({"school_id", "title", "description", "start_date", "end_date", "event_type", "scope",
                      "target_class_ids", "color", "is_yearly"}));
    EXPECT_EQ(map.value("start_date"), "2025-06-05");
    EXPECT_EQ(map.value("end_date"), "2025-06-05");
    EXPECT_EQ(map.value("event_type"), "school_event");
    EXPECT_EQ(map.value("scope"), "class_specific");
    EXPECT_EQ(map.value("target_class_ids"), (QJsonArray{"k1", "k2"}));
    // A missing key yields an undefined value, for which isNull is false, so this also proves that
    // the column is written as an explicit null.
    EXPECT_TRUE(map.value("description").isNull());
    EXPECT_TRUE(map.value("color").isNull());
    EXPECT_EQ(map.value("is_yearly"), true);
    // A stored row reads back to the same event.
    QJsonObject stored = map;
    // The insert map has no id, so one is added to imitate a stored row. Writing the event out
    // again drops it, which is why the two maps can be equal.
    stored.insert("id", "e9");
    EXPECT_EQ(CalendarEvent::fromMap(stored).toInsertMap(), map);
}

TEST(Birthdays, ChildAndStaffReaders)
{
    const QJsonObject child = row(R"({"id":"c1","first_name":null,"photo_url":null,"class_id":"k1",
        "date_of_birth":"2021-08-20","classes":null})");
    const ChildBirthday born = ChildBirthday::fromMap(child);
    // A null first name becomes an empty string; a null photo_url or classes does not fail the row
    // either.
    EXPECT_EQ(born.firstName(), "");
    EXPECT_EQ(born.dateOfBirth(), QDate(2021, 8, 20));
    // The argument is a year, not a date: 2026 - 2021 = 5, the age reached during that year.
    EXPECT_EQ(born.turningAge(2026), 5);
    EXPECT_EQ(failingField([&] { ChildBirthday::fromMap(without(child, "date_of_birth")); }), "children.date_of_birth");
    EXPECT_EQ(failingField([&] { ChildBirthday::fromMap(without(child, "id")); }), "children.id");
    EXPECT_EQ(failingField([&] { ChildBirthday::fromMap(with(child, "classes", R"({"name":3})")); }),
              "children.classes.name");

    const QJsonObject staff = row(R"({"user_id":"u1","role":"teacher","class_id":"k1","full_name":"Ms Naidoo",
        "date_of_birth":"1990-05-02"})");
    const StaffBirthday teacher = StaffBirthday::fromMap(staff);
    EXPECT_EQ(teacher.fullName(), "Ms Naidoo");
    EXPECT_EQ(teacher.role(), "teacher");
    EXPECT_EQ(teacher.turningAge(2026), 36);
    // The two fallbacks differ in case: "Staff" for the name, "staff" for the role.
    const StaffBirthday anonymous = StaffBirthday::fromMap(without(without(staff, "full_name"), "role"));
    EXPECT_EQ(anonymous.fullName(), "Staff");
    EXPECT_EQ(anonymous.role(), "staff");
    // The second accepted shape: user_id is null but id is set, and the name and birth date come
    // from the embedded user_profiles object.
    const StaffBirthday nested = StaffBirthday::fromMap(row(R"({"user_id":null,"id":"r1","role":"admin",
        "class_id":null,"user_profiles":{"full_name":"Mr Botha","date_of_birth":"1985-12-31"}})"));
    EXPECT_EQ(nested.fullName(), "Mr Botha");
    EXPECT_EQ(nested.dateOfBirth(), QDate(1985, 12, 31));

    EXPECT_EQ(failingField([&] { StaffBirthday::fromMap(without(staff, "date_of_birth")); }),
              "staff_birthdays.date_of_birth");
    // This row has no id to fall back on once user_id is gone, so the error names id.
    EXPECT_EQ(failingField([&] { StaffBirthday::fromMap(without(staff, "user_id")); }), "staff_birthdays.id");
    EXPECT_EQ(failingField([&] { StaffBirthday::fromMap(with(staff, "class_id", "4")); }), "staff_birthdays.class_id");
}
