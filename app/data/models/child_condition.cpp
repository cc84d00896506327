/*
 * Builds a medical condition value from one JSON row. fromMap reads the columns through a
 * JsonReader and moves them into the constructor, which stores them as they come. Only the id and
 * the condition name must be present among the kept columns.
 */
#include "app/data/models/child_condition.h"

#include "platform/core/json_reader.h"

namespace zumbel {

using platform::core::JsonReader;

ChildCondition::ChildCondition(QString id, QString conditionName, std::optional<QString> description,
                               std::optional<QString> medication, std::optional<QString> actionPlan)
    : id_(std::move(id)), conditionName_(std::move(conditionName)), description_(std::move(description)),
      medication_(std::move(medication)), actionPlan_(std::move(actionPlan))
{
}

ChildCondition ChildCondition::fromMap(const QJsonObject &row, const QString &context)
{
    const JsonReader r(row, context);
    QString id = r.string(QStringLiteral("id"));
    // Called for the check alone; the condition does not remember its child.
    r.string(QStringLiteral("child_id"));
    QString name = r.string(QStringLiteral("condition_name"));
    std::optional<QString> description = r.optString(QStringLiteral("description"));
    std::optional<QString> medication = r.optString(QStringLiteral("medication"));
    return ChildCondition(std::move(id), std::move(name), std::move(description), std::move(medication),
                          r.optString(QStringLiteral("action_plan")));
}

} // namespace zumbel
