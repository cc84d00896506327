// The realtime connection: one websocket to the backend's Phoenix-channel
// endpoint, shared by every channel; opened on the first subscribe, kept
// alive with heartbeats, reopened with backoff after it drops, closed when
// the last channel is removed.
#pragma once

#include "platform/backend/backend_options.h"
#include "platform/backend/realtime_channel.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <memory>
#include <optional>

class QWebSocket;

namespace zumbel::platform::backend {

class RealtimeClient : public QObject {
    Q_OBJECT
public:
    // endpoint: the realtime base URL (ws[s]://host/realtime/v1).
    RealtimeClient(QString endpoint, QString apiKey, RealtimeSettings settings, QObject *parent = nullptr);
    ~RealtimeClient() override;

    // The channel named name: the one already made for that name (until it is
    // removed), else a new one.
    std::shared_ptr<RealtimeChannel> channel(const QString &name);
    // Leaves the channel and stops its delivery; closes the socket when it was the last.
    void removeChannel(const std::shared_ptr<RealtimeChannel> &channel);
    QList<std::shared_ptr<RealtimeChannel>> channels() const { return channels_; }

    // The token joins carry from now on; pushed at once to the joined channels.
    void setAuth(const QString &token);
    const QString &accessToken() const { return token_; }

    bool isConnected() const;
    // <endpoint>/websocket?apikey=<key>&vsn=1.0.0
    QUrl socketUrl() const;
    const RealtimeSettings &settings() const { return settings_; }

    // One heartbeat, as the heartbeat timer sends every interval; when the
    // previous one is still unanswered it drops the socket instead. Public so
    // that tests drive the beats instead of racing the timer.
    void heartbeat();
    // A heartbeat went out on the open socket and has had no reply yet.
    bool heartbeatPending() const { return pendingHeartbeat_.has_value(); }

signals:
    void connected();
    void disconnected();

private:
    friend class RealtimeChannel;

    QString makeRef();
    void push(const QString &topic, const QString &event, const QJsonObject &payload, const QString &ref,
              const QString &joinRef);
    std::chrono::milliseconds retryDelay(int tries) const;
    // Opens the socket unless it is open or opening.
    void ensureConnected();
    void closeSocket();
    void onOpened();
    void onGone();
    void onText(const QString &text);

    QString endpoint_;
    QString apiKey_;
    RealtimeSettings settings_;
    QString token_;
    QList<std::shared_ptr<RealtimeChannel>> channels_;
    QWebSocket *socket_ = nullptr;
    bool open_ = false;
    quint64 ref_ = 0;
    std::optional<QString> pendingHeartbeat_;
    QTimer heartbeatTimer_;
    QTimer connectTimer_;
    QTimer reconnectTimer_;
    int reconnectTries_ = 0;
};

} // namespace zumbel::platform::backend
