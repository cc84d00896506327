// The system's date and instant texts: dates as "yyyy-MM-dd", instants sent in
// local time with their offset (read times in UTC with "Z"), instants read from
// the backend with or without an offset and up to six fraction digits.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

namespace zumbel::platform::core {

QString formatDate(const QDate &date);
// Invalid QDate for anything but a real "yyyy-MM-dd" date.
QDate parseDate(const QString &text);

// "yyyy-MM-ddTHH:mm:ss.SSS+hh:mm" in local time with the offset it has at that
// instant, so the backend stores the same instant whatever its session's zone.
// QDateTime keeps milliseconds only, so the microsecond digits never appear.
QString formatInstant(const QDateTime &instant);
// "yyyy-MM-ddTHH:mm:ss.SSSZ" in UTC.
QString formatUtcInstant(const QDateTime &instant);

// ISO 8601 with "T" or a space, optional fraction (any digits, kept to ms) and
// optional "Z" / "+hh" / "+hh:mm" / "+hhmm"; converted to local time. Text
// without an offset is local time already. Invalid QDateTime on bad text.
QDateTime parseInstant(const QString &text);
// The day on this device's calendar on which the instant falls (parseInstant);
// invalid QDate on bad text.
QDate localDayOf(const QString &instant);
// The same, but kept in the zone the text names (local when it names none).
QDateTime parseInstantAsWritten(const QString &text);

// An instant text without an offset (as earlier versions sent them) given its
// local offset; any other text unchanged.
QString withLocalOffset(const QString &text);

} // namespace zumbel::platform::core
