/*
 * Reads a row into an entry by way of JsonReader, with context as the reader's label for the row.
 */
#include "app/data/models/potty_entry.h"

#include "platform/core/json_reader.h"

namespace zumbel {

using platform::core::JsonReader;

PottyEntry::PottyEntry(QString id) : id_(std::move(id)) { }

PottyEntry PottyEntry::fromMap(const QJsonObject &row, const QString &context)
{
    const JsonReader r(row, context);
    QString id = r.string(QStringLiteral("id"));
    // The results from here on are dropped; the reads serve as checks on the row.
    r.string(QStringLiteral("child_id"));
    r.string(QStringLiteral("daily_log_id"));
    r.instant(QStringLiteral("entry_time"));
    r.string(QStringLiteral("potty_type"));
    r.optString(QStringLiteral("notes"));
    return PottyEntry(std::move(id));
}

} // namespace zumbel
