/*
 * Keeps children's daily logs in step between the backend, a local store and an outbox of waiting
 * writes. A read caches the backend's answer, lays what is still queued over it, and turns to the
 * local copy when it fails. A write of a day's fields waits for that day's turn, then goes
 * straight to the backend unless earlier daily log writes are still queued, in which case it
 * queues behind them. Transient failures are queued as well, while refusals go back to the caller.
 * Entries are sent or queued by the same rule, after the log they belong to.
 */
#include "app/data/repositories/daily_log_repository.h"

#include "app/core/backend/backend_providers.h"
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
    // Returning normally means the caller goes on to queue the write. insertEntryOrQueue makes the
    // same test itself, because it has to take the local row away before it rethrows.
    if (!isTransient(failure))
        std::rethrow_exception(failure);
}

// Runs a write's request; stored is set once the backend has answered that it
// took the write, even when its answer cannot be read.
QCoro::Task<QJsonValue> answerOf(QCoro::Task<QJsonValue> request, bool &stored)
{
    // stored refers to a variable of the caller, so the task has to be awaited while that variable
    // still lives. Failures other than a DecodeError pass through with stored untouched, which is
    // why the caller starts it as false.
    try {
        QJsonValue answer = co_await std::move(request);
        stored = true;
        co_return answer;
    } catch (const platform::core::DecodeError &) {
        stored = true;
        throw;
    }
}

bool isDecodeError(const std::exception_ptr &failure)
{
    // std::rethrow_exception must not be given a null pointer, and callers pass null for a write
    // that went well.
    if (!failure)
        return false;
    try {
        std::rethrow_exception(failure);
    } catch (const platform::core::DecodeError &) {
        return true;
    } catch (...) {
    }
    return false;
}

// Logged, followed by the error, when a write reached the backend but its
// answer or its local copy failed.
const QString kStoredNotRead = QStringLiteral("[DailyLog] stored, but its answer or local copy failed: ");

// Said instead of the backend's error when a write queues behind earlier ones.
const QString kQueuedAhead = QStringLiteral("earlier writes of the daily log are still queued");

const QString kIsPresent = QStringLiteral("is_present");
const QString kArrivalTime = QStringLiteral("arrival_time");
const QString kAbsenceReason = QStringLiteral("absence_reason");

// The entries' rows as sent; the log's id may be set later.
QJsonObject milkMap(const QString &id, const QString &childId, const QString &dailyLogId, const QString &time,
                    MilkSource source, std::optional<int> amountMl, const std::optional<QString> &notes)
{
    // An amount of 0 is sent as 0; only a missing amount becomes a JSON null, and the key is there
    // in both cases. The milk type is the same for each entry made here.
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
    // Unlike the milk and nappy rows, a sleep without notes leaves the key out instead of sending
    // null.
    if (notes)
        map.insert(QStringLiteral("notes"), *notes);
    return map;
}

const QStringList &logEntities()
{
    // These have to match the entity names that entryNames and queueUnsentLog queue under. An
    // entity missing from the list would not count as waiting, and a newer write could then
    // overtake it.
    static const QStringList entities{QStringLiteral("daily_log"), QStringLiteral("milk_entry"),
                                      QStringLiteral("nappy_entry"), QStringLiteral("sleep_entry")};
    return entities;
}

// The names one kind of entry goes by: entity in the outbox, table at the backend, deleteLine in
// the log when a deletion is queued. cacheTable points at the local table's definition and does
// not own it.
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
    // No row means that the entry was queued, or that it was stored and its answer could not be
    // read. The caller gets its own values back in both cases.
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
    // The numbers follow the order of EntryKind, so reordering that enum changes which tables are
    // written. Any value other than 0 and 1 ends as sleep, so a new kind needs a case of its own.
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

// The account callback handed to store_ copies client_ and clientAlive_, and members are
// initialised in the order the class declares them, so both have to be declared before store_.
// When the caller passes no own or uuid, defaults are made here, so later code uses them without a
// test.
DailyLogRepository::DailyLogRepository(platform::backend::BackendClient &client, std::shared_ptr<AppDatabase> database,
                                       std::shared_ptr<OutboxService> outbox, UuidGenerator uuid, DrainOutbox drain,
                                       DataWrites writes, std::shared_ptr<OfflineWatch> offline,
                                       std::shared_ptr<OwnDayWrites> own, DrainOutbox drainBehind)
    : client_(&client), clientAlive_(client.lifetime()), outbox_(std::move(outbox)),
      store_(std::move(database),
             [client = client_, alive = clientAlive_] {
                 // The lifetime is tested before the raw client pointer is used. A closed client
                 // and a session without an account both give no account.
                 const QString account = alive.expired() ? QString() : sessionAccountId(*client);
                 return account.isEmpty() ? std::nullopt : std::optional<QString>(account);
             }),
      uuid_(uuid ? std::move(uuid) : UuidGenerator(&platform::core::newUuidV4)), drain_(std::move(drain)),
      writes_(std::move(writes)), offline_(std::move(offline)),
      own_(own ? std::move(own) : std::make_shared<OwnDayWrites>()), drainBehind_(std::move(drainBehind))
{
}

// Answers true when a new write has to queue instead of being sent. Sending it while older ones
// wait would let the older values arrive last and win. Where a drain can run it is tried first, so
// a queue that empties now does not hold the new write back.
QCoro::Task<bool> DailyLogRepository::queuedWritesAhead()
{
    auto check = outbox_->hasPending(logEntities());
    if (!co_await std::move(check))
        co_return false;
    // Offline the drain would only wait for the network to fail it, and
    // behind a write given up on, for that write's own end.
    if (!drain_ || (offline_ && (offline_->offline() || offline_->unsettled())))
        co_return true;
    // Awaited, unlike the drains started after a write: the answer depends on what this one leaves
    // behind. With two operations waiting and both sent, the second look finds none and the caller
    // may send directly; with one left, the caller queues.
    auto drain = drain_();
    co_await std::move(drain);
    auto again = outbox_->hasPending(logEntities());
    co_return co_await std::move(again);
}

void DailyLogRepository::drainQueuedBehind()
{
    // Called once a write has joined the queue behind others. Without a drain to start, offline,
    // or with a write still unsettled, the queue is left for a later drain.
    if (!drainBehind_ || (offline_ && (offline_->offline() || offline_->unsettled())))
        return;
    // Runs on by itself, as the worker's own drains do.
    drainBehind_();
}

void DailyLogRepository::drainAfterRefusal(const std::exception_ptr &failure)
{
    // Only a refusal that came without a code starts a drain here. For other failures the write
    // just queued waits for the next one.
    if (!drain_ || !platform::backend::isRefusalWithoutCode(failure) ||
        (offline_ && (offline_->offline() || offline_->unsettled())))
        return;
    // Runs on by itself, as the worker's own drains do.
    drain_();
}

QCoro::Task<QJsonValue> DailyLogRepository::send(platform::backend::QueryBuilder query, OfflineWatch::Use use)
{
    if (clientAlive_.expired())
        throw platform::core::BackendError(0, QString(), QStringLiteral("the backend client has closed"));
    auto sending = sendThrough(offline_.get(), std::move(query), use);
    co_return co_await std::move(sending);
}

DaySend DailyLogRepository::daySend()
{
    // The callable holds this, so it has to be used up before the repository goes. It tests the
    // client at each call and not when it is made, since the client may close in between. Without
    // an offline watch the request runs directly; with one it is sent as a write under that watch.
    return [this](DayRequest request) -> QCoro::Task<QJsonValue> {
        if (clientAlive_.expired())
            throw platform::core::BackendError(0, QString(), QStringLiteral("the backend client has closed"));
        if (!offline_)
            return request();
        return offline_->send(std::move(request), OfflineWatch::Use::write);
    };
}

const QString &DailyLogRepository::logColumns()
{
    // The log and its entries from four tables come in one answer, so a day is not put together
    // from reads made at different moments.
    static const QString columns = QStringLiteral(
        "*, potty_entries(*), sleep_entries(*), nappy_entries(*), milk_entries(*)");
    return columns;
}

// ---- Reading --------------------------------------------------------------------

QCoro::Task<QList<DailyLog>> DailyLogRepository::getLogsForClass(QString classId, QDate date)
{
    const QString day = DailyLogLocalStore::dateStr(date);
    // Taken before the request leaves. A write of this device made while the read is under way is
    // then newer than the mark, and writtenSince can tell that the answer may lack it.
    const quint64 mark = store_.readMark();
    std::exception_ptr failure;
    try {
        auto query = send(client_->from(kDailyLogs)
                              .select(logColumns())
                              .eq(QStringLiteral("class_id"), classId)
                              .eq(QStringLiteral("log_date"), day),
                          OfflineWatch::Use::read);
        // Looked at as the request goes: an entry write the drain sends after
        // the backend answered still counts as waiting.
        auto looking = store_.queuedEntryOperations();
        const QJsonValue rows = co_await std::move(query);
        const QueuedEntryOperations queuedBefore = co_await std::move(looking);
        // The rows are all parsed before the first is cached. One that cannot be read throws here,
        // and the whole answer is dropped for the local copy instead of being kept in part.
        QList<DailyLog> logs;
        for (const QJsonValue &row : rowsOf(rows))
            logs.append(DailyLog::fromMap(row.toObject()));
        QList<DailyLog> merged;
        merged.reserve(logs.size());
        // The children the backend answered for, handed to readQueuedLogs so that a day merged
        // here can be told from one known only on this device.
        QSet<QString> listed;
        for (const DailyLog &log : logs) {
            // This device's fields still queued show over the backend's copy.
            auto cache = store_.cacheBackendLog(log, mark);
            const DailyLog kept = co_await std::move(cache);
            // Read before this device wrote the day, it lacks the entries the
            // write added: none is forgotten.
            auto merge = store_.writtenSince(log.childId(), day, mark) ? store_.mergePendingEntries(kept)
                                                                       : store_.mergeQueuedEntries(kept, queuedBefore);
            DailyLog withLocal = co_await std::move(merge);
            listed.insert(withLocal.childId());
            merged.append(std::move(withLocal));
        }
        // So do the days this device made whose writes still wait.
        auto waiting = store_.readQueuedLogs(classId, day, listed);
        merged.append(co_await std::move(waiting));
        co_return merged;
    } catch (...) {
        // A coroutine may not await inside a catch block, so the failure is carried out of it and
        // the cache is read below. A refusal or an unreadable row leads to the cache too, not just
        // a lost connection.
        failure = std::current_exception();
    }
    debugLog(QStringLiteral("[DailyLog] getLogsForClass offline → cache: ") + errorText(failure));
    auto cached = store_.readLogs(classId, day);
    QList<DailyLog> logs = co_await std::move(cached);
    co_return logs;
}

// ---- Writing the child's day ------------------------------------------------------------

DayChange DailyLogRepository::dayOf(const QString &childId, const QString &classId, const QDate &date,
                                    const QString &schoolId)
{
    // Holds only whose day it is and which date; the fields to write and the values they start
    // from are added by the caller. markAllPresent fills them by hand, the mark methods through
    // the change's setters.
    DayChange change;
    change.day = QJsonObject{
        {QStringLiteral("child_id"), childId},
        {QStringLiteral("school_id"), schoolId},
        {QStringLiteral("class_id"), classId},
        {QStringLiteral("log_date"), DailyLogLocalStore::dateStr(date)},
    };
    return change;
}

QCoro::Task<std::optional<DailyLog>> DailyLogRepository::readDay(QString childId, QDate date)
{
    // Stays empty when offline, when the backend has no such day and when the read fails, so a
    // caller cannot tell these apart and must not take an empty answer as proof that the day does
    // not exist.
    std::optional<DailyLog> day;
    if (offline_ && offline_->offline())
        co_return day;
    const quint64 mark = store_.readMark();
    try {
        // The queue is looked at as the read starts, not after its answer. An entry sent by a
        // drain in between would otherwise be missing from both the answer and the queue, and
        // would vanish from the day.
        auto looking = store_.queuedEntryOperations();
        auto read = send(client_->from(kDailyLogs)
                             .select(logColumns())
                             .eq(QStringLiteral("child_id"), childId)
                             .eq(QStringLiteral("log_date"), DailyLogLocalStore::dateStr(date))
                             .maybeSingle(),
                         OfflineWatch::Use::read);
        const QJsonValue row = co_await std::move(read);
        const QueuedEntryOperations queuedBefore = co_await std::move(looking);
        // maybeSingle gives one row or none; no row arrives as a value that is not an object and
        // is no failure.
        if (!row.isObject())
            co_return day;
        auto cache = store_.cacheBackendLog(DailyLog::fromMap(row.toObject()), mark);
        const DailyLog stored = co_await std::move(cache);
        auto merge = store_.writtenSince(childId, DailyLogLocalStore::dateStr(date), mark)
            ? store_.mergePendingEntries(stored)
            : store_.mergeQueuedEntries(stored, queuedBefore);
        day = co_await std::move(merge);
    } catch (...) {
        debugLog(QStringLiteral("[DailyLog] read back failed: ") + errorText(std::current_exception()));
    }
    co_return day;
}

QCoro::Task<DailyLogRepository::DayWrite> DailyLogRepository::sendChange(DayChange change)
{
    // Begun before the change is sent, so entries that a drain delivers while the request is under
    // way still count as queued when the answer is merged.
    auto looking = store_.queuedEntryOperations();
    std::optional<DayChangeAnswer> answer;
    std::exception_ptr unreadable;
    // Just the DecodeError stops here, because it means the write was taken. Other failures leave
    // through the task to saveInTurn, and endOwnWrite then decides between queuing the save and
    // rethrowing.
    try {
        auto sending = sendDayChange(*client_, change, daySend());
        answer = co_await std::move(sending);
    } catch (const platform::core::DecodeError &) {
        // Taken, and neither its answer nor the day read back could be read.
        unreadable = std::current_exception();
    }
    const QueuedEntryOperations queuedBefore = co_await std::move(looking);
    auto keeping = keepSent(std::move(change), std::move(answer), unreadable, queuedBefore);
    co_return co_await std::move(keeping);
}

// Brings the local copy up to date after a write the backend took, and builds the caller's answer.
// With a readable row the stored day is cached and queued entries are merged in. Without one, the
// local row is written from the change itself. Neither path sends anything again.
QCoro::Task<DailyLogRepository::DayWrite> DailyLogRepository::keepSent(DayChange change,
                                                                       std::optional<DayChangeAnswer> answer,
                                                                       std::exception_ptr unreadable,
                                                                       QueuedEntryOperations queuedBefore)
{
    // Fields the backend left at its own value instead of taking this change's. They are dropped
    // from what is written locally and handed to the caller.
    QJsonObject kept = answer ? answer->kept : QJsonObject();
    if (answer && answer->row) {
        try {
            auto cache = store_.cacheBackendLog(DailyLog::fromMap(*answer->row));
            const DailyLog stored = co_await std::move(cache);
            auto merge = store_.mergeQueuedEntries(stored, queuedBefore);
            DailyLog merged = co_await std::move(merge);
            co_return DayWrite{std::move(merged), std::move(kept), false};
        } catch (const std::exception &e) {
            // A row that cannot be parsed or cached does not fail the write, which is already
            // stored. The failure is noted and the code below writes the local copy from the
            // change.
            unreadable = std::current_exception();
        }
    }
    // Stored, but the day cannot be read: the local copy takes what was
    // written; sending it again is not needed.
    if (unreadable)
        debugLog(kStoredNotRead + errorText(unreadable));
    // With is_present and arrival_time in the change and is_present among the kept fields, only
    // arrival_time goes into the local row. Writing both would show a presence here that the
    // backend did not take.
    DayChange written = change;
    for (auto it = kept.constBegin(); it != kept.constEnd(); ++it)
        written.to.remove(it.key());
    auto find = store_.findIdByChildDate(change.childId(), change.logDate());
    const std::optional<QString> found = co_await std::move(find);
    // A row the day already has keeps its id, so entries that name it still find their log. Only a
    // day without a local row gets a new one.
    const QString rowId = found ? *found : uuid_();
    QJsonObject row = written.day;
    for (auto it = written.to.constBegin(); it != written.to.constEnd(); ++it)
        row.insert(it.key(), it.value());
    // Noted before the row is written, so a read finishing in between already takes the day as
    // changed by this device.
    store_.noteWritten(change.childId(), change.logDate());
    auto write = store_.upsertRow(rowId, row);
    co_await std::move(write);
    auto local = keptDay(rowId, written, std::nullopt);
    DailyLog day = co_await std::move(local);
    co_return DayWrite{std::move(day), std::move(kept), false};
}

QCoro::Task<DailyLogRepository::DayWrite> DailyLogRepository::changeDay(DayChange change)
{
    // The save has no opened day and no entries, so only the log's own fields are written and no
    // change of presence by another device is reported.
    DaySave save = saveOf(std::move(change));
    auto saving = saveDay(std::move(save));
    co_return co_await std::move(saving);
}

DailyLogRepository::DaySave DailyLogRepository::saveOf(DayChange change)
{
    DaySave save;
    save.childId = change.childId();
    save.classId = change.day.value(QStringLiteral("class_id")).toString();
    save.schoolId = change.day.value(QStringLiteral("school_id")).toString();
    save.date = platform::core::parseDate(change.logDate());
    // Moved last: the values above are read from the change.
    save.change = std::move(change);
    return save;
}

DayChange DailyLogRepository::presentOver(const QString &childId, const QString &classId, const QDate &date,
                                          const QString &schoolId, const std::optional<DailyLog> &shown)
{
    DayChange change = dayOf(childId, classId, date, schoolId);
    // A child shown present already gives an empty change, which the callers answer without
    // writing it. A child shown absent with an arrival of 08:30 gets the presence alone and keeps
    // 08:30; without an arrival the current time goes along.
    change.set(kIsPresent, true, shownDayValue(shown, kIsPresent));
    // A child shown present already keeps its arrival; one marked now arrives
    // now, unless shown with an arrival.
    if (!change.isEmpty() && (!shown || !shown->arrivalTime()))
        change.set(kArrivalTime, platform::core::formatInstant(QDateTime::currentDateTime()), QJsonValue());
    return change;
}

DayChange DailyLogRepository::absentOver(const QString &childId, const QString &classId, const QDate &date,
                                         const QString &schoolId, const std::optional<DailyLog> &shown)
{
    // The presence and its reason travel in one change, so the backend gets them together and not
    // as two writes that could part.
    DayChange change = dayOf(childId, classId, date, schoolId);
    change.set(kIsPresent, false, shownDayValue(shown, kIsPresent));
    // This absence has no reason: one shown was an earlier absence's ("All
    // present" keeps it). The reason goes only with the presence: a child
    // shown absent already keeps hers.
    change.setAbsenceReason(QJsonValue(), shownDayValue(shown, kAbsenceReason));
    return change;
}

QCoro::Task<DailyLogRepository::DayWrite> DailyLogRepository::markPresent(QString childId, QString classId, QDate date,
                                                                          QString schoolId,
                                                                          std::optional<DailyLog> shown,
                                                                          std::optional<quint64> unlessChosenSince)
{
    // Made before shown is moved into the mark: arguments go in no set order.
    DayChange change = presentOver(childId, classId, date, schoolId, shown);
    auto marking = mark(std::move(change), std::move(shown), unlessChosenSince);
    co_return co_await std::move(marking);
}

QCoro::Task<DailyLogRepository::DayWrite> DailyLogRepository::markAbsent(QString childId, QString classId, QDate date,
                                                                         QString schoolId,
                                                                         std::optional<DailyLog> shown)
{
    DayChange change = absentOver(childId, classId, date, schoolId, shown);
    auto marking = mark(std::move(change), std::move(shown));
    co_return co_await std::move(marking);
}

QCoro::Task<DailyLogRepository::DayWrite> DailyLogRepository::mark(DayChange change, std::optional<DailyLog> shown,
                                                                   std::optional<quint64> unlessChosenSince)
{
    const QString key = dayKey(change.childId(), change.logDate());
    // Read before the wait for the turn. The mark belongs to whoever made it, even when another
    // account has signed in by the time the turn comes.
    const std::optional<QString> by = signedIn();
    auto taking = OwnDayWrites::take(own_, key);
    // Held until this coroutine ends, the sending or queuing included. That is why the code below
    // calls saveInTurn: saveDay would take the same day's turn again and wait for this one for
    // good.
    const OwnDayWrites::Turn turn = co_await std::move(taking);
    // Shown so already, or chosen here since (the later choice stands):
    // nothing to write. The day answered is the one kept here, which holds
    // what this device wrote since the day was shown.
    const bool chosenHere = unlessChosenSince && own_->since(key, *unlessChosenSince).contains(kIsPresent);
    if (change.isEmpty() || chosenHere) {
        auto local = localDay(change, shown);
        DailyLog log = co_await std::move(local);
        DayWrite left{std::move(log), {}, false};
        left.chosenHere = chosenHere;
        co_return left;
    }
    DaySave save = saveOf(std::move(change));
    save.opened = std::move(shown);
    save.offlineLine = QStringLiteral("[DailyLog] offline mark → outbox: ");
    save.account = by;
    auto saving = saveInTurn(std::move(save));
    co_return co_await std::move(saving);
}

QCoro::Task<QList<DailyLogRepository::Marked>>
DailyLogRepository::markAllPresent(QString classId, QDate date, QString schoolId, QList<Marking> children,
                                   std::optional<quint64> unlessChosenSince)
{
    // One reload for the whole class.
    const auto reported = writes_.reporting(DataWrite::dailyLogSaved);
    // The run goes in five steps: take the turns, sort the children into writes and days left
    // alone, wait for the queue ahead, send the rest in one go, then end each write by itself. One
    // child's failure is kept in her own place in the answer and does not stop the others.
    const QString day = DailyLogLocalStore::dateStr(date);
    const std::optional<QString> by = signedIn();
    // Each day's turn, taken in one order: another writer of several days
    // takes them so too.
    QStringList keys;
    for (const Marking &child : children)
        keys << dayKey(child.childId, day);
    keys.sort();
    // A child listed twice would otherwise make the run wait for a turn it holds itself.
    keys.removeDuplicates();
    // Keeps the turns from the first one taken until settleOwnWrites clears them, so no other
    // write of these days runs in the middle.
    std::vector<OwnDayWrites::Turn> turns;
    for (const QString &key : std::as_const(keys)) {
        auto taking = OwnDayWrites::take(own_, key);
        turns.push_back(co_await std::move(taking));
    }

    QList<Marked> marked(children.size());
    // The children whose days are written, by their place in children, and
    // those left as they are (shown so already, or chosen here since: the
    // later choice stands).
    QList<qsizetype> places;
    // Runs beside places: writes[j] belongs to children[places[j]]. With four children and the
    // second shown present already, places is 0, 2, 3, and writes[1] is the third child's.
    std::vector<OwnWrite> writes;
    struct Unwritten {
        qsizetype place;
        DayChange change;
        bool chosenHere;
    };
    QList<Unwritten> unwritten;
    for (qsizetype i = 0; i < children.size(); ++i) {
        const Marking &child = children[i];
        DayChange change = presentOver(child.childId, classId, date, schoolId, child.shown);
        const bool chosenHere = unlessChosenSince &&
            own_->since(dayKey(child.childId, day), *unlessChosenSince).contains(kIsPresent);
        if (change.isEmpty() || chosenHere) {
            unwritten.append(Unwritten{i, std::move(change), chosenHere});
            continue;
        }
        DaySave save = saveOf(std::move(change));
        save.opened = child.shown;
        save.offlineLine = QStringLiteral("[DailyLog] offline mark → outbox: ");
        save.account = by;
        // Records the new values as this device's own at once, before anything is sent. Each write
        // begun here has to go through endOwnWrite, which takes them back when the write is
        // refused.
        writes.push_back(beginOwnWrite(std::move(save)));
        places << i;
    }
    // A child shown present already goes with the write as a look at her
    // day, asking nothing to be written: marked otherwise on another device
    // since the list was read, she comes back as stored and is named.
    QList<qsizetype> looked;
    QList<DayChange> looks;
    for (qsizetype k = 0; k < unwritten.size(); ++k) {
        // Only days shown present already are looked at. A day chosen here since is answered from
        // the local copy, so that the later choice stands.
        if (!unwritten[k].change.isEmpty() || unwritten[k].chosenHere)
            continue;
        const Marking &child = children[unwritten[k].place];
        DayChange look = dayOf(child.childId, classId, date, schoolId);
        // Put in directly, with the same value as start and goal: through set the change would
        // stay empty, as it does in presentOver.
        look.to.insert(kIsPresent, true);
        look.from.insert(kIsPresent, true);
        looked << k;
        looks << look;
    }
    bool behind = false;
    if (!writes.empty() || !looks.isEmpty()) {
        auto ahead = queuedWritesAhead();
        // Also true when the account that asked has signed out during the wait. Its marks are then
        // queued for it and not sent under the next session.
        behind = co_await std::move(ahead) || (by && by != signedIn());
    }
    // The days left are answered as kept here once the queue ahead has gone:
    // its drain may have stored them anew.
    for (qsizetype k = 0; k < unwritten.size(); ++k) {
        const qsizetype place = unwritten[k].place;
        auto local = localDay(unwritten[k].change, children[place].shown);
        DailyLog log = co_await std::move(local);
        DayWrite left{std::move(log), {}, false};
        left.chosenHere = unwritten[k].chosenHere;
        marked[place].written = std::move(left);
    }
    // A look has nothing to write, so it is not queued. With a queue ahead and no writes, the days
    // as kept here are the whole answer.
    if (writes.empty() && (looks.isEmpty() || behind))
        co_return marked;

    // Both lists are indexed like writes. When the run is behind they stay empty, and endOwnWrite
    // takes an empty pair as a write to queue.
    std::vector<std::optional<DayWrite>> sent(writes.size());
    std::vector<std::exception_ptr> failures(writes.size());
    if (!behind) {
        auto looking = store_.queuedEntryOperations();
        QList<DayChange> changes;
        for (const OwnWrite &write : writes) {
            // A read of the day begun before now is older than what this writes.
            store_.noteWritten(write.save.childId, day);
            changes << write.save.change;
        }
        for (const DayChange &look : std::as_const(looks)) {
            store_.noteWritten(look.childId(), day);
            changes << look;
        }
        QList<DayChangeResult> results;
        std::exception_ptr whole;
        try {
            auto sending = sendDayChanges(*client_, changes, daySend());
            results = co_await std::move(sending);
        } catch (...) {
            // A failure of the whole request stands for each write in it, and the loop below hands
            // it to every one of them.
            whole = std::current_exception();
        }
        const QueuedEntryOperations queuedBefore = co_await std::move(looking);
        // The days' local copies are kept side by side: each is a day of its own.
        std::vector<std::optional<QCoro::Task<DayWrite>>> keeping(writes.size());
        for (std::size_t j = 0; j < writes.size(); ++j) {
            // whole is tested first because results is empty when the request failed as a whole,
            // and indexing it would run past the end.
            std::exception_ptr failure = whole ? whole : results[qsizetype(j)].failure;
            std::exception_ptr unreadable;
            if (isDecodeError(failure)) {
                // Taken, and neither its answer nor the day read back could be read.
                unreadable = std::exchange(failure, nullptr);
            }
            // Empty for a write that was taken but could not be read back, so endOwnWrite neither
            // queues it again nor takes its values back.
            failures[j] = failure;
            if (!failure)
                keeping[j] = keepSent(writes[j].save.change,
                                      whole || unreadable ? std::nullopt : results[qsizetype(j)].answer, unreadable,
                                      queuedBefore);
        }
        // A QCoro task runs from the moment it is made, so the copies are already under way; this
        // loop only collects them in the order of writes.
        for (std::size_t j = 0; j < writes.size(); ++j)
            if (keeping[j])
                sent[j] = co_await std::move(*keeping[j]);
        // A look that failed or came back without the day leaves the day as
        // kept here.
        for (qsizetype k = 0; k < looks.size() && !whole; ++k) {
            // The looks were appended after the writes, so their results follow in that order:
            // with three writes and two looks, the second look's result is at index 4.
            const DayChangeResult &result = results[qsizetype(writes.size()) + k];
            if (result.failure || !result.answer || !result.answer->row)
                continue;
            auto keepingLook = keepSent(looks[k], result.answer, nullptr, queuedBefore);
            // Replaces the local answer given to this child above. looked[k] leads to her place in
            // unwritten, and that to her place in children.
            marked[unwritten[looked[k]].place].written = co_await std::move(keepingLook);
        }
    }
    for (std::size_t j = 0; j < writes.size(); ++j) {
        Marked &child = marked[places[qsizetype(j)]];
        try {
            // The false keeps each child's ending from starting a drain after a refusal without a
            // code; the loop below starts one for the whole run.
            auto ending = endOwnWrite(std::move(writes[j]), std::move(sent[j]), failures[j], false);
            child.written = co_await std::move(ending);
        } catch (...) {
            child.failure = std::current_exception();
        }
    }
    for (const std::exception_ptr &failure : failures)
        if (platform::backend::isRefusalWithoutCode(failure)) {
            drainAfterRefusal(failure);
            break;
        }
    auto settling = settleOwnWrites(classId, date, std::move(children), std::move(marked), std::move(turns));
    co_return co_await std::move(settling);
}

QCoro::Task<QList<DailyLogRepository::Marked>>
DailyLogRepository::settleOwnWrites(QString classId, QDate date, QList<Marking> children, QList<Marked> marked,
                                    std::vector<OwnDayWrites::Turn> turns)
{
    // Writes of these days chosen here while the run held them (a child
    // marked absent in her editor, say) go now, after it; the run answers
    // each such day as they leave it, and a presence chosen so as chosen here.
    const quint64 ran = own_->mark();
    // The mark above has to be taken first. A write that was waiting for one of these turns starts
    // once they are freed, and counts as made since the run only when the mark is older.
    turns.clear();
    const QString day = DailyLogLocalStore::dateStr(date);
    for (qsizetype i = 0; i < children.size(); ++i) {
        const QString key = dayKey(children[i].childId, day);
        auto taking = OwnDayWrites::take(own_, key);
        // Taking the turn again waits until the writes that stood in line for this day are done.
        // It is given back at the end of each round, so the run holds one day at a time here.
        const OwnDayWrites::Turn turn = co_await std::move(taking);
        const QJsonObject since = own_->since(key, ran);
        // A day nobody chose anew keeps the answer it has, and a failure stays a failure whatever
        // was written after it.
        if (since.isEmpty() || marked[i].failure)
            continue;
        auto local = localDay(dayOf(children[i].childId, classId, date, QString()), children[i].shown);
        DailyLog log = co_await std::move(local);
        DayWrite left{std::move(log), {}, false};
        left.chosenHere = since.contains(kIsPresent);
        marked[i].written = std::move(left);
    }
    co_return marked;
}

QCoro::Task<DailyLog> DailyLogRepository::localDay(DayChange change, std::optional<DailyLog> shown)
{
    auto find = store_.findIdByChildDate(change.childId(), change.logDate());
    const std::optional<QString> found = co_await std::move(find);
    // Nothing is kept locally, so the day as the caller showed it is the best answer.
    if (!found && shown)
        co_return *shown;
    // The new values are dropped, since they are not being written: left in, keptDay could lay
    // them over the day and answer as though they had been. With neither a local row nor a shown
    // day, the answer holds just the child, class, school and date, under an empty id.
    change.to = QJsonObject();
    auto local = keptDay(found.value_or(QString()), change, shown);
    co_return co_await std::move(local);
}

DayChange DailyLogRepository::withOwnStarts(DayChange change) const
{
    // Suppose the editor opened with is_present true and this device has marked the child absent
    // since. The value given here, false, differs from the start, true, so false goes into own
    // beside it. Fields this save does not change are passed over.
    const QJsonObject given = own_->values(dayKey(change.childId(), change.logDate()));
    for (auto it = change.to.constBegin(); it != change.to.constEnd(); ++it)
        if (given.contains(it.key()) && !sameDayValue(it.key(), given.value(it.key()), change.from.value(it.key())))
            change.own.insert(it.key(), given.value(it.key()));
    return change;
}

std::optional<QString> DailyLogRepository::signedIn() const
{
    // The lifetime is tested before the client is touched. An empty account becomes no value, so
    // comparing two results treats a closed client like a session without an account.
    const QString account = clientAlive_.expired() ? QString() : sessionAccountId(*client_);
    return account.isEmpty() ? std::nullopt : std::optional<QString>(account);
}

QString DailyLogRepository::dayKey(const QString &childId, const QString &date)
{
    return OwnDayWrites::dayOf(childId, date);
}

// change is taken by reference, so the caller has to keep it alive until the task has been
// awaited. The three callers hold it in their own frame for that long.
QCoro::Task<DailyLog> DailyLogRepository::keptDay(QString rowId, const DayChange &change, std::optional<DailyLog> base)
{
    // The child's whole day as kept locally, with the new values.
    auto read = store_.readLog(rowId);
    std::optional<DailyLog> local = co_await std::move(read);
    if (local)
        co_return *local;
    // Used only when the local row cannot be found. Later values win: first the day as shown, then
    // the change's identity fields, then its new values.
    QJsonObject row = base ? base->toUpsertMap() : QJsonObject();
    for (const QJsonObject &over : {change.day, change.to})
        for (auto it = over.constBegin(); it != over.constEnd(); ++it)
            row.insert(it.key(), it.value());
    // Put in last, so the row's own id replaces one brought along from the shown day.
    row.insert(QStringLiteral("id"), rowId);
    co_return DailyLog::fromMap(row);
}

// ---- Saving a child's day ---------------------------------------------------------

QCoro::Task<DailyLogRepository::DayWrite> DailyLogRepository::saveDay(DaySave save)
{
    // Settled before the wait for the turn: the save belongs to the account signed in when it was
    // asked for, or to the one its caller named.
    if (!save.account)
        save.account = signedIn();
    auto taking = OwnDayWrites::take(own_, dayKey(save.childId, DailyLogLocalStore::dateStr(save.date)));
    const OwnDayWrites::Turn turn = co_await std::move(taking);
    auto saving = saveInTurn(std::move(save));
    co_return co_await std::move(saving);
}

DailyLogRepository::OwnWrite DailyLogRepository::beginOwnWrite(DaySave save)
{
    // A field this device gave a value the save did not start from (a mark
    // stored since the editor showed the day) is this device's own: the
    // change goes over it.
    OwnWrite write;
    write.key = dayKey(save.childId, DailyLogLocalStore::dateStr(save.date));
    // Read before wrote puts this save's own values in. endOwnWrite needs what this device had
    // given earlier, to tell its own marks from another device's.
    write.given = own_->values(write.key);
    save.change = withOwnStarts(std::move(save.change));
    // Comes after withOwnStarts, which would otherwise find the very values being written and take
    // them for earlier ones. What stood before is kept so that a refusal can put it back.
    write.before = own_->wrote(write.key, save.change.to);
    write.save = std::move(save);
    return write;
}

// The caller has to hold the day's turn already; saveDay and mark take it first. The save is sent
// directly or left unsent here, and endOwnWrite does the rest in both cases.
QCoro::Task<DailyLogRepository::DayWrite> DailyLogRepository::saveInTurn(DaySave save)
{
    const auto reported = writes_.reporting(DataWrite::dailyLogSaved);
    OwnWrite write = beginOwnWrite(std::move(save));
    auto ahead = queuedWritesAhead();
    // Its account signed out while it waited: queued for that account.
    const bool behind = co_await std::move(ahead) || (write.save.account && write.save.account != signedIn());
    std::optional<DayWrite> sent;
    std::exception_ptr failure;
    if (!behind) {
        // A read of the day begun before now is older than what this writes.
        store_.noteWritten(write.save.childId, DailyLogLocalStore::dateStr(write.save.date));
        if (!write.save.change.isEmpty()) {
            try {
                // A copy is sent, because endOwnWrite still needs the change to queue it after a
                // transient failure or to take its values back after a refusal.
                auto sending = sendChange(write.save.change);
                sent = co_await std::move(sending);
            } catch (...) {
                failure = std::current_exception();
            }
        } else if (write.save.opened) {
            // Nothing of the log changed: the entries go to the log as it is.
            auto resolving = store_.currentLogId(write.save.opened->id());
            DailyLog::Fields f = write.save.opened->fields();
            // The log may have moved from an id made on this device to its backend id since the
            // editor opened. Entries sent under the old one would name a log that is no longer
            // there.
            f.id = co_await std::move(resolving);
            sent = DayWrite{DailyLog(std::move(f)), {}, false};
        }
    }
    auto ending = endOwnWrite(std::move(write), std::move(sent), failure);
    co_return co_await std::move(ending);
}

// Ends a write in one of three ways. A refusal takes this device's values back and is rethrown. A
// write not sent, or failed in passing, is queued with its entries as one day. A write that was
// taken has its entries sent one by one under the stored log's id.
QCoro::Task<DailyLogRepository::DayWrite> DailyLogRepository::endOwnWrite(OwnWrite write, std::optional<DayWrite> sent,
                                                                          std::exception_ptr failure,
                                                                          bool drainIfRefused)
{
    DaySave &save = write.save;
    const QJsonObject &given = write.given;
    if (failure && !isTransient(failure)) {
        // Only the fields of this change go back to what they were; other values this device gave
        // the day stay.
        own_->restore(write.key, save.change.to.keys(), write.before);
        std::rethrow_exception(failure);
    }
    // An example: the editor showed the child present, the save changes only other fields, and the
    // stored day says absent. presenceChanged becomes false, unless this device itself marked her
    // absent. A save of entries alone has no answer from the backend to compare with and skips
    // this.
    if (sent && !save.change.isEmpty()) {
        // The backend kept another value for these fields, so they no longer count as given by
        // this device. Left in, a later change would take them for its own start.
        own_->forget(write.key, sent->kept.keys());
        // Stored beside a presence another device chose since the day was
        // shown (not one this device marked): the user is told.
        if (save.opened && !save.change.to.contains(kIsPresent) && sent->log.isPresent() != save.opened->isPresent() &&
            !(given.contains(kIsPresent) && given.value(kIsPresent).toBool() == sent->log.isPresent()))
            sent->presenceChanged = sent->log.isPresent();
    }
    // Nothing has been sent, so day and entries are queued together and the entry code below is
    // not reached. failure is empty when the write only had to wait behind others.
    if (!sent) {
        debugLog(save.offlineLine + (failure ? errorText(failure) : kQueuedAhead));
        auto queue = queueDay(std::move(save));
        DayWrite queued = co_await std::move(queue);
        if (!failure)
            drainQueuedBehind();
        else if (drainIfRefused)
            drainAfterRefusal(failure);
        co_return queued;
    }

    DayWrite written = std::move(*sent);
    // The stored day's id, which need not be the one the editor showed. The new entries are sent
    // under it.
    const QString logId = written.log.id();
    // The editor's log line, as it was when the editor sent the entries.
    const auto failed = [](const QString &kind) {
        debugLog(QStringLiteral("[ChildLogEditor] %1 save failed: ").arg(kind) + errorText(std::current_exception()));
    };
    // A failed deletion is passed over without a word.
    QList<SleepEntry> sleeps = save.keptSleeps;
    for (const SleepEntry &gone : save.goneSleeps) {
        // Each entry is tried by itself, so one that fails does not keep the others from being
        // saved. The account goes along so that an entry whose turn comes after a sign-out is
        // queued for the right one.
        try {
            auto remove = deleteSleepEntry(gone.id(), save.account);
            co_await std::move(remove);
        } catch (...) {
        }
    }
    for (const SleepEntry &e : save.newSleeps) {
        try {
            auto add = startSleepAtTime(save.childId, logId, e.sleepStart(), e.sleepEnd(), e.notes(), save.account);
            // The entry comes back with its new id. One that fails is logged and is missing from
            // the answered day, while the log's own fields stay saved.
            sleeps << co_await std::move(add);
        } catch (...) {
            failed(QStringLiteral("sleep"));
        }
    }
    QList<NappyEntry> nappies = save.keptNappies;
    for (const NappyEntry &gone : save.goneNappies) {
        try {
            auto remove = deleteNappyEntry(gone.id(), save.account);
            co_await std::move(remove);
        } catch (...) {
        }
    }
    for (const NappyEntry &e : save.newNappies) {
        try {
            auto add = addNappyEntry(save.childId, logId, e.entryTime(), e.type(), e.notes(), save.account);
            nappies << co_await std::move(add);
        } catch (...) {
            failed(QStringLiteral("nappy"));
        }
    }
    QList<MilkEntry> milks = save.keptMilks;
    for (const MilkEntry &gone : save.goneMilks) {
        try {
            auto remove = deleteMilkEntry(gone.id(), save.account);
            co_await std::move(remove);
        } catch (...) {
        }
    }
    for (const MilkEntry &e : save.newMilks) {
        try {
            auto add = addMilkEntry(save.childId, logId, e.entryTime(), e.amountMl(), e.source(), e.notes(),
                                    save.account);
            milks << co_await std::move(add);
        } catch (...) {
            failed(QStringLiteral("milk"));
        }
    }
    // Entries left as they were keep a local copy too: the day read offline
    // shows them.
    auto keeping = keepLocally(save.childId, logId, save.keptSleeps, save.keptNappies, save.keptMilks);
    co_await std::move(keeping);
    // The day is rebuilt with the entries kept from the editor and those just added, so the caller
    // sees the result without another read.
    DailyLog::Fields f = written.log.fields();
    f.sleepEntries = sleeps;
    f.nappyEntries = nappies;
    f.milkEntries = milks;
    written.log = DailyLog(std::move(f));
    co_return written;
}

// Gathers the day's change and its entries into one QueuedDay and hands it to the store in a
// single call. The answer is then built from the local copy and the entries listed here.
QCoro::Task<DailyLogRepository::DayWrite> DailyLogRepository::queueDay(DaySave save)
{
    using Entry = DailyLogLocalStore::QueuedEntry;
    using Step = Entry::Step;
    DailyLogLocalStore::QueuedDay day;
    day.childId = save.childId;
    day.date = DailyLogLocalStore::dateStr(save.date);
    // An id for a day that has no row yet. The code below goes by the id writeQueuedDay answers
    // with, not by this one.
    day.newId = save.opened && !save.opened->id().isEmpty() ? save.opened->id() : uuid_();
    // Left unset when only entries changed, so no change of the log is asked for.
    if (!save.change.isEmpty())
        day.change = save.change;
    const QDateTime now = QDateTime::currentDateTime();
    const auto add = [&](Step step, EntryKind kind, const QString &id, platform::sqlite::InsertRecord row = {},
                         QJsonObject payload = {}) {
        const EntryNames names = entryNames(int(kind));
        day.entries.push_back(Entry{step, names.cacheTable, names.entity, id, std::move(row), std::move(payload)});
    };
    const auto sleepRow = [&](const QString &id, const SleepEntry &e) {
        // The log id is passed empty here and in the payloads, because the day's row is known only
        // once writeQueuedDay has answered.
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
        // One id serves the local row, the queued payload and the entry answered to the caller, so
        // a later deletion or delivery names the same entry everywhere.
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
    // Kept entries bring a local row but no payload: there is nothing about them to send. Removals
    // bring neither, since the id is enough.
    for (const SleepEntry &e : save.keptSleeps)
        add(Step::keep, EntryKind::sleep, e.id(), sleepRow(e.id(), e));
    for (const NappyEntry &e : save.keptNappies)
        add(Step::keep, EntryKind::nappy, e.id(), nappyRow(e.id(), e));
    for (const MilkEntry &e : save.keptMilks)
        add(Step::keep, EntryKind::milk, e.id(), milkRow(e.id(), e));

    // The callback holds the outbox and the account by value, so it does not depend on this
    // coroutine's frame. It only builds each operation's record and gives it back to the store.
    auto write = store_.writeQueuedDay(
        std::move(day),
        [outbox = outbox_, account = save.account](QString entity, QString operation, QString rowId,
                                                   std::optional<QJsonObject> payload) {
            PendingOperationsCompanion record = outbox->operation(std::move(entity), std::move(operation),
                                                                  std::move(rowId), std::move(payload));
            // The record is put under the account that made the save. Without one it keeps the
            // account it was built with.
            if (account)
                record.accountId = account;
            return record;
        });
    const QString rowId = co_await std::move(write);
    auto kept = keptDay(rowId, save.change, save.opened);
    DailyLog::Fields f = (co_await std::move(kept)).fields();
    f.sleepEntries = sleeps;
    f.nappyEntries = nappies;
    f.milkEntries = milks;
    // The closing true tells the caller that the day was queued; the answers for days stored or
    // left alone carry false.
    co_return DayWrite{DailyLog(std::move(f)), {}, true};
}

// ---- Entries -----------------------------------------------------------------------------

QCoro::Task<void> DailyLogRepository::queueUnsentLog(QString logId, std::optional<QString> account)
{
    // An entry names its log by id, so a log known only on this device has to be queued before its
    // entry is. No payload means there is no such log to send.
    auto read = store_.localOnlyPayload(logId);
    std::optional<QJsonObject> payload = co_await std::move(read);
    if (!payload)
        co_return;
    // A log that is already waiting is not queued a second time for each further entry.
    auto check = outbox_->hasOperationFor(QStringLiteral("daily_log"), logId);
    if (co_await std::move(check))
        co_return;
    debugLog(QStringLiteral("[DailyLog] log never queued → outbox: ") + logId);
    // Sent as a change over no log: what another device stored since stays.
    auto queue = enqueueFor(account, QStringLiteral("daily_log"), kUpsert, logId,
                            DayChange::ofUnsentDay(*payload).payload());
    co_await std::move(queue);
}

// The caller has to write the entry's local row first: its log is looked up there, and a refusal
// removes it. Answers with the backend's row when it was read, with nothing when the entry was
// queued or its answer could not be read, and throws when it was refused.
QCoro::Task<std::optional<QJsonObject>> DailyLogRepository::insertEntryOrQueue(EntryKind kind, QString offlineLine,
                                                                               QJsonObject map,
                                                                               std::optional<QString> account)
{
    const EntryNames names = entryNames(int(kind));
    const QString id = map.value(QStringLiteral("id")).toString();
    // Done before the queue is checked, so a log queued just now counts as ahead. The drain can
    // then deliver it first, and if it cannot, the entry queues behind it.
    auto unsent = queueUnsentLog(map.value(QStringLiteral("daily_log_id")).toString(), account);
    co_await std::move(unsent);
    auto ahead = queuedWritesAhead();
    // Its account signed out meanwhile: queued for it, not sent under the next session.
    const bool behind = co_await std::move(ahead) || (account && account != signedIn());
    // A drain may have moved the log onto its backend id; the entry's local
    // row names the log as it is now.
    auto lookUp = store_.entryLogId(*names.cacheTable, id);
    // Without a local row to look in, the log id the caller gave stays.
    if (const std::optional<QString> logId = co_await std::move(lookUp))
        map.insert(QStringLiteral("daily_log_id"), *logId);
    std::exception_ptr failure;
    if (!behind) {
        bool stored = false;
        try {
            auto insert = send(client_->from(names.table).insert(map).select().single(), OfflineWatch::Use::write);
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
            // Awaited here and not in the catch block, where a coroutine may not wait. The failure
            // was saved above and is rethrown once the row is gone.
            auto undo = removeLocalEntry(kind, id);
            co_await std::move(undo);
            std::rethrow_exception(failure);
        }
    }
    debugLog(offlineLine + (behind ? kQueuedAhead : errorText(failure)));
    // Queued under the id the direct attempt used. Had that attempt reached the backend without
    // its answer coming back, the queued one names the same entry and does not make a second.
    auto queue = enqueueFor(account, names.entity, kInsert, id, map);
    co_await std::move(queue);
    if (behind)
        drainQueuedBehind();
    else
        drainAfterRefusal(failure);
    co_return std::optional<QJsonObject>();
}

QCoro::Task<MilkEntry> DailyLogRepository::addMilkEntry(QString childId, QString dailyLogId, QDateTime entryTime,
                                                        std::optional<int> amountMl, MilkSource source,
                                                        std::optional<QString> notes, std::optional<QString> account)
{
    const auto reported = writes_.reporting(DataWrite::dailyLogSaved);
    // The caller may hold an id that the log has since moved from.
    auto resolving = store_.currentLogId(dailyLogId);
    dailyLogId = co_await std::move(resolving);
    const QString id = uuid_();
    // One text serves both the local row and the backend's, so the two copies hold the same time.
    const QString time = instantText(entryTime);
    const QJsonObject map = milkMap(id, childId, dailyLogId, time, source, amountMl, notes);
    // Written before the request, so the entry shows on this device at once. insertEntryOrQueue
    // relies on this row and removes it again when the backend refuses the entry.
    auto write = store_.putMilkEntry(id, childId, dailyLogId, time, wireString(source), amountMl, notes);
    co_await std::move(write);

    auto sent = insertEntryOrQueue(EntryKind::milk, QStringLiteral("[DailyLog] addMilkEntry offline → outbox: "), map,
                                   std::move(account));
    const std::optional<QJsonObject> row = co_await std::move(sent);
    co_return entryOr(row, MilkEntry(id, entryTime, amountMl, source, notes));
}

QCoro::Task<NappyEntry> DailyLogRepository::addNappyEntry(QString childId, QString dailyLogId, QDateTime entryTime,
                                                          NappyType type, std::optional<QString> notes,
                                                          std::optional<QString> account)
{
    const auto reported = writes_.reporting(DataWrite::dailyLogSaved);
    // The caller may hold an id that the log has since moved from.
    auto resolving = store_.currentLogId(dailyLogId);
    dailyLogId = co_await std::move(resolving);
    const QString id = uuid_();
    const QString time = instantText(entryTime);
    const QJsonObject map = nappyMap(id, childId, dailyLogId, time, type, notes);
    // As with milk, the local row has to be there before insertEntryOrQueue runs.
    auto write = store_.putNappyEntry(id, childId, dailyLogId, time, wireString(type), notes);
    co_await std::move(write);

    auto sent = insertEntryOrQueue(EntryKind::nappy, QStringLiteral("[DailyLog] addNappyEntry offline → outbox: "), map,
                                   std::move(account));
    const std::optional<QJsonObject> row = co_await std::move(sent);
    co_return entryOr(row, NappyEntry(id, entryTime, type, notes));
}

QCoro::Task<SleepEntry> DailyLogRepository::startSleepAtTime(QString childId, QString dailyLogId, QDateTime start,
                                                             std::optional<QDateTime> end, std::optional<QString> notes,
                                                             std::optional<QString> account)
{
    const auto reported = writes_.reporting(DataWrite::dailyLogSaved);
    // The caller may hold an id that the log has since moved from.
    auto resolving = store_.currentLogId(dailyLogId);
    dailyLogId = co_await std::move(resolving);
    const QString id = uuid_();
    const QString startText = instantText(start);
    // An end that is not given stays empty in the local row and goes to the backend as null.
    const std::optional<QString> endText = end ? std::optional<QString>(instantText(*end)) : std::nullopt;
    const QJsonObject map = sleepMap(id, childId, dailyLogId, startText, endText, notes);
    auto write = store_.putSleepEntry(id, childId, dailyLogId, startText, endText, notes);
    co_await std::move(write);

    auto sent = insertEntryOrQueue(EntryKind::sleep, QStringLiteral("[DailyLog] startSleepAtTime offline → outbox: "),
                                   map, std::move(account));
    const std::optional<QJsonObject> row = co_await std::move(sent);
    co_return entryOr(row, SleepEntry(id, start, end, notes));
}

QCoro::Task<void> DailyLogRepository::keepLocally(QString childId, QString dailyLogId, QList<SleepEntry> sleeps,
                                                  QList<NappyEntry> nappies, QList<MilkEntry> milks)
{
    // The entries are written under the ids they already have and nothing is sent or queued, as
    // the save did not change them. They are put under dailyLogId, the log as stored now.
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

QCoro::Task<void> DailyLogRepository::deleteEntry(EntryKind kind, QString id, std::optional<QString> account)
{
    const auto reported = writes_.reporting(DataWrite::dailyLogSaved);
    const EntryNames names = entryNames(int(kind));
    // Removed before the request, so the entry is gone from this device even while the deletion
    // still waits in the queue.
    auto local = removeLocalEntry(kind, id);
    co_await std::move(local);

    // An entry whose own insert is still queued makes this deletion queue behind it. Sent
    // directly, it would find no row to delete, and the insert would bring the entry back later.
    auto ahead = queuedWritesAhead();
    // Its account signed out meanwhile: queued for it, not sent under the next session.
    const bool behind = co_await std::move(ahead) || (account && account != signedIn());
    std::exception_ptr failure;
    if (!behind) {
        try {
            auto remove = send(client_->from(names.table).remove().eq(QStringLiteral("id"), id),
                               OfflineWatch::Use::write);
            co_await std::move(remove);
            // Leaves once the backend has deleted the row, so the code below is reached only when
            // the deletion has to be queued.
            co_return;
        } catch (...) {
            failure = std::current_exception();
        }
        rethrowUnlessTransient(failure);
    }
    debugLog(names.deleteLine + (behind ? kQueuedAhead : errorText(failure)));
    auto queue = enqueueFor(account, names.entity, kDelete, id);
    co_await std::move(queue);
    if (behind)
        drainQueuedBehind();
    else
        drainAfterRefusal(failure);
}

QCoro::Task<void> DailyLogRepository::enqueueFor(std::optional<QString> account, QString entity, QString operation,
                                                 QString rowId, std::optional<QJsonObject> payload)
{
    // With an account given, the operation is queued for it even when another one is signed in by
    // now. Without one, the outbox's plain enqueue is used.
    if (account) {
        auto queue = outbox_->enqueueFor(*account, std::move(entity), std::move(operation), std::move(rowId),
                                         std::move(payload));
        co_await std::move(queue);
    } else {
        auto queue = outbox_->enqueue(std::move(entity), std::move(operation), std::move(rowId), std::move(payload));
        co_await std::move(queue);
    }
}

QCoro::Task<void> DailyLogRepository::deleteMilkEntry(QString id, std::optional<QString> account)
{
    auto remove = deleteEntry(EntryKind::milk, id, std::move(account));
    co_await std::move(remove);
}

QCoro::Task<void> DailyLogRepository::deleteNappyEntry(QString id, std::optional<QString> account)
{
    auto remove = deleteEntry(EntryKind::nappy, id, std::move(account));
    co_await std::move(remove);
}

QCoro::Task<void> DailyLogRepository::deleteSleepEntry(QString id, std::optional<QString> account)
{
    auto remove = deleteEntry(EntryKind::sleep, id, std::move(account));
    co_await std::move(remove);
}

} // namespace zumbel
