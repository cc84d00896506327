/*
 * Builds an announcement from a backend row by reading one column after another through a checking
 * reader, then moving the collected fields into the object.
 */
#include "app/data/models/announcement.h"

#include "app/data/models/record_reading.h"
#include "platform/core/json_reader.h"

namespace zumbel {

using platform::core::JsonReader;

Announcement::Announcement(Fields fields) : f_(std::move(fields)) { }

Announcement Announcement::fromMap(const QJsonObject &row)
{
    const JsonReader r(row, QStringLiteral("announcements"));
    Fields f;
    f.id = r.string(QStringLiteral("id"));
    // The result is dropped because no field keeps it; the call is made for its check alone.
    r.string(QStringLiteral("school_id"));
    f.classId = r.optString(QStringLiteral("class_id"));
    f.title = r.string(QStringLiteral("title"));
    f.body = r.string(QStringLiteral("body"));
    // A row without this flag counts as not urgent.
    f.isUrgent = r.optBoolean(QStringLiteral("is_urgent")).value_or(false);
    record_reading::optDateTimeAsWritten(r, QStringLiteral("scheduled_at"));
    f.sentAt = r.optInstant(QStringLiteral("sent_at"));
    r.string(QStringLiteral("created_by"));
    f.createdByName = r.optString(QStringLiteral("created_by_name"));
    f.createdAt = r.instant(QStringLiteral("created_at"));
    f.photoKeys = record_reading::textListOrEmpty(r, QStringLiteral("photo_keys"));
    return Announcement(std::move(f));
}

} // namespace zumbel
