#include "app/data/repositories/daily_log_repository.h"

#include "app/core/sync/duplicate_id.h"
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

// Local times carry no offset; a UTC time keeps its "Z".
QString instantText(const QDateTime &time)
{
    return time.timeSpec() == Qt::UTC ? platform::core::formatUtcInstant(time)
                                      : platform::core::formatLocalInstant(time);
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
                                       std::shared_ptr<OutboxService> outbox, UuidGenerator uuid, DrainOutbox drain)
    : client_(&client), outbox_(std::move(outbox)), store_(std::move(database)),
      uuid_(uuid ? std::move(uuid) : UuidGenerator(&platform::core::newUuidV4)), drain_(std::move(drain))
{
}

QCoro::Task<bool> DailyLogRepository::queuedWritesAhead()
{
    auto check = outbox_->hasPending(logEntities());
    if (!co_await std::move(check))
        co_return false;
    if (!drain_)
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
        auto query = client_->from(kDailyLogs)
                         .select(logColumns())
                         .eq(QStringLiteral("class_id"), classId)
                         .eq(QStringLiteral("log_date"), day)
                         .execute();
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
                                                                     QString offlineLine)
{
    auto ahead = queuedWritesAhead();
    const bool behind = co_await std::move(ahead);
    std::exception_ptr failure;
    if (!behind) {
        bool stored = false;
        std::optional<DailyLog> saved;
        try {
            auto upsert =
                client_->from(kDailyLogs).upsert(map, kOnChildAndDate).select(logColumns()).single().execute();
            auto answer = answerOf(std::move(upsert), stored);
            auto looking = store_.queuedEntryOperations();
            const QJsonValue row = co_await std::move(answer);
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
            // caller must not see a failure. Answered from what could be read.
            debugLog(kStoredNotRead + errorText(failure));
            co_return saved;
        }
        rethrowUnlessTransient(failure);
    }
    debugLog(offlineLine + (behind ? kQueuedAhead : errorText(failure)));
    auto queue = outbox_->enqueue(QStringLiteral("daily_log"), kUpsert, rowId, map);
    co_await std::move(queue);
    co_return std::optional<DailyLog>();
}

QCoro::Task<std::optional<DailyLog>> DailyLogRepository::writeAndSend(QString rowId, QJsonObject map,
                                                                      QString offlineLine)
{
    auto write = store_.upsertRow(rowId, map);
    co_await std::move(write);
    auto send = sendOrQueue(rowId, map, offlineLine);
    std::optional<DailyLog> saved = co_await std::move(send);
    co_return saved;
}

QCoro::Task<DailyLog> DailyLogRepository::upsertLog(DailyLog log)
{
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
    const QJsonObject whole = base.toUpsertMap();
    for (const QString &key : {QStringLiteral("child_id"), QStringLiteral("school_id"), QStringLiteral("class_id"),
                               QStringLiteral("log_date")})
        changes.insert(key, whole.value(key));
    auto upsert = upsertWithFallback(base.childId(), base.logDate(), changes,
                                     QStringLiteral("[DailyLog] upsertLog offline → outbox: "), base.id(), whole);
    DailyLog saved = co_await std::move(upsert);
    co_return saved;
}

QCoro::Task<DailyLog> DailyLogRepository::markPresent(QString childId, QString classId, QDate date,
                                                      std::optional<ArrivalMood> mood, QString schoolId)
{
    const QJsonObject map{
        {QStringLiteral("child_id"), childId},
        {QStringLiteral("school_id"), schoolId},
        {QStringLiteral("class_id"), classId},
        {QStringLiteral("log_date"), DailyLogLocalStore::dateStr(date)},
        {QStringLiteral("is_present"), true},
        {QStringLiteral("arrival_time"), platform::core::formatLocalInstant(QDateTime::currentDateTime())},
        {QStringLiteral("arrival_mood"), mood ? QJsonValue(wireString(*mood)) : QJsonValue(QJsonValue::Null)},
    };
    auto mark = upsertWithFallback(childId, date, map, QStringLiteral("[DailyLog] offline mark → outbox: "));
    DailyLog saved = co_await std::move(mark);
    co_return saved;
}

QCoro::Task<DailyLog> DailyLogRepository::markAbsent(QString childId, QString classId, QDate date, QString schoolId)
{
    const QJsonObject map{
        {QStringLiteral("child_id"), childId}, {QStringLiteral("school_id"), schoolId},
        {QStringLiteral("class_id"), classId}, {QStringLiteral("log_date"), DailyLogLocalStore::dateStr(date)},
        {QStringLiteral("is_present"), false}, {QStringLiteral("absence_reason"), QJsonValue(QJsonValue::Null)},
    };
    auto mark = upsertWithFallback(childId, date, map, QStringLiteral("[DailyLog] offline mark → outbox: "));
    DailyLog saved = co_await std::move(mark);
    co_return saved;
}

QCoro::Task<DailyLog> DailyLogRepository::upsertWithFallback(QString childId, QDate date, QJsonObject map,
                                                             QString offlineLine, QString knownId, QJsonObject base)
{
    auto find = store_.findIdByChildDate(childId, DailyLogLocalStore::dateStr(date));
    const std::optional<QString> found = co_await std::move(find);
    const QString rowId = found ? *found : (knownId.isEmpty() ? uuid_() : knownId);
    auto send = writeAndSend(rowId, map, offlineLine);
    std::optional<DailyLog> saved = co_await std::move(send);
    if (saved)
        co_return std::move(*saved);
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
            auto insert = client_->from(names.table).insert(map).select().single().execute();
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
    // The caller may hold an id that the log has since moved from.
    auto resolving = store_.currentLogId(dailyLogId);
    dailyLogId = co_await std::move(resolving);
    const QString id = uuid_();
    const QString time = instantText(entryTime);
    const QJsonObject map{
        {QStringLiteral("id"), id},
        {QStringLiteral("child_id"), childId},
        {QStringLiteral("daily_log_id"), dailyLogId},
        {QStringLiteral("entry_time"), time},
        {QStringLiteral("milk_type"), QStringLiteral("bottle")},
        {QStringLiteral("milk_source"), wireString(source)},
        {QStringLiteral("amount_ml"), amountMl ? QJsonValue(*amountMl) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("notes"), textOrNull(notes)},
    };
    auto write = store_.putMilkEntry(id, childId, dailyLogId, time, wireString(source), amountMl, notes);
    co_await std::move(write);

    auto sent = insertEntryOrQueue(EntryKind::milk, QStringLiteral("[DailyLog] addMilkEntry offline → outbox: "), map);
    const std::optional<QJsonObject> row = co_await std::move(sent);
    co_return entryOr(row, MilkEntry(id, entryTime, amountMl, source, notes));
}

QCoro::Task<NappyEntry> DailyLogRepository::addNappyEntry(QString childId, QString dailyLogId, QDateTime entryTime,
                                                          NappyType type, std::optional<QString> notes)
{
    // The caller may hold an id that the log has since moved from.
    auto resolving = store_.currentLogId(dailyLogId);
    dailyLogId = co_await std::move(resolving);
    const QString id = uuid_();
    const QString time = instantText(entryTime);
    const QJsonObject map{
        {QStringLiteral("id"), id},
        {QStringLiteral("child_id"), childId},
        {QStringLiteral("daily_log_id"), dailyLogId},
        {QStringLiteral("entry_time"), time},
        {QStringLiteral("nappy_type"), wireString(type)},
        {QStringLiteral("notes"), textOrNull(notes)},
    };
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
    // The caller may hold an id that the log has since moved from.
    auto resolving = store_.currentLogId(dailyLogId);
    dailyLogId = co_await std::move(resolving);
    const QString id = uuid_();
    const QString startText = instantText(start);
    const std::optional<QString> endText = end ? std::optional<QString>(instantText(*end)) : std::nullopt;
    QJsonObject map{
        {QStringLiteral("id"), id},
        {QStringLiteral("child_id"), childId},
        {QStringLiteral("daily_log_id"), dailyLogId},
        {QStringLiteral("sleep_start"), startText},
        {QStringLiteral("sleep_end"), textOrNull(endText)},
    };
    if (notes)
        map.insert(QStringLiteral("notes"), *notes);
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
    const EntryNames names = entryNames(int(kind));
    auto local = removeLocalEntry(kind, id);
    co_await std::move(local);

    auto ahead = queuedWritesAhead();
    const bool behind = co_await std::move(ahead);
    std::exception_ptr failure;
    if (!behind) {
        try {
            auto remove = client_->from(names.table).remove().eq(QStringLiteral("id"), id).execute();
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
