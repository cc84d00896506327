/*
 * Reads payment rows and adds up their amounts. Amounts are held as doubles and turned into cents
 * for adding, as the invoice lines do for their embedded payments.
 */
#include "app/data/models/payment.h"

#include "app/data/models/record_reading.h"
#include "platform/core/json_reader.h"
#include "shared/rand_format.h"

namespace zumbel {

using platform::core::JsonReader;

Payment::Payment(QString id, double amount, PaymentMethod method, std::optional<QString> reference, QDateTime paidAt)
    : id_(std::move(id)), amount_(amount), method_(method), reference_(std::move(reference)), paidAt_(std::move(paidAt))
{
}

Payment Payment::fromMap(const QJsonObject &row)
{
    const JsonReader r(row, QStringLiteral("payments"));
    QString id = r.string(QStringLiteral("id"));
    r.string(QStringLiteral("fee_assignment_id"));
    const double amount = r.number(QStringLiteral("amount"));
    const PaymentMethod method = paymentMethodFromString(r.optString(QStringLiteral("method")));
    std::optional<QString> reference = r.optString(QStringLiteral("reference"));
    r.optString(QStringLiteral("notes"));
    // Read as an instant, unlike "created_at" below, which is checked as written and dropped.
    QDateTime paidAt = r.instant(QStringLiteral("paid_at"));
    record_reading::dateTimeAsWritten(r, QStringLiteral("created_at"));
    return Payment(std::move(id), amount, method, std::move(reference), std::move(paidAt));
}

long long Payment::totalCents(const QList<Payment> &payments)
{
    // Converting each amount first keeps binary fractions out of the sum: 0.10 and 0.20 add as 10
    // + 20 = 30. An empty list gives 0.
    long long cents = 0;
    for (const Payment &payment : payments)
        cents += wholeCents(payment.amount());
    return cents;
}

} // namespace zumbel
