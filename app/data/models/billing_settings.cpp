/*
 * Reads and writes a school's billing settings as a JSON row. A stored row goes through fromMap(),
 * which fills gaps with defaults, and a school that has no row starts from defaultFor(). Either
 * object can be written back with toMap(), which stamps the time of writing.
 */
#include "app/data/models/billing_settings.h"

#include "app/data/models/record_reading.h"
#include "platform/core/date_time.h"
#include "platform/core/json_reader.h"

namespace zumbel {

using platform::core::JsonReader;
using record_reading::textOrNull;

BillingSettings::BillingSettings(Fields fields) : f_(std::move(fields)) { }

BillingSettings BillingSettings::fromMap(const QJsonObject &row)
{
    const JsonReader r(row, QStringLiteral("billing_settings"));
    Fields f;
    f.schoolId = r.string(QStringLiteral("school_id"));
    // The fallbacks 7, 3, false and "SCH" are also the initial values in Fields, which
    // defaultFor() relies on. Change both places together, or a row with gaps and a school without
    // a row will behave differently.
    f.dueDay = r.optInt32(QStringLiteral("due_day")).value_or(7);
    f.gracePeriodDays = r.optInt32(QStringLiteral("grace_period_days")).value_or(3);
    f.autoGenerate = r.optBoolean(QStringLiteral("auto_generate")).value_or(false);
    f.bankName = r.optString(QStringLiteral("bank_name"));
    f.bankAccountHolder = r.optString(QStringLiteral("bank_account_holder"));
    f.bankAccountNumber = r.optString(QStringLiteral("bank_account_number"));
    f.bankBranchCode = r.optString(QStringLiteral("bank_branch_code"));
    f.paymentReferencePrefix = r.optString(QStringLiteral("payment_reference_prefix")).value_or(QStringLiteral("SCH"));
    return BillingSettings(std::move(f));
}

BillingSettings BillingSettings::defaultFor(const QString &schoolId)
{
    // Members not named here take the initial values declared in Fields, so the bank details stay
    // absent.
    return BillingSettings(Fields{.schoolId = schoolId});
}

QJsonObject BillingSettings::toMap() const
{
    // The clock is read here only; the overload takes the time as an argument and so gives a
    // repeatable result.
    return toMap(QDateTime::currentDateTime());
}

QJsonObject BillingSettings::toMap(const QDateTime &now) const
{
    // Absent bank texts are written as null, not left out, so that clearing a value also clears
    // what an earlier write stored.
    return QJsonObject{
        {QStringLiteral("school_id"), f_.schoolId},
        {QStringLiteral("due_day"), f_.dueDay},
        {QStringLiteral("grace_period_days"), f_.gracePeriodDays},
        {QStringLiteral("auto_generate"), f_.autoGenerate},
        {QStringLiteral("bank_name"), textOrNull(f_.bankName)},
        {QStringLiteral("bank_account_holder"), textOrNull(f_.bankAccountHolder)},
        {QStringLiteral("bank_account_number"), textOrNull(f_.bankAccountNumber)},
        {QStringLiteral("bank_branch_code"), textOrNull(f_.bankBranchCode)},
        {QStringLiteral("payment_reference_prefix"), f_.paymentReferencePrefix},
        {QStringLiteral("updated_at"), platform::core::formatInstant(now)},
    };
}

} // namespace zumbel
