/*
 * Reads typed fee amounts and detects a clash between active tuition templates.
 */
#include "app/features/billing/fee_template_rules.h"

#include <cmath>

namespace zumbel {

std::optional<double> parseFeeAmount(const QString &text)
{
    // Only the comma is swapped, so grouped numbers fail: "1250,50" gives 1250.5, but "1,250.50"
    // becomes "1.250.50" and yields none.
    QString normal = text.trimmed();
    normal.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = normal.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool tuitionScopeTaken(const QList<FeeTemplate> &templates, const std::optional<QString> &classId,
                       const std::optional<QString> &editingId)
{
    for (const FeeTemplate &t : templates) {
        // Two unset classIds compare equal, so "all classes" clashes only with itself.
        if (t.isActive() && t.category() == FeeCategory::tuition && t.classId() == classId &&
            (!editingId || t.id() != *editingId))
            return true;
    }
    return false;
}

} // namespace zumbel
