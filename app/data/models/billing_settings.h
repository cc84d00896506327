// A school's billing settings (its one `billing_settings` row).
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace zumbel {

class BillingSettings {
public:
    struct Fields {
        QString schoolId{};
        int dueDay = 7;
        int gracePeriodDays = 3;
        bool autoGenerate = false;
        std::optional<QString> bankName{};
        std::optional<QString> bankAccountHolder{};
        std::optional<QString> bankAccountNumber{};
        std::optional<QString> bankBranchCode{};
        QString paymentReferencePrefix = QStringLiteral("SCH");
    };

    explicit BillingSettings(Fields fields);

    static BillingSettings fromMap(const QJsonObject &row);
    // A school without a row: due day 7, 3 days' grace, prefix "SCH".
    static BillingSettings defaultFor(const QString &schoolId);

    // The upserted row: the nine fields, absent texts as null, and
    // "updated_at" as the local time of the call.
    QJsonObject toMap() const;
    QJsonObject toMap(const QDateTime &now) const;

    const QString &schoolId() const { return f_.schoolId; }
    int dueDay() const { return f_.dueDay; }
    int gracePeriodDays() const { return f_.gracePeriodDays; }
    bool autoGenerate() const { return f_.autoGenerate; }
    const std::optional<QString> &bankName() const { return f_.bankName; }
    const std::optional<QString> &bankAccountHolder() const { return f_.bankAccountHolder; }
    const std::optional<QString> &bankAccountNumber() const { return f_.bankAccountNumber; }
    const std::optional<QString> &bankBranchCode() const { return f_.bankBranchCode; }
    const QString &paymentReferencePrefix() const { return f_.paymentReferencePrefix; }

private:
    Fields f_;
};

} // namespace zumbel
