/*
 * Checks how child and class rows are read, and what is derived from them: age, names, initials,
 * the allergy alert, sort order, child counts and class colours. Most tests change a small valid
 * row and pass it to Child::fromMap or SchoolClass::fromMap, then question the object that comes
 * back. The age and name tables build a Child straight from Child::Fields, since no row is needed
 * there. The current day is handed in as an argument, so the results do not depend on the clock.
 */
#include "app/data/models/child.h"
#include "app/data/models/school_class.h"
#include "app/l10n/app_localizations_af.h"
#include "app/l10n/app_localizations_en.h"
#include "tests/app/data/models/record_test_support.h"

#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

// The names are in lower case so that the initials test can tell the stored spelling, which
// fullName keeps, from the upper-cased initials.
const QJsonObject base = row(R"({"id":"c1","school_id":"s1","first_name":"thandi","last_name":"mokoena",
    "date_of_birth":"2024-03-15","enrollment_date":"2025-01-10"})");

// severity is JSON text, so a string needs its own quotes, as in "\"mild\"". The child_id has to
// be there, because an embedded allergy without one is refused.
QJsonObject allergy(const char *severity)
{
    return with(row(R"({"id":"a1","child_id":"c1","allergen":"peanuts"})"), "severity", severity);
}

Child withAllergies(QJsonArray allergies)
{
    // Works on a copy, so the shared base row stays without allergies for the other tests.
    QJsonObject r = base;
    r.insert("child_allergies", allergies);
    return Child::fromMap(r);
}

} // namespace

TEST(Child, ReadsRowWithEmbeddedListsAndClassName)
{
    const Child bare = Child::fromMap(base);
    EXPECT_EQ(bare.dateOfBirth(), QDate(2024, 3, 15));
    EXPECT_EQ(bare.enrollmentDate(), QDate(2025, 1, 10));
    EXPECT_FALSE(bare.classId() || bare.familyId() || bare.gender() || bare.photoUrl() || bare.className());
    EXPECT_FALSE(bare.photoConsent());
    // Consent has to be stated: both a missing and a null photo_consent read as false.
    EXPECT_FALSE(Child::fromMap(with(base, "photo_consent", "null")).photoConsent());
    EXPECT_TRUE(bare.allergies().isEmpty() && bare.conditions().isEmpty());
    // A null list is treated like an empty one and raises no alert.
    EXPECT_FALSE(Child::fromMap(with(base, "child_allergies", "null")).hasAllergyAlert());

    QJsonObject full = with(with(base, "classes", R"({"name":"Ladybirds"})"), "child_conditions",
                            R"([{"id":"k1","child_id":"c1","condition_name":"asthma","medication":"pump"}])");
    full.insert("child_allergies", QJsonArray{allergy("\"mild\""), allergy("\"anaphylactic\"")});
    const Child child = Child::fromMap(full);
    EXPECT_EQ(child.className(), "Ladybirds");
    // Stops the test if the size is wrong, because the index used next would be out of range on a
    // shorter list.
    ASSERT_EQ(child.allergies().size(), 2);
    EXPECT_EQ(child.allergies()[1].severity(), AllergenSeverity::anaphylactic);
    EXPECT_EQ(child.conditions()[0].conditionName(), "asthma");
    EXPECT_EQ(child.conditions()[0].medication(), "pump");
    EXPECT_FALSE(child.conditions()[0].actionPlan());
    EXPECT_FALSE(Child::fromMap(with(base, "classes", "null")).className());
}

TEST(Child, RejectsBadRowsNamingTheField)
{
    // Errors inside embedded lists carry the whole path, with the parent column, the index and
    // then the key. A null severity is refused here, whereas an unknown word is accepted and read
    // as mild in the alert test.
    const struct {
        QJsonObject row;
        const char *field;
    } cases[] = {
        {with(base, "date_of_birth", "null"), "children.date_of_birth"},
        {without(base, "date_of_birth"), "children.date_of_birth"},
        {with(base, "date_of_birth", "\"30/06/2021\""), "children.date_of_birth"},
        {without(base, "enrollment_date"), "children.enrollment_date"},
        {with(base, "first_name", "1"), "children.first_name"},
        {with(base, "is_active", "\"yes\""), "children.is_active"},
        {with(base, "classes", "\"Ladybirds\""), "children.classes"},
        {with(base, "child_allergies", R"([{"id":"a1","allergen":"nuts","severity":"mild"}])"),
         "children.child_allergies[0].child_id"},
        {with(base, "child_allergies", R"([{"id":"a1","child_id":"c1","allergen":"nuts","severity":null}])"),
         "children.child_allergies[0].severity"},
        {with(base, "child_conditions", "[\"asthma\"]"), "children.child_conditions[0]"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(failingField([&] { Child::fromMap(c.row); }), c.field) << c.field;
}

TEST(Child, AllergyAlertForSevereOrAnaphylacticWhateverTheCase)
{
    // Severity ignores case, and the unknown "high" falls back to mild, so it raises no alert.
    const struct {
        const char *severity;
        AllergenSeverity read;
        bool alert;
    } cases[] = {
        {"\"mild\"", AllergenSeverity::mild, false},
        {"\"moderate\"", AllergenSeverity::moderate, false},
        {"\"severe\"", AllergenSeverity::severe, true},
        {"\"Severe\"", AllergenSeverity::severe, true},
        {"\"ANAPHYLACTIC\"", AllergenSeverity::anaphylactic, true},
        {"\"high\"", AllergenSeverity::mild, false},
    };
    for (const auto &c : cases) {
        // The mild allergy comes first, so the alert has to come from the second entry; looking
        // only at the first would miss the severe cases.
        const Child child = withAllergies({allergy("\"mild\""), allergy(c.severity)});
        EXPECT_EQ(child.allergies()[1].severity(), c.read) << c.severity;
        EXPECT_EQ(child.hasAllergyAlert(), c.alert) << c.severity;
    }
}

TEST(Child, AgeInCalendarMonths)
{
    const AppLocalizationsEn en;
    const AppLocalizationsAf af;
    // Months are the calendar difference, less one if the day of the month has not been reached.
    // From 15 March 2024 to 14 March 2026 that is 24 - 1 = 23; from 31 January to 28 February it
    // is 1 - 1 = 0, though February has no 31st. A birth date in the future gives 0, not a
    // negative age. The text shows months alone up to 23, then years, adding months unless they
    // are zero: 41 = 3 * 12 + 5 gives "3y 5m".
    const struct {
        QDate born;
        QDate today;
        int months;
        const char *english;
        const char *afrikaans;
    } cases[] = {
        {{2024, 3, 15}, {2026, 3, 14}, 23, "23m", "23m"},     {{2024, 3, 15}, {2026, 3, 15}, 24, "2y", "2j"},
        {{2024, 3, 15}, {2027, 8, 15}, 41, "3y 5m", "3j 5m"}, {{2025, 1, 31}, {2025, 2, 28}, 0, "0m", "0m"},
        {{2025, 1, 31}, {2025, 3, 31}, 2, "2m", "2m"},        {{2025, 1, 31}, {2025, 3, 30}, 1, "1m", "1m"},
        {{2025, 6, 1}, {2025, 5, 1}, 0, "0m", "0m"}, // born after today
        {{2024, 8, 7}, {2025, 3, 4}, 6, "6m", "6m"},
    };
    for (const auto &c : cases) {
        Child::Fields f;
        f.dateOfBirth = c.born;
        const Child child(f);
        // Adds the birth date to the message of a failed check, since the loop runs the same three
        // checks for each case.
        SCOPED_TRACE(c.born.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(child.ageInMonths(c.today), c.months);
        EXPECT_EQ(child.ageDisplay(en, c.today), c.english);
        EXPECT_EQ(child.ageDisplay(af, c.today), c.afrikaans);
    }
}

TEST(Child, NamesAndInitials)
{
    const Child child = Child::fromMap(base);
    EXPECT_EQ(child.fullName(), "thandi mokoena");
    EXPECT_EQ(child.initials(), "TM");

    // The full name keeps its joining space even when a part is empty. Initials skip an empty part
    // and become "?" when both are empty. "du toit" gives just D, as one letter is taken from each
    // name and not from each word, and é is upper-cased to É.
    const struct {
        QString first;
        QString last;
        QString full;
        QString initials;
    } cases[] = {
        {"", "Mokoena", " Mokoena", "M"},
        {"Thandi", "", "Thandi ", "T"},
        {"", "", " ", "?"},
        {"élise", "du toit", "élise du toit", "ÉD"},
    };
    for (const auto &c : cases) {
        const Child named(Child::Fields{.firstName = c.first, .lastName = c.last});
        EXPECT_EQ(named.fullName(), c.full);
        EXPECT_EQ(named.initials(), c.initials);
    }
}

TEST(SchoolClass, ChildCountPrefersEmbeddedChildren)
{
    const QJsonObject classRow = row(R"({"id":"k1","name":"Ladybirds","school_id":"s1"})");
    // An embedded empty list is a real answer, 0, and beats child_count. A null or missing list
    // lets child_count decide, and with neither the count is 0.
    EXPECT_EQ(SchoolClass::fromMap(with(with(classRow, "children", "[]"), "child_count", "5")).childCount(), 0);
    // These elements lack the keys a full child row needs, such as date_of_birth, so they are
    // counted without being read as children.
    EXPECT_EQ(SchoolClass::fromMap(with(classRow, "children", R"([{"id":"a"},{"id":"b"}])")).childCount(), 2);
    EXPECT_EQ(SchoolClass::fromMap(with(classRow, "child_count", "5")).childCount(), 5);
    EXPECT_EQ(SchoolClass::fromMap(with(with(classRow, "children", "null"), "child_count", "5")).childCount(), 5);
    EXPECT_EQ(SchoolClass::fromMap(classRow).childCount(), 0);

    const SchoolClass full = SchoolClass::fromMap(
        with(with(with(classRow, "color", "\"#FFAA00\""), "age_group", "\"2-3\""), "capacity", "20"));
    EXPECT_EQ(full.color(), "#FFAA00");
    EXPECT_EQ(full.ageGroup(), "2-3");
    EXPECT_EQ(full.capacity(), 20);
    // An unset capacity stays empty, so it cannot be mistaken for room for 0 children.
    EXPECT_FALSE(SchoolClass::fromMap(with(classRow, "capacity", "null")).capacity());

    // Numbers must be whole and flags must be real booleans: 20.5 and 1 are refused, not rounded
    // or converted.
    const struct {
        QJsonObject row;
        const char *field;
    } failures[] = {
        {with(classRow, "capacity", "20.5"), "classes.capacity"},
        {without(classRow, "school_id"), "classes.school_id"},
        {without(classRow, "name"), "classes.name"},
        {with(classRow, "children", "3"), "classes.children"},
        {with(classRow, "child_count", "1.5"), "classes.child_count"},
        {with(classRow, "is_active", "1"), "classes.is_active"},
    };
    for (const auto &c : failures)
        EXPECT_EQ(failingField([&] { SchoolClass::fromMap(c.row); }), c.field) << c.field;
}

TEST(Child, OrderIsByLowerCasedFullNameInCodeUnits)
{
    // Inserts the names directly, because with would expect JSON text, and decodes them as UTF-8
    // so that ë and Á arrive as single characters.
    const auto named = [](const char *first, const char *last) {
        QJsonObject r = base;
        r.insert("first_name", QString::fromUtf8(first));
        r.insert("last_name", QString::fromUtf8(last));
        return Child::fromMap(r);
    };
    // "Zoë" sorts after "Zoe" (ë is above every ASCII letter); upper and lower
    // case sort together; the last name only decides between equal first names.
    QList<Child> children{named("Zoë", "A"), named("zoe", "B"), named("Ámy", "C"), named("amy", "Z"),
                          named("Amy", "B")};
    // The lower-cased keys compare as "amy b", "amy z", "zoe b", "zoë a", "ámy c". á is U+00E1,
    // above z at U+007A, so Ámy comes last, where a language-aware order would put it beside Amy.
    sortChildren(children);
    QStringList order;
    for (const Child &c : children)
        order << c.fullName();
    EXPECT_EQ(order,
              (QStringList{QStringLiteral("Amy B"), QStringLiteral("amy Z"), QStringLiteral("zoe B"),
                           QString::fromUtf8("Zoë A"), QString::fromUtf8("Ámy C")}));
}

TEST(SchoolClass, ColourReadsHexWithFallback)
{
    const QColor fallback(0x12, 0x34, 0x56);
    // The text is optional because no colour and an empty colour differ: the first gives the
    // fallback, the second is still parsed.
    struct Case {
        std::optional<QString> text;
        QColor expected;
    };
    // Every # is dropped, FF is put in front and the whole is read as hex, so "9dc49c" becomes
    // FF9DC49C, which is opaque. Text that is not hex, such as "green", gives the fallback.
    const Case cases[] = {
        {QStringLiteral("#9DC49C"), QColor(0x9D, 0xC4, 0x9C)},
        {QStringLiteral("9dc49c"), QColor(0x9D, 0xC4, 0x9C)},
        {QStringLiteral("#9D#C49C"), QColor(0x9D, 0xC4, 0x9C)},
        {QStringLiteral("#"), QColor::fromRgba(0x000000FF)}, // "FF": transparent blue
        {QStringLiteral("#80FF0000"), QColor::fromRgba(0x80FF0000)}, // low 32 bits of FF80FF0000
        {QStringLiteral("green"), fallback},
        {QStringLiteral(""), QColor::fromRgba(0x000000FF)},
        {std::nullopt, fallback},
    };
    // Comparing rgba values includes alpha, which is what sets transparent blue apart from opaque
    // blue.
    for (const Case &c : cases)
        EXPECT_EQ(classColor(c.text, fallback).rgba(), c.expected.rgba())
            << c.text.value_or(QStringLiteral("<none>")).toStdString();
}
