// The realtime service at /realtime/v1/websocket: accepts the websockets,
// listens for captured row changes (NOTIFY zumbel_realtime with a change id),
// reads each change once, decides once per account and role whether the row
// is readable, and hands it only to the connections with a channel on the
// table whose caller reads it; each connection then matches its filters.
//
// The hub runs on a thread of its own, so that its queries never hold up the
// thread that accepts connections; each connection lives on the worker thread
// that accepted its socket and uses that worker's database connection.
//
// When the hub's own session is lost (wherever libpq notices it) it opens a
// new one as before (role and listen); what was committed meanwhile was not
// heard, so then every channel is ended with an error for its client to join
// again and read anew; so are those a change may have passed by because its
// read or their check was stopped (a cancel, a timeout).
#pragma once

#include "backend/server/http_types.h"
#include "backend/server/realtime_protocol.h"
#include "backend/server/realtime_tables.h"
#include "backend/server/realtime_visibility.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <functional>
#include <memory>

class QSocketNotifier;
class QThread;
class QTimer;
class QWebSocket;

namespace zumbel::backend {

class PgConnection;
class RealtimeConnection;
struct ServerContext;
struct WorkerContext;

inline constexpr auto kRealtimePath = "/realtime/v1/websocket";
// The app holds two channels (the thread list and one open thread); the
// limits leave room for several windows and reconnects, not for thousands.
inline constexpr int kMaxChannelsPerSocket = 50;
inline constexpr int kMaxChannelsPerUser = 200;
// Every channel from one client address, signed in or not; the stand-in's
// clients mostly share one address (loopback), so it is a cap for all.
inline constexpr int kMaxChannelsPerAddress = 5000;

// What a connection's channel asks for: changes of a table (empty: every
// table) of an event (* or one operation), read as caller.
struct RealtimeInterest {
    QString table;
    QString event;
    Caller caller;
    QByteArray callerKey; // realtimeCallerKey(caller)
};

class RealtimeHub : public QObject {
    Q_OBJECT
public:
    RealtimeHub(ServerContext &context, std::function<std::unique_ptr<PgConnection>()> connect,
                QObject *parent = nullptr);
    ~RealtimeHub() override;

    // Moves the hub to its own thread, loads the table rules and starts
    // listening there; throws when the database refuses.
    void start();
    void reloadTables(PgConnection &conn);
    std::shared_ptr<const RealtimeTables> tables() const;
    ServerContext &context() { return context_; }

    // An upgrade request: the serializer it asks for, or an error answer.
    static std::optional<PhoenixVersion> checkUpgrade(const QString &path,
                                                      const QList<std::pair<QString, QString>> &query,
                                                      const QByteArray &apikeyHeader, const ServerContext &context,
                                                      HttpResponse *refusal);
    // Takes an upgraded socket (on a worker thread); checks it once more.
    void accept(std::unique_ptr<QWebSocket> socket, WorkerContext &worker);

    void attach(RealtimeConnection *connection);
    void detach(RealtimeConnection *connection);
    // Replaces what the connection's channels listen for.
    void setInterests(RealtimeConnection *connection, const QList<RealtimeInterest> &interests);

    // Channels one account (userId; empty for none) and one client address
    // hold over all sockets: the refusal when a new one would pass
    // kMaxChannelsPerUser or kMaxChannelsPerAddress, else empty.
    QString channelRefusal(const QString &userId, const QString &address) const;
    // Takes a place for a channel; the refusal, or empty when taken.
    QString reserveChannel(const QString &userId, const QString &address);
    void releaseChannel(const QString &userId, const QString &address);
    // A channel's token changed from one account to another (either empty
    // for none): the refusal when the new one holds its limit already, else
    // empty and the channel counts for the new one.
    QString moveChannel(const QString &fromUserId, const QString &toUserId);

private:
    // Who listens to one change: grouped by account and role, since the
    // sessions of one account read the same rows and one of them is asked for all.
    struct Readers {
        Caller caller;
        QList<RealtimeConnection *> connections;
    };
    struct Audience {
        QHash<QByteArray, Readers> readers; // by caller key
        QHash<RealtimeConnection *, QList<QByteArray>> callersOf; // the readers each connection is among
        QSet<RealtimeConnection *> expired; // with an expired token's channel, which it closes
    };
    using Delivery = std::pair<RealtimeConnection *, std::shared_ptr<const RealtimeVisibilities>>;

    void connectListener();
    void listen();
    // The session is gone: no more of it, and a new one as soon as may be.
    void lost();
    void drain();
    void dispatch(qint64 changeId);
    std::shared_ptr<const RowChange> readChange(qint64 changeId);
    Audience audienceOf(const RowChange &change, const RealtimeTable &table) const;
    // The order the readers are asked in: those who read the table's last
    // change first, as the likeliest to read this one.
    QList<QByteArray> checkOrder(const Audience &audience, const QString &table) const;
    void deliver(const std::shared_ptr<const RowChange> &change, const QList<Delivery> &deliveries);
    QList<RealtimeConnection *> connections() const;
    // Changes may have gone past these connections unsent: their channels
    // end with an error, for their clients to join again and read anew.
    void askToReadAgain(const QList<RealtimeConnection *> &asked);
    QString refusalLocked(const QString &userId, const QString &address) const;
    void prune();

    ServerContext &context_;
    std::function<std::unique_ptr<PgConnection>()> connect_;
    QThread *thread_ = nullptr;
    std::unique_ptr<PgConnection> conn_;
    QSocketNotifier *notifier_ = nullptr;
    QTimer *pruneTimer_ = nullptr;
    QTimer *retryTimer_ = nullptr;

    // The connections whose channels ask for one event as one caller (the
    // same account, role and token expiry): a change asks each group once,
    // however many sockets are in it.
    struct Listeners {
        QString event;
        Caller caller;
        QByteArray callerKey;
        QHash<RealtimeConnection *, int> connections; // with how many of their interests
    };

    mutable QMutex mutex_;
    std::shared_ptr<const RealtimeTables> tables_;
    QSet<RealtimeConnection *> connections_;
    QHash<RealtimeConnection *, QList<RealtimeInterest>> interests_;
    // By table ("" for every table), then by event, caller key and expiry.
    QHash<QString, QHash<QByteArray, Listeners>> listeners_;
    QHash<QString, int> userChannels_;
    QHash<QString, int> addressChannels_;
    QHash<QString, QSet<QByteArray>> readLast_; // by table; the hub's thread only
};

} // namespace zumbel::backend
