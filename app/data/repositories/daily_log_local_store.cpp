/*
 * Keeps the local copies of children's daily logs and their entries, and reads them back with the
 * writes still waiting in the outbox taken into account. Work on the tables runs as jobs handed to
 * the database. Reads take rows for a class and date or for one id, turn the stored payload into a
 * log and then append local entries the log lacks. Backend logs come in through cacheBackendLog,
 * while offline saves go through writeQueuedDay, which writes local rows and outbox rows together.
 * A counter of day writes, held in memory, lets a backend read that began before a local write
 * leave the newer copy alone.
 */
#include "app/data/repositories/daily_log_local_store.h"

#include "app/core/db/daily_log_copy.h"
#include "app/core/db/daily_log_moves.h"
#include "app/core/sync/day_change.h"
#include "app/core/sync/outbox_service.h"
#include "platform/core/date_time.h"
#include "platform/core/errors.h"
#include "platform/core/json_reader.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <type_traits>

namespace zumbel {

using namespace platform::sqlite;
using platform::core::DecodeError;
using platform::core::formatInstant;
using platform::core::parseInstant;
using platform::core::toJsonText;

namespace {

// These names serve as columns, and kId and kDailyLogId as payload keys too. An "id" key inside a
// stored payload marks the row as coming from the backend, so don't add it to a payload written
// only locally.
const QString kId = QStringLiteral("id");
const QString kChildId = QStringLiteral("child_id");
const QString kLogDate = QStringLiteral("log_date");
const QString kDailyLogId = QStringLiteral("daily_log_id");

// Missing text, broken JSON and valid JSON that is not an object, such as [1], all give none.
// Callers then start from an empty object, skip the row or fall back to its columns.
std::optional<QJsonObject> decodeObject(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    try {
        const QJsonValue value = platform::core::parseJsonText(text->toUtf8());
        if (value.isObject())
            return value.toObject();
    } catch (const std::exception &) {
        // An unreadable payload counts as none.
    }
    return std::nullopt;
}

// The field name goes into the error so that a bad stored value can be traced to its table and
// column. Nothing here catches the error, so it reaches whoever awaits the merge.
QDateTime entryTime(const QString &text, const QString &field)
{
    QDateTime time = parseInstant(text);
    if (!time.isValid())
        throw DecodeError(field, QStringLiteral("not an ISO 8601 instant: ") + text);
    return time;
}

// Lets one database job hand back the rows of the four entry tables together.
struct LocalEntries {
    std::vector<PottyEntriesCacheData> potty;
    std::vector<SleepEntriesCacheData> sleep;
    std::vector<NappyEntriesCacheData> nappy;
    std::vector<MilkEntriesCacheData> milk;
};

// Works for any row type with a static fromRow, which must match the table passed in; the compiler
// does not check that pairing.
template<typename Data>
std::vector<Data> rowsOf(Connection &c, const TableDef &table, const Query &query)
{
    std::vector<Data> out;
    for (const Row &row : c.select(table, query))
        out.push_back(Data::fromRow(row));
    return out;
}

// Potty entries have no part in this filter, so the outbox rules below for hiding, keeping and
// deleting do not touch them.
Filter entryWrites()
{
    return Filter::eq(QStringLiteral("entity"), QStringLiteral("sleep_entry")) ||
        Filter::eq(QStringLiteral("entity"), QStringLiteral("nappy_entry")) ||
        Filter::eq(QStringLiteral("entity"), QStringLiteral("milk_entry"));
}

// Row id -> operations of the nap, nappy and bottle writes in the outbox.
QHash<QString, QSet<QString>> entryOperations(Connection &c)
{
    // An entry may have several outbox rows. One insert and two updates of the same id end up as
    // the set {insert, update}.
    QHash<QString, QSet<QString>> waiting;
    for (const Row &row : c.select(pendingOperationsDef(), Query(OutboxService::notSetAside() && entryWrites())))
        waiting[row.text(u"row_id")].insert(row.text(u"operation"));
    return waiting;
}

// The entries that another account than this one added on the device and has
// not sent: they wait for it, unseen by this one.
QSet<QString> othersEntryInserts(Connection &c, const std::optional<QString> &account)
{
    // Without a signed-in account nothing counts as another's, so no entry is hidden. Operations
    // that have been set aside are not filtered out here, unlike in entryOperations, so their
    // entries stay hidden as well.
    QSet<QString> ids;
    if (!account)
        return ids;
    const Filter others = Filter::ne(QStringLiteral("account_id"), *account);
    const Filter inserts = Filter::eq(QStringLiteral("operation"), QStringLiteral("insert"));
    for (const Row &row : c.select(pendingOperationsDef(), Query(entryWrites() && others && inserts)))
        ids.insert(row.text(u"row_id"));
    return ids;
}

// The entries whose deletion waits on the device under other accounts only:
// the stored entry stays shown to this one.
QSet<QString> othersOnlyDeletes(Connection &c, const std::optional<QString> &account)
{
    // The same id may be deleted by several accounts, so both sides are collected before they are
    // compared.
    QSet<QString> others, own;
    if (!account)
        return others;
    const Filter deletes = Filter::eq(QStringLiteral("operation"), QStringLiteral("delete"));
    for (const Row &row :
         c.select(pendingOperationsDef(), Query(entryWrites() && deletes && OutboxService::notSetAside()))) {
        // An operation with no account counts as this account's own.
        const PendingOperation op = PendingOperation::fromRow(row);
        (op.accountId && *op.accountId != *account ? others : own).insert(op.rowId);
    }
    // If X is deleted by both accounts and Y only by the other one, others is {X, Y} and own is
    // {X}, which leaves {Y}.
    return others.subtract(own);
}

QSet<QString> idsOf(const auto &entries)
{
    QSet<QString> ids;
    for (const auto &entry : entries)
        ids.insert(entry.id());
    return ids;
}

} // namespace

DailyLogLocalStore::DailyLogLocalStore(std::shared_ptr<AppDatabase> database,
                                       std::function<std::optional<QString>()> account)
    : db_(std::move(database)), account_(std::move(account))
{
}

// Asked afresh on each use, so a change of account takes effect with the next call. Jobs capture
// the answer when they are made, not when they run.
std::optional<QString> DailyLogLocalStore::account() const
{
    return account_ ? account_() : std::nullopt;
}

QString DailyLogLocalStore::dateStr(const QDate &date)
{
    return platform::core::formatDate(date);
}

void DailyLogLocalStore::noteWritten(const QString &childId, const QString &date)
{
    // The count goes up before it is stored, so the first write is number 1 and 0 can stand for a
    // day never written. One counter serves all days, which makes a single mark enough for a read
    // covering many children.
    written_->last.insert(childId + u'|' + date, ++written_->count);
}

bool DailyLogLocalStore::writtenSince(const QString &childId, const QString &date, quint64 mark) const
{
    // With a mark of 4, a later write of the day stores 5, and 5 > 4 means the read is out of
    // date. A day last written as number 4 was already there when the read began. An unknown day
    // gives 0, which is above no mark.
    return written_->last.value(childId + u'|' + date) > mark;
}

QCoro::Task<DailyLog> DailyLogLocalStore::cacheBackendLog(DailyLog log, std::optional<quint64> readSince)
{
    // The upsert map gets the backend id added, which is what later tells this copy from one made
    // only by local writes (see localOnlyPayload).
    QJsonObject payload = log.toUpsertMap();
    payload.insert(kId, log.id());
    // The arrival is kept in its column, not in the copy of the day.
    const std::optional<QString> arrival = log.arrivalTime() ? std::optional<QString>(formatInstant(*log.arrivalTime()))
                                                             : std::nullopt;
    // Looked at as the job is handed over: the local database runs jobs in
    // the order they come, so a write's copy handed over before this one is
    // stored first.
    bool older = false;
    // A log without a mark answers this device's own write. It is counted as a write itself, so
    // reads that began earlier will not replace it.
    if (readSince)
        older = writtenSince(log.childId(), dateStr(log.logDate()), *readSince);
    else
        noteWritten(log.childId(), dateStr(log.logDate()));

    auto write = db_->database().run([payload, arrival, older, id = log.id(), childId = log.childId(),
                                      date = dateStr(log.logDate()), account = account()](Connection &c) mutable {
        // Storing the copy, moving the entries, removing the old rows and recording the moves
        // succeed or fail together, so no entry is left pointing at a removed log.
        return c.transaction([&] {
            // This device's writes still queued show over the backend's copy
            // until they are sent; another account's wait unseen for it.
            const QJsonObject queued = queuedDayFields(c, childId, date, account);
            for (auto it = queued.constBegin(); it != queued.constEnd(); ++it)
                payload.insert(it.key(), it.value());
            // Read before this device stored a write of the day: the local
            // copy already holds the newer day.
            if (older)
                return queued;
            const TableDef &logs = dailyLogsCacheDef();
            // Rows for the same child and date under another id, such as one made offline before
            // the backend gave the day its id.
            const Query others(Filter::eq(kChildId, childId) && Filter::eq(kLogDate, date) && Filter::ne(kId, id));
            const std::vector<Row> otherRows = c.select(logs, others);
            DailyLogsCacheCompanion row = dailyLogCopyRow(id, payload);
            // An arrival time among the queued fields wins over the backend's, since by now it is
            // in the payload. Only without one does the backend's value go into the column.
            if (!payload.contains(QStringLiteral("arrival_time")))
                row.arrivalTime = arrival;
            c.insertOnConflictUpdate(logs, row.toRecord());
            for (const Row &other : otherRows) {
                const QString localId = other.text(u"id");
                InsertRecord moved;
                moved.set(kDailyLogId, id);
                // Repoint the entries before their old log row is removed. If local row L is
                // folded into backend id B, each entry with daily_log_id L now has B and is found
                // when B is read.
                for (const TableDef *entries : {&pottyEntriesCacheDef(), &sleepEntriesCacheDef(),
                                                &nappyEntriesCacheDef(), &milkEntriesCacheDef()})
                    c.update(*entries, moved, Filter::eq(kDailyLogId, localId));
                c.remove(logs, Filter::eq(kId, localId));
                // Other code may still hold the removed id. The recorded move is what lets
                // currentDailyLogId lead it to the backend id.
                recordDailyLogMove(c, localId, id);
            }
            return queued;
        });
    });
    const QJsonObject queued = co_await std::move(write);
    if (queued.isEmpty())
        co_return log;
    // The job changed its own copy of the payload, so the queued fields have to be laid over this
    // one again.
    for (auto it = queued.constBegin(); it != queued.constEnd(); ++it)
        payload.insert(it.key(), it.value());
    DailyLog::Fields laid = DailyLog::fromMap(payload).fields();
    // The log is rebuilt from the payload, so the message and the entry lists are carried over
    // from the log the backend returned.
    laid.aiGeneratedMessage = log.aiGeneratedMessage();
    laid.pottyEntries = log.pottyEntries();
    laid.sleepEntries = log.sleepEntries();
    laid.nappyEntries = log.nappyEntries();
    laid.milkEntries = log.milkEntries();
    co_return DailyLog(std::move(laid));
}

// Expects one row per child and date, which cacheBackendLog restores whenever it stores a backend
// log under a different id.
QCoro::Task<std::optional<QString>> DailyLogLocalStore::findIdByChildDate(QString childId, QString date)
{
    auto find = db_->dailyLogsCache().selectOne(Query(Filter::eq(kChildId, childId) && Filter::eq(kLogDate, date)));
    const std::optional<DailyLogsCacheData> row = co_await std::move(find);
    if (!row)
        co_return std::nullopt;
    co_return std::optional<QString>(row->id);
}

QCoro::Task<QJsonObject> DailyLogLocalStore::upsertRow(QString rowId, QJsonObject map)
{
    auto find = db_->dailyLogsCache().selectOne(Query(Filter::eq(kId, rowId)));
    const std::optional<DailyLogsCacheData> existing = co_await std::move(find);
    // A missing row or an unreadable payload starts from an empty object. Keys that map leaves out
    // keep their stored values, while a null in map replaces the stored value.
    QJsonObject merged = existing ? decodeObject(existing->payloadJson).value_or(QJsonObject()) : QJsonObject();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        merged.insert(it.key(), it.value());
    auto write = db_->dailyLogsCache().insertOnConflictUpdate(mergedRow(rowId, merged));
    co_await std::move(write);
    co_return merged;
}

DailyLogsCacheCompanion DailyLogLocalStore::mergedRow(const QString &rowId, const QJsonObject &merged)
{
    return dailyLogCopyRow(rowId, merged);
}

QCoro::Task<std::optional<DailyLogsCacheData>> DailyLogLocalStore::row(QString rowId)
{
    auto find = db_->dailyLogsCache().selectOne(Query(Filter::eq(kId, rowId)));
    std::optional<DailyLogsCacheData> found = co_await std::move(find);
    co_return found;
}

QCoro::Task<std::optional<QJsonObject>> DailyLogLocalStore::localOnlyPayload(QString rowId)
{
    auto find = row(rowId);
    const std::optional<DailyLogsCacheData> found = co_await std::move(find);
    if (!found)
        co_return std::nullopt;
    std::optional<QJsonObject> payload = decodeObject(found->payloadJson);
    // cacheBackendLog stores an "id" in each payload it writes, so a payload without one has not
    // yet been replaced by the backend's copy.
    if (!payload || payload->contains(kId))
        co_return std::nullopt;
    co_return payload;
}

DailyLog DailyLogLocalStore::shallowLogFromRow(const DailyLogsCacheData &row)
{
    DailyLog::Fields f;
    f.id = row.id;
    f.childId = row.childId;
    f.schoolId = row.schoolId;
    // An empty class_id column stands for no class and leaves the field unset.
    if (!row.classId.isEmpty())
        f.classId = row.classId;
    f.logDate = platform::core::parseDate(row.logDate);
    // An unset column reads as present but not marked. A stored false gives absent and marked, so
    // presenceMarked is what tells a default from a real choice.
    f.isPresent = row.isPresent.value_or(true);
    f.presenceMarked = row.isPresent.has_value();
    f.absenceReason = row.absenceReason;
    if (row.arrivalTime) {
        const QDateTime arrival = parseInstant(*row.arrivalTime);
        // An arrival time that can't be read is left out rather than failing the whole log.
        if (arrival.isValid())
            f.arrivalTime = arrival;
    }
    f.arrivalMood = arrivalMoodFromString(row.arrivalMood);
    f.teacherNote = row.notes;
    return DailyLog(std::move(f));
}

DailyLog DailyLogLocalStore::logFromRow(const DailyLogsCacheData &row)
{
    if (std::optional<QJsonObject> payload = decodeObject(row.payloadJson)) {
        // Payloads made by local writes carry no id, so the row's own id is put in before
        // decoding.
        payload->insert(kId, row.id);
        try {
            return DailyLog::fromMap(*payload);
        } catch (const std::exception &) {
            // Fall back to the columns, which every write keeps in step.
        }
    }
    return shallowLogFromRow(row);
}

QCoro::Task<QList<DailyLog>> DailyLogLocalStore::readLogs(QString classId, QString date)
{
    auto select = db_->dailyLogsCache().select(
        Query(Filter::eq(QStringLiteral("class_id"), classId) && Filter::eq(kLogDate, date), {desc(kLogDate)}));
    std::vector<DailyLogsCacheData> rows = co_await std::move(select);
    // The account's view must be laid over the rows before they become logs, because it works on
    // the stored payload.
    auto seeing = seenByAccount(std::move(rows));
    const std::vector<DailyLogsCacheData> seen = co_await std::move(seeing);
    QList<DailyLog> logs;
    logs.reserve(qsizetype(seen.size()));
    for (const DailyLogsCacheData &row : seen) {
        auto merge = mergePendingEntries(logFromRow(row));
        DailyLog merged = co_await std::move(merge);
        logs.append(std::move(merged));
    }
    co_return logs;
}

QCoro::Task<std::vector<DailyLogsCacheData>> DailyLogLocalStore::seenByAccount(std::vector<DailyLogsCacheData> rows)
{
    // With no account known the rows pass through as stored.
    const std::optional<QString> who = account();
    if (!who || rows.empty())
        co_return rows;
    // Every day read in one job on the database's thread.
    auto look = db_->database().run([rows = std::move(rows), who = *who](Connection &c) mutable {
        for (DailyLogsCacheData &row : rows) {
            std::optional<QJsonObject> payload = decodeObject(row.payloadJson);
            if (!payload)
                continue;
            // Another account's waiting changes may be in the stored payload, so the fields are
            // worked out for this account and replace what is there. No fields means the stored
            // day can stay as it is.
            const QJsonObject fields = accountDayFields(c, row.childId, row.logDate, who);
            if (fields.isEmpty())
                continue;
            for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
                payload->insert(it.key(), it.value());
            // Only the copies being returned change; the table is not written. The mirrored
            // columns keep their stored values, so the change shows only when the log is decoded
            // from the payload.
            row.payloadJson = QString::fromUtf8(toJsonText(*payload));
        }
        return rows;
    });
    co_return co_await std::move(look);
}

QCoro::Task<QList<DailyLog>> DailyLogLocalStore::readQueuedLogs(QString classId, QString date, QSet<QString> listed)
{
    auto select = db_->database().run([classId, date, listed, account = account()](Connection &c) {
        std::vector<DailyLogsCacheData> waiting;
        const Query day(Filter::eq(QStringLiteral("class_id"), classId) && Filter::eq(kLogDate, date));
        for (const Row &row : c.select(dailyLogsCacheDef(), day)) {
            DailyLogsCacheData data = DailyLogsCacheData::fromRow(row);
            // The listed set holds child ids, not log ids, since a day made offline can have a
            // different log id from the backend's. A child is added only if fields of that day are
            // still queued.
            if (!listed.contains(data.childId) && !queuedDayFields(c, data.childId, date, account).isEmpty())
                waiting.push_back(std::move(data));
        }
        return waiting;
    });
    const std::vector<DailyLogsCacheData> rows = co_await std::move(select);
    QList<DailyLog> logs;
    for (const DailyLogsCacheData &row : rows) {
        auto merge = mergePendingEntries(logFromRow(row));
        DailyLog merged = co_await std::move(merge);
        logs.append(std::move(merged));
    }
    co_return logs;
}

QCoro::Task<std::optional<DailyLog>> DailyLogLocalStore::readLog(QString rowId)
{
    auto find = db_->dailyLogsCache().selectOne(Query(Filter::eq(kId, rowId)));
    const std::optional<DailyLogsCacheData> row = co_await std::move(find);
    if (!row)
        co_return std::nullopt;
    auto seeing = seenByAccount({*row});
    const std::vector<DailyLogsCacheData> seen = co_await std::move(seeing);
    // seenByAccount returns as many rows as it was given, in the same order, so one row passed in
    // means front() exists.
    auto merge = mergePendingEntries(logFromRow(seen.front()));
    DailyLog merged = co_await std::move(merge);
    co_return std::optional<DailyLog>(std::move(merged));
}

QCoro::Task<DailyLog> DailyLogLocalStore::mergePendingEntries(DailyLog log)
{
    auto select = db_->database().run([logId = log.id(), account = account()](Connection &c) {
        const Query query(Filter::eq(kDailyLogId, logId));
        // Entries another account added here wait unseen until it sends them.
        const QSet<QString> hidden = othersEntryInserts(c, account);
        // Applied to naps, nappies and bottles only, as the hidden ids come from outbox rows of
        // those three kinds.
        const auto shown = [&](auto rows) {
            std::erase_if(rows, [&](const auto &row) { return hidden.contains(row.id); });
            return rows;
        };
        LocalEntries found;
        found.potty = rowsOf<PottyEntriesCacheData>(c, pottyEntriesCacheDef(), query);
        found.sleep = shown(rowsOf<SleepEntriesCacheData>(c, sleepEntriesCacheDef(), query));
        found.nappy = shown(rowsOf<NappyEntriesCacheData>(c, nappyEntriesCacheDef(), query));
        found.milk = shown(rowsOf<MilkEntriesCacheData>(c, milkEntriesCacheDef(), query));
        return found;
    });
    const LocalEntries local = co_await std::move(select);

    DailyLog::Fields f = log.fields();
    // Entries the log already holds win over local rows with the same id. If the log has nap A and
    // the table has A and B, only B is appended, so merging twice adds no duplicates.
    const QSet<QString> pottyIds = idsOf(f.pottyEntries);
    const QSet<QString> sleepIds = idsOf(f.sleepEntries);
    const QSet<QString> nappyIds = idsOf(f.nappyEntries);
    const QSet<QString> milkIds = idsOf(f.milkEntries);
    bool added = false;
    for (const auto &row : local.potty) {
        entryTime(row.entryTime, QStringLiteral("potty_entries_cache.entry_time"));
        if (pottyIds.contains(row.id))
            continue;
        f.pottyEntries.append(PottyEntry(row.id));
        added = true;
    }
    for (const auto &row : local.sleep) {
        if (sleepIds.contains(row.id))
            continue;
        // A nap without a stored end keeps an empty end, while an end that is stored but
        // unreadable throws.
        std::optional<QDateTime> end;
        if (row.sleepEnd)
            end = entryTime(*row.sleepEnd, QStringLiteral("sleep_entries_cache.sleep_end"));
        f.sleepEntries.append(SleepEntry(
            row.id, entryTime(row.sleepStart, QStringLiteral("sleep_entries_cache.sleep_start")), end, row.notes));
        added = true;
    }
    for (const auto &row : local.nappy) {
        if (nappyIds.contains(row.id))
            continue;
        f.nappyEntries.append(NappyEntry(row.id,
                                         entryTime(row.entryTime, QStringLiteral("nappy_entries_cache.entry_time")),
                                         nappyTypeFromString(row.nappyType), row.notes));
        added = true;
    }
    for (const auto &row : local.milk) {
        if (milkIds.contains(row.id))
            continue;
        f.milkEntries.append(MilkEntry(row.id,
                                       entryTime(row.entryTime, QStringLiteral("milk_entries_cache.entry_time")),
                                       row.amountMl, milkSourceFromString(row.milkSource), row.notes));
        added = true;
    }
    if (!added)
        co_return log;
    co_return DailyLog(std::move(f));
}

QCoro::Task<QueuedEntryOperations> DailyLogLocalStore::queuedEntryOperations()
{
    auto look = db_->database().run([](Connection &c) { return entryOperations(c); });
    QueuedEntryOperations waiting = co_await std::move(look);
    co_return waiting;
}

QCoro::Task<DailyLog> DailyLogLocalStore::mergeQueuedEntries(DailyLog log, QueuedEntryOperations queuedBefore)
{
    DailyLog::Fields f = log.fields();
    const QSet<QString> sleepIds = idsOf(f.sleepEntries);
    const QSet<QString> nappyIds = idsOf(f.nappyEntries);
    const QSet<QString> milkIds = idsOf(f.milkEntries);
    // Sorted out in one job, so that a drain cannot slip between the look at
    // the outbox and the removal.
    auto sorting = db_->database().run(
        [logId = log.id(), sleepIds, nappyIds, milkIds, queuedBefore, account = account()](Connection &c) {
            return c.transaction([&] {
                // Queued now or when the backend was asked: a drain may have sent
                // an operation after the backend answered without it.
                QueuedEntryOperations waiting = entryOperations(c);
                // An insert may be sent after the backend read the day but before this job runs.
                // The outbox no longer shows it and the answer lacks it, so without the earlier
                // look its row would be taken for one deleted elsewhere.
                for (auto it = queuedBefore.constBegin(); it != queuedBefore.constEnd(); ++it)
                    waiting[it.key()].unite(it.value());
                // A waiting delete alone does not count: it gives no reason to keep a local row
                // the backend no longer has.
                const auto queued = [&](const QString &id) {
                    const QSet<QString> ops = waiting.value(id);
                    return ops.contains(QStringLiteral("insert")) || ops.contains(QStringLiteral("update"));
                };
                const Query ofLog(Filter::eq(kDailyLogId, logId));
                LocalEntries kept;
                // The tag only carries the row type, which can't be worked out from the table
                // definition.
                const auto sort = [&](const TableDef &table, const QSet<QString> &onBackend, auto &out, auto tag) {
                    using Data = typename decltype(tag)::type;
                    for (Data row : rowsOf<Data>(c, table, ofLog)) {
                        // If the backend lists A, and the table holds A, B and C with an insert
                        // waiting for B, then A and B stay and C is removed. This has to happen
                        // before mergePendingEntries, which would append C to the log again.
                        if (onBackend.contains(row.id) || queued(row.id))
                            out.push_back(std::move(row));
                        else
                            c.remove(table, Filter::eq(kId, row.id));
                    }
                };
                sort(sleepEntriesCacheDef(), sleepIds, kept.sleep, std::type_identity<SleepEntriesCacheData>());
                sort(nappyEntriesCacheDef(), nappyIds, kept.nappy, std::type_identity<NappyEntriesCacheData>());
                sort(milkEntriesCacheDef(), milkIds, kept.milk, std::type_identity<MilkEntriesCacheData>());
                // Another account's deletion waiting on the device hides nothing
                // from this one.
                const QSet<QString> othersOnly = othersOnlyDeletes(c, account);
                QSet<QString> deleting;
                // Both looks at the outbox count here as well, so an entry whose deletion was sent
                // in between does not reappear from an older answer.
                for (auto it = waiting.constBegin(); it != waiting.constEnd(); ++it)
                    if (it.value().contains(QStringLiteral("delete")) && !othersOnly.contains(it.key()))
                        deleting.insert(it.key());
                return deleting;
            });
        });
    const QSet<QString> deleting = co_await std::move(sorting);
    // Takes the entries out of the backend's list only. It relies on the local row being gone
    // already, as writeQueuedDay does when it queues a delete; a row still there would be appended
    // again by the merge below.
    const auto notDeleting = [&](auto &list) {
        list.erase(
            std::remove_if(list.begin(), list.end(), [&](const auto &entry) { return deleting.contains(entry.id()); }),
            list.end());
    };
    notDeleting(f.sleepEntries);
    notDeleting(f.nappyEntries);
    notDeleting(f.milkEntries);
    auto merge = mergePendingEntries(DailyLog(std::move(f)));
    DailyLog merged = co_await std::move(merge);
    co_return merged;
}

// Writing an id that already exists updates its row. entryTime must be text that parseInstant
// accepts, or later reads of the log throw; the same goes for the nappy and nap times below.
QCoro::Task<void> DailyLogLocalStore::putMilkEntry(QString id, QString childId, QString dailyLogId, QString entryTime,
                                                   QString milkSource, std::optional<int> amountMl,
                                                   std::optional<QString> notes)
{
    MilkEntriesCacheCompanion row = MilkEntriesCacheCompanion::insert(id, childId, dailyLogId, entryTime,
                                                                      QStringLiteral("bottle"), milkSource, amountMl,
                                                                      notes, QDateTime::currentDateTime());
    auto write = db_->milkEntriesCache().insertOnConflictUpdate(std::move(row));
    co_await std::move(write);
}

QCoro::Task<QString> DailyLogLocalStore::currentLogId(QString id)
{
    auto look = db_->database().run([id](Connection &c) { return currentDailyLogId(c, id); });
    QString current = co_await std::move(look);
    co_return current;
}

QCoro::Task<std::optional<QString>> DailyLogLocalStore::entryLogId(const TableDef &table, QString id)
{
    // The table is captured by reference and used when the job runs, so it must outlive the call,
    // as the shared table definitions do.
    auto select = db_->database().run([&table, id](Connection &c) -> std::optional<QString> {
        const auto rows = c.select(table, Query(Filter::eq(kId, id)));
        if (rows.empty())
            return std::nullopt;
        return rows.front().optText(kDailyLogId);
    });
    const std::optional<QString> logId = co_await std::move(select);
    co_return logId;
}

QCoro::Task<void> DailyLogLocalStore::putNappyEntry(QString id, QString childId, QString dailyLogId, QString entryTime,
                                                    QString nappyType, std::optional<QString> notes)
{
    NappyEntriesCacheCompanion row = NappyEntriesCacheCompanion::insert(id, childId, dailyLogId, entryTime, nappyType,
                                                                        notes, QDateTime::currentDateTime());
    auto write = db_->nappyEntriesCache().insertOnConflictUpdate(std::move(row));
    co_await std::move(write);
}

QCoro::Task<void> DailyLogLocalStore::putSleepEntry(QString id, QString childId, QString dailyLogId, QString sleepStart,
                                                    std::optional<QString> sleepEnd, std::optional<QString> notes)
{
    SleepEntriesCacheCompanion row = SleepEntriesCacheCompanion::insert(id, childId, dailyLogId, sleepStart, sleepEnd,
                                                                        QDateTime::currentDateTime());
    // insert() takes no notes for naps, so they are set before the row is written.
    row.notes = notes;
    auto write = db_->sleepEntriesCache().insertOnConflictUpdate(std::move(row));
    co_await std::move(write);
}

// Removes the local row alone and queues nothing, as do the two methods below. A deletion the
// backend must hear of goes through the remove step of writeQueuedDay.
QCoro::Task<void> DailyLogLocalStore::removeMilkEntry(QString id)
{
    auto remove = db_->milkEntriesCache().remove(Filter::eq(kId, id));
    co_await std::move(remove);
}

QCoro::Task<void> DailyLogLocalStore::removeNappyEntry(QString id)
{
    auto remove = db_->nappyEntriesCache().remove(Filter::eq(kId, id));
    co_await std::move(remove);
}

QCoro::Task<void> DailyLogLocalStore::removeSleepEntry(QString id)
{
    auto remove = db_->sleepEntriesCache().remove(Filter::eq(kId, id));
    co_await std::move(remove);
}

// Settles the log id first, then queues the log and after it the entries, because the entries
// refer to that id.
QCoro::Task<QString> DailyLogLocalStore::writeQueuedDay(QueuedDay day, MakeOperation operation)
{
    auto write = db_->database().run([day = std::move(day), operation = std::move(operation)](Connection &c) mutable {
        return c.transaction([&] {
            const TableDef &logs = dailyLogsCacheDef();
            const TableDef &queue = pendingOperationsDef();
            const QString dailyLog = QStringLiteral("daily_log");
            const std::vector<Row> found = c.select(
                logs, Query(Filter::eq(kChildId, day.childId) && Filter::eq(kLogDate, day.date)));
            // A row already stored for the day decides the id, whatever newId says. Otherwise
            // newId is followed through any recorded move, in case that log was folded into a
            // backend copy.
            const QString logId = found.empty() ? currentDailyLogId(c, day.newId) : found.front().text(u"id");
            // The id reached through a move may have a row that the search by child and date did
            // not find, so it is looked up before the day is treated as new.
            const std::vector<Row> existing = found.empty() ? c.select(logs, Query(Filter::eq(kId, logId))) : found;
            QJsonObject merged = existing.empty()
                ? QJsonObject()
                : decodeObject(DailyLogsCacheData::fromRow(existing.front()).payloadJson).value_or(QJsonObject());
            if (day.change) {
                const DayChange &change = *day.change;
                // The order matters: change.to is laid last, so its value wins where both objects
                // hold the same key. Stored keys found in neither are kept.
                for (const QJsonObject &over : {change.day, change.to})
                    for (auto it = over.constBegin(); it != over.constEnd(); ++it)
                        merged.insert(it.key(), it.value());
                c.insert(queue, operation(dailyLog, QStringLiteral("upsert"), logId, change.payload()).toRecord());
                c.insertOnConflictUpdate(logs, mergedRow(logId, merged).toRecord());
            } else if (!merged.isEmpty() && !merged.contains(kId) &&
                       c.count(queue,
                               Filter::eq(QStringLiteral("entity"), dailyLog) &&
                                   Filter::eq(QStringLiteral("row_id"), logId)) == 0) {
                // Written here and never queued (a write cut short before its
                // queue row): the entries need it sent first, as a change
                // over no log.
                c.insert(queue,
                         operation(dailyLog, QStringLiteral("upsert"), logId, DayChange::ofUnsentDay(merged).payload())
                             .toRecord());
            }
            // Runs after the log's own operation is queued, and keeps the order the caller gave.
            for (QueuedEntry &entry : day.entries) {
                switch (entry.step) {
                // The local row goes at once so that reads stop showing the entry, and the queued
                // delete carries only the id.
                case QueuedEntry::Step::remove:
                    c.remove(*entry.table, Filter::eq(kId, entry.id));
                    c.insert(queue,
                             operation(entry.entity, QStringLiteral("delete"), entry.id, std::nullopt).toRecord());
                    break;
                case QueuedEntry::Step::insert:
                    // The caller may not know the final log id, so it is set here in both the
                    // payload sent and, through the fallthrough, the local row. The two must name
                    // the same log.
                    entry.payload.insert(kDailyLogId, logId);
                    c.insert(queue,
                             operation(entry.entity, QStringLiteral("insert"), entry.id, entry.payload).toRecord());
                    [[fallthrough]];
                case QueuedEntry::Step::keep:
                    // A kept entry is written locally under the settled log id but gets no outbox
                    // row.
                    entry.row.set(kDailyLogId, logId);
                    c.insertOnConflictUpdate(*entry.table, entry.row);
                    break;
                }
            }
            return logId;
        });
    });
    QString logId = co_await std::move(write);
    co_return logId;
}

} // namespace zumbel
