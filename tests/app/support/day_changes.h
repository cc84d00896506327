// Changes of a child's day as the screens make them, for tests that write
// through the daily log repository.
#pragma once

#include "app/data/repositories/daily_log_repository.h"
#include "platform/core/date_time.h"

#include <QDateTime>
#include <QJsonObject>
#include <optional>

namespace zumbel::test {

// The editor's save of a day it opened without a log: present, arriving now,
// with fields chosen over none.
inline DayChange newDayChange(const QString &childId, const QString &classId, const QDate &date,
                              const QString &schoolId, const QJsonObject &fields = {})
{
    DayChange change = DailyLogRepository::dayOf(childId, classId, date, schoolId);
    change.set(QStringLiteral("is_present"), true, QJsonValue());
    change.set(QStringLiteral("arrival_time"), platform::core::formatInstant(QDateTime::currentDateTime()),
               QJsonValue());
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        change.set(it.key(), it.value(), QJsonValue());
    return change;
}

// The editor's save of fields over the day it opened with (none: no log).
inline DayChange editChange(const QString &childId, const QString &classId, const QDate &date, const QString &schoolId,
                            const std::optional<DailyLog> &opened, const QJsonObject &fields)
{
    if (!opened)
        return newDayChange(childId, classId, date, schoolId, fields);
    DayChange change = DailyLogRepository::dayOf(childId, classId, date, schoolId);
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        change.set(it.key(), it.value(), shownDayValue(opened, it.key()));
    return change;
}

} // namespace zumbel::test
