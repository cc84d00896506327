/*
 * Reads a discount rule from a row through JsonReader; the constructor stores rank and percentage
 * as given, without a range check.
 */
#include "app/data/models/sibling_discount_rule.h"

#include "platform/core/json_reader.h"

namespace zumbel {

using platform::core::JsonReader;

SiblingDiscountRule::SiblingDiscountRule(QString id, int siblingRank, double discountPct)
    : id_(std::move(id)), siblingRank_(siblingRank), discountPct_(discountPct)
{
}

SiblingDiscountRule SiblingDiscountRule::fromMap(const QJsonObject &row)
{
    const JsonReader r(row, QStringLiteral("sibling_discount_rules"));
    QString id = r.string(QStringLiteral("id"));
    // Read as a check on the row; the record has no field for it.
    r.string(QStringLiteral("school_id"));
    const int rank = r.int32(QStringLiteral("sibling_rank"));
    return SiblingDiscountRule(std::move(id), rank, r.number(QStringLiteral("discount_pct")));
}

} // namespace zumbel
