/*
 * Reads the calendar's lists for the screen and offers them as providers keyed by school, class or
 * month. Each reader is a coroutine that a provider family runs for one key; events and birthdays
 * come through the shared repository, while a month's logs are queried directly from the
 * daily_logs table. The two month readers take their date limits from firstDayOfMonth and
 * lastDayOfMonth, so both cover whole months.
 */
#include "app/features/calendar/calendar_providers.h"

#include "app/core/db/database_providers.h"
#include "app/features/auth/auth_providers.h"
#include "platform/core/date_time.h"

#include <QJsonArray>
#include <QSet>

namespace zumbel {

using namespace platform::state;

namespace {

// Ref and key are taken by value because the coroutine uses the key again after its first
// co_await, when a caller's reference might no longer be valid.
QCoro::Task<QList<CalendarEvent>> readMonthEvents(Ref ref, MonthEventsKey key)
{
    if (key.schoolId.isEmpty())
        co_return QList<CalendarEvent>();
    auto repository = ref.watch(calendarEventsRepositoryProvider);
    const QString first = platform::core::formatDate(firstDayOfMonth(key.year, key.month));
    const QString last = platform::core::formatDate(lastDayOfMonth(key.year, key.month));
    // One after the other: the yearly list only fills in what the month list lacks.
    auto readMonth = repository->fetchEventsForSchool(key.schoolId, first, last);
    QList<CalendarEvent> events = co_await std::move(readMonth);
    auto readYearly = repository->fetchYearlyEvents(key.schoolId);
    const QList<CalendarEvent> yearly = co_await std::move(readYearly);
    QSet<QString> seen;
    for (const CalendarEvent &event : events)
        seen.insert(event.id());
    for (const CalendarEvent &event : yearly) {
        // The year is ignored on purpose: a yearly event that started on 12 May 2019 belongs to
        // May 2025 too. It keeps its old dates here; CalendarMonthBuckets moves them into the year
        // in view. The id check prevents listing it twice when the month's read already returned
        // it.
        if (event.startDate().month() == key.month && !seen.contains(event.id()))
            events.append(event);
    }
    co_return events;
}

QCoro::Task<QList<DailyLog>> readMonthLogs(Ref ref, MonthLogsKey key)
{
    auto *client = ref.watch(backendClientProvider);
    const int year = key.month.year();
    const int month = key.month.month();
    // Both limits are inclusive, so logs of the first and last day are part of the month.
    auto read = client->from(QStringLiteral("daily_logs"))
                    .select()
                    .eq(QStringLiteral("class_id"), key.classId)
                    .gte(QStringLiteral("log_date"), platform::core::formatDate(firstDayOfMonth(year, month)))
                    .lte(QStringLiteral("log_date"), platform::core::formatDate(lastDayOfMonth(year, month)))
                    .execute();
    const QJsonValue answer = co_await std::move(read);
    // An answer that is not a JSON array becomes an empty array and so an empty list, whereas an
    // exception from the read leaves the coroutine.
    const QJsonArray rows = answer.toArray();
    QList<DailyLog> logs;
    logs.reserve(rows.size());
    for (const QJsonValue &row : rows)
        logs.append(DailyLog::fromMap(row.toObject()));
    co_return logs;
}

QCoro::Task<QList<ChildBirthday>> readClassBirthdays(Ref ref, QString classId)
{
    if (classId.isEmpty())
        co_return QList<ChildBirthday>();
    auto repository = ref.watch(calendarEventsRepositoryProvider);
    auto read = repository->fetchBirthdaysForClass(classId);
    QList<ChildBirthday> birthdays = co_await std::move(read);
    co_return birthdays;
}

QCoro::Task<QList<StaffBirthday>> readStaffBirthdays(Ref ref, QString schoolId)
{
    if (schoolId.isEmpty())
        co_return QList<StaffBirthday>();
    auto repository = ref.watch(calendarEventsRepositoryProvider);
    auto read = repository->fetchStaffBirthdays(schoolId);
    QList<StaffBirthday> birthdays = co_await std::move(read);
    co_return birthdays;
}

} // namespace

const Provider<std::shared_ptr<CalendarEventsRepository>> calendarEventsRepositoryProvider([](Ref ref) {
    return std::make_shared<CalendarEventsRepository>(
        *ref.watch(backendClientProvider), ref.watch(entityCacheServiceProvider), ref.read(dataWritesProvider));
});

const FutureProviderFamily<QList<CalendarEvent>, MonthEventsKey> monthEventsProvider(&readMonthEvents);
const FutureProviderFamily<QList<DailyLog>, MonthLogsKey> monthLogsProvider(&readMonthLogs);
const FutureProviderFamily<QList<ChildBirthday>, QString> classBirthdaysProvider(&readClassBirthdays);
const FutureProviderFamily<QList<StaffBirthday>, QString> staffBirthdaysProvider(&readStaffBirthdays);

QDate firstDayOfMonth(int year, int month)
{
    return QDate(year, month, 1);
}

QDate lastDayOfMonth(int year, int month)
{
    // Going through the next month's first day handles every month length: for February 2024, 1
    // February becomes 1 March and then 29 February; December passes through 1 January of the next
    // year.
    return firstDayOfMonth(year, month).addMonths(1).addDays(-1);
}

} // namespace zumbel
