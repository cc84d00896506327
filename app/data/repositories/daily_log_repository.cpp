#include "app/data/repositories/daily_log_repository.h"

#include "app/core/sync/duplicate_id.h"
#include "app/core/sync/stored_condition.h"
#include "app/data/models/record_reading.h"
#include "app/data/repositories/query_rows.h"
#include "platform/backend/transient.h"
#include "platform/core/date_time.h"
#include "platform/core/debug_log.h"
#include "platform/core/errors.h"
#include "platform/core/uuid.h"

namespace zumbel {

using platform::backend::isTransient;
using platform::core::debugLog;
using platform::core::errorText;
using record_reading::textOrNull;

namespace {

const QString kDailyLogs = QStringLiteral("daily_logs");
const QString kOnChildAndDate = QStringLiteral("child_id,log_date");
const QString kUpsert = QStringLiteral("upsert");
const QString kInsert = QStringLiteral("insert");
const QString kDelete = QStringLiteral("delete");

// Local times carry their offset; a UTC time keeps its "Z".
QString instantText(const QDateTime &time)
{
    return time.timeSpec() == Qt::UTC ? platform::core::formatUtcInstant(time) : platform::core::formatInstant(time);
}

// A failure worth queuing: the backend could not be reached or answer. A
// refusal would be refused again, so it goes to the caller instead.
void rethrowUnlessTransient(const std::exception_ptr &failure)
{
    if (!isTransient(failure))
        std::rethrow_exception(failure);
}

// Runs a write's request; stored is set once the backend has answered that it
// took the write, even when its answer cannot be read.
QCoro::Task<QJsonValue> answerOf(QCoro::Task<QJsonValue> request, bool &stored)
{
    try {
        QJsonValue answer = co_await std::move(request);
        stored = true;
        co_return answer;
    } catch (const platform::core::DecodeError &) {
        stored = true;
        throw;
    }
}

// Logged, followed by the error, when a write reached the backend but its
// answer or its local copy failed.
const QString kStoredNotRead = QStringLiteral("[DailyLog] stored, but its answer or local copy failed: ");

// Said instead of the backend's error when a write queues behind earlier ones.
const QString kQueuedAhead = QStringLiteral("earlier writes of the daily log are still queued");

// The day marked present, arriving now, with the mood only when one was
// chosen. Queued, the sync worker lays the arrival only over a day that has
// none.
QJsonObject presenceMap(const QString &childId, const QString &classId, const QDate &date,
                        const std::optional<ArrivalMood> &mood, const QString &schoolId)
{
    QJsonObject map{
        {QStringLiteral("child_id"), childId},
        {QStringLiteral("school_id"), schoolId},
        {QStringLiteral("class_id"), classId},
        {QStringLiteral("log_date"), DailyLogLocalStore::dateStr(date)},
        {QStringLiteral("is_present"), true},
        {QStringLiteral("arrival_time"), platform::core::formatInstant(QDateTime::currentDateTime())},
    };
    if (mood)
        map.insert(QStringLiteral("arrival_mood"), wireString(*mood));
    return map;
}

const QStringList &identityKeys()
{
    static const QStringList keys{QStringLiteral("child_id"), QStringLiteral("school_id"), QStringLiteral("class_id"),
                                  QStringLiteral("log_date")};
    return keys;
}

const QString kArrivalTime = QStringLiteral("arrival_time");
const QString kArrivalMood = QStringLiteral("arrival_mood");

// What an arrival waits for: a day that has none, so that an arrival
// another device stored since this one was read stays.
QJsonObject noArrivalYet()
{
    return QJsonObject{{kArrivalTime, QJsonValue()}};
}

// A mood as sent; none is null.
QJsonValue moodValue(const std::optional<ArrivalMood> &mood)
{
    return mood ? QJsonValue(wireString(*mood)) : QJsonValue();
}

// The presence alone, without the arrival: sent over a day another device
// may have marked present, it keeps the arrival stored there.
QJsonObject presenceOnly(QJsonObject presence)
{
    presence.remove(kArrivalTime);
    presence.remove(kArrivalMood);
    return presence;
}

// The day's identity alone: what the editor opened with when there was no log.
DailyLog emptyDayOf(const DailyLog &day)
{
    const QJsonObject whole = day.toUpsertMap();
    QJsonObject row{{QStringLiteral("id"), day.id()}};
    for (const QString &key : identityKeys())
        row.insert(key, whole.value(key));
    return DailyLog::fromMap(row);
}

// The entries' rows as sent; the log's id may be set later.
QJsonObject milkMap(const QString &id, const QString &childId, const QString &dailyLogId, const QString &time,
                    MilkSource source, std::optional<int> amountMl, const std::optional<QString> &notes)
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("child_id"), childId},
        {QStringLiteral("daily_log_id"), dailyLogId},
        {QStringLiteral("entry_time"), time},
        {QStringLiteral("milk_type"), QStringLiteral("bottle")},
        {QStringLiteral("milk_source"), wireString(source)},
        {QStringLiteral("amount_ml"), amountMl ? QJsonValue(*amountMl) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("notes"), textOrNull(notes)},
    };
}

QJsonObject nappyMap(const QString &id, const QString &childId, const QString &dailyLogId, const QString &time,
                     NappyType type, const std::optional<QString> &notes)
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("child_id"), childId},
        {QStringLiteral("daily_log_id"), dailyLogId},
        {QStringLiteral("entry_time"), time},
        {QStringLiteral("nappy_type"), wireString(type)},
        {QStringLiteral("notes"), textOrNull(notes)},
    };
}

QJsonObject sleepMap(const QString &id, const QString &childId, const QString &dailyLogId, const QString &start,
                     const std::optional<QString> &end, const std::optional<QString> &notes)
{
    QJsonObject map{
        {QStringLiteral("id"), id},
        {QStringLiteral("child_id"), childId},
        {QStringLiteral("daily_log_id"), dailyLogId},
        {QStringLiteral("sleep_start"), start},
        {QStringLiteral("sleep_end"), textOrNull(end)},
    };
    if (notes)
        map.insert(QStringLiteral("notes"), *notes);
    return map;
}

const QStringList &logEntities()
{
    static const QStringList entities{QStringLiteral("daily_log"), QStringLiteral("milk_entry"),
                                      QStringLiteral("nappy_entry"), QStringLiteral("sleep_entry")};
    return entities;
}

struct EntryNames {
    QString entity;
    QString table;
    QString deleteLine;
    const platform::sqlite::TableDef *cacheTable;
};

// The backend's entry row read, or, when it cannot be read (the entry is
// stored all the same), the entry as written.
template<typename Entry>
Entry entryOr(const std::optional<QJsonObject> &row, Entry written)
{
    if (!row)
        return written;
    try {
        return Entry::fromMap(*row);
    } catch (const std::exception &e) {
        debugLog(kStoredNotRead + errorText(e));
        return written;
    }
}

} // namespace

namespace {

// By DailyLogRepository::EntryKind: milk, nappy, sleep.
EntryNames entryNames(int kind)
{
    switch (kind) {
    case 0:
        return {QStringLiteral("milk_entry"), QStringLiteral("milk_entries"),
                QStringLiteral("[DailyLog] deleteMilkEntry offline → outbox: "), &milkEntriesCacheDef()};
    case 1:
        return {QStringLiteral("nappy_entry"), QStringLiteral("nappy_entries"),
                QStringLiteral("[DailyLog] deleteNappyEntry offline → outbox: "), &nappyEntriesCacheDef()};
    default:
        return {QStringLiteral("sleep_entry"), QStringLiteral("sleep_entries"),
                QStringLiteral("[DailyLog] deleteSleepEntry offline → outbox: "), &sleepEntriesCacheDef()};
    }
}

} // namespace

DailyLogRepository::DailyLogRepository(platform::backend::BackendClient &client, std::shared_ptr<AppDatabase> database,
                                       std::shared_ptr<OutboxService> outbox, UuidGenerator uuid, DrainOutbox drain,
                                       DataWrites writes, std::shared_ptr<OfflineWatch> offline)
    : client_(&client), outbox_(std::move(outbox)), store_(std::move(database)),
      uuid_(uuid ? std::move(uuid) : UuidGenerator(&platform::core::newUuidV4)), drain_(std::move(drain)),
      writes_(std::move(writes)), offline_(std::move(offline))
{
}

QCoro::Task<bool> DailyLogRepository::queuedWritesAhead()
{
    auto check = outbox_->hasPending(logEntities());
    if (!co_await std::move(check))
        co_return false;
    // Offline the drain would only wait for the network to fail it.
    if (!drain_ || (offline_ && offline_->offline()))
        co_return true;
    auto drain = drain_();
    co_await std::move(drain);
    auto again = outbox_->hasPending(logEntities());
    co_return co_await std::move(again);
}

const QString &DailyLogRepository::logColumns()
{
    static const QString columns = QStringLiteral(
        "*, potty_entries(*), sleep_entries(*), nappy_entries(*), milk_entries(*)");
    return columns;
}

// ---- Reading --------------------------------------------------------------------

QCoro::Task<QList<DailyLog>> DailyLogRepository::getLogsForClass(QString classId, QDate date)
{
    const QString day = DailyLogLocalStore::dateStr(date);
    std::exception_ptr failure;
    try {
        auto query = sendThrough(offline_.get(),
                                 client_->from(kDailyLogs)
                                     .select(logColumns())
                                     .eq(QStringLiteral("class_id"), classId)
                                     .eq(QStringLiteral("log_date"), day),
                                 OfflineWatch::Use::read);
        // Looked at as the request goes: an entry write the drain sends after
        // the backend answered still counts as waiting.
        auto looking = store_.queuedEntryOperations();
        const QJsonValue rows = co_await std::move(query);
        const QueuedEntryOperations queuedBefore = co_await std::move(looking);
        QList<DailyLog> logs;
        for (const QJsonValue &row : rowsOf(rows))
            logs.append(DailyLog::fromMap(row.toObject()));
        for (const DailyLog &log : logs) {
            auto cache = store_.cacheBackendLog(log);
            co_await std::move(cache);
        }
        QList<DailyLog> merged;
        merged.reserve(logs.size());
        for (const DailyLog &log : logs) {
            auto merge = store_.mergeQueuedEntries(log, queuedBefore);
            DailyLog withLocal = co_await std::move(merge);
            merged.append(std::move(withLocal));
        }
        co_return merged;
    } catch (...) {
        failure = std::current_exception();
    }
    debugLog(QStringLiteral("[DailyLog] getLogsForClass offline → cache: ") + errorText(failure));
    auto cached = store_.readLogs(classId, day);
    QList<DailyLog> logs = co_await std::move(cached);
    co_return logs;
}

// ---- Writing the day's log ------------------------------------------------------------

QCoro::Task<std::optional<DailyLog>> DailyLogRepository::sendOrQueue(QString rowId, QJsonObject map,
                                                                     QString offlineLine, bool *deferred,
                                                                     QString *reason,
                                                                     std::optional<QJsonObject> ifStored)
{
    auto ahead = queuedWritesAhead();
    const bool behind = co_await std::move(ahead);
    std::exception_ptr failure;
    if (!behind) {
        bool stored = false;
        std::optional<DailyLog> saved;
        try {
            auto looking = store_.queuedEntryOperations();
            QJsonValue row;
            if (ifStored) {
                auto laying = layOverStored(
                    *client_, map, *ifStored, logColumns(), [this](platform::backend::QueryBuilder query) {
                        return sendThrough(offline_.get(), std::move(query), OfflineWatch::Use::write);
                    });
                const std::optional<QJsonObject> laid = co_await std::move(laying);
                stored = true;
                if (laid) {
                    row = *laid;
                } else {
                    // Another device's value stayed: the day as stored now.
                    auto read = readDay(map.value(QStringLiteral("child_id")).toString(),
                                        map.value(QStringLiteral("log_date")).toString());
                    row = co_await std::move(read);
                }
            } else {
                auto upsert = sendThrough(
                    offline_.get(),
                    client_->from(kDailyLogs).upsert(map, kOnChildAndDate).select(logColumns()).single(),
                    OfflineWatch::Use::write);
                auto answer = answerOf(std::move(upsert), stored);
                row = co_await std::move(answer);
            }
            const QueuedEntryOperations queuedBefore = co_await std::move(looking);
            saved = DailyLog::fromMap(row.toObject());
            auto cache = store_.cacheBackendLog(*saved);
            co_await std::move(cache);
            // Entries still waiting to be sent show with the log they belong to.
            auto merge = store_.mergeQueuedEntries(*saved, queuedBefore);
            DailyLog merged = co_await std::move(merge);
            co_return std::optional<DailyLog>(std::move(merged));
        } catch (...) {
            failure = std::current_exception();
        }
        if (stored) {
            // The backend has the log: sending it again is not needed, and the
            // caller must not see a failure. Answered from what could be read,
            // else from the day read back.
            debugLog(kStoredNotRead + errorText(failure));
            if (!saved) {
                auto reading = readBack(map.value(QStringLiteral("child_id")).toString(),
                                        map.value(QStringLiteral("log_date")).toString());
                saved = co_await std::move(reading);
            }
            co_return saved;
        }
        rethrowUnlessTransient(failure);
    }
    if (deferred) {
        *deferred = true;
        if (reason)
            *reason = behind ? kQueuedAhead : errorText(failure);
        co_return std::optional<DailyLog>();
    }
    debugLog(offlineLine + (behind ? kQueuedAhead : errorText(failure)));
    auto queue = outbox_->enqueue(QStringLiteral("daily_log"), kUpsert, rowId,
                                  ifStored ? withStoredCondition(map, *ifStored) : map);
    co_await std::move(queue);
    co_return std::optional<DailyLog>();
}

QCoro::Task<QJsonValue> DailyLogRepository::readDay(QString childId, QString date)
{
    auto read = sendThrough(offline_.get(),
                            client_->from(kDailyLogs)
                                .select(logColumns())
                                .eq(QStringLiteral("child_id"), childId)
                                .eq(QStringLiteral("log_date"), date)
                                .single(),
                            OfflineWatch::Use::read);
    QJsonValue row = co_await std::move(read);
    co_return row;
}

QCoro::Task<std::optional<DailyLog>> DailyLogRepository::readBack(QString childId, QString date)
{
    std::optional<DailyLog> day;
    try {
        auto looking = store_.queuedEntryOperations();
        auto read = readDay(childId, date);
        const QJsonValue row = co_await std::move(read);
        const QueuedEntryOperations queuedBefore = co_await std::move(looking);
        const DailyLog stored = DailyLog::fromMap(row.toObject());
        auto cache = store_.cacheBackendLog(stored);
        co_await std::move(cache);
        auto merge = store_.mergeQueuedEntries(stored, queuedBefore);
        day = co_await std::move(merge);
    } catch (...) {
        debugLog(QStringLiteral("[DailyLog] read back failed: ") + errorText(std::current_exception()));
    }
    co_return day;
}

QCoro::Task<std::optional<DailyLog>> DailyLogRepository::writeAndSend(QString rowId, QJsonObject map,
                                                                      QString offlineLine,
                                                                      std::optional<QJsonObject> ifStored)
{
    // A write that may yield is kept here once it is known to wait: laid
    // before, it would go over another device's value in the local copy.
    if (!ifStored) {
        auto write = store_.upsertRow(rowId, map);
        co_await std::move(write);
    }
    auto send = sendOrQueue(rowId, map, offlineLine, nullptr, nullptr, ifStored);
    std::optional<DailyLog> saved = co_await std::move(send);
    if (ifStored && !saved) {
        auto write = store_.upsertRow(rowId, map);
        co_await std::move(write);
    }
    co_return saved;
}

QCoro::Task<DailyLog> DailyLogRepository::upsertLog(DailyLog log)
{
    const auto reported = writes_.reporting(DataWrite::dailyLogSaved);
    const QJsonObject map = log.toUpsertMap();
    auto find = store_.findIdByChildDate(log.childId(), DailyLogLocalStore::dateStr(log.logDate()));
    const std::optional<QString> found = co_await std::move(find);
    const QString rowId = found ? *found : (log.id().isEmpty() ? uuid_() : log.id());
    auto send = writeAndSend(rowId, map, QStringLiteral("[DailyLog] upsertLog offline → outbox: "));
    std::optional<DailyLog> saved = co_await std::move(send);
    if (saved)
        co_return std::move(*saved);
    co_return log.withId(rowId);
}

QCoro::Task<DailyLog> DailyLogRepository::upsertLogChanges(DailyLog base, QJsonObject changes)
{
    const auto reported = writes_.reporting(DataWrite::dailyLogSaved);
    const QJsonObject whole = base.toUpsertMap();
    for (const QString &key : identityKeys())
        changes.insert(key, whole.value(key));
    auto upsert = upsertWithFallback(base.childId(), base.logDate(), changes,
                                     QStringLiteral("[DailyLog] upsertLog offline → outbox: "), base.id(), whole);
    DailyLog saved = co_await std::move(upsert);
    co_return saved;
}

QCoro::Task<DailyLog> DailyLogRepository::markPresent(QString childId, QString classId, QDate date,
                                                      std::optional<ArrivalMood> mood, QString schoolId)
{
    const auto reported = writes_.reporting(DataWrite::dailyLogSaved);
    const QString offlineLine = QStringLiteral("[DailyLog] offline mark → outbox: ");
    const QJsonObject map = presenceMap(childId, classId, date, mood, schoolId);
    auto find = store_.findIdByChildDate(childId, DailyLogLocalStore::dateStr(date));
    const std::optional<QString> found = co_await std::move(find);
    const QString rowId = found ? *found : uuid_();
    // A day kept here with an arrival keeps it, as the backend's does.
    auto look = store_.row(rowId);
    const std::optional<DailyLogsCacheData> local = co_await std::move(look);
    auto write = store_.upsertRow(rowId, local && local->arrivalTime ? presenceOnly(map) : map);
    co_await std::move(write);
    // The presence goes first and alone: a day another device marked present
    // keeps the arrival it stored. Queued, the whole mark waits as one write,
    // whose arrival the sync worker lays only over a day without one.
    bool deferred = false;
    QString reason;
    auto mark = sendOrQueue(rowId, presenceOnly(map), offlineLine, &deferred, &reason);
    std::optional<DailyLog> marked = co_await std::move(mark);
    if (deferred) {
        debugLog(offlineLine + reason);
        auto queue = outbox_->enqueue(QStringLiteral("daily_log"), kUpsert, rowId, map);
        co_await std::move(queue);
    } else if (marked && !marked->arrivalTime()) {
        QJsonObject arrival = map;
        arrival.remove(QStringLiteral("is_present"));
        if (!mood)
            arrival.remove(kArrivalMood);
        auto arrive = sendOrQueue(rowId, arrival, offlineLine, nullptr, nullptr, noArrivalYet());
        marked = co_await std::move(arrive);
    }
    if (marked)
        co_return std::move(*marked);
    auto kept = keptDay(rowId, map, {});
    co_return co_await std::move(kept);
}

QCoro::Task<DailyLog> DailyLogRepository::markAbsent(QString childId, QString classId, QDate date, QString schoolId)
{
    auto mark = absent(childId, classId, date, schoolId, std::nullopt);
    DailyLog saved = co_await std::move(mark);
    co_return saved;
}

QCoro::Task<DailyLog> DailyLogRepository::markAbsentFrom(QString childId, QString classId, QDate date, QString schoolId,
                                                         std::optional<bool> opened)
{
    auto mark = absent(childId, classId, date, schoolId,
                       QJsonObject{{QStringLiteral("is_present"), opened ? QJsonValue(*opened) : QJsonValue()}});
    DailyLog saved = co_await std::move(mark);
    co_return saved;
}

QCoro::Task<DailyLog> DailyLogRepository::absent(QString childId, QString classId, QDate date, QString schoolId,
                                                 std::optional<QJsonObject> ifStored)
{
    const auto reported = writes_.reporting(DataWrite::dailyLogSaved);
    // No reason is sent: one a parent or another device stored stays.
    const QJsonObject map{
        {QStringLiteral("child_id"), childId}, {QStringLiteral("school_id"), schoolId},
        {QStringLiteral("class_id"), classId}, {QStringLiteral("log_date"), DailyLogLocalStore::dateStr(date)},
        {QStringLiteral("is_present"), false},
    };
    auto mark = upsertWithFallback(childId, date, map, QStringLiteral("[DailyLog] offline mark → outbox: "), {}, {},
                                   ifStored);
    DailyLog saved = co_await std::move(mark);
    co_return saved;
}

QCoro::Task<DailyLog> DailyLogRepository::upsertWithFallback(QString childId, QDate date, QJsonObject map,
                                                             QString offlineLine, QString knownId, QJsonObject base,
                                                             std::optional<QJsonObject> ifStored)
{
    auto find = store_.findIdByChildDate(childId, DailyLogLocalStore::dateStr(date));
    const std::optional<QString> found = co_await std::move(find);
    const QString rowId = found ? *found : (knownId.isEmpty() ? uuid_() : knownId);
    auto send = writeAndSend(rowId, map, offlineLine, ifStored);
    std::optional<DailyLog> saved = co_await std::move(send);
    if (saved)
        co_return std::move(*saved);
    auto kept = keptDay(rowId, map, base);
    co_return co_await std::move(kept);
}

QCoro::Task<DailyLog> DailyLogRepository::keptDay(QString rowId, QJsonObject map, QJsonObject base)
{
    // The child's whole day as kept locally, with the new values.
    auto read = store_.readLog(rowId);
    std::optional<DailyLog> local = co_await std::move(read);
    if (local)
        co_return *local;
    QJsonObject row = base;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        row.insert(it.key(), it.value());
    row.insert(QStringLiteral("id"), rowId);
    co_return DailyLog::fromMap(row);
}

// ---- Saving a child's day ---------------------------------------------------------

QCoro::Task<std::optional<DailyLog>> DailyLogRepository::sendOrDefer(QString childId, QDate date, QJsonObject map,
                                                                     QString knownId, QJsonObject base, bool *deferred)
{
    auto find = store_.findIdByChildDate(childId, DailyLogLocalStore::dateStr(date));
    const std::optional<QString> found = co_await std::move(find);
    const QString rowId = found ? *found : (knownId.isEmpty() ? uuid_() : knownId);
    // A row only this device wrote is folded into the backend's copy when it
    // answers, so it takes the new values first.
    bool written = false;
    if (found) {
        auto look = store_.localOnlyPayload(rowId);
        if (co_await std::move(look)) {
            auto write = store_.upsertRow(rowId, map);
            co_await std::move(write);
            written = true;
        }
    }
    std::optional<DailyLog> saved;
    std::exception_ptr refused;
    try {
        auto send = sendOrQueue(rowId, map, QString(), deferred);
        saved = co_await std::move(send);
    } catch (...) {
        refused = std::current_exception();
    }
    if (*deferred)
        co_return std::nullopt;
    if (saved)
        co_return saved;
    // Refused, or stored with an answer that could not be read: the local
    // row keeps what was typed.
    if (!written) {
        auto write = store_.upsertRow(rowId, map);
        co_await std::move(write);
    }
    if (refused)
        std::rethrow_exception(refused);
    auto kept = keptDay(rowId, map, base);
    co_return co_await std::move(kept);
}

QCoro::Task<DailyLog> DailyLogRepository::saveDay(DaySave save)
{
    const auto reported = writes_.reporting(DataWrite::dailyLogSaved);
    auto ahead = queuedWritesAhead();
    bool deferred = co_await std::move(ahead);
    std::optional<DailyLog> base = save.opened;
    std::optional<QJsonObject> present;
    bool arrives = false;
    if (!base) {
        present = presenceMap(save.childId, save.classId, save.date, save.mood, save.schoolId);
        if (!deferred) {
            // The presence alone: an arrival another device stored stays.
            auto mark = sendOrDefer(save.childId, save.date, presenceOnly(*present), {}, {}, &deferred);
            base = co_await std::move(mark);
        }
        if (!deferred) {
            arrives = !base->arrivalTime();
            present.reset(); // sent
        } else {
            QJsonObject row = *present;
            row.insert(QStringLiteral("id"), QString());
            base = DailyLog::fromMap(row);
        }
    }
    // What the editor changed from what it opened with; the stored row may
    // hold what another device wrote since, which no change lays over.
    QJsonObject changes = save.changes(save.opened ? *save.opened : emptyDayOf(*base));
    const QJsonObject whole = base->toUpsertMap();
    for (const QString &key : identityKeys())
        changes.insert(key, whole.value(key));
    // The mood chosen goes on its own after the changes, and only onto a day
    // that still holds the mood the editor was opened with: one another
    // device stored since stays.
    QJsonObject mood;
    if (changes.contains(kArrivalMood)) {
        for (const QString &key : identityKeys())
            mood.insert(key, whole.value(key));
        mood.insert(kArrivalMood, changes.take(kArrivalMood));
    }
    const QJsonObject moodFrom{{kArrivalMood, moodValue(save.opened ? save.opened->arrivalMood() : std::nullopt)}};
    // The arrival goes after the changes and only onto a day still without
    // one: another device may store its own after the presence was answered.
    QJsonObject arrival;
    if (arrives) {
        for (const QString &key : identityKeys())
            arrival.insert(key, whole.value(key));
        arrival.insert(kArrivalTime, platform::core::formatInstant(QDateTime::currentDateTime()));
    }
    std::optional<DailyLog> stored;
    if (!deferred) {
        auto write = sendOrDefer(save.childId, save.date, changes, base->id(), whole, &deferred);
        stored = co_await std::move(write);
    }
    if (!deferred && stored && arrives) {
        try {
            auto arrive = sendOrQueue(stored->id(), arrival, QStringLiteral("[DailyLog] upsertLog offline → outbox: "),
                                      nullptr, nullptr, noArrivalYet());
            if (std::optional<DailyLog> arrived = co_await std::move(arrive))
                stored = std::move(arrived);
        } catch (...) {
            // The changes are stored; an arrival refused is left out.
            debugLog(QStringLiteral("[DailyLog] arrival refused: ") + errorText(std::current_exception()));
        }
    }
    if (!deferred && stored && !mood.isEmpty()) {
        // Refused, it reaches the caller as a refused log write does.
        auto laying = writeAndSend(stored->id(), mood, QStringLiteral("[DailyLog] upsertLog offline → outbox: "),
                                   moodFrom);
        if (std::optional<DailyLog> laid = co_await std::move(laying)) {
            stored = std::move(laid);
        } else {
            // Queued: shown as chosen, as the local copy keeps it.
            DailyLog::Fields f = stored->fields();
            const QJsonValue chosen = mood.value(kArrivalMood);
            f.arrivalMood = chosen.isString() ? arrivalMoodFromString(chosen.toString()) : std::nullopt;
            stored = DailyLog(std::move(f));
        }
    }
    if (deferred) {
        if (arrives)
            changes.insert(kArrivalTime, arrival.value(kArrivalTime));
        bool changed = present.has_value();
        for (auto it = changes.constBegin(); it != changes.constEnd() && !changed; ++it)
            changed = !identityKeys().contains(it.key());
        QJsonObject log = present.value_or(QJsonObject());
        for (auto it = changes.constBegin(); it != changes.constEnd(); ++it)
            log.insert(it.key(), it.value());
        // The mark's mood is the one chosen: it goes with the chosen one, on
        // its own, not with the arrival.
        if (mood.isEmpty() && log.value(kArrivalMood).isString()) {
            for (const QString &key : identityKeys())
                mood.insert(key, log.value(key));
            mood.insert(kArrivalMood, log.value(kArrivalMood));
        }
        log.remove(kArrivalMood);
        auto queue = queueDay(std::move(save), std::move(log), changed, base->id().isEmpty() ? uuid_() : base->id(),
                              std::move(mood), moodFrom);
        co_return co_await std::move(queue);
    }

    const QString logId = stored->id();
    // The editor's log line, as it was when the editor sent the entries.
    const auto failed = [](const QString &kind) {
        debugLog(QStringLiteral("[ChildLogEditor] %1 save failed: ").arg(kind) + errorText(std::current_exception()));
    };
    // A failed deletion is passed over without a word.
    QList<SleepEntry> sleeps = save.keptSleeps;
    for (const SleepEntry &gone : save.goneSleeps) {
        try {
            auto remove = deleteSleepEntry(gone.id());
            co_await std::move(remove);
        } catch (...) {
        }
    }
    for (const SleepEntry &e : save.newSleeps) {
        try {
            auto add = startSleepAtTime(save.childId, logId, e.sleepStart(), e.sleepEnd(), e.notes());
            sleeps << co_await std::move(add);
        } catch (...) {
            failed(QStringLiteral("sleep"));
        }
    }
    QList<NappyEntry> nappies = save.keptNappies;
    for (const NappyEntry &gone : save.goneNappies) {
        try {
            auto remove = deleteNappyEntry(gone.id());
            co_await std::move(remove);
        } catch (...) {
        }
    }
    for (const NappyEntry &e : save.newNappies) {
        try {
            auto add = addNappyEntry(save.childId, logId, e.entryTime(), e.type(), e.notes());
            nappies << co_await std::move(add);
        } catch (...) {
            failed(QStringLiteral("nappy"));
        }
    }
    QList<MilkEntry> milks = save.keptMilks;
    for (const MilkEntry &gone : save.goneMilks) {
        try {
            auto remove = deleteMilkEntry(gone.id());
            co_await std::move(remove);
        } catch (...) {
        }
    }
    for (const MilkEntry &e : save.newMilks) {
        try {
            auto add = addMilkEntry(save.childId, logId, e.entryTime(), e.amountMl(), e.source(), e.notes());
            milks << co_await std::move(add);
        } catch (...) {
            failed(QStringLiteral("milk"));
        }
    }
    // Entries left as they were keep a local copy too: the day read offline
    // shows them.
    auto keeping = keepLocally(save.childId, logId, save.keptSleeps, save.keptNappies, save.keptMilks);
    co_await std::move(keeping);
    DailyLog::Fields f = stored->fields();
    f.sleepEntries = sleeps;
    f.nappyEntries = nappies;
    f.milkEntries = milks;
    co_return DailyLog(std::move(f));
}

QCoro::Task<DailyLog> DailyLogRepository::queueDay(DaySave save, QJsonObject log, bool logChanged, QString logId,
                                                   QJsonObject logAfter, QJsonObject logAfterIfStored)
{
    using Entry = DailyLogLocalStore::QueuedEntry;
    using Step = Entry::Step;
    DailyLogLocalStore::QueuedDay day;
    day.childId = save.childId;
    day.date = DailyLogLocalStore::dateStr(save.date);
    day.newId = logId;
    day.log = log;
    day.logAfter = logAfter;
    day.logAfterIfStored = logAfterIfStored;
    day.logChanged = logChanged;
    const QDateTime now = QDateTime::currentDateTime();
    const auto add = [&](Step step, EntryKind kind, const QString &id, platform::sqlite::InsertRecord row = {},
                         QJsonObject payload = {}) {
        const EntryNames names = entryNames(int(kind));
        day.entries.push_back(Entry{step, names.cacheTable, names.entity, id, std::move(row), std::move(payload)});
    };
    const auto sleepRow = [&](const QString &id, const SleepEntry &e) {
        SleepEntriesCacheCompanion row = SleepEntriesCacheCompanion::insert(
            id, save.childId, QString(), instantText(e.sleepStart()),
            e.sleepEnd() ? std::optional<QString>(instantText(*e.sleepEnd())) : std::nullopt, now);
        row.notes = e.notes();
        return row.toRecord();
    };
    const auto nappyRow = [&](const QString &id, const NappyEntry &e) {
        return NappyEntriesCacheCompanion::insert(id, save.childId, QString(), instantText(e.entryTime()),
                                                  wireString(e.type()), e.notes(), now)
            .toRecord();
    };
    const auto milkRow = [&](const QString &id, const MilkEntry &e) {
        return MilkEntriesCacheCompanion::insert(id, save.childId, QString(), instantText(e.entryTime()),
                                                 QStringLiteral("bottle"), wireString(e.source()), e.amountMl(),
                                                 e.notes(), now)
            .toRecord();
    };

    QList<SleepEntry> sleeps = save.keptSleeps;
    for (const SleepEntry &gone : save.goneSleeps)
        add(Step::remove, EntryKind::sleep, gone.id());
    for (const SleepEntry &e : save.newSleeps) {
        const QString id = uuid_();
        const std::optional<QString> end = e.sleepEnd() ? std::optional<QString>(instantText(*e.sleepEnd()))
                                                        : std::nullopt;
        add(Step::insert, EntryKind::sleep, id, sleepRow(id, e),
            sleepMap(id, save.childId, QString(), instantText(e.sleepStart()), end, e.notes()));
        sleeps << SleepEntry(id, e.sleepStart(), e.sleepEnd(), e.notes());
    }
    QList<NappyEntry> nappies = save.keptNappies;
    for (const NappyEntry &gone : save.goneNappies)
        add(Step::remove, EntryKind::nappy, gone.id());
    for (const NappyEntry &e : save.newNappies) {
        const QString id = uuid_();
        add(Step::insert, EntryKind::nappy, id, nappyRow(id, e),
            nappyMap(id, save.childId, QString(), instantText(e.entryTime()), e.type(), e.notes()));
        nappies << NappyEntry(id, e.entryTime(), e.type(), e.notes());
    }
    QList<MilkEntry> milks = save.keptMilks;
    for (const MilkEntry &gone : save.goneMilks)
        add(Step::remove, EntryKind::milk, gone.id());
    for (const MilkEntry &e : save.newMilks) {
        const QString id = uuid_();
        add(Step::insert, EntryKind::milk, id, milkRow(id, e),
            milkMap(id, save.childId, QString(), instantText(e.entryTime()), e.source(), e.amountMl(), e.notes()));
        milks << MilkEntry(id, e.entryTime(), e.amountMl(), e.source(), e.notes());
    }
    for (const SleepEntry &e : save.keptSleeps)
        add(Step::keep, EntryKind::sleep, e.id(), sleepRow(e.id(), e));
    for (const NappyEntry &e : save.keptNappies)
        add(Step::keep, EntryKind::nappy, e.id(), nappyRow(e.id(), e));
    for (const MilkEntry &e : save.keptMilks)
        add(Step::keep, EntryKind::milk, e.id(), milkRow(e.id(), e));

    auto write = store_.writeQueuedDay(
        std::move(day),
        [outbox = outbox_](QString entity, QString operation, QString rowId, std::optional<QJsonObject> payload) {
            return outbox->operation(std::move(entity), std::move(operation), std::move(rowId), std::move(payload));
        });
    const QString rowId = co_await std::move(write);
    debugLog(QStringLiteral("[DailyLog] save offline → outbox: ") + rowId);
    auto kept = keptDay(rowId, log, save.opened ? save.opened->toUpsertMap() : QJsonObject());
    DailyLog::Fields f = (co_await std::move(kept)).fields();
    f.sleepEntries = sleeps;
    f.nappyEntries = nappies;
    f.milkEntries = milks;
    co_return DailyLog(std::move(f));
}

// ---- Entries -----------------------------------------------------------------------------

QCoro::Task<void> DailyLogRepository::queueUnsentLog(QString logId)
{
    auto read = store_.localOnlyPayload(logId);
    std::optional<QJsonObject> payload = co_await std::move(read);
    if (!payload)
        co_return;
    auto check = outbox_->hasOperationFor(QStringLiteral("daily_log"), logId);
    if (co_await std::move(check))
        co_return;
    debugLog(QStringLiteral("[DailyLog] log never queued → outbox: ") + logId);
    auto queue = outbox_->enqueue(QStringLiteral("daily_log"), kUpsert, logId, *payload);
    co_await std::move(queue);
}

QCoro::Task<std::optional<QJsonObject>> DailyLogRepository::insertEntryOrQueue(EntryKind kind, QString offlineLine,
                                                                               QJsonObject map)
{
    const EntryNames names = entryNames(int(kind));
    const QString id = map.value(QStringLiteral("id")).toString();
    auto unsent = queueUnsentLog(map.value(QStringLiteral("daily_log_id")).toString());
    co_await std::move(unsent);
    auto ahead = queuedWritesAhead();
    const bool behind = co_await std::move(ahead);
    // A drain may have moved the log onto its backend id; the entry's local
    // row names the log as it is now.
    auto lookUp = store_.entryLogId(*names.cacheTable, id);
    if (const std::optional<QString> logId = co_await std::move(lookUp))
        map.insert(QStringLiteral("daily_log_id"), *logId);
    std::exception_ptr failure;
    if (!behind) {
        bool stored = false;
        try {
            auto insert = sendThrough(offline_.get(), client_->from(names.table).insert(map).select().single(),
                                      OfflineWatch::Use::write);
            auto answer = answerOf(std::move(insert), stored);
            const QJsonValue row = co_await std::move(answer);
            co_return std::optional<QJsonObject>(row.toObject());
        } catch (...) {
            failure = std::current_exception();
        }
        // The entry's id is made here: a row under it is this entry, sent before.
        if (stored || isDuplicateId(failure, names.table)) {
            debugLog(kStoredNotRead + errorText(failure));
            co_return std::optional<QJsonObject>();
        }
        // A refusal leaves no local row behind: it would never reach the backend.
        if (!isTransient(failure)) {
            auto undo = removeLocalEntry(kind, id);
            co_await std::move(undo);
            std::rethrow_exception(failure);
        }
    }
    debugLog(offlineLine + (behind ? kQueuedAhead : errorText(failure)));
    auto queue = outbox_->enqueue(names.entity, kInsert, id, map);
    co_await std::move(queue);
    co_return std::optional<QJsonObject>();
}

QCoro::Task<MilkEntry> DailyLogRepository::addMilkEntry(QString childId, QString dailyLogId, QDateTime entryTime,
                                                        std::optional<int> amountMl, MilkSource source,
                                                        std::optional<QString> notes)
{
    const auto reported = writes_.reporting(DataWrite::dailyLogSaved);
    // The caller may hold an id that the log has since moved from.
    auto resolving = store_.currentLogId(dailyLogId);
    dailyLogId = co_await std::move(resolving);
    const QString id = uuid_();
    const QString time = instantText(entryTime);
    const QJsonObject map = milkMap(id, childId, dailyLogId, time, source, amountMl, notes);
    auto write = store_.putMilkEntry(id, childId, dailyLogId, time, wireString(source), amountMl, notes);
    co_await std::move(write);

    auto sent = insertEntryOrQueue(EntryKind::milk, QStringLiteral("[DailyLog] addMilkEntry offline → outbox: "), map);
    const std::optional<QJsonObject> row = co_await std::move(sent);
    co_return entryOr(row, MilkEntry(id, entryTime, amountMl, source, notes));
}

QCoro::Task<NappyEntry> DailyLogRepository::addNappyEntry(QString childId, QString dailyLogId, QDateTime entryTime,
                                                          NappyType type, std::optional<QString> notes)
{
    const auto reported = writes_.reporting(DataWrite::dailyLogSaved);
    // The caller may hold an id that the log has since moved from.
    auto resolving = store_.currentLogId(dailyLogId);
    dailyLogId = co_await std::move(resolving);
    const QString id = uuid_();
    const QString time = instantText(entryTime);
    const QJsonObject map = nappyMap(id, childId, dailyLogId, time, type, notes);
    auto write = store_.putNappyEntry(id, childId, dailyLogId, time, wireString(type), notes);
    co_await std::move(write);

    auto sent = insertEntryOrQueue(EntryKind::nappy, QStringLiteral("[DailyLog] addNappyEntry offline → outbox: "),
                                   map);
    const std::optional<QJsonObject> row = co_await std::move(sent);
    co_return entryOr(row, NappyEntry(id, entryTime, type, notes));
}

QCoro::Task<SleepEntry> DailyLogRepository::startSleepAtTime(QString childId, QString dailyLogId, QDateTime start,
                                                             std::optional<QDateTime> end, std::optional<QString> notes)
{
    const auto reported = writes_.reporting(DataWrite::dailyLogSaved);
    // The caller may hold an id that the log has since moved from.
    auto resolving = store_.currentLogId(dailyLogId);
    dailyLogId = co_await std::move(resolving);
    const QString id = uuid_();
    const QString startText = instantText(start);
    const std::optional<QString> endText = end ? std::optional<QString>(instantText(*end)) : std::nullopt;
    const QJsonObject map = sleepMap(id, childId, dailyLogId, startText, endText, notes);
    auto write = store_.putSleepEntry(id, childId, dailyLogId, startText, endText, notes);
    co_await std::move(write);

    auto sent = insertEntryOrQueue(EntryKind::sleep, QStringLiteral("[DailyLog] startSleepAtTime offline → outbox: "),
                                   map);
    const std::optional<QJsonObject> row = co_await std::move(sent);
    co_return entryOr(row, SleepEntry(id, start, end, notes));
}

QCoro::Task<void> DailyLogRepository::keepLocally(QString childId, QString dailyLogId, QList<SleepEntry> sleeps,
                                                  QList<NappyEntry> nappies, QList<MilkEntry> milks)
{
    for (const SleepEntry &e : sleeps) {
        const std::optional<QString> end = e.sleepEnd() ? std::optional<QString>(instantText(*e.sleepEnd()))
                                                        : std::nullopt;
        auto write = store_.putSleepEntry(e.id(), childId, dailyLogId, instantText(e.sleepStart()), end, e.notes());
        co_await std::move(write);
    }
    for (const NappyEntry &e : nappies) {
        auto write = store_.putNappyEntry(e.id(), childId, dailyLogId, instantText(e.entryTime()), wireString(e.type()),
                                          e.notes());
        co_await std::move(write);
    }
    for (const MilkEntry &e : milks) {
        auto write = store_.putMilkEntry(e.id(), childId, dailyLogId, instantText(e.entryTime()),
                                         wireString(e.source()), e.amountMl(), e.notes());
        co_await std::move(write);
    }
}

QCoro::Task<void> DailyLogRepository::removeLocalEntry(EntryKind kind, QString id)
{
    switch (kind) {
    case EntryKind::milk: {
        auto remove = store_.removeMilkEntry(id);
        co_await std::move(remove);
        break;
    }
    case EntryKind::nappy: {
        auto remove = store_.removeNappyEntry(id);
        co_await std::move(remove);
        break;
    }
    case EntryKind::sleep: {
        auto remove = store_.removeSleepEntry(id);
        co_await std::move(remove);
        break;
    }
    }
}

QCoro::Task<void> DailyLogRepository::deleteEntry(EntryKind kind, QString id)
{
    const auto reported = writes_.reporting(DataWrite::dailyLogSaved);
    const EntryNames names = entryNames(int(kind));
    auto local = removeLocalEntry(kind, id);
    co_await std::move(local);

    auto ahead = queuedWritesAhead();
    const bool behind = co_await std::move(ahead);
    std::exception_ptr failure;
    if (!behind) {
        try {
            auto remove = sendThrough(offline_.get(), client_->from(names.table).remove().eq(QStringLiteral("id"), id),
                                      OfflineWatch::Use::write);
            co_await std::move(remove);
            co_return;
        } catch (...) {
            failure = std::current_exception();
        }
        rethrowUnlessTransient(failure);
    }
    debugLog(names.deleteLine + (behind ? kQueuedAhead : errorText(failure)));
    auto queue = outbox_->enqueue(names.entity, kDelete, id);
    co_await std::move(queue);
}

QCoro::Task<void> DailyLogRepository::deleteMilkEntry(QString id)
{
    auto remove = deleteEntry(EntryKind::milk, id);
    co_await std::move(remove);
}

QCoro::Task<void> DailyLogRepository::deleteNappyEntry(QString id)
{
    auto remove = deleteEntry(EntryKind::nappy, id);
    co_await std::move(remove);
}

QCoro::Task<void> DailyLogRepository::deleteSleepEntry(QString id)
{
    auto remove = deleteEntry(EntryKind::sleep, id);
    co_await std::move(remove);
}

} // namespace zumbel
