// The template sheet's checks: reading an amount, and the rule of one active
// tuition template per class scope ("all classes" being one scope).
#pragma once

#include "app/data/models/fee_template.h"

#include <QList>
#include <QString>
#include <optional>

namespace zumbel {

// "," reads as "."; none for a text that is not a finite number ("nan" and
// "inf" included: they would travel as null).
std::optional<double> parseFeeAmount(const QString &text);

// Whether another active tuition template has the same class scope. Only
// asked for a tuition template; editingId leaves the edited template out.
bool tuitionScopeTaken(const QList<FeeTemplate> &templates, const std::optional<QString> &classId,
                       const std::optional<QString> &editingId);

} // namespace zumbel
