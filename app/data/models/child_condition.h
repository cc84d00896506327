// One medical condition of a child (a `child_conditions` row).
#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace zumbel {

// Has no setters; to change a condition, build a new one and assign it.
class ChildCondition {
public:
    // Stores what it is given without checks. The three optional texts share one type, so swapped
    // arguments would still compile: keep the order description, medication, action plan.
    ChildCondition(QString id, QString conditionName, std::optional<QString> description,
                   std::optional<QString> medication, std::optional<QString> actionPlan);

    // Also requires "child_id" as text.
    static ChildCondition fromMap(const QJsonObject &row, const QString &context = QStringLiteral("child_conditions"));

    // References returned here and below live only as long as this condition.
    const QString &id() const { return id_; }
    const QString &conditionName() const { return conditionName_; }
    const std::optional<QString> &description() const { return description_; }
    const std::optional<QString> &medication() const { return medication_; }
    const std::optional<QString> &actionPlan() const { return actionPlan_; }

private:
    QString id_;
    QString conditionName_;
    std::optional<QString> description_;
    std::optional<QString> medication_;
    std::optional<QString> actionPlan_;
};

} // namespace zumbel
