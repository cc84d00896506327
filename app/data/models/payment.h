// A payment against one invoice line (a `payments` row).
#pragma once

#include "app/data/models/billing_enums.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace zumbel {

class Payment {
public:
    Payment(QString id, double amount, PaymentMethod method, std::optional<QString> reference, QDateTime paidAt);

    // paidAt in local time. Also requires "fee_assignment_id" as text and
    // "created_at" as a date text, and checks "notes".
    static Payment fromMap(const QJsonObject &row);
    // The amounts added in whole cents.
    static long long totalCents(const QList<Payment> &payments);

    const QString &id() const { return id_; }
    double amount() const { return amount_; }
    PaymentMethod method() const { return method_; }
    const std::optional<QString> &reference() const { return reference_; }
    const QDateTime &paidAt() const { return paidAt_; }

private:
    QString id_;
    double amount_;
    PaymentMethod method_;
    std::optional<QString> reference_;
    QDateTime paidAt_;
};

} // namespace zumbel
