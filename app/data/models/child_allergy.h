// One allergy of a child (a `child_allergies` row).
#pragma once

#include "app/data/models/allergen_severity.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace zumbel {

// Has no setters, so a held allergy changes only when the whole object is assigned.
class ChildAllergy {
public:
    // Takes its strings by value and moves them into place; nothing is checked here, so the column
    // checks happen in fromMap alone.
    ChildAllergy(QString id, QString allergen, AllergenSeverity severity, std::optional<QString> reactionDescription,
                 std::optional<QString> actionRequired);

    // Also requires "child_id" as text.
    static ChildAllergy fromMap(const QJsonObject &row, const QString &context = QStringLiteral("child_allergies"));

    // The accessors that return references point into this object and must not outlive it.
    const QString &id() const { return id_; }
    const QString &allergen() const { return allergen_; }
    AllergenSeverity severity() const { return severity_; }
    const std::optional<QString> &reactionDescription() const { return reactionDescription_; }
    const std::optional<QString> &actionRequired() const { return actionRequired_; }

private:
    QString id_;
    QString allergen_;
    AllergenSeverity severity_;
    // None is distinct from an empty text here.
    std::optional<QString> reactionDescription_;
    std::optional<QString> actionRequired_;
};

} // namespace zumbel
