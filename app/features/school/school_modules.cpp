/*
 * Turns a school's settings document into module flags and operating weekdays, and calendar rows
 * into a set of holiday keys. isSchoolDay() joins the two: the weekday must be an operating day
 * and the date's key must not be among the holidays. The set and the lookup both build their keys
 * with dayKey(), so they have to keep sharing it. Malformed input is reported by throwing, which
 * leaves the choice of a fallback to the caller.
 */
#include "app/features/school/school_modules.h"

#include "platform/core/date_time.h"
#include "platform/core/errors.h"
#include "platform/core/json_reader.h"

namespace zumbel {

using platform::core::DecodeError;
using platform::core::JsonReader;

const SchoolModules &SchoolModules::defaults()
{
    // Built once, on the first call, and shared from then on, so the returned reference stays
    // valid until the program ends.
    static const SchoolModules value;
    return value;
}

SchoolModules SchoolModules::fromSettings(const std::optional<QJsonObject> &settings)
{
    // Starts from the member defaults, so whatever the document leaves out keeps its default.
    SchoolModules modules;
    if (!settings)
        return modules;
    const JsonReader reader(*settings, QStringLiteral("settings"));
    if (const auto flags = reader.optObject(QStringLiteral("modules"))) {
        const JsonReader flagReader(*flags, QStringLiteral("settings.modules"));
        modules.billing_ = flagReader.optBoolean(QStringLiteral("billing")).value_or(false);
        modules.messages_ = flagReader.optBoolean(QStringLiteral("messages")).value_or(false);
        modules.supplyRequests_ = flagReader.optBoolean(QStringLiteral("supply_requests")).value_or(false);
        // Photos is the one flag that is on when absent, matching the member's initial value.
        modules.photos_ = flagReader.optBoolean(QStringLiteral("photos")).value_or(true);
    }
    if (const auto days = reader.optArray(QStringLiteral("operating_days"))) {
        // A given list replaces Monday to Friday instead of adding to it, so an empty array leaves
        // no operating day at all.
        modules.operatingDays_.clear();
        for (qsizetype i = 0; i < days->size(); ++i) {
            const qint64 day = platform::core::jsonToInteger(days->at(i),
                                                             QStringLiteral("settings.operating_days[%1]").arg(i));
            // Days count as in QDate::dayOfWeek(), Monday 1 to Sunday 7: [1, 3] means Monday and
            // Wednesday. Duplicates merge in the set.
            modules.operatingDays_.insert(int(day));
        }
    }
    return modules;
}

QString dayKey(const QDate &date)
{
    return platform::core::formatDate(date);
}

bool isSchoolDay(const QDate &date, const SchoolModules &modules, const QSet<QString> &holidays)
{
    return modules.isOperatingDay(date) && !holidays.contains(dayKey(date));
}

namespace {

// A plain date stands for local midnight; full instants are accepted too.
QDateTime readBound(const JsonReader &row, const QString &key)
{
    const QString text = row.string(key);
    // The plain date is tried first; only text that is not one is read as an instant.
    if (const QDate date = platform::core::parseDate(text); date.isValid())
        return QDateTime(date, QTime(0, 0), Qt::LocalTime);
    const QDateTime instant = platform::core::parseInstant(text);
    if (!instant.isValid())
        row.fail(key, QStringLiteral("expected a date, got \"%1\"").arg(text));
    return instant;
}

} // namespace

QSet<QString> holidayDayKeys(const QJsonArray &rows)
{
    QSet<QString> keys;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (!rows[i].isObject())
            throw DecodeError(QStringLiteral("calendar_events[%1]").arg(i), QStringLiteral("expected an object"));
        const JsonReader row(rows[i].toObject(), QStringLiteral("calendar_events"));
        const QDateTime start = readBound(row, QStringLiteral("start_date"));
        const QDateTime end = readBound(row, QStringLiteral("end_date"));
        // Each day is tested at the start's time of day. From 2025-03-03 to 2025-03-05, both plain
        // dates, the keys of the 3rd, 4th and 5th go in, and midnight of the 6th is past the end.
        // Equal dates give one key, an end before the start gives none.
        for (QDate day = start.date();; day = day.addDays(1)) {
            const QDateTime at(day, start.time(), Qt::LocalTime);
            if (at > end)
                break;
            keys.insert(dayKey(day));
        }
    }
    return keys;
}

} // namespace zumbel
