/*
 * Reads calendar events and birthdays from the backend and sends event writes to it. The
 * date-range read goes through the shared cached read, which stores its rows under the school's
 * scope; the yearly read stores nothing and, on failure, filters what that scope holds. The
 * birthday reads have no cache to fall back on and answer with an empty list after a log line.
 * Event ids from backend answers are passed to the id keeper that createEvent later uses. Writes
 * leave the cache alone and let their failures through.
 */
#include "app/data/repositories/calendar_events_repository.h"

#include "app/data/repositories/cached_reads.h"
#include "app/data/repositories/query_rows.h"
#include "platform/core/debug_log.h"
#include "platform/core/errors.h"

#include <QHash>

namespace zumbel {

using platform::core::debugLog;
using platform::core::errorText;

namespace {

const QString kTable = QStringLiteral("calendar_events");
// Both event reads look up the cache with this type, so a change here must reach them together or
// the yearly fallback stops finding the rows the range read stored.
const QString kCacheType = QStringLiteral("calendar_events");
const QString kSchoolId = QStringLiteral("school_id");
const QString kStartDate = QStringLiteral("start_date");

// One place builds the scope because fetchEventsForSchool writes under it and fetchYearlyEvents
// reads it back; the two must match exactly. School id "s1" gives "school:s1".
QString schoolScope(const QString &schoolId)
{
    return QStringLiteral("school:") + schoolId;
}

// Gives one event per row in the order received. A value that is not an object becomes an empty
// object in toObject() and is still passed to fromMap, so the lengths stay equal.
QList<CalendarEvent> eventsOf(const QJsonArray &rows)
{
    QList<CalendarEvent> events;
    events.reserve(rows.size());
    for (const QJsonValue &row : rows)
        events.append(CalendarEvent::fromMap(row.toObject()));
    return events;
}

} // namespace

// Only the address of the client is kept, so the client must outlive the repository and any read
// or write still running.
CalendarEventsRepository::CalendarEventsRepository(platform::backend::BackendClient &client,
                                                   std::shared_ptr<EntityCacheService> cache, DataWrites writes)
    : client_(&client), cache_(std::move(cache)), writes_(std::move(writes))
{
}

// The arguments are taken by value so that they live in the coroutine's frame; references could
// dangle once it suspends.
QCoro::Task<QList<CalendarEvent>> CalendarEventsRepository::fetchEventsForSchool(QString schoolId, QString from,
                                                                                 QString to)
{
    // Two ranges overlap when each starts no later than the other ends. For 2024-03-01 to
    // 2024-03-31, an event from 02-28 to 03-02 matches, since 02-28 is not after 03-31 and 03-02
    // is not before 03-01; one ending on 02-29 does not.
    auto query = client_->from(kTable)
                     .select()
                     .eq(kSchoolId, schoolId)
                     .lte(kStartDate, to)
                     .gte(QStringLiteral("end_date"), from)
                     .order(kStartDate);
    // The scope names the school but not the dates, so the rows of different ranges share it, and
    // the fallback cannot narrow them to from..to again.
    auto read = cached::listThrough<CalendarEvent>(cache_, std::move(query), kCacheType, schoolScope(schoolId),
                                                   QStringLiteral("[Calendar] fetchEventsForSchool offline → cache: "));
    QList<CalendarEvent> events = co_await std::move(read);
    // listThrough does not tell where its rows came from, so ids from a cached answer are noted
    // here as well.
    for (const CalendarEvent &event : std::as_const(events))
        ids_.seen(event.id());
    co_return events;
}

QCoro::Task<QList<CalendarEvent>> CalendarEventsRepository::fetchYearlyEvents(QString schoolId)
{
    // A catch block may not contain co_await, so the exception is kept here and the cache is read
    // after the block has ended.
    std::exception_ptr failure;
    try {
        auto read = client_->from(kTable)
                        .select()
                        .eq(kSchoolId, schoolId)
                        .eq(QStringLiteral("is_yearly"), true)
                        .order(kStartDate)
                        .execute();
        const QJsonArray rows = rowsOf(co_await std::move(read));
        // Reached only with a backend answer; the cached rows below are not noted as seen.
        ids_.seen(rows);
        co_return eventsOf(rows);
    } catch (...) {
        failure = std::current_exception();
    }
    debugLog(QStringLiteral("[Calendar] fetchYearlyEvents offline → cache: ") + errorText(failure));
    // In this repository only fetchEventsForSchool fills this scope, so a yearly event that no
    // range read has stored is absent from the fallback.
    auto list = cache_->list(kCacheType, schoolScope(schoolId));
    const QList<QJsonObject> cached = co_await std::move(list);
    QList<CalendarEvent> events;
    for (const QJsonObject &row : cached) {
        CalendarEvent event = CalendarEvent::fromMap(row);
        // The scope mixes yearly and single events, so the condition the query gave the backend is
        // applied again here.
        if (event.isYearly())
            events.append(std::move(event));
    }
    co_return events;
}

QCoro::Task<QList<ChildBirthday>> CalendarEventsRepository::fetchBirthdaysForClass(QString classId)
{
    try {
        auto read = client_->from(QStringLiteral("children"))
                        .select(QStringLiteral("id, first_name, photo_url, class_id, date_of_birth"))
                        .eq(QStringLiteral("class_id"), classId)
                        .eq(QStringLiteral("is_active"), true)
                        .not_(QStringLiteral("date_of_birth"), QStringLiteral("is"), QJsonValue(QJsonValue::Null))
                        .order(QStringLiteral("date_of_birth"))
                        .execute();
        const QJsonArray rows = rowsOf(co_await std::move(read));
        QList<ChildBirthday> birthdays;
        birthdays.reserve(rows.size());
        for (const QJsonValue &value : rows) {
            QJsonObject row = value.toObject();
            // The select embeds no class, so the key is added as an explicit null and fromMap
            // receives it without class data.
            row.insert(QStringLiteral("classes"), QJsonValue(QJsonValue::Null));
            birthdays.append(ChildBirthday::fromMap(row));
        }
        co_return birthdays;
    } catch (const std::exception &error) {
        debugLog(QStringLiteral("[Calendar] fetchBirthdaysForClass offline: ") + errorText(error));
    }
    co_return QList<ChildBirthday>();
}

// Joins two reads in memory: role rows first, then the profiles of their users, matched by user
// id. A failure in either read ends in the same empty list.
QCoro::Task<QList<StaffBirthday>> CalendarEventsRepository::fetchStaffBirthdays(QString schoolId)
{
    if (schoolId.isEmpty())
        co_return QList<StaffBirthday>();
    try {
        auto readRoles = client_->from(QStringLiteral("user_roles"))
                             .select(QStringLiteral("user_id, role, class_id"))
                             .eq(kSchoolId, schoolId)
                             .eq(QStringLiteral("is_active"), true)
                             .neq(QStringLiteral("role"), QStringLiteral("parent"))
                             .execute();
        const QJsonArray roles = rowsOf(co_await std::move(readRoles));
        // Without roles there are no ids to ask for, so the second request is not sent.
        if (roles.isEmpty())
            co_return QList<StaffBirthday>();
        QStringList userIds;
        for (const QJsonValue &role : roles) {
            const QString userId = role.toObject().value(QStringLiteral("user_id")).toString();
            // A user with several roles is asked for once: role rows for u1, u1, u2 give the ids
            // u1, u2.
            if (!userIds.contains(userId))
                userIds.append(userId);
        }
        // Users without a date of birth are left out by this query, which is why the lookup below
        // may find no profile for a role.
        auto readProfiles = client_->from(QStringLiteral("user_profiles"))
                                .select(QStringLiteral("id, full_name, date_of_birth"))
                                .in(QStringLiteral("id"), userIds)
                                .not_(QStringLiteral("date_of_birth"), QStringLiteral("is"),
                                      QJsonValue(QJsonValue::Null))
                                .execute();
        const QJsonArray profileRows = rowsOf(co_await std::move(readProfiles));
        QHash<QString, QJsonObject> profiles;
        for (const QJsonValue &profile : profileRows)
            profiles.insert(profile.toObject().value(QStringLiteral("id")).toString(), profile.toObject());

        QList<StaffBirthday> birthdays;
        // Walks the roles, not the profiles, so a user with two roles gets two entries. With u1 as
        // teacher, u1 as admin and u2 without a date of birth, the result is two entries for u1
        // and none for u2.
        for (const QJsonValue &value : roles) {
            const QJsonObject role = value.toObject();
            const auto profile = profiles.constFind(role.value(QStringLiteral("user_id")).toString());
            if (profile == profiles.constEnd())
                continue;
            const QJsonObject map{
                {QStringLiteral("user_id"), role.value(QStringLiteral("user_id"))},
                {QStringLiteral("role"), role.value(QStringLiteral("role"))},
                {QStringLiteral("class_id"), role.value(QStringLiteral("class_id"))},
                {QStringLiteral("full_name"), profile->value(QStringLiteral("full_name"))},
                {QStringLiteral("date_of_birth"), profile->value(QStringLiteral("date_of_birth"))},
            };
            birthdays.append(StaffBirthday::fromMap(map));
        }
        co_return birthdays;
    } catch (const std::exception &error) {
        debugLog(QStringLiteral("[Calendar] fetchStaffBirthdays offline: ") + errorText(error));
    }
    co_return QList<StaffBirthday>();
}

QCoro::Task<CalendarEvent> CalendarEventsRepository::createEvent(CalendarEvent event, QString createId)
{
    // The result is given a name so that it lives until the coroutine ends; unnamed, it would be
    // destroyed before the insert is sent.
    const auto reported = writes_.reporting(DataWrite::eventSaved);
    auto insert = ids_.createRow(*client_, kTable, createId, event.toInsertMap());
    const QJsonObject row = co_await std::move(insert);
    co_return CalendarEvent::fromMap(row);
}

// Sends the same full map as a create, not just the changed fields, so the event passed in must
// carry the values that are to stay. The returned event is built from the backend's row.
QCoro::Task<CalendarEvent> CalendarEventsRepository::updateEvent(CalendarEvent event)
{
    const auto reported = writes_.reporting(DataWrite::eventSaved);
    auto update = changedRow(client_->from(kTable).update(event.toInsertMap()).eq(QStringLiteral("id"), event.id()));
    const QJsonObject row = co_await std::move(update);
    co_return CalendarEvent::fromMap(row);
}

QCoro::Task<void> CalendarEventsRepository::deleteEvent(QString eventId)
{
    const auto reported = writes_.reporting(DataWrite::eventDeleted);
    auto remove = client_->from(kTable).remove().eq(QStringLiteral("id"), eventId).execute();
    co_await std::move(remove);
}

} // namespace zumbel
