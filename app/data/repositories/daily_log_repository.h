// The daily care log's one gateway to storage. Reads ask the backend and fall
// back to the local tables; writes land in the local tables first, then go to
// the backend, and are queued in the outbox when the backend cannot be
// reached (a refusal is thrown instead: it would never succeed later). While
// earlier daily-log writes wait in the outbox, new ones queue behind them, so
// that a late drain never lays an older state over a newer one.
#pragma once

#include "app/core/db/app_database.h"
#include "app/core/sync/offline_watch.h"
#include "app/core/sync/outbox_service.h"
#include "app/data/models/daily_log.h"
#include "app/data/repositories/daily_log_local_store.h"
#include "app/data/repositories/data_write.h"
#include "platform/backend/backend_client.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace zumbel {

class DailyLogRepository {
public:
    using UuidGenerator = std::function<QString()>;
    // Sends what the outbox holds before a write (the sync worker's
    // drainBeforeWrite); never fails.
    using DrainOutbox = std::function<QCoro::Task<void>()>;

    // uuid empty: version 4 UUIDs. drain empty: writes behind queued ones
    // wait for the worker's next drain. While offline says the program is
    // offline, writes queue and reads answer from the local tables at once.
    DailyLogRepository(platform::backend::BackendClient &client, std::shared_ptr<AppDatabase> database,
                       std::shared_ptr<OutboxService> outbox, UuidGenerator uuid = {}, DrainOutbox drain = {},
                       DataWrites writes = {}, std::shared_ptr<OfflineWatch> offline = {});

    // The class's logs of the date with their entries; answered from the
    // local tables when the backend read fails for any reason.
    QCoro::Task<QList<DailyLog>> getLogsForClass(QString classId, QDate date);

    // Each answers the backend's row, or, when the backend is unreachable,
    // what was written locally (under the local row's id).
    QCoro::Task<DailyLog> upsertLog(DailyLog log);
    // Writes only changes (backend field names) over the stored day of base's
    // child and date, so fields another device stored meanwhile stay.
    QCoro::Task<DailyLog> upsertLogChanges(DailyLog base, QJsonObject changes);
    // A day already marked present keeps its arrival time and mood; marking
    // absent leaves a stored reason as it is.
    QCoro::Task<DailyLog> markPresent(QString childId, QString classId, QDate date, std::optional<ArrivalMood> mood,
                                      QString schoolId);
    QCoro::Task<DailyLog> markAbsent(QString childId, QString classId, QDate date, QString schoolId);
    // An editor's save of an absence: it goes only onto a day that still
    // holds the presence the editor was opened with (opened: none when it had
    // no log), so a child marked present elsewhere since stays present; the
    // answer is the day as stored.
    QCoro::Task<DailyLog> markAbsentFrom(QString childId, QString classId, QDate date, QString schoolId,
                                         std::optional<bool> opened);

    QCoro::Task<MilkEntry> addMilkEntry(QString childId, QString dailyLogId, QDateTime entryTime,
                                        std::optional<int> amountMl, MilkSource source, std::optional<QString> notes);
    QCoro::Task<NappyEntry> addNappyEntry(QString childId, QString dailyLogId, QDateTime entryTime, NappyType type,
                                          std::optional<QString> notes);
    QCoro::Task<SleepEntry> startSleepAtTime(QString childId, QString dailyLogId, QDateTime start,
                                             std::optional<QDateTime> end, std::optional<QString> notes);

    // One save of a child's day from the editor: the log's fields, then per
    // kind (naps, nappy changes, bottles) the entries removed and added;
    // entries left as they were only keep a local copy.
    struct DaySave {
        QString childId;
        QString classId;
        QString schoolId;
        QDate date;
        // The log the editor opened with; none: the day is marked present
        // first, as markPresent does (a stored arrival stays).
        std::optional<DailyLog> opened;
        std::optional<ArrivalMood> mood;
        // The fields the editor changed from base: the opened log, or the
        // day's identity alone when there was none.
        std::function<QJsonObject(const DailyLog &base)> changes;
        QList<SleepEntry> goneSleeps, newSleeps, keptSleeps;
        QList<NappyEntry> goneNappies, newNappies, keptNappies;
        QList<MilkEntry> goneMilks, newMilks, keptMilks; // new: ids are made here
    };
    // Writes the save and answers the stored log with the entries kept and
    // added. The arrival mood chosen goes on its own, only onto a day that
    // still holds the mood opened's (none without opened): one another
    // device stored since stays, and is answered. While the backend takes writes, each goes as upsertLogChanges,
    // the entry methods and keepLocally do: a refused log write is thrown, a
    // refused entry is logged and passed over. When the log cannot be sent
    // (or earlier writes wait), the whole save is written locally and queued
    // in one transaction.
    QCoro::Task<DailyLog> saveDay(DaySave save);

    // Keeps local copies of entries already stored (nothing is sent), so that
    // the day read offline shows them as the editor left them.
    QCoro::Task<void> keepLocally(QString childId, QString dailyLogId, QList<SleepEntry> sleeps,
                                  QList<NappyEntry> nappies, QList<MilkEntry> milks);

    QCoro::Task<void> deleteMilkEntry(QString id);
    QCoro::Task<void> deleteNappyEntry(QString id);
    QCoro::Task<void> deleteSleepEntry(QString id);

    // The embedded entry lists every log read asks for.
    static const QString &logColumns();

private:
    // Also the index of the kind's names in the .cpp file.
    enum class EntryKind { milk = 0, nappy = 1, sleep = 2 };

    // True when daily-log writes still wait in the outbox after a drain.
    QCoro::Task<bool> queuedWritesAhead();
    // Upserts the map on child and date and answers the backend's row with the
    // local entries folded in (keeping its local copy), or none when the write
    // was queued (logged with offlineLine) or stored with an answer that could
    // not be read: the caller then answers from the local row.
    // With deferred given, a write that would queue is neither queued nor
    // logged: *deferred is set instead.
    // reason, when given, takes the cause of a deferral.
    // With ifStored, map's fields go only where the stored values still are
    // those (layOverStored), queued too; the answer is then the day as stored.
    // A write stored whose answer cannot be read is answered by the day read
    // back, when that can be read.
    QCoro::Task<std::optional<DailyLog>> sendOrQueue(QString rowId, QJsonObject map, QString offlineLine,
                                                     bool *deferred = nullptr, QString *reason = nullptr,
                                                     std::optional<QJsonObject> ifStored = std::nullopt);
    // The child's day as the backend holds it now (a read).
    QCoro::Task<QJsonValue> readDay(QString childId, QString date);
    // The same as a write answers it, its local copy kept; none when it fails.
    QCoro::Task<std::optional<DailyLog>> readBack(QString childId, QString date);
    // As upsertWithFallback for a save, but a write that would queue only
    // sets *deferred; the local tables are left as they were, but for a day
    // only this device wrote, which takes the values before the send.
    QCoro::Task<std::optional<DailyLog>> sendOrDefer(QString childId, QDate date, QJsonObject map, QString knownId,
                                                     QJsonObject base, bool *deferred);
    // The save written locally and queued in one transaction: log (the
    // fields still to send; logChanged false when they are the identity
    // alone) and every entry.
    // logAfter, when not empty, is queued after log as a write of its own,
    // laid only where the stored values are still logAfterIfStored.
    QCoro::Task<DailyLog> queueDay(DaySave save, QJsonObject log, bool logChanged, QString logId,
                                   QJsonObject logAfter = {}, QJsonObject logAfterIfStored = {});
    // The child's day as kept locally, else base with map over it.
    QCoro::Task<DailyLog> keptDay(QString rowId, QJsonObject map, QJsonObject base);
    // Writes the local row, then sends or queues; a refusal reaches the
    // caller, and the local row keeps what was typed. With ifStored the local
    // row takes the write only when it waits (queued, or stored unread).
    QCoro::Task<std::optional<DailyLog>> writeAndSend(QString rowId, QJsonObject map, QString offlineLine,
                                                      std::optional<QJsonObject> ifStored = std::nullopt);
    // Queues the log that an entry is added to when only this device has it and
    // no write of it is queued (one cut short before it could queue), so
    // that the entry does not wait for a log that never comes.
    QCoro::Task<void> queueUnsentLog(QString logId);
    QCoro::Task<DailyLog> absent(QString childId, QString classId, QDate date, QString schoolId,
                                 std::optional<QJsonObject> ifStored);
    // Writes map on the child's day (its local row, else knownId, else a new
    // id); offline answers the day as kept locally, or base with map over it.
    QCoro::Task<DailyLog> upsertWithFallback(QString childId, QDate date, QJsonObject map, QString offlineLine,
                                             QString knownId = {}, QJsonObject base = {},
                                             std::optional<QJsonObject> ifStored = std::nullopt);
    // The backend's row, or none when a transient failure queued the insert or
    // the insert was stored with an answer that could not be read.
    QCoro::Task<std::optional<QJsonObject>> insertEntryOrQueue(EntryKind kind, QString offlineLine, QJsonObject map);
    QCoro::Task<void> removeLocalEntry(EntryKind kind, QString id);
    QCoro::Task<void> deleteEntry(EntryKind kind, QString id);

    platform::backend::BackendClient *client_;
    std::shared_ptr<OutboxService> outbox_;
    DailyLogLocalStore store_;
    UuidGenerator uuid_;
    DrainOutbox drain_;
    DataWrites writes_;
    std::shared_ptr<OfflineWatch> offline_;
};

} // namespace zumbel
