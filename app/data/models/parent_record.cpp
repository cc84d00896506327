/*
 * Builds a parent record from its row. Columns the record does not keep are still read, so that
 * their types are checked along with the rest.
 */
#include "app/data/models/parent_record.h"

#include "app/data/models/record_reading.h"
#include "platform/core/json_reader.h"

namespace zumbel {

using platform::core::JsonReader;

ParentRecord::ParentRecord(Fields fields) : f_(std::move(fields)) { }

ParentRecord ParentRecord::fromMap(const QJsonObject &row)
{
    const JsonReader r(row, QStringLiteral("parent_records"));
    Fields f;
    f.id = r.string(QStringLiteral("id"));
    r.string(QStringLiteral("school_id"));
    r.string(QStringLiteral("family_id"));
    f.fullName = r.string(QStringLiteral("full_name"));
    f.email = r.optString(QStringLiteral("email"));
    f.phone = r.optString(QStringLiteral("phone"));
    // Matches the default in Fields, so a null relationship and a record built by hand agree.
    f.relationship = r.optString(QStringLiteral("relationship")).value_or(QStringLiteral("guardian"));
    // An absent contact flag counts as no; one parent can hold several of these roles at once.
    f.isPrimaryContact = r.optBoolean(QStringLiteral("is_primary_contact")).value_or(false);
    f.isBillingContact = r.optBoolean(QStringLiteral("is_billing_contact")).value_or(false);
    f.isEmergencyContact = r.optBoolean(QStringLiteral("is_emergency_contact")).value_or(false);
    r.optString(QStringLiteral("invite_code"));
    // Left unset when null, since its presence is what marks a parent who has joined.
    f.userId = r.optString(QStringLiteral("user_id"));
    record_reading::dateTimeAsWritten(r, QStringLiteral("created_at"));
    return ParentRecord(std::move(f));
}

} // namespace zumbel
