// One realtime websocket: its joined channels with their row-change bindings,
// heartbeats and token updates. Lives on the worker thread that accepted the
// socket; row changes arrive from the hub and are delivered per channel only
// when the channel's caller may read the row (checked in the database as that
// caller, on this worker's connection).
#pragma once

#include "backend/server/realtime_protocol.h"
#include "backend/server/realtime_tables.h"
#include "backend/server/server_context.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <memory>

class QTimer;
class QWebSocket;

namespace zumbel::backend {

class RealtimeHub;
struct WorkerContext;

class RealtimeConnection : public QObject {
    Q_OBJECT
public:
    RealtimeConnection(RealtimeHub &hub, std::unique_ptr<QWebSocket> socket, PhoenixVersion version, QByteArray apikey,
                       WorkerContext &worker);
    ~RealtimeConnection() override;

    void deliver(const std::shared_ptr<const RowChange> &change);

private:
    struct Binding {
        qint64 id = 0;
        QJsonObject echo; // event, schema, table, filter as the client sent them
        QString event; // * INSERT UPDATE DELETE
        QString table; // empty: every table
        QString filterColumn;
        QString filterValue;
        QJsonValue filterJson; // the value as the column's type renders in a row
    };
    struct Channel {
        QString topic;
        QJsonValue joinRef;
        Caller caller;
        QList<Binding> bindings;
        QString countedUser; // the account whose channel allowance it uses
    };
    struct Visibility {
        bool readable = false;
        QJsonObject record;
        bool oldReadable = false;
    };

    void onText(const QString &text);
    void handle(const PhoenixMessage &m);
    void join(const PhoenixMessage &m);
    void leave(const PhoenixMessage &m);
    void updateToken(const PhoenixMessage &m);
    Binding parseBinding(const QJsonValue &config, const RealtimeTables &tables);
    // The changed row as caller reads it: one query per caller and change,
    // however many channels and filters the caller holds.
    Visibility check(const Caller &caller, const RealtimeTable &table, const RowChange &change);
    Channel takeChannel(const QString &topic);
    void releaseChannels();
    // Ends a channel with a system error, as when its token is refused or expires.
    void closeChannel(const QString &topic, const QString &message);

    void reply(const PhoenixMessage &to, bool ok, const QJsonObject &response);
    void push(const QString &topic, const QJsonValue &joinRef, const QString &event, const QJsonObject &payload);
    void send(const PhoenixMessage &m);
    void checkAlive();
    void drop(const char *why);

    RealtimeHub &hub_;
    std::unique_ptr<QWebSocket> socket_;
    PhoenixVersion version_;
    QByteArray apikey_;
    WorkerContext &worker_;
    QHash<QString, Channel> channels_;
    QElapsedTimer lastSeen_;
    QTimer *aliveTimer_ = nullptr;
    bool dropped_ = false;
};

} // namespace zumbel::backend
