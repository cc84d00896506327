// A child of the school (a `children` row with its embedded allergies,
// conditions and class name).
#pragma once

#include "app/data/models/child_allergy.h"
#include "app/data/models/child_condition.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace zumbel {

class AppLocalizations;

class Child {
public:
    struct Fields {
        QString id{};
        QString schoolId{};
        std::optional<QString> classId{};
        std::optional<QString> familyId{};
        QString firstName{};
        QString lastName{};
        QDate dateOfBirth{};
        std::optional<QString> gender{};
        std::optional<QString> photoUrl{};
        bool photoConsent = false;
        QDate enrollmentDate{};
        std::optional<QString> medicalNotes{};
        std::optional<QString> dietaryNotes{};
        QList<ChildAllergy> allergies{};
        QList<ChildCondition> conditions{};
        std::optional<QString> className{};
    };

    explicit Child(Fields fields);

    // Also checks "is_active" (a boolean or null).
    static Child fromMap(const QJsonObject &row);

    const QString &id() const { return f_.id; }
    const QString &schoolId() const { return f_.schoolId; }
    const std::optional<QString> &classId() const { return f_.classId; }
    const std::optional<QString> &familyId() const { return f_.familyId; }
    const QString &firstName() const { return f_.firstName; }
    const QString &lastName() const { return f_.lastName; }
    const QDate &dateOfBirth() const { return f_.dateOfBirth; }
    const std::optional<QString> &gender() const { return f_.gender; }
    const std::optional<QString> &photoUrl() const { return f_.photoUrl; }
    bool photoConsent() const { return f_.photoConsent; }
    const QDate &enrollmentDate() const { return f_.enrollmentDate; }
    const std::optional<QString> &medicalNotes() const { return f_.medicalNotes; }
    const std::optional<QString> &dietaryNotes() const { return f_.dietaryNotes; }
    const QList<ChildAllergy> &allergies() const { return f_.allergies; }
    const QList<ChildCondition> &conditions() const { return f_.conditions; }
    const std::optional<QString> &className() const { return f_.className; }

    // First name, one blank, last name; nothing trimmed.
    QString fullName() const;
    // First letters of the two names, upper-cased; an empty name gives no
    // letter, and two empty names give "?".
    QString initials() const;
    // Whole months from the date of birth to today (never negative).
    int ageInMonths() const;
    int ageInMonths(const QDate &today) const;
    // "7m", "2y", "3y 5m" in the language of texts ("2j", "3j 5m").
    QString ageDisplay(const AppLocalizations &texts) const;
    QString ageDisplay(const AppLocalizations &texts, const QDate &today) const;
    // Any allergy that is severe or anaphylactic.
    bool hasAllergyAlert() const;

private:
    Fields f_;
};

// The order children are listed in: full names lower-cased without regard to
// locale, compared by UTF-16 code units; equal names in no particular order.
bool childComesBefore(const Child &a, const Child &b);
void sortChildren(QList<Child> &children);

} // namespace zumbel
