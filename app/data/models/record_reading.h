// Small readers shared by the domain records, on top of JsonReader: dates that
// may come as plain dates or full instants, embedded row lists, lenient lists.
#pragma once

#include "platform/core/json_reader.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QStringList>
#include <optional>

namespace zumbel::record_reading {

using platform::core::JsonReader;

// A date or date-and-time text taken as it stands: "yyyy-MM-dd" is local
// midnight, an instant keeps the zone its text names. Invalid on bad text.
QDateTime parseDateTimeAsWritten(const QString &text);

// Required / optional texts parsed by parseDateTimeAsWritten.
QDateTime dateTimeAsWritten(const JsonReader &reader, const QString &key);
std::optional<QDateTime> optDateTimeAsWritten(const JsonReader &reader, const QString &key);

// The calendar date of a "yyyy-MM-dd" text, or of an instant text as written.
QDate calendarDate(const JsonReader &reader, const QString &key);

// A text or JSON null, for writers that always send the key.
QJsonValue textOrNull(const std::optional<QString> &value);

// Absent or null: an empty list. Otherwise every element must be an object,
// read by read(row, context) in array order.
template<typename T, typename Read>
QList<T> embeddedList(const JsonReader &reader, const QString &key, const QString &context, Read read)
{
    QList<T> out;
    if (reader.isNull(key))
        return out;
    const QJsonArray rows = reader.array(key);
    out.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QString where = QStringLiteral("%1[%2]").arg(key).arg(i);
        if (!rows[i].isObject())
            reader.fail(where, QStringLiteral("expected an object"));
        out << read(rows[i].toObject(), context.isEmpty() ? where : context + QLatin1Char('.') + where);
    }
    return out;
}

// A list value read as texts (each element must be text); anything else,
// null included, gives an empty list.
QStringList textListOrEmpty(const JsonReader &reader, const QString &key);

} // namespace zumbel::record_reading
