/*
 * Reads dates and texts for the domain records through one shared path: the key's text is fetched,
 * tried as a plain date, then as an instant, and reported through the reader when neither fits.
 * The optional and calendar-date readers are thin layers on that path, so they accept the same
 * texts.
 */
#include "app/data/models/record_reading.h"

#include "platform/core/date_time.h"

namespace zumbel::record_reading {

using platform::core::parseDate;
using platform::core::parseInstantAsWritten;

QDateTime parseDateTimeAsWritten(const QString &text)
{
    if (const QDate date = parseDate(text); date.isValid())
        return QDateTime(date, QTime(0, 0), Qt::LocalTime);
    return parseInstantAsWritten(text);
}

QDateTime dateTimeAsWritten(const JsonReader &reader, const QString &key)
{
    const QString text = reader.string(key);
    const QDateTime value = parseDateTimeAsWritten(text);
    if (!value.isValid())
        reader.fail(key, QStringLiteral("expected an ISO 8601 date, got \"%1\"").arg(text));
    return value;
}

std::optional<QDateTime> optDateTimeAsWritten(const JsonReader &reader, const QString &key)
{
    return reader.isNull(key) ? std::nullopt : std::optional(dateTimeAsWritten(reader, key));
}

QDate calendarDate(const JsonReader &reader, const QString &key)
{
    // No zone conversion takes place, so "2024-03-05T23:30:00Z" gives 5 March whatever the
    // device's zone.
    return dateTimeAsWritten(reader, key).date();
}

QJsonValue textOrNull(const std::optional<QString> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QStringList textListOrEmpty(const JsonReader &reader, const QString &key)
{
    if (!reader.object().value(key).isArray())
        return {};
    return reader.stringList(key);
}

} // namespace zumbel::record_reading
