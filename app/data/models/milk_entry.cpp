/*
 * Builds a milk entry from its row, checking the linking ids and the milk type without keeping
 * them. The caller's context goes to the reader, so a row embedded elsewhere can be read under its
 * own path.
 */
#include "app/data/models/milk_entry.h"

#include "platform/core/json_reader.h"

namespace zumbel {

using platform::core::JsonReader;

MilkEntry::MilkEntry(QString id, QDateTime entryTime, std::optional<int> amountMl, MilkSource source,
                     std::optional<QString> notes)
    : id_(std::move(id)), entryTime_(std::move(entryTime)), amountMl_(amountMl), source_(source),
      notes_(std::move(notes))
{
}

MilkEntry MilkEntry::fromMap(const QJsonObject &row, const QString &context)
{
    const JsonReader r(row, context);
    QString id = r.string(QStringLiteral("id"));
    r.string(QStringLiteral("child_id"));
    r.string(QStringLiteral("daily_log_id"));
    QDateTime entryTime = r.instant(QStringLiteral("entry_time"));
    // Stays unset when no amount was recorded, which keeps that apart from a recorded 0.
    const std::optional<int> amount = r.optInt32(QStringLiteral("amount_ml"));
    r.optString(QStringLiteral("milk_type"));
    // The source may be null in the row; the conversion takes the optional and settles on a
    // MilkSource value.
    const MilkSource source = milkSourceFromString(r.optString(QStringLiteral("milk_source")));
    return MilkEntry(std::move(id), std::move(entryTime), amount, source, r.optString(QStringLiteral("notes")));
}

} // namespace zumbel
