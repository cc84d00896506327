// The daily log's local tables: one local row per child and date in
// daily_logs_cache, and the nap, nappy and bottle entries made on this device.
// Offline reads are answered from here, and entries not yet seen on the
// backend are folded into the logs read.
#pragma once

#include "app/core/db/app_database.h"
#include "app/core/db/pending_operations.h"
#include "app/core/sync/day_change.h"
#include "app/data/models/daily_log.h"

#include <QCoroTask>
#include <QDate>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zumbel {

// Row id -> operations of the nap, nappy and bottle writes in the outbox.
using QueuedEntryOperations = QHash<QString, QSet<QString>>;

class DailyLogLocalStore {
public:
    // account: the signed-in account, whose queued writes alone lie over
    // the days read; empty: every account's.
    explicit DailyLogLocalStore(std::shared_ptr<AppDatabase> database,
                                std::function<std::optional<QString>()> account = {});

    // "yyyy-MM-dd".
    static QString dateStr(const QDate &date);

    // The local copy of a log the backend returned, under its backend id,
    // with the fields of this device's writes of the day still queued laid
    // over it; answers the log as the copy shows it. Any other local row of
    // the same child and date is folded into it (its entries moved to the
    // backend id, the row removed), so a child's day keeps one local row.
    // readSince: for a log read, the mark taken as the read began (none: the
    // answer of this device's write); a day this device wrote since then
    // keeps its local copy, which is newer than the read.
    QCoro::Task<DailyLog> cacheBackendLog(DailyLog log, std::optional<quint64> readSince = std::nullopt);
    // The mark a read of logs takes as it begins, for cacheBackendLog.
    quint64 readMark() const { return written_->count; }
    // A write of the child's day stored here from what the backend answered,
    // or about to be.
    void noteWritten(const QString &childId, const QString &date);
    // Whether the child's day was written here since the mark was taken.
    bool writtenSince(const QString &childId, const QString &date, quint64 mark) const;

    // The id of the child's local row for the date, if there is one.
    QCoro::Task<std::optional<QString>> findIdByChildDate(QString childId, QString date);

    // Lays map over the row's stored payload and writes row rowId with the
    // merged payload and the columns that mirror it; answers the merged map.
    // Throws DecodeError when the merged map lacks child, school or date text.
    QCoro::Task<QJsonObject> upsertRow(QString rowId, QJsonObject map);

    // The row as stored; none when missing.
    QCoro::Task<std::optional<DailyLogsCacheData>> row(QString rowId);
    // The payload of a row that only local writes made (the backend's copy
    // carries its own "id"); none for any other row or none at all.
    QCoro::Task<std::optional<QJsonObject>> localOnlyPayload(QString rowId);

    // The local rows of a class and date, each with its local entries.
    QCoro::Task<QList<DailyLog>> readLogs(QString classId, QString date);

    // The local rows of a class and date, but for the listed children, whose
    // writes still wait in the outbox; each with its local entries.
    QCoro::Task<QList<DailyLog>> readQueuedLogs(QString classId, QString date, QSet<QString> listed);

    // The log read back from its local row (payload, else columns), with its
    // local entries; none when the row is missing.
    QCoro::Task<std::optional<DailyLog>> readLog(QString rowId);

    // The log with the local entries it does not already hold appended.
    QCoro::Task<DailyLog> mergePendingEntries(DailyLog log);
    // For a log the backend just returned: appends only the local entries
    // whose insert or update still waits in the outbox, forgets the local
    // rows of entries that were sent and are gone from the backend (deleted
    // elsewhere), and leaves out the entries whose deletion waits.
    // queuedBefore: the outbox as looked at when the backend was asked
    // (queuedEntryOperations); an operation counts if it waits then or now.
    QCoro::Task<DailyLog> mergeQueuedEntries(DailyLog log, QueuedEntryOperations queuedBefore = {});
    // The entry operations waiting in the outbox. Started right after a
    // request, before anything else runs: the worker takes jobs in order, so
    // an operation already gone from it was answered before the request went.
    QCoro::Task<QueuedEntryOperations> queuedEntryOperations();

    // The id the log is kept under now: a log folded into the backend's copy
    // of the child's day is found under the backend id.
    QCoro::Task<QString> currentLogId(QString id);

    // Entries made on this device.
    QCoro::Task<void> putMilkEntry(QString id, QString childId, QString dailyLogId, QString entryTime,
                                   QString milkSource, std::optional<int> amountMl, std::optional<QString> notes);
    QCoro::Task<void> putNappyEntry(QString id, QString childId, QString dailyLogId, QString entryTime,
                                    QString nappyType, std::optional<QString> notes);
    QCoro::Task<void> putSleepEntry(QString id, QString childId, QString dailyLogId, QString sleepStart,
                                    std::optional<QString> sleepEnd, std::optional<QString> notes);
    // The log a local entry row of table names now, or none without the row.
    QCoro::Task<std::optional<QString>> entryLogId(const platform::sqlite::TableDef &table, QString id);
    QCoro::Task<void> removeMilkEntry(QString id);
    QCoro::Task<void> removeNappyEntry(QString id);
    QCoro::Task<void> removeSleepEntry(QString id);

    // A log from the row's columns alone: no entries, counters 0.
    static DailyLog shallowLogFromRow(const DailyLogsCacheData &row);

    // One entry of a queued day: a removal, an insert, or a local copy of an
    // entry kept as it was (not queued).
    struct QueuedEntry {
        enum class Step { remove, insert, keep };
        Step step;
        const platform::sqlite::TableDef *table;
        QString entity;
        QString id;
        platform::sqlite::InsertRecord row; // insert, keep: the local row; its log is set on writing
        QJsonObject payload; // insert: what is sent; its log is set on writing
    };
    // A save of a child's day that waits for the backend.
    struct QueuedDay {
        QString childId;
        QString date;
        // The log's id when the day has no local row yet.
        QString newId;
        // The write of the log's fields; none when the save changes none.
        std::optional<DayChange> change;
        std::vector<QueuedEntry> entries; // in the order they are queued
    };
    // Makes the outbox row of one operation.
    using MakeOperation = std::function<PendingOperationsCompanion(QString entity, QString operation, QString rowId,
                                                                   std::optional<QJsonObject> payload)>;
    // Writes the day's local rows and queues its operations in one
    // transaction, so a save cut short leaves no half of it behind. The log is
    // queued when the save changes it, or when its row holds only local
    // writes that nothing queued. Answers the log's row id.
    QCoro::Task<QString> writeQueuedDay(QueuedDay day, MakeOperation operation);

private:
    static DailyLog logFromRow(const DailyLogsCacheData &row);
    // The row for a merged payload, with the columns that mirror it. Throws
    // DecodeError when the payload lacks child, school or date text.
    static DailyLogsCacheCompanion mergedRow(const QString &rowId, const QJsonObject &merged);

    std::optional<QString> account() const;
    // The local copies as the signed-in account is to see them: another
    // account's waiting changes not on them, its own on them.
    QCoro::Task<std::vector<DailyLogsCacheData>> seenByAccount(std::vector<DailyLogsCacheData> rows);

    std::shared_ptr<AppDatabase> db_;
    std::function<std::optional<QString>()> account_;
    // The writes of days stored here, counted; the count at each day's last.
    struct Written {
        quint64 count = 0;
        QHash<QString, quint64> last;
    };
    std::shared_ptr<Written> written_ = std::make_shared<Written>();
};

} // namespace zumbel
