/*
 * Reads a child with its embedded allergies, conditions and class name from one row, and derives
 * what lists and profiles show: name, initials, age, allergy alert and sort order. The age texts
 * build on ageInMonths(), and the sort order on fullName(). The overloads without a date use
 * today's local date and pass it on.
 */
#include "app/data/models/child.h"

#include "app/data/models/record_reading.h"
#include "app/l10n/app_localizations.h"
#include "platform/core/json_reader.h"

#include <algorithm>

namespace zumbel {

using platform::core::JsonReader;

namespace {

const QString table = QStringLiteral("children");

// The first character of a name, a surrogate pair kept whole.
QString firstCharacter(const QString &name)
{
    if (name.isEmpty())
        return {};
    // Characters beyond the basic plane take two QChars; cutting after the first would leave half
    // a character. The size test covers a name that is a lone high surrogate.
    return name.left(name.front().isHighSurrogate() && name.size() > 1 ? 2 : 1);
}

} // namespace

Child::Child(Fields fields) : f_(std::move(fields)) { }

Child Child::fromMap(const QJsonObject &row)
{
    const JsonReader r(row, table);
    Fields f;
    f.id = r.string(QStringLiteral("id"));
    f.schoolId = r.string(QStringLiteral("school_id"));
    f.classId = r.optString(QStringLiteral("class_id"));
    f.familyId = r.optString(QStringLiteral("family_id"));
    f.firstName = r.string(QStringLiteral("first_name"));
    f.lastName = r.string(QStringLiteral("last_name"));
    f.dateOfBirth = record_reading::calendarDate(r, QStringLiteral("date_of_birth"));
    f.gender = r.optString(QStringLiteral("gender"));
    f.photoUrl = r.optString(QStringLiteral("photo_url"));
    f.photoConsent = r.optBoolean(QStringLiteral("photo_consent")).value_or(false);
    f.enrollmentDate = record_reading::calendarDate(r, QStringLiteral("enrollment_date"));
    f.medicalNotes = r.optString(QStringLiteral("medical_notes"));
    f.dietaryNotes = r.optString(QStringLiteral("dietary_notes"));
    // No field keeps this value; it is read only so that a wrong type is noticed.
    r.optBoolean(QStringLiteral("is_active"));
    f.allergies = record_reading::embeddedList<ChildAllergy>(r, QStringLiteral("child_allergies"), table,
                                                             ChildAllergy::fromMap);
    f.conditions = record_reading::embeddedList<ChildCondition>(r, QStringLiteral("child_conditions"), table,
                                                                ChildCondition::fromMap);
    // The class name sits in a nested object, whose reader is labelled "children.classes" to tell
    // its errors from those of the child itself.
    if (const auto classes = r.optObject(QStringLiteral("classes")))
        f.className = JsonReader(*classes, table + QStringLiteral(".classes")).optString(QStringLiteral("name"));
    return Child(std::move(f));
}

QString Child::fullName() const
{
    return f_.firstName + QLatin1Char(' ') + f_.lastName;
}

QString Child::initials() const
{
    // Upper-casing may lengthen the text, as "ß" becomes "SS", so the result can exceed two
    // characters.
    const QString letters = (firstCharacter(f_.firstName) + firstCharacter(f_.lastName)).toUpper();
    return letters.isEmpty() ? QStringLiteral("?") : letters;
}

int Child::ageInMonths() const
{
    return ageInMonths(QDate::currentDate());
}

int Child::ageInMonths(const QDate &today) const
{
    int months = (today.year() - f_.dateOfBirth.year()) * 12 + (today.month() - f_.dateOfBirth.month());
    // The current month counts only once the birth day is reached. Born 20 March 2022, on 5 August
    // 2025: 3 * 12 + 5 = 41, less 1 gives 40.
    if (today.day() < f_.dateOfBirth.day())
        --months;
    // A birth date after today would give a negative count, which becomes 0.
    return std::max(months, 0);
}

QString Child::ageDisplay(const AppLocalizations &texts) const
{
    return ageDisplay(texts, QDate::currentDate());
}

QString Child::ageDisplay(const AppLocalizations &texts, const QDate &today) const
{
    const int months = ageInMonths(today);
    // Ages below two years stay in months: 23 gives 23 months, 24 gives 2 years, and 40 gives 3
    // years and 4 months.
    if (months < 24)
        return texts.format(QStringLiteral("ageMonths"), {{QStringLiteral("m"), QString::number(months)}});
    const QString years = QString::number(months / 12);
    const int rest = months % 12;
    if (rest == 0)
        return texts.format(QStringLiteral("ageYears"), {{QStringLiteral("y"), years}});
    return texts.format(QStringLiteral("ageYearsMonths"),
                        {{QStringLiteral("y"), years}, {QStringLiteral("m"), QString::number(rest)}});
}

bool Child::hasAllergyAlert() const
{
    // A child without recorded allergies gives false.
    return std::any_of(f_.allergies.cbegin(), f_.allergies.cend(), [](const ChildAllergy &a) {
        return a.severity() == AllergenSeverity::severe || a.severity() == AllergenSeverity::anaphylactic;
    });
}

bool childComesBefore(const Child &a, const Child &b)
{
    // QString::toLower is locale-independent; operator< compares UTF-16 code units.
    return a.fullName().toLower() < b.fullName().toLower();
}

void sortChildren(QList<Child> &children)
{
    std::sort(children.begin(), children.end(), childComesBefore);
}

} // namespace zumbel
