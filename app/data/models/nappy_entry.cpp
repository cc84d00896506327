/*
 * Builds a nappy entry from its row; the ids of the child and the daily log are checked but not
 * kept, and the caller's context goes to the reader.
 */
#include "app/data/models/nappy_entry.h"

#include "platform/core/json_reader.h"

namespace zumbel {

using platform::core::JsonReader;

NappyEntry::NappyEntry(QString id, QDateTime entryTime, NappyType type, std::optional<QString> notes)
    : id_(std::move(id)), entryTime_(std::move(entryTime)), type_(type), notes_(std::move(notes))
{
}

NappyEntry NappyEntry::fromMap(const QJsonObject &row, const QString &context)
{
    const JsonReader r(row, context);
    QString id = r.string(QStringLiteral("id"));
    r.string(QStringLiteral("child_id"));
    r.string(QStringLiteral("daily_log_id"));
    QDateTime entryTime = r.instant(QStringLiteral("entry_time"));
    // Read as required text, so a row without a type does not reach the conversion.
    const NappyType type = nappyTypeFromString(r.string(QStringLiteral("nappy_type")));
    return NappyEntry(std::move(id), std::move(entryTime), type, r.optString(QStringLiteral("notes")));
}

} // namespace zumbel
