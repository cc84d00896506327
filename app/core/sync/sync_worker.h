// Sends the signed-in account's outbox to the backend: one operation at a
// time, oldest first,
// removing each that the backend accepts and stopping at the first that it
// does not. Drains once on start, on every reported connection list that is
// online, when someone signs in, and on demand; one drain at a time. A
// refusal counts toward setting an operation aside when it is the backend's
// own answer, or an answer without its code while the backend answers a read
// (something on the way refuses that write alone); a failure to connect, a
// server error or a portal that refuses everything costs nothing. A write
// refused on the way alone waits for the next drain with the writes that
// build on it; the others go on in the same drain.
#pragma once

#include "app/core/db/pending_operations.h"
#include "app/core/sync/day_change.h"
#include "platform/desktop/connectivity_source.h"
#include "platform/state/state.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zumbel {

class AppDatabase;
class OfflineWatch;
class OwnDayWrites;
class OutboxService;

namespace platform::backend {
class BackendClient;
}

class SyncWorker : public std::enable_shared_from_this<SyncWorker> {
public:
    // The client must outlive the worker and any drain it runs.
    SyncWorker(std::shared_ptr<AppDatabase> database, std::shared_ptr<OutboxService> outbox,
               platform::backend::BackendClient &client,
               std::shared_ptr<platform::desktop::ConnectivitySource> connectivity);
    ~SyncWorker();
    SyncWorker(const SyncWorker &) = delete;
    SyncWorker &operator=(const SyncWorker &) = delete;

    // Schedules a drain for when the current event-loop task is done, then
    // listens to connectivity and sign-in events.
    void start();
    // Stops listening; a drain under way runs to its end.
    void stop();
    // One drain; returns at once while another runs (which then goes round
    // once more) or nobody is signed in. Never fails.
    QCoro::Task<void> drain();
    // The drain that a local write runs before it goes out; a refusal it
    // meets counts toward setting the operation aside, as in any drain.
    QCoro::Task<void> drainBeforeWrite();
    // A drain for a write just queued behind writes the last drain passed
    // over: they are not tried again in it (their next drain does), and it
    // sends the write unless it builds on them. Nothing when the last drain
    // passed nothing over (what waits then is held by a write it stopped at).
    QCoro::Task<void> drainBehindPassedOver();

    bool running() const { return running_; }

    // Told, when a drain ends, the entities of the operations it sent (each
    // once), so that what shows them reads again.
    using Sent = std::function<void(const QStringList &entities)>;
    void reportSentTo(Sent sent) { sent_ = std::move(sent); }
    // A write that the watch gave up on may still land: no operation goes out
    // before it has ended.
    void waitForGivenUp(std::shared_ptr<OfflineWatch> watch) { offlineWatch_ = std::move(watch); }
    // A value this device queued that never landed (kept out, set aside) is
    // no longer its own: a later write does not take it for what it wrote.
    void forgetUnlandedIn(std::shared_ptr<OwnDayWrites> own) { own_ = std::move(own); }

private:
    enum class Outcome { Sent, Declined, Refused, Transient };
    struct Dispatch {
        Outcome outcome = Outcome::Sent;
        QString error;
        // Set when a daily-log upsert was stored under another id than the operation's.
        std::optional<QString> backendLogId;
        // Set when an insert found its row stored already.
        bool storedBefore = false;
        // Set for a change of a child's day: what it changed, and the fields
        // another device's values kept (field -> stored value).
        std::optional<DayChange> change;
        QJsonObject kept;
        // Refused by an answer (the backend's, or something's on the way),
        // not for what the operation holds.
        bool answered = false;
        // Refused on the way, this write alone: the backend takes others.
        bool refusedOnTheWay = false;
    };

    void onConnectivity(const platform::desktop::ConnectionTypes &types);
    void drainDetached();
    QCoro::Task<void> recordFailure(PendingOperation op, QString error);
    QCoro::Task<Dispatch> dispatch(PendingOperation op);
    QCoro::Task<Dispatch> send(PendingOperation op, QJsonObject payload);
    // What a failed write of operation on table comes to.
    QCoro::Task<Dispatch> failed(std::exception_ptr failure, QString table, QString operation);
    struct QueuedDay {
        PendingOperation op;
        DayChange change;
    };
    // The writes a drain leaves for the next one: those refused on the way
    // alone, and the later writes of the rows and days they write.
    struct Passed {
        QSet<qint64> ids;
        QSet<QString> rows;
        bool holds(const PendingOperation &op) const;
        void add(const PendingOperation &op);
    };
    // A drain passing over those of passed from the start.
    QCoro::Task<void> drainFrom(Passed passed);
    QCoro::Task<void> drainLoop(QString account, Passed passed);
    // The account's next operation to send, but for those passed over (and
    // those that build on them, which join them).
    QCoro::Task<std::pair<std::optional<PendingOperation>, Passed>> nextToSend(QString account, Passed passed);
    // The changes of children's days queued one after another from first on,
    // each of another day and none passed over; none when first is no such change.
    QCoro::Task<std::vector<QueuedDay>> dayChangesFrom(PendingOperation first, QString account, Passed passed);
    // Those changes sent in one request, each answered on its own; none when
    // the request was refused as a whole.
    QCoro::Task<std::optional<std::vector<Dispatch>>> dispatchDays(std::vector<QueuedDay> days);
    enum class Then { goOn, stop, passOver };
    // The answer of a sent operation kept, and what the drain does next.
    QCoro::Task<Then> settle(PendingOperation op, Dispatch result);
    QCoro::Task<void> rekeyDailyLog(QString localId, QString backendId);
    QCoro::Task<void> keepStoredDay(PendingOperation op, DayChange change, QJsonObject kept);
    // A change of a child's day set aside was never stored: what was queued
    // after it, and the local copy, no longer build on it.
    QCoro::Task<void> forgetSetAsideDay(PendingOperation op);
    // The values of a change's fields that never landed, but for those a
    // later queued change gives, are no longer this device's own.
    void forgetUnlanded(const DayChange &change, QJsonObject unlanded, const QJsonObject &later);
    // Whether the backend itself answers a write to the table now, one that
    // changes nothing: of the operation's own method, else of another.
    QCoro::Task<bool> backendTakesWrites(QString table, QString operation);
    // Whether the backend answers a write of operation's method that changes nothing.
    QCoro::Task<bool> takesNoWrite(QString table, QString operation);
    void reportSent();

    std::shared_ptr<AppDatabase> database_;
    std::shared_ptr<OutboxService> outbox_;
    platform::backend::BackendClient *client_;
    std::shared_ptr<platform::desktop::ConnectivitySource> connectivity_;
    // As many days as a class holds, and more.
    static constexpr int kDaysPerRequest = 100;
    bool running_ = false;
    // A drain was asked for while one ran.
    bool again_ = false;
    // What the last drain passed over, and under which account.
    Passed lastPassed_;
    QString lastPassedAccount_;
    // Receives the scheduled start drain; dies with the worker.
    QObject timerContext_;
    // Own the signal connections: deleting one drops its connection.
    std::unique_ptr<QObject> connectivitySubscription_;
    std::unique_ptr<QObject> authSubscription_;
    Sent sent_;
    QSet<QString> sentEntities_;
    std::shared_ptr<OfflineWatch> offlineWatch_;
    std::shared_ptr<OwnDayWrites> own_;
};

// Whom the worker of syncWorkerProvider tells what its drains sent; nobody
// unless the scope overrides it.
extern const platform::state::Provider<SyncWorker::Sent> drainSentProvider;

// The one worker of the run, started when first read and stopped with the scope.
extern const platform::state::Provider<std::shared_ptr<SyncWorker>> syncWorkerProvider;

} // namespace zumbel
