/*
 * Converts between Qt dates or instants and their texts. One parser reads the instant texts and
 * keeps the zone they name; the other readers call it and then convert to local time or test
 * whether a zone was given. Bad text yields an invalid value rather than an exception, so callers
 * have to check isValid().
 */
#include "platform/core/date_time.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cstdlib>

namespace zumbel::platform::core {

QString formatDate(const QDate &date)
{
    // Plain digits for the year, zero-padded month and day.
    return QStringLiteral("%1-%2-%3")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

// The pattern checks only the shape; QDate itself turns an impossible day such as 2024-02-30 into
// an invalid date.
QDate parseDate(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return {};
    return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

QString formatInstant(const QDateTime &instant)
{
    const QDateTime local = instant.toLocalTime();
    const int offset = local.offsetFromUtc();
    // The sign is written separately, so the parts must be positive: an offset of -12600 s gives
    // 210 minutes and the text "-03:30".
    const int minutes = std::abs(offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
        (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
        QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString formatUtcInstant(const QDateTime &instant)
{
    return instant.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

QDateTime parseInstantAsWritten(const QString &text)
{
    static const QRegularExpression re(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})[T ](\\d{2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d{1,9}))?)?"
                       "(Z|z|[+-]\\d{2}(?::?\\d{2})?)?$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    int ms = 0;
    // Padding before the cut makes the digits count as a fraction: "5" becomes "500", thus 500 ms,
    // while "123456" is cut to 123 without rounding.
    if (const QString frac = m.captured(7); !frac.isEmpty())
        ms = (frac + QStringLiteral("00")).left(3).toInt();
    // Absent seconds are an empty capture, which toInt reads as 0.
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms);
    if (!date.isValid() || !time.isValid())
        return {};

    const QString zone = m.captured(8);
    if (zone.isEmpty())
        return QDateTime(date, time, Qt::LocalTime);
    if (zone.compare(QLatin1String("Z"), Qt::CaseInsensitive) == 0)
        return QDateTime(date, time, Qt::UTC);
    const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
    // Dropping the colon lets one path read all three forms: "+05:30" and "+0530" both give 19800
    // s, and "-03" gives -10800 s.
    const QString digits = QString(zone.mid(1)).remove(QLatin1Char(':'));
    const int hours = digits.left(2).toInt();
    const int minutes = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
    if (hours > 23 || minutes > 59)
        return {};
    return QDateTime(date, time, QTimeZone(sign * (hours * 3600 + minutes * 60)));
}

QDateTime parseInstant(const QString &text)
{
    const QDateTime t = parseInstantAsWritten(text);
    return t.isValid() ? t.toLocalTime() : t;
}

QDate localDayOf(const QString &instant)
{
    const QDateTime t = parseInstantAsWritten(instant);
    if (!t.isValid())
        return {};
    // The day is taken after conversion, because an instant late in the evening in UTC may fall on
    // the next local day.
    return t.timeSpec() == Qt::LocalTime ? t.date() : t.toLocalTime().date();
}

QString withLocalOffset(const QString &text)
{
    const QDateTime t = parseInstantAsWritten(text);
    // The local time spec marks text that named no zone; invalid text also comes back unchanged.
    return t.isValid() && t.timeSpec() == Qt::LocalTime ? formatInstant(t) : text;
}

} // namespace zumbel::platform::core
