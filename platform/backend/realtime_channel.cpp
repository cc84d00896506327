/*
 * Runs one channel as a state machine over the client's shared socket: it sends the join, checks
 * the answer, delivers changes to listeners and retries after failures. wanted_ records that the
 * subscription should exist and survives errors, so the timers and the client can join again;
 * leaving, a server close or a binding mismatch clears it. joinRef_ identifies the current join
 * and is emptied when that join fails or ends, which lets handle() drop frames meant for an older
 * one. The client feeds in socket events, frames and tokens, and the channel answers through the
 * client's push().
 */
#include "platform/backend/realtime_channel.h"

#include "platform/backend/realtime_client.h"
#include "platform/backend/realtime_frame.h"
#include "platform/core/debug_log.h"

#include <QJsonArray>

namespace zumbel::platform::backend {

using core::debugLog;

RealtimeChannel::RealtimeChannel(RealtimeClient *client, QString name) : client_(client), name_(std::move(name))
{
    joinTimer_.setSingleShot(true);
    joinTimer_.setInterval(client->settings().replyTimeout);
    connect(&joinTimer_, &QTimer::timeout, this, [this] {
        if (state_ != State::Joining || !client_)
            return;
        debugLog(QStringLiteral("[Realtime] join of %1 timed out").arg(topic()));
        // Withdraw the unanswered join so a late answer cannot bind this channel.
        client_->push(topic(), QStringLiteral("phx_leave"), {}, client_->makeRef(), joinRef_);
        // Cleared only after the leave above has carried it, since the server needs the ref to
        // know which join is withdrawn.
        joinRef_.clear();
        state_ = State::Errored;
        report(Status::TimedOut);
        scheduleRejoin();
    });
    rejoinTimer_.setSingleShot(true);
    connect(&rejoinTimer_, &QTimer::timeout, this, [this] {
        if (wanted_ && client_)
            join();
    });
}

RealtimeChannel::~RealtimeChannel() = default;

QString RealtimeChannel::topic() const
{
    return QStringLiteral("realtime:") + name_;
}

RealtimeChannel &RealtimeChannel::onPostgresChanges(const QString &event, const QString &schema, const QString &table,
                                                    const QString &filter, ChangeCallback callback)
{
    // The new binding has serverId -1 until a join reply assigns one. A join sent for it gets a
    // fresh ref, so frames tagged with the previous join are then ignored.
    bindings_.append(Binding{event, schema, table, filter, std::move(callback)});
    // The server learns of listeners only through a join.
    if (wanted_ && client_)
        join();
    return *this;
}

RealtimeChannel &RealtimeChannel::onPostgresChanges(const QString &event, const QString &schema, const QString &table,
                                                    ChangeCallback callback)
{
    return onPostgresChanges(event, schema, table, QString(), std::move(callback));
}

RealtimeChannel &RealtimeChannel::subscribe(StatusCallback callback)
{
    // A repeated call leaves the first callback in place. After a server close wanted_ is false
    // and subscribing works again, but after leave() client_ is null and the channel stays closed.
    if (!client_ || wanted_)
        return *this;
    statusCallback_ = std::move(callback);
    wanted_ = true;
    rejoinTries_ = 0;
    join();
    return *this;
}

void RealtimeChannel::join()
{
    rejoinTimer_.stop();
    if (client_->isConnected()) {
        sendJoin();
        return;
    }
    // Joining with an empty joinRef_ means waiting for the socket: socketOpened() sends the actual
    // join. The join timer stays off meanwhile, because the client times the connection attempt
    // itself.
    joinTimer_.stop();
    joinRef_.clear();
    state_ = State::Joining;
    client_->ensureConnected();
}

// Listeners are written in the order of bindings_, and bindingsMatch() later compares the server's
// list by position, so this order must be kept.
QJsonObject RealtimeChannel::joinPayload() const
{
    QJsonArray changes;
    for (const Binding &b : bindings_) {
        QJsonObject entry{{QStringLiteral("event"), b.event},
                          {QStringLiteral("schema"), b.schema},
                          {QStringLiteral("table"), b.table}};
        if (!b.filter.isEmpty())
            entry.insert(QStringLiteral("filter"), b.filter);
        changes.append(entry);
    }
    const QJsonObject config{
        {QStringLiteral("broadcast"), QJsonObject{{QStringLiteral("ack"), false}, {QStringLiteral("self"), false}}},
        {QStringLiteral("presence"),
         QJsonObject{{QStringLiteral("key"), QString()}, {QStringLiteral("enabled"), false}}},
        {QStringLiteral("postgres_changes"), changes},
        {QStringLiteral("private"), false}};
    QJsonObject payload{{QStringLiteral("config"), config}};
    if (!client_->accessToken().isEmpty())
        payload.insert(QStringLiteral("access_token"), client_->accessToken());
    return payload;
}

// The same ref is sent as the message ref and the join ref, so the reply can be matched with
// joinRef_. The token is remembered because setAuth() may change it before the answer arrives.
void RealtimeChannel::sendJoin()
{
    rejoinTimer_.stop();
    joinRef_ = client_->makeRef();
    joinToken_ = client_->accessToken();
    state_ = State::Joining;
    client_->push(topic(), QStringLiteral("phx_join"), joinPayload(), joinRef_, joinRef_);
    joinTimer_.start();
}

// The counter rises after its value is used, so the first retry takes the first delay. A
// successful join sets it back to 0.
void RealtimeChannel::scheduleRejoin()
{
    if (wanted_ && client_)
        rejoinTimer_.start(client_->retryDelay(rejoinTries_++));
}

// Serves channels that waited in join() for the socket as well as those that socketDropped() left
// in Errored.
void RealtimeChannel::socketOpened()
{
    if (wanted_ && client_ && state_ != State::Joined)
        sendJoin();
}

// The channel's own rejoin timer stops here because the client's reconnect takes over. Only a
// channel that was joined reports the loss, so a series of failed reconnects does not repeat the
// message.
void RealtimeChannel::socketDropped()
{
    joinTimer_.stop();
    rejoinTimer_.stop();
    joinRef_.clear();
    if (!wanted_)
        return;
    // The client reconnects and rejoins every wanted channel once the socket is open.
    const bool wasJoined = state_ == State::Joined;
    state_ = State::Errored;
    if (wasJoined)
        report(Status::ChannelError, QStringLiteral("connection lost"));
}

void RealtimeChannel::handle(const QString &event, const QJsonObject &payload, const QString &ref,
                             const QString &joinRef)
{
    // Anything addressed to an earlier join of this topic is stale.
    if (joinRef_.isEmpty() || (!joinRef.isEmpty() && joinRef != joinRef_))
        return;
    if (event == QLatin1String("phx_reply")) {
        // Replies to other pushes, such as an access token, carry a different ref and are ignored
        // here.
        if (ref == joinRef_ && state_ == State::Joining)
            onJoinReply(payload);
    } else if (event == QLatin1String("postgres_changes")) {
        if (state_ == State::Joined)
            deliver(payload);
    } else if (event == QLatin1String("phx_close")) {
        // The server ended the channel (for instance a token it no longer accepts).
        joinTimer_.stop();
        rejoinTimer_.stop();
        joinRef_.clear();
        // Clearing wanted_ keeps this channel from being rejoined when the socket next drops or
        // opens.
        wanted_ = false;
        state_ = State::Closed;
        report(Status::Closed);
    } else if (event == QLatin1String("phx_error")) {
        joinTimer_.stop();
        joinRef_.clear();
        // The state is settled before the callback runs, and the retry is scheduled after it: if
        // the callback removes the channel, wanted_ is false and scheduleRejoin() does nothing.
        state_ = State::Errored;
        report(Status::ChannelError, QStringLiteral("channel error"));
        scheduleRejoin();
    } else if (event == QLatin1String("system") &&
               payload.value(QStringLiteral("status")).toString() == QLatin1String("error")) {
        debugLog(QStringLiteral("[Realtime] %1: %2").arg(topic(), payload.value(QStringLiteral("message")).toString()));
    }
}

void RealtimeChannel::onJoinReply(const QJsonObject &payload)
{
    joinTimer_.stop();
    const QJsonObject response = payload.value(QStringLiteral("response")).toObject();
    if (payload.value(QStringLiteral("status")).toString() != QLatin1String("ok")) {
        const QString reason = response.value(QStringLiteral("reason")).toString();
        debugLog(QStringLiteral("[Realtime] join of %1 refused: %2").arg(topic(), reason));
        joinRef_.clear();
        state_ = State::Errored;
        report(Status::ChannelError, reason);
        scheduleRejoin();
        return;
    }
    const QJsonArray answered = response.value(QStringLiteral("postgres_changes")).toArray();
    // A mismatch ends the subscription instead of scheduling a retry. The leave goes out before
    // joinRef_ is cleared because it has to name the join.
    if (!bindingsMatch(answered)) {
        client_->push(topic(), QStringLiteral("phx_leave"), {}, client_->makeRef(), joinRef_);
        joinRef_.clear();
        wanted_ = false;
        state_ = State::Closed;
        report(Status::ChannelError,
               QStringLiteral("mismatch between server and client bindings for postgres changes"));
        return;
    }
    // Ids are assigned by position, which holds only because bindingsMatch() has just confirmed
    // equal length and matching entries.
    for (qsizetype i = 0; i < bindings_.size(); ++i)
        bindings_[i].serverId = answered.at(i).toObject().value(QStringLiteral("id")).toInteger(-1);
    state_ = State::Joined;
    rejoinTries_ = 0;
    // A token set while the join was on its way replaces the one it carried.
    if (joinToken_ != client_->accessToken())
        pushToken(client_->accessToken());
    report(Status::Subscribed);
}

// Every entry must carry a numeric id. A filter missing from the answer reads as an empty string
// and so matches a listener without one, and event names are compared without regard to case.
bool RealtimeChannel::bindingsMatch(const QJsonArray &answered) const
{
    if (answered.size() != bindings_.size())
        return false;
    for (qsizetype i = 0; i < bindings_.size(); ++i) {
        const QJsonObject server = answered.at(i).toObject();
        const Binding &b = bindings_[i];
        if (!server.value(QStringLiteral("id")).isDouble() ||
            server.value(QStringLiteral("event")).toString().compare(b.event, Qt::CaseInsensitive) != 0 ||
            server.value(QStringLiteral("schema")).toString() != b.schema ||
            server.value(QStringLiteral("table")).toString() != b.table ||
            server.value(QStringLiteral("filter")).toString() != b.filter)
            return false;
    }
    return true;
}

// A listener is called when the change lists its server id and its event fits: an UPDATE listing
// id 7 reaches the listener with id 7 if it asked for "*" or "update", but not if it asked for
// "INSERT".
void RealtimeChannel::deliver(const QJsonObject &payload)
{
    const RealtimeChange change = readRealtimeChange(payload);
    const QString joinRef = joinRef_;
    // Callbacks may add listeners or remove this channel: work on a copy and
    // stop as soon as this join is no longer the one in force.
    const QList<Binding> bindings = bindings_;
    for (const Binding &b : bindings) {
        if (state_ != State::Joined || joinRef_ != joinRef)
            return;
        if (change.bindingIds.contains(b.serverId) && b.callback &&
            (b.event == QLatin1String("*") || b.event.compare(change.type, Qt::CaseInsensitive) == 0))
            b.callback(change.type, change.newRow, change.oldRow);
    }
}

// Does nothing while a join is under way; onJoinReply() compares tokens afterwards and sends the
// newer one then.
void RealtimeChannel::pushToken(const QString &token)
{
    if (state_ == State::Joined && client_)
        client_->push(topic(), QStringLiteral("access_token"), {{QStringLiteral("access_token"), token}},
                      client_->makeRef(), joinRef_);
}

void RealtimeChannel::leave()
{
    joinTimer_.stop();
    rejoinTimer_.stop();
    // The leave must be pushed while joinRef_ and client_ are still set. A channel that only waits
    // for the socket has no ref and nothing to withdraw.
    if ((state_ == State::Joined || state_ == State::Joining) && !joinRef_.isEmpty() && client_)
        client_->push(topic(), QStringLiteral("phx_leave"), {}, client_->makeRef(), joinRef_);
    const bool wasWanted = wanted_;
    joinRef_.clear();
    wanted_ = false;
    state_ = State::Closed;
    // Dropped before the report, so a callback that calls subscribe() again has no effect. A
    // channel the server already closed is no longer wanted and does not report Closed twice.
    client_ = nullptr;
    if (wasWanted)
        report(Status::Closed);
}

void RealtimeChannel::report(Status status, const QString &message)
{
    // The callback is copied first, so the running function stays alive even if it subscribes
    // again and replaces statusCallback_.
    if (const StatusCallback callback = statusCallback_)
        callback(status, message);
}

} // namespace zumbel::platform::backend

#include "moc_realtime_channel.cpp"
