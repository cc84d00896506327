/*
 * Builds an allergy value from one JSON row. fromMap wraps the row in a JsonReader, takes the
 * columns out one by one and moves them into the constructor, which stores them unchanged.
 */
#include "app/data/models/child_allergy.h"

#include "platform/core/json_reader.h"

namespace zumbel {

using platform::core::JsonReader;

ChildAllergy::ChildAllergy(QString id, QString allergen, AllergenSeverity severity,
                           std::optional<QString> reactionDescription, std::optional<QString> actionRequired)
    : id_(std::move(id)), allergen_(std::move(allergen)), severity_(severity),
      reactionDescription_(std::move(reactionDescription)), actionRequired_(std::move(actionRequired))
{
}

ChildAllergy ChildAllergy::fromMap(const QJsonObject &row, const QString &context)
{
    const JsonReader r(row, context);
    QString id = r.string(QStringLiteral("id"));
    // The result is dropped: the call is here for the reader's check that the column holds text,
    // and no field keeps it.
    r.string(QStringLiteral("child_id"));
    QString allergen = r.string(QStringLiteral("allergen"));
    const AllergenSeverity severity = allergenSeverityFromString(r.string(QStringLiteral("severity")));
    std::optional<QString> reaction = r.optString(QStringLiteral("reaction_description"));
    return ChildAllergy(std::move(id), std::move(allergen), severity, std::move(reaction),
                        r.optString(QStringLiteral("action_required")));
}

} // namespace zumbel
