/*
 * Builds a nap from a row, with the start required and the end and notes optional. The constructor
 * takes its arguments by value and moves them into place.
 */
#include "app/data/models/sleep_entry.h"

#include "platform/core/json_reader.h"

namespace zumbel {

using platform::core::JsonReader;

SleepEntry::SleepEntry(QString id, QDateTime sleepStart, std::optional<QDateTime> sleepEnd,
                       std::optional<QString> notes)
    : id_(std::move(id)), sleepStart_(std::move(sleepStart)), sleepEnd_(std::move(sleepEnd)), notes_(std::move(notes))
{
}

SleepEntry SleepEntry::fromMap(const QJsonObject &row, const QString &context)
{
    const JsonReader r(row, context);
    QString id = r.string(QStringLiteral("id"));
    r.string(QStringLiteral("child_id"));
    r.string(QStringLiteral("daily_log_id"));
    QDateTime start = r.instant(QStringLiteral("sleep_start"));
    // An empty optional is passed on as it is, so callers must test sleepEnd() before using it.
    std::optional<QDateTime> end = r.optInstant(QStringLiteral("sleep_end"));
    return SleepEntry(std::move(id), std::move(start), std::move(end), r.optString(QStringLiteral("notes")));
}

} // namespace zumbel
