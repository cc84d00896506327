/*
 * Validates an incident row column by column and keeps nothing but its id. The reads whose results
 * are dropped are the checks themselves, so removing one as unused would let a badly typed column
 * through.
 */
#include "app/data/models/incident.h"

#include "app/data/models/record_reading.h"
#include "platform/core/json_reader.h"

namespace zumbel {

using platform::core::JsonReader;

Incident::Incident(QString id) : id_(std::move(id)) { }

Incident Incident::fromMap(const QJsonObject &row)
{
    const JsonReader r(row, QStringLiteral("incidents"));
    QString id = r.string(QStringLiteral("id"));
    r.string(QStringLiteral("child_id"));
    r.string(QStringLiteral("school_id"));
    r.optString(QStringLiteral("class_id"));
    r.optString(QStringLiteral("severity"));
    record_reading::dateTimeAsWritten(r, QStringLiteral("occurred_at"));
    r.string(QStringLiteral("description"));
    r.optString(QStringLiteral("body_location"));
    r.string(QStringLiteral("action_taken"));
    r.optBoolean(QStringLiteral("first_aid_given"));
    // The opt variants are for columns that may be empty, here a parent not yet notified or not
    // yet acknowledging.
    record_reading::optDateTimeAsWritten(r, QStringLiteral("parent_notified_at"));
    record_reading::optDateTimeAsWritten(r, QStringLiteral("parent_acknowledged_at"));
    r.optString(QStringLiteral("witnessed_by"));
    r.string(QStringLiteral("reported_by"));
    // Checks the embedded child as an object; its own columns are not looked at.
    r.optObject(QStringLiteral("children"));
    return Incident(std::move(id));
}

} // namespace zumbel
