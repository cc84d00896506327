/*
 * Reads a message row and words its time for display. Both timestamps are read as instants, and
 * the sender's name is looked up in a map the caller has filled beforehand.
 */
#include "app/data/models/message.h"

#include "platform/core/json_reader.h"

#include <QLocale>

namespace zumbel {

using platform::core::JsonReader;

Message::Message(Fields fields) : f_(std::move(fields)) { }

Message Message::fromRow(const QJsonObject &row, const QHash<QString, QString> &senderNames, const QString &context)
{
    const JsonReader r(row, context);
    Fields f;
    f.id = r.string(QStringLiteral("id"));
    f.threadId = r.string(QStringLiteral("thread_id"));
    f.senderId = r.string(QStringLiteral("sender_id"));
    f.body = r.optString(QStringLiteral("body")).value_or(QString());
    f.readAt = r.optInstant(QStringLiteral("read_at"));
    f.createdAt = r.instant(QStringLiteral("created_at"));
    // A sender missing from the map leaves senderName unset, so the caller can tell it from an
    // empty name.
    if (const auto name = senderNames.constFind(f.senderId); name != senderNames.cend())
        f.senderName = *name;
    return Message(std::move(f));
}

QString Message::timeFormatted(const QLocale &locale) const
{
    return timeFormatted(locale, QDateTime::currentDateTime());
}

QString Message::timeFormatted(const QLocale &locale, const QDateTime &now) const
{
    const QDateTime created = f_.createdAt.toLocalTime();
    const QDateTime local = now.toLocalTime();
    // Compares calendar days in local time, not elapsed hours: a message from 23:50 read at 00:10
    // is no longer today's.
    if (created.date() == local.date())
        return locale.toString(created, QStringLiteral("HH:mm"));
    constexpr qint64 week = 7 * 24 * 3600 * 1000LL;
    // Read on Monday at 10:00, a message of the previous Monday 10:00 is exactly a week old and
    // gets its date; one from 11:00 that day still gets "Mon 11:00".
    if (created.msecsTo(local) >= week)
        return locale.toString(created, QStringLiteral("d MMM"));
    return locale.toString(created, QStringLiteral("ddd HH:mm"));
}

} // namespace zumbel
