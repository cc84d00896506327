// A school's discount for the n-th child of a family (a
// `sibling_discount_rules` row).
#pragma once

#include <QJsonObject>
#include <QString>

namespace zumbel {

class SiblingDiscountRule {
public:
    SiblingDiscountRule(QString id, int siblingRank, double discountPct);

    // Also requires "school_id" as text.
    static SiblingDiscountRule fromMap(const QJsonObject &row);

    const QString &id() const { return id_; }
    // 1-based position of a child in its family, eldest first.
    int siblingRank() const { return siblingRank_; }
    double discountPct() const { return discountPct_; }

private:
    QString id_;
    int siblingRank_;
    double discountPct_;
};

} // namespace zumbel
