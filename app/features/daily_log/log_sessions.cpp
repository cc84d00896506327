/*
 * Turns log entries into the editor's sessions, makes new sessions with their defaults, and
 * formats and parses the values shown. The times set here are cut to hour and minute, so two
 * sessions within the same minute compare equal in time. As no date is kept, a nap across midnight
 * has an end smaller than its start.
 */
#include "app/features/daily_log/log_sessions.h"

#include <QRegularExpression>
#include <limits>

namespace zumbel {

namespace {

// Converts to the device's zone before the date is dropped: 11:30 UTC reads 13:30 on a device two
// hours ahead.
QTime localTimeOfDay(const QDateTime &instant)
{
    return timeOfDay(instant.toLocalTime().time());
}

} // namespace

QTime timeOfDay(const QTime &time)
{
    return QTime(time.hour(), time.minute());
}

QTime oneHourLater(const QTime &time)
{
    return QTime((time.hour() + 1) % 24, time.minute());
}

QString formatTimeOfDay(const QTime &time)
{
    return QStringLiteral("%1:%2")
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'));
}

std::optional<int> parseAmountMl(const QString &text)
{
    static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?[0-9]+$"));
    const QString trimmed = text.trimmed();
    if (!wholeNumber.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    // Parsing in 64 bits lets 3000000000 be read and then refused by the range check; longer
    // numbers fail through ok. The pattern has already refused 12.5 and empty text.
    const qlonglong value = trimmed.toLongLong(&ok);
    if (!ok || value < 0 || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(value);
}

SleepSession sleepSessionOf(const SleepEntry &entry)
{
    const QTime start = localTimeOfDay(entry.sleepStart());
    const QTime end = entry.sleepEnd() ? localTimeOfDay(*entry.sleepEnd()) : oneHourLater(start);
    return {start, end, entry.notes()};
}

NappySession nappySessionOf(const NappyEntry &entry)
{
    return {localTimeOfDay(entry.entryTime()), entry.type(), entry.notes()};
}

MilkSession milkSessionOf(const MilkEntry &entry)
{
    return {localTimeOfDay(entry.entryTime()), entry.amountMl(), entry.source(), entry.notes()};
}

SleepSession newSleepSession(const QTime &now)
{
    const QTime start = timeOfDay(now);
    return {start, oneHourLater(start), std::nullopt};
}

NappySession newNappySession(const QTime &now)
{
    return {timeOfDay(now), NappyType::wet, std::nullopt};
}

MilkSession newMilkSession(const QTime &now)
{
    return {timeOfDay(now), std::nullopt, MilkSource::unspecified, std::nullopt};
}

} // namespace zumbel
