// The daily care log's one gateway to storage. Reads ask the backend and fall
// back to the local tables; writes land in the local tables first, then go to
// the backend, and are queued in the outbox when the backend cannot be
// reached (a refusal is thrown instead: it would never succeed later). While
// earlier daily-log writes wait in the outbox, new ones queue behind them, so
// that a late drain never lays an older state over a newer one.
#pragma once

#include "app/core/db/app_database.h"
#include "app/core/sync/day_change.h"
#include "app/core/sync/offline_watch.h"
#include "app/core/sync/outbox_service.h"
#include "app/core/sync/own_day_writes.h"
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
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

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
    // own: the device's record of its writes of children's days, shared with
    // the drain (one of this repository's own when none). drainBehind: the
    // drain for a write queued behind writes the last drain passed over
    // (the sync worker's drainBehindPassedOver); empty: none.
    DailyLogRepository(platform::backend::BackendClient &client, std::shared_ptr<AppDatabase> database,
                       std::shared_ptr<OutboxService> outbox, UuidGenerator uuid = {}, DrainOutbox drain = {},
                       DataWrites writes = {}, std::shared_ptr<OfflineWatch> offline = {},
                       std::shared_ptr<OwnDayWrites> own = {}, DrainOutbox drainBehind = {});

    // The class's logs of the date with their entries; answered from the
    // local tables when the backend read fails for any reason.
    QCoro::Task<QList<DailyLog>> getLogsForClass(QString classId, QDate date);

    // What a write of the child's day answers.
    struct DayWrite {
        // The day as stored, or, while the write waits in the outbox, as this
        // device keeps it.
        DailyLog log;
        // Field -> the value another device stored since this device showed
        // the day, which stays; only ever set when the write went out at once.
        QJsonObject kept;
        bool queued = false;
        // The presence another device stored since the day was shown, when
        // a save that did not choose one was stored beside it.
        std::optional<bool> presenceChanged = std::nullopt;
        // Left unwritten because the presence was chosen here after the
        // mark the caller named.
        bool chosenHere = false;
    };

    // The one write of a child's day's fields: each goes where the stored
    // value is still the one it was changed from (see DayChange), at once, or
    // queued when the backend cannot be reached or earlier writes wait. A
    // refusal reaches the caller.
    QCoro::Task<DayWrite> changeDay(DayChange change);
    // The child marked present (arriving now, when shown without an arrival),
    // or absent (with no reason: one shown was an earlier absence's), over
    // the day as this device shows it (none: no log). A day shown so already
    // is not written. unlessChosenSince: a presence chosen here after that
    // mark of ownWriteMark stays as chosen.
    QCoro::Task<DayWrite> markPresent(QString childId, QString classId, QDate date, QString schoolId,
                                      std::optional<DailyLog> shown,
                                      std::optional<quint64> unlessChosenSince = std::nullopt);
    QCoro::Task<DayWrite> markAbsent(QString childId, QString classId, QDate date, QString schoolId,
                                     std::optional<DailyLog> shown);
    // One child of a class marked present at once: its day as this device
    // shows it (none: no log).
    struct Marking {
        QString childId;
        std::optional<DailyLog> shown;
    };
    // What marking one child came to: its write, or the failure that refused
    // its day alone.
    struct Marked {
        std::optional<DayWrite> written;
        std::exception_ptr failure;
    };
    // Each child marked present as markPresent marks it, in one request for
    // all of them (each in its turn of this device's writes of its day);
    // answered in the order given. A failure of the whole request reaches the
    // caller; a transient one queues every change.
    QCoro::Task<QList<Marked>> markAllPresent(QString classId, QDate date, QString schoolId, QList<Marking> children,
                                              std::optional<quint64> unlessChosenSince = std::nullopt);
    // The identity of the child's day, for a DayChange.
    static DayChange dayOf(const QString &childId, const QString &classId, const QDate &date, const QString &schoolId);
    // The changes markPresent and markAbsent send.
    static DayChange presentOver(const QString &childId, const QString &classId, const QDate &date,
                                 const QString &schoolId, const std::optional<DailyLog> &shown);
    static DayChange absentOver(const QString &childId, const QString &classId, const QDate &date,
                                const QString &schoolId, const std::optional<DailyLog> &shown);

    // The change as a write of it now starts: a field this device last gave
    // a value other than the one shown goes over that value too.
    DayChange withOwnStarts(DayChange change) const;

    // The mark of this device's writes of children's days begun so far.
    quint64 ownWriteMark() const { return own_->mark(); }

    // The child's day read anew from the backend, its local copy kept; none
    // when it cannot be read (or there is none).
    QCoro::Task<std::optional<DailyLog>> readDay(QString childId, QDate date);

    // account: whose write it is (a save's entries are the save's, though its
    // session ended meanwhile); none: the signed-in account's. Another
    // account's write is queued for it, not sent under this session.
    QCoro::Task<MilkEntry> addMilkEntry(QString childId, QString dailyLogId, QDateTime entryTime,
                                        std::optional<int> amountMl, MilkSource source, std::optional<QString> notes,
                                        std::optional<QString> account = std::nullopt);
    QCoro::Task<NappyEntry> addNappyEntry(QString childId, QString dailyLogId, QDateTime entryTime, NappyType type,
                                          std::optional<QString> notes, std::optional<QString> account = std::nullopt);
    QCoro::Task<SleepEntry> startSleepAtTime(QString childId, QString dailyLogId, QDateTime start,
                                             std::optional<QDateTime> end, std::optional<QString> notes,
                                             std::optional<QString> account = std::nullopt);

    // One save of a child's day from the editor: the log's fields as one
    // change, then per kind (naps, nappy changes, bottles) the entries removed
    // and added; entries left as they were only keep a local copy.
    struct DaySave {
        QString childId;
        QString classId;
        QString schoolId;
        QDate date;
        // The log the editor opened with; none without one.
        std::optional<DailyLog> opened;
        DayChange change;
        // Logged, followed by the error, when the change is queued.
        QString offlineLine = QStringLiteral("[DailyLog] upsertLog offline → outbox: ");
        // The account the save was made under (the signed-in one when none):
        // signed out before its turn came, it is queued for that account,
        // never sent under the next.
        std::optional<QString> account;
        QList<SleepEntry> goneSleeps, newSleeps, keptSleeps;
        QList<NappyEntry> goneNappies, newNappies, keptNappies;
        QList<MilkEntry> goneMilks, newMilks, keptMilks; // new: ids are made here
    };
    // Writes the save and answers the day with the entries kept and added.
    // While the backend takes writes, the change goes as changeDay sends it
    // and each entry as the entry methods do: a refused change is thrown, a
    // refused entry is logged and passed over. When the change cannot be sent
    // (or earlier writes wait), the whole save is written locally and queued
    // in one transaction.
    QCoro::Task<DayWrite> saveDay(DaySave save);

    // Keeps local copies of entries already stored (nothing is sent), so that
    // the day read offline shows them as the editor left them.
    QCoro::Task<void> keepLocally(QString childId, QString dailyLogId, QList<SleepEntry> sleeps,
                                  QList<NappyEntry> nappies, QList<MilkEntry> milks);

    // account: as for the additions.
    QCoro::Task<void> deleteMilkEntry(QString id, std::optional<QString> account = std::nullopt);
    QCoro::Task<void> deleteNappyEntry(QString id, std::optional<QString> account = std::nullopt);
    QCoro::Task<void> deleteSleepEntry(QString id, std::optional<QString> account = std::nullopt);

    // The embedded entry lists every log read asks for.
    static const QString &logColumns();

private:
    // Also the index of the kind's names in the .cpp file.
    enum class EntryKind { milk = 0, nappy = 1, sleep = 2 };

    // True when daily-log writes still wait in the outbox after a drain.
    QCoro::Task<bool> queuedWritesAhead();
    // A write just queued behind those: when the drain before it passed
    // writes over, a drain is asked for that sends it unless it builds on
    // them (nothing else would send it before the next write).
    void drainQueuedBehind();
    // A write just queued because something on the way refused it alone (a
    // page, an answer without the backend's code): a drain is asked for at
    // once, which counts the refusal and sends what was queued beside it,
    // instead of holding them until the next connection change or tap.
    void drainAfterRefusal(const std::exception_ptr &failure);
    // Sends one request through the offline watch; a client gone meanwhile
    // fails it as unreachable.
    QCoro::Task<QJsonValue> send(platform::backend::QueryBuilder query, OfflineWatch::Use use);
    // Sends a write of children's days through the offline watch; a client
    // gone meanwhile fails it as unreachable.
    DaySend daySend();
    // The run's answer once the writes of its days chosen here meanwhile have
    // ended: those days as they left them.
    QCoro::Task<QList<Marked>> settleOwnWrites(QString classId, QDate date, QList<Marking> children,
                                               QList<Marked> marked, std::vector<OwnDayWrites::Turn> turns);
    // A mark over the day as shown; none to write when it changes nothing.
    QCoro::Task<DayWrite> mark(DayChange change, std::optional<DailyLog> shown,
                               std::optional<quint64> unlessChosenSince = std::nullopt);
    // The day as kept here (with what this device wrote since it was
    // shown), else as shown.
    QCoro::Task<DailyLog> localDay(DayChange change, std::optional<DailyLog> shown);
    // saveDay once this device's earlier writes of the day have ended.
    QCoro::Task<DayWrite> saveInTurn(DaySave save);
    // A save in its turn, with this device's values of the day before it.
    struct OwnWrite {
        DaySave save;
        QString key;
        QJsonObject given;
        OwnDayWrites::Day before;
    };
    // The save's fields noted as this device's own, its change going over
    // what this device gave them before.
    OwnWrite beginOwnWrite(DaySave save);
    // The save once sent (none: not sent, or left for the queue): a refusal
    // takes back its own values and reaches the caller; an unsent save is
    // queued; the entries follow the day.
    // drainIfRefused: a write queued for a refusal on the way asks for a
    // drain (a class write asks once, for all its days).
    QCoro::Task<DayWrite> endOwnWrite(OwnWrite write, std::optional<DayWrite> sent, std::exception_ptr failure,
                                      bool drainIfRefused = true);
    static QString dayKey(const QString &childId, const QString &date);
    // The signed-in account; none when nobody is.
    std::optional<QString> signedIn() const;
    // A save of the change alone.
    static DaySave saveOf(DayChange change);
    // Sends the change now and answers the day as stored (its local copy
    // kept); a failure reaches the caller.
    QCoro::Task<DayWrite> sendChange(DayChange change);
    // The day as the backend answered the change (none, or unreadable: as
    // written here), its local copy kept.
    QCoro::Task<DayWrite> keepSent(DayChange change, std::optional<DayChangeAnswer> answer,
                                   std::exception_ptr unreadable, QueuedEntryOperations queuedBefore);
    // The save written locally and queued in one transaction: its change
    // (none when it changes nothing) and every entry.
    QCoro::Task<DayWrite> queueDay(DaySave save);
    // The child's day as kept locally, else base with the change over it.
    QCoro::Task<DailyLog> keptDay(QString rowId, const DayChange &change, std::optional<DailyLog> base);
    // Queues the log that an entry is added to when only this device has it and
    // no write of it is queued (one cut short before it could queue), so
    // that the entry does not wait for a log that never comes.
    QCoro::Task<void> queueUnsentLog(QString logId, std::optional<QString> account);
    // The backend's row, or none when a transient failure queued the insert or
    // the insert was stored with an answer that could not be read.
    QCoro::Task<std::optional<QJsonObject>> insertEntryOrQueue(EntryKind kind, QString offlineLine, QJsonObject map,
                                                               std::optional<QString> account);
    QCoro::Task<void> removeLocalEntry(EntryKind kind, QString id);
    QCoro::Task<void> deleteEntry(EntryKind kind, QString id, std::optional<QString> account);
    // Queued for account when given, else for the signed-in one.
    QCoro::Task<void> enqueueFor(std::optional<QString> account, QString entity, QString operation, QString rowId,
                                 std::optional<QJsonObject> payload = std::nullopt);

    platform::backend::BackendClient *client_;
    std::weak_ptr<const void> clientAlive_;
    std::shared_ptr<OutboxService> outbox_;
    DailyLogLocalStore store_;
    UuidGenerator uuid_;
    DrainOutbox drain_;
    DataWrites writes_;
    std::shared_ptr<OfflineWatch> offline_;
    std::shared_ptr<OwnDayWrites> own_;
    DrainOutbox drainBehind_;
};

} // namespace zumbel
