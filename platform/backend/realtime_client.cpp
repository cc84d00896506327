/*
 * Keeps one websocket for all channels and exchanges Phoenix-style JSON frames over it.
 * ensureConnected() starts an attempt, onOpened() starts the heartbeat and lets wanted channels
 * join, onText() routes frames by topic, and onGone() informs the channels and schedules a
 * reconnect while one is still wanted. socket_ is set from the start of an attempt, whereas open_
 * is true only once the connection stands, so the two together tell connecting from connected.
 * closeSocket() is the deliberate end and schedules no reconnect.
 */
#include "platform/backend/realtime_client.h"

#include "platform/backend/realtime_frame.h"
#include "platform/core/debug_log.h"

#include <QJsonDocument>
#include <QWebSocket>
#include <algorithm>

namespace zumbel::platform::backend {

using core::debugLog;

RealtimeClient::RealtimeClient(QString endpoint, QString apiKey, RealtimeSettings settings, QObject *parent)
    : QObject(parent), endpoint_(std::move(endpoint)), apiKey_(std::move(apiKey)), settings_(std::move(settings))
{
    // retryDelay() takes the last entry for high counts, so the list must never be empty.
    if (settings_.retryDelays.isEmpty())
        settings_.retryDelays = {std::chrono::seconds(1)};
    heartbeatTimer_.setInterval(settings_.heartbeatInterval);
    connect(&heartbeatTimer_, &QTimer::timeout, this, &RealtimeClient::heartbeat);
    connectTimer_.setSingleShot(true);
    connectTimer_.setInterval(settings_.replyTimeout);
    connect(&connectTimer_, &QTimer::timeout, this, [this] {
        if (socket_ && !open_) {
            debugLog(QStringLiteral("[Realtime] connection attempt timed out"));
            // Aborting ends the attempt through the socket's own signals, so onGone() cleans up
            // and schedules the next try.
            socket_->abort();
        }
    });
    reconnectTimer_.setSingleShot(true);
    connect(&reconnectTimer_, &QTimer::timeout, this, &RealtimeClient::ensureConnected);
}

RealtimeClient::~RealtimeClient()
{
    // Callers may still hold these channels through their shared pointers. They are reset directly
    // instead of through leave(), so no status callback runs during destruction.
    for (const auto &channel : std::as_const(channels_)) {
        channel->joinTimer_.stop();
        channel->rejoinTimer_.stop();
        channel->wanted_ = false;
        channel->state_ = RealtimeChannel::State::Closed;
        channel->client_ = nullptr;
    }
    closeSocket();
}

QUrl RealtimeClient::socketUrl() const
{
    // The key is percent-encoded so that characters such as & or + in it cannot alter the query.
    // Protocol version 1.0.0 goes with the JSON object frames that push() writes.
    return QUrl(endpoint_ + QStringLiteral("/websocket?apikey=") +
                QString::fromLatin1(QUrl::toPercentEncoding(apiKey_)) + QStringLiteral("&vsn=1.0.0"));
}

bool RealtimeClient::isConnected() const
{
    return open_;
}

// Asking twice for one name returns the same channel, which keeps topics unique and lets onText()
// stop at the first match.
std::shared_ptr<RealtimeChannel> RealtimeClient::channel(const QString &name)
{
    for (const auto &existing : std::as_const(channels_)) {
        if (existing->name() == name)
            return existing;
    }
    std::shared_ptr<RealtimeChannel> made(new RealtimeChannel(this, name));
    channels_.append(made);
    return made;
}

void RealtimeClient::removeChannel(const std::shared_ptr<RealtimeChannel> &channel)
{
    if (!channel || !channels_.contains(channel))
        return;
    // Leaving comes first, while the socket is still open to carry the leave frame. The socket is
    // then closed if no remaining channel is wanted.
    channel->leave();
    channels_.removeAll(channel);
    const bool anyWanted = std::any_of(channels_.cbegin(), channels_.cend(), [](const auto &c) { return c->wanted_; });
    if (!anyWanted)
        closeSocket();
}

void RealtimeClient::setAuth(const QString &token)
{
    if (token == token_)
        return;
    // Stored before the channels are told, because a channel still joining compares against this
    // value when its reply arrives.
    token_ = token;
    const auto current = channels_;
    for (const auto &channel : current)
        channel->pushToken(token_);
}

// One counter serves joins, leaves, tokens and heartbeats, so a reply's ref points to a single
// message.
QString RealtimeClient::makeRef()
{
    return QString::number(++ref_);
}

// With delays of 1, 2 and 5 seconds, tries 0, 1 and 2 wait 1, 2 and 5 seconds, and try 7 is
// clamped to the last entry and waits 5.
std::chrono::milliseconds RealtimeClient::retryDelay(int tries) const
{
    return settings_.retryDelays.at(std::clamp<qsizetype>(tries, 0, settings_.retryDelays.size() - 1));
}

void RealtimeClient::push(const QString &topic, const QString &event, const QJsonObject &payload, const QString &ref,
                          const QString &joinRef)
{
    // Frames are dropped, not queued, while the socket is closed; channels send a fresh join once
    // it opens.
    if (!open_)
        return;
    const QJsonObject frame{{QStringLiteral("topic"), topic},
                            {QStringLiteral("event"), event},
                            {QStringLiteral("payload"), payload},
                            {QStringLiteral("ref"), ref},
                            {QStringLiteral("join_ref"), joinRef.isEmpty() ? QJsonValue() : QJsonValue(joinRef)}};
    socket_->sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

void RealtimeClient::ensureConnected()
{
    reconnectTimer_.stop();
    // A socket that is open or still connecting is left alone, so several channels can call this
    // without starting a second attempt.
    if (socket_)
        return;
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    socket_ = socket;
    connect(socket, &QWebSocket::connected, this, &RealtimeClient::onOpened);
    // An attempt that fails before connecting may show only as a state change, so both signals are
    // watched. Whichever comes first clears socket_ in onGone(), and the comparison makes the
    // other one harmless.
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        if (socket == socket_)
            onGone();
    });
    connect(socket, &QWebSocket::stateChanged, this, [this, socket](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::UnconnectedState && socket == socket_)
            onGone();
    });
    connect(socket, &QWebSocket::textMessageReceived, this, &RealtimeClient::onText);
    connectTimer_.start();
    socket->open(socketUrl());
}

// The fields are reset before the socket is closed, so a slot on disconnected() already finds the
// client idle and may connect again.
void RealtimeClient::closeSocket()
{
    reconnectTimer_.stop();
    heartbeatTimer_.stop();
    connectTimer_.stop();
    pendingHeartbeat_.reset();
    reconnectTries_ = 0;
    QWebSocket *socket = socket_;
    const bool wasOpen = open_;
    socket_ = nullptr;
    open_ = false;
    if (!socket)
        return;
    // Cuts the signals to this client, so the coming close does not reach onGone() and trigger a
    // reconnect.
    socket->disconnect(this);
    // Frames already written (a leave) go out before the close; a server that
    // never answers the close does not keep the socket.
    connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    // The socket is the timer's context, so the abort is cancelled if the socket has already been
    // deleted.
    QTimer::singleShot(settings_.replyTimeout, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    socket->close();
    if (wasOpen)
        emit disconnected();
}

void RealtimeClient::onOpened()
{
    connectTimer_.stop();
    open_ = true;
    reconnectTries_ = 0;
    pendingHeartbeat_.reset();
    heartbeatTimer_.start();
    emit connected();
    // Status callbacks may add or remove channels, so the loop walks a copy, and open_ is checked
    // each time because one of them may close the socket.
    const auto current = channels_;
    for (const auto &channel : current) {
        if (open_)
            channel->socketOpened();
    }
}

// All connection state is cleared before the channels are told, so a callback that subscribes
// during the loop can start a new attempt at once.
void RealtimeClient::onGone()
{
    QWebSocket *socket = socket_;
    const bool wasOpen = open_;
    socket_ = nullptr;
    open_ = false;
    heartbeatTimer_.stop();
    connectTimer_.stop();
    pendingHeartbeat_.reset();
    socket->disconnect(this);
    socket->deleteLater();

    const auto current = channels_;
    for (const auto &channel : current)
        channel->socketDropped();
    if (wasOpen) {
        debugLog(QStringLiteral("[Realtime] connection lost"));
        emit disconnected();
    }
    const bool anyWanted = std::any_of(channels_.cbegin(), channels_.cend(), [](const auto &c) { return c->wanted_; });
    // Skipped when a callback has already opened a new socket. The count returns to 0 after a
    // successful open, so delays grow only over consecutive failures.
    if (anyWanted && !socket_)
        reconnectTimer_.start(retryDelay(reconnectTries_++));
}

void RealtimeClient::onText(const QString &text)
{
    const std::optional<RealtimeFrame> frame = readRealtimeFrame(text.toUtf8());
    if (!frame) {
        debugLog(QStringLiteral("[Realtime] ignored a malformed frame"));
        return;
    }
    const QString &topic = frame->topic;
    const QString &event = frame->event;
    const QString &ref = frame->ref;

    // This topic belongs to the connection itself and never reaches a channel. Only the reply to
    // the outstanding beat clears it.
    if (topic == QLatin1String("phoenix")) {
        if (event == QLatin1String("phx_reply") && pendingHeartbeat_ && ref == *pendingHeartbeat_)
            pendingHeartbeat_.reset();
        return;
    }
    std::shared_ptr<RealtimeChannel> target;
    for (const auto &channel : std::as_const(channels_)) {
        if (channel->topic() == topic) {
            target = channel; // kept alive while its callbacks run
            break;
        }
    }
    if (target)
        target->handle(event, frame->payload, ref, frame->joinRef);
}

// One timer both sends beats and checks them: with a 30 second interval, a beat sent at 30 seconds
// must be answered before the tick at 60, or the socket is aborted and onGone() arranges the
// reconnect.
void RealtimeClient::heartbeat()
{
    if (!open_)
        return;
    if (pendingHeartbeat_) {
        // The previous beat went unanswered: the connection is dead or stalled.
        debugLog(QStringLiteral("[Realtime] heartbeat timeout, reconnecting"));
        socket_->abort();
        return;
    }
    pendingHeartbeat_ = makeRef();
    push(QStringLiteral("phoenix"), QStringLiteral("heartbeat"), {}, *pendingHeartbeat_, QString());
}

} // namespace zumbel::platform::backend

#include "moc_realtime_client.cpp"
