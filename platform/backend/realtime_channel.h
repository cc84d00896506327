// One channel of the realtime socket: its row-change listeners, the join with
// the server's answer, rejoining after failures, and delivery of changes.
#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>

namespace zumbel::platform::backend {

class RealtimeClient;

class RealtimeChannel : public QObject {
    Q_OBJECT
public:
    // What subscribe()'s callback is told; the text is the server's reason, if any.
    enum class Status { Subscribed, TimedOut, Closed, ChannelError };
    enum class State { Closed, Joining, Joined, Errored };

    // eventType is "INSERT", "UPDATE" or "DELETE"; a delete's new row and an
    // insert's old row are empty.
    using ChangeCallback =
        std::function<void(const QString &eventType, const QJsonObject &newRow, const QJsonObject &oldRow)>;
    using StatusCallback = std::function<void(Status status, const QString &message)>;

    ~RealtimeChannel() override;

    const QString &name() const { return name_; }
    // "realtime:" + name, as the server knows the channel.
    QString topic() const;
    State state() const { return state_; }

    // event: "*", "INSERT", "UPDATE" or "DELETE"; filter: "<column>=eq.<value>"
    // or empty. Listeners are part of the join, so add them before subscribe().
    RealtimeChannel &onPostgresChanges(const QString &event, const QString &schema, const QString &table,
                                       const QString &filter, ChangeCallback callback);
    RealtimeChannel &onPostgresChanges(const QString &event, const QString &schema, const QString &table,
                                       ChangeCallback callback);

    // Joins now, or as soon as the socket is open; rejoins by itself after
    // the socket drops. A second call while subscribed does nothing.
    RealtimeChannel &subscribe(StatusCallback callback = {});

private:
    friend class RealtimeClient;

    struct Binding {
        QString event;
        QString schema;
        QString table;
        QString filter;
        ChangeCallback callback;
        qint64 serverId = -1;
    };

    RealtimeChannel(RealtimeClient *client, QString name);

    QJsonObject joinPayload() const;
    // Joins now when the socket is open, else opens it (the join follows).
    void join();
    void sendJoin();
    void scheduleRejoin();
    // Called by the client.
    void socketOpened();
    void socketDropped();
    void handle(const QString &event, const QJsonObject &payload, const QString &ref, const QString &joinRef);
    void pushToken(const QString &token);
    // Leaves the server's channel (when joined) and stops for good.
    void leave();

    void onJoinReply(const QJsonObject &payload);
    void deliver(const QJsonObject &payload);
    void report(Status status, const QString &message = {});
    bool bindingsMatch(const QJsonArray &answered) const;

    QPointer<RealtimeClient> client_;
    QString name_;
    QList<Binding> bindings_;
    StatusCallback statusCallback_;
    State state_ = State::Closed;
    bool wanted_ = false; // subscribed and not removed
    QString joinRef_; // ref of the join in flight or in force
    QString joinToken_; // the token that join carried
    QTimer joinTimer_;
    QTimer rejoinTimer_;
    int rejoinTries_ = 0;
};

} // namespace zumbel::platform::backend
