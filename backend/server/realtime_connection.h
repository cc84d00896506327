// One realtime websocket: its joined channels with their row-change bindings,
// heartbeats and token updates. Lives on the worker thread that accepted the
// socket; row changes arrive from the hub with what each caller reads, and are
// delivered per channel whose filters match. A caller the hub did not decide
// (a token changed meanwhile) is checked here, on this worker's connection.
#pragma once

#include "backend/server/realtime_protocol.h"
#include "backend/server/realtime_tables.h"
#include "backend/server/realtime_visibility.h"
#include "backend/server/server_context.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <memory>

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

    void deliver(const std::shared_ptr<const RowChange> &change,
                 const std::shared_ptr<const RealtimeVisibilities> &decided);
    // Drops the connection when its client has been silent for too long.
    void checkAlive();
    // Changes may have gone undelivered: every channel with row-change
    // bindings ends with an error, as on a server restart, so that its client
    // joins again and reads anew.
    void readAgain();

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

    void onText(const QString &text);
    void handle(const PhoenixMessage &m);
    void join(const PhoenixMessage &m);
    void leave(const PhoenixMessage &m);
    void updateToken(const PhoenixMessage &m);
    Binding parseBinding(const QJsonValue &config, const RealtimeTables &tables);
    Channel takeChannel(const QString &topic);
    // Tells the hub what the channels listen for, after each change of them.
    void publishInterests();
    void releaseChannels();
    // Ends a channel with a system error, as when its token is refused or expires.
    void closeChannel(const QString &topic, const QString &message);

    void reply(const PhoenixMessage &to, bool ok, const QJsonObject &response);
    void push(const QString &topic, const QJsonValue &joinRef, const QString &event, const QJsonObject &payload);
    void send(const PhoenixMessage &m);
    void drop(const char *why);

    RealtimeHub &hub_;
    std::unique_ptr<QWebSocket> socket_;
    PhoenixVersion version_;
    QByteArray apikey_;
    QString address_; // the client's, for its channel allowance
    WorkerContext &worker_;
    QHash<QString, Channel> channels_;
    QElapsedTimer lastSeen_;
    bool dropped_ = false;
};

} // namespace zumbel::backend
