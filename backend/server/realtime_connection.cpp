/*
 * Serves one WebSocket client that speaks the Phoenix channel protocol and sends it the row
 * changes it subscribed to. Frames come in through onText() and handle(), which join, leave or
 * re-authorise the channels held by topic in channels_. After each alteration publishInterests()
 * tells the hub what they want; deliver() matches a change against them, checks what the caller
 * may read and pushes it. Replies and pushes leave through send(), which cuts off a slow reader. A
 * channel counted with the hub has to be released once, by takeChannel() or releaseChannels().
 */
#include "backend/server/realtime_connection.h"

#include "backend/server/api_error.h"
#include "backend/server/connection_tally.h"
#include "backend/server/http_server.h"
#include "backend/server/pg_connection.h"
#include "backend/server/realtime_hub.h"
#include "backend/server/traffic_recorder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QWebSocket>
#include <atomic>

namespace zumbel::backend {

namespace {

// Bytes that may wait unsent, 4194304, before send() drops the connection.
constexpr qint64 kMaxQueuedBytes = 4 * 1024 * 1024;
// QWebSocket closes the connection itself on a longer message, so onText() does not see one.
constexpr quint64 kMaxIncomingBytes = 1024 * 1024;

// Atomic, so that threads can draw ids at the same time without a repeat. Ids drawn by a join that
// is then refused are not used again.
std::atomic<qint64> nextBindingId{1};

// Carries a refusal out of join() and parseBinding() to the catch in join(), which sends the
// reason to the client. It does not derive from std::exception, so a handler for that type would
// miss it.
struct JoinError {
    QString reason;
};

// Text that is not valid JSON, or is not an object, gives an empty object and no error.
QJsonObject objectOf(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// The parent of a worker's realtime connections: one timer checks them all for
// silence, rather than a timer (and a wake-up of the worker) for each.
QObject *connectionsOf(WorkerContext &worker, int timeoutSeconds)
{
    // The holder is found by its object name among the direct children of home, so the first
    // connection of a worker creates it and later ones share it.
    const QString name = QStringLiteral("realtime-connections");
    if (auto *found = worker.home->findChild<QObject *>(name, Qt::FindDirectChildrenOnly))
        return found;
    auto *connections = new QObject(worker.home);
    connections->setObjectName(name);
    auto *timer = new QTimer(connections);
    // Checks four times per timeout, within limits: 2 seconds give 500 ms, while 60 seconds would
    // give 15000 ms and are held to 5000. A silent client is thus noticed up to one interval after
    // its timeout.
    timer->setInterval(std::clamp(timeoutSeconds * 1000 / 4, 100, 5000));
    QObject::connect(timer, &QTimer::timeout, connections, [connections] {
        // A dropped connection is deleted later, never while this runs.
        const QObjectList all = connections->children();
        for (QObject *child : all) {
            // The timer is a child of the same holder; the cast passes over it.
            if (auto *connection = qobject_cast<RealtimeConnection *>(child))
                connection->checkAlive();
        }
    });
    timer->start();
    return connections;
}

} // namespace

// address_ is computed from socket_, so the class must declare socket_ before it: members are
// initialised in the order of declaration. The parent is the worker's shared holder, whose timer
// then finds this connection among its children.
RealtimeConnection::RealtimeConnection(RealtimeHub &hub, std::unique_ptr<QWebSocket> socket, PhoenixVersion version,
                                       QByteArray apikey, WorkerContext &worker)
    : QObject(connectionsOf(worker, hub.context().realtimeTimeoutSeconds)), hub_(hub), socket_(std::move(socket)),
      version_(version), apikey_(std::move(apikey)), address_(clientKey(socket_->peerAddress())), worker_(worker)
{
    socket_->setMaxAllowedIncomingMessageSize(kMaxIncomingBytes);
    connect(socket_.get(), &QWebSocket::textMessageReceived, this, &RealtimeConnection::onText);
    connect(socket_.get(), &QWebSocket::binaryMessageReceived, this, [this] {
        // Binary frames carry broadcasts, which this service does not offer.
        socket_->close(QWebSocketProtocol::CloseCodeDatatypeNotSupported,
                       QStringLiteral("binary frames are not supported"));
    });
    // A pong counts as a sign of life, as a text message does in onText().
    connect(socket_.get(), &QWebSocket::pong, this, [this] { lastSeen_.restart(); });
    // Deletion is deferred because the signal can arrive while a method of this object is still
    // running, as when drop() aborts the socket. Until then dropped_ keeps the other methods from
    // acting.
    connect(socket_.get(), &QWebSocket::disconnected, this, [this] {
        dropped_ = true;
        deleteLater();
    });
    // Started here, so a client that never sends anything times out too, counted from the opening.
    lastSeen_.start();
    hub_.attach(this);
}

// After a drop() the channels are gone already and nothing is released twice. The interests are
// withdrawn before the hub forgets the connection.
RealtimeConnection::~RealtimeConnection()
{
    releaseChannels();
    hub_.detach(this);
}

// Removes a channel and gives its place back to the hub. An unknown topic returns an empty Channel
// and releases nothing.
RealtimeConnection::Channel RealtimeConnection::takeChannel(const QString &topic)
{
    const auto it = channels_.constFind(topic);
    if (it == channels_.constEnd())
        return {};
    // Copied out first, since erase() invalidates the iterator.
    Channel channel = *it;
    channels_.erase(it);
    // Released under countedUser, the account the place was reserved or last moved to, so that the
    // hub's count comes out even.
    hub_.releaseChannel(channel.countedUser, address_);
    publishInterests();
    return channel;
}

// Gives back the places of all channels at once. Clearing the map makes a second call, from the
// destructor after drop(), release nothing.
void RealtimeConnection::releaseChannels()
{
    for (const Channel &channel : std::as_const(channels_))
        hub_.releaseChannel(channel.countedUser, address_);
    channels_.clear();
    publishInterests();
}

// Rebuilds the whole list from channels_: two channels with two bindings and one binding give
// three entries, and no bindings give an empty list. Call it after any change to channels_, their
// bindings or their callers. Filters are not part of it; deliver() applies them.
void RealtimeConnection::publishInterests()
{
    QList<RealtimeInterest> interests;
    for (const Channel &channel : std::as_const(channels_)) {
        for (const Binding &b : channel.bindings)
            interests.append(RealtimeInterest{b.table, b.event, channel.caller, realtimeCallerKey(channel.caller)});
    }
    hub_.setInterests(this, interests);
}

void RealtimeConnection::checkAlive()
{
    // Widened before the multiplication, so that a large timeout does not overflow an int.
    if (lastSeen_.elapsed() > qint64(hub_.context().realtimeTimeoutSeconds) * 1000)
        drop("heartbeat timeout");
}

// Ends the channels that listen to row changes with phx_error, upon which a Phoenix client joins
// again and can read its data anew.
void RealtimeConnection::readAgain()
{
    if (dropped_)
        return;
    // A channel without row-change bindings had nothing to miss.
    QList<Channel> ended;
    // Collected first, because takeChannel() alters channels_ and would upset a loop over it. If a
    // push drops the connection midway, the remaining rounds find no channel and send nothing.
    for (const Channel &channel : std::as_const(channels_)) {
        if (!channel.bindings.isEmpty())
            ended << channel;
    }
    for (const Channel &channel : std::as_const(ended)) {
        takeChannel(channel.topic);
        push(channel.topic, channel.joinRef, QStringLiteral("phx_error"), {});
    }
}

// Ends the connection from this side without waiting for the peer.
void RealtimeConnection::drop(const char *why)
{
    if (dropped_)
        return;
    // Set before the socket is touched, as closing it can emit disconnected and lead back into
    // this object.
    dropped_ = true;
    releaseChannels();
    socket_->close(QWebSocketProtocol::CloseCodeGoingAway, QString::fromLatin1(why));
    // Gives the close frame a chance to go out before the abort discards what is still queued.
    socket_->flush();
    // A dead or stalled peer would never finish the closing handshake.
    socket_->abort();
}

// Entry point for each text frame. Even a malformed one counts as a sign of life, since the clock
// restarts before decoding.
void RealtimeConnection::onText(const QString &text)
{
    if (dropped_)
        return;
    lastSeen_.restart();
    recordFrame(version_ == PhoenixVersion::V1 ? "1.0.0" : "2.0.0", true, text.toUtf8());
    const auto message = decodePhoenix(text.toUtf8(), version_);
    if (!message) {
        socket_->close(QWebSocketProtocol::CloseCodeProtocolError, QStringLiteral("malformed message"));
        return;
    }
    handle(*message);
}

// Routes a message by topic first and then by event.
void RealtimeConnection::handle(const PhoenixMessage &m)
{
    // The topic "phoenix" belongs to the connection and not to a channel, so heartbeats are
    // answered without a join.
    if (m.topic == QLatin1String("phoenix")) {
        if (m.event == QLatin1String("heartbeat"))
            reply(m, true, {});
        else
            reply(m, false, {{QStringLiteral("reason"), QStringLiteral("unmatched topic")}});
        return;
    }
    // Has to come before the lookup below, since a topic being joined for the first time is not in
    // channels_ yet.
    if (m.event == QLatin1String("phx_join")) {
        join(m);
        return;
    }
    // From here on the topic is known to be in channels_; leave() and updateToken() rely on that.
    if (!channels_.contains(m.topic)) {
        reply(m, false, {{QStringLiteral("reason"), QStringLiteral("unmatched topic")}});
        return;
    }
    if (m.event == QLatin1String("phx_leave"))
        leave(m);
    else if (m.event == QLatin1String("access_token"))
        updateToken(m);
    else
        reply(m, false, {{QStringLiteral("reason"), QStringLiteral("unsupported event")}});
}

// Checks everything that can be refused, then replaces an earlier channel of the same topic,
// reserves a place, registers the channel and replies. A refusal before the replacement leaves the
// earlier channel running.
void RealtimeConnection::join(const PhoenixMessage &m)
{
    if (!m.topic.startsWith(QLatin1String("realtime:"))) {
        reply(m, false, {{QStringLiteral("reason"), QStringLiteral("unmatched topic")}});
        return;
    }
    try {
        const QJsonObject payload = m.payload.toObject();
        if (!m.payload.isObject() || !payload.value(QStringLiteral("config")).isObject())
            throw JoinError{QStringLiteral("join payload needs a config object")};
        const QJsonObject config = payload.value(QStringLiteral("config")).toObject();
        Channel channel;
        channel.topic = m.topic;
        // Later pushes carry this reference, so that the client can tell this join from an earlier
        // one on the same topic. A client that sends no join_ref gets the message's own ref.
        channel.joinRef = m.joinRef.isNull() ? m.ref : m.joinRef;
        const QJsonValue token = payload.value(QStringLiteral("access_token"));
        if (!token.isUndefined() && !token.isNull() && !token.isString())
            throw JoinError{QStringLiteral("access_token must be a text")};
        try {
            // Without a token the channel runs under the key the socket was opened with. An empty
            // text is still taken as a token and does not fall back to that key.
            channel.caller = callerForToken(token.isString() ? token.toString().toUtf8() : apikey_, hub_.context());
        } catch (const ApiError &e) {
            throw JoinError{QStringLiteral("invalid access token: %1").arg(QString::fromUtf8(e.what()))};
        }
        const bool replacing = channels_.contains(m.topic);
        // The limits are not checked for a rejoin, which gives up one place for the one it takes.
        const QString user = channel.caller.userId();
        // Checked before the bindings, whose filters each cost a query.
        if (!replacing && channels_.size() >= kMaxChannelsPerSocket)
            throw JoinError{
                QStringLiteral("too many channels on this connection (at most %1)").arg(kMaxChannelsPerSocket)};
        if (!replacing) {
            if (const QString refusal = hub_.channelRefusal(user, address_); !refusal.isEmpty())
                throw JoinError{refusal};
        }
        const QJsonValue changes = config.value(QStringLiteral("postgres_changes"));
        if (!changes.isUndefined() && !changes.isNull() && !changes.isArray())
            throw JoinError{QStringLiteral("postgres_changes must be an array")};
        const auto tables = hub_.tables();
        QJsonArray answered;
        // An absent or null list converts to an empty array, so a channel without bindings is
        // accepted. One bad entry refuses the whole join.
        for (const QJsonValue &c : changes.toArray()) {
            Binding b = parseBinding(c, *tables);
            QJsonObject echo = b.echo;
            // The client gets its entry back with the id added; deliver() later names the matching
            // bindings by these ids.
            echo.insert(QStringLiteral("id"), b.id);
            answered.append(echo);
            channel.bindings << b;
        }
        if (replacing) // a second join replaces the first
            closeChannel(m.topic, QString());
        // This call takes the place; channelRefusal() above was an early look, and the answer may
        // differ by now. It follows closeChannel() so that a replaced channel has given back its
        // place first.
        if (const QString refusal = hub_.reserveChannel(user, address_); !refusal.isEmpty())
            throw JoinError{refusal};
        // Set only once the place is reserved, so that a release names the right account.
        channel.countedUser = user;
        channels_.insert(m.topic, channel);
        // Published before the reply, so that a client told "ok" is already registered with the
        // hub.
        publishInterests();
        reply(m, true, {{QStringLiteral("postgres_changes"), answered}});
        if (!channel.bindings.isEmpty()) {
            // mid(9) cuts off "realtime:", which is nine characters long: realtime:room1 becomes
            // room1.
            push(m.topic, channel.joinRef, QStringLiteral("system"),
                 {{QStringLiteral("message"), QStringLiteral("Subscribed to PostgreSQL")},
                  {QStringLiteral("status"), QStringLiteral("ok")},
                  {QStringLiteral("extension"), QStringLiteral("postgres_changes")},
                  {QStringLiteral("channel"), m.topic.mid(9)}});
        }
    } catch (const JoinError &e) {
        reply(m, false, {{QStringLiteral("reason"), e.reason}});
    }
}

// Validates one postgres_changes entry and converts its filter value to the column's type. Throws
// JoinError on anything it cannot serve.
RealtimeConnection::Binding RealtimeConnection::parseBinding(const QJsonValue &value, const RealtimeTables &tables)
{
    if (!value.isObject())
        throw JoinError{QStringLiteral("each postgres_changes entry must be an object")};
    const QJsonObject o = value.toObject();
    Binding b;
    b.id = nextBindingId++;
    for (const char *key : {"event", "schema", "table", "filter"}) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            continue;
        if (!v.isString())
            throw JoinError{QStringLiteral("postgres_changes %1 must be a text").arg(QLatin1String(key))};
        // Keeps the client's own spelling for the reply, while the fields below are normalised.
        b.echo.insert(QLatin1String(key), v);
    }
    // Lower case is accepted. A missing event reads as empty text and is refused, as is a missing
    // schema below.
    b.event = o.value(QStringLiteral("event")).toString().toUpper();
    if (b.event != QLatin1String("*") && b.event != QLatin1String("INSERT") && b.event != QLatin1String("UPDATE") &&
        b.event != QLatin1String("DELETE"))
        throw JoinError{QStringLiteral("postgres_changes event must be *, INSERT, UPDATE or DELETE")};
    if (o.value(QStringLiteral("schema")).toString() != QLatin1String("public"))
        throw JoinError{QStringLiteral("only the schema public is served")};
    b.table = o.value(QStringLiteral("table")).toString();
    // An empty table name stands for all tables from here on, whether the client sent "*" or
    // nothing.
    if (b.table == QLatin1String("*"))
        b.table.clear();
    if (!b.table.isEmpty() && !tables.contains(b.table))
        throw JoinError{QStringLiteral("unknown table public.%1").arg(b.table)};
    const QString filter = o.value(QStringLiteral("filter")).toString();
    if (filter.isEmpty())
        return b;
    const qsizetype eq = filter.indexOf(u'=');
    // A filter class_id=eq.42 has its sign at 8, "eq." at 9 to 11 and the value from 12, so column
    // class_id and value 42. The test eq <= 0 catches both a missing sign (-1) and an empty column
    // name (0).
    if (b.table.isEmpty() || eq <= 0 || filter.mid(eq + 1, 3) != QLatin1String("eq."))
        throw JoinError{QStringLiteral("filter must read <column>=eq.<value> on one table")};
    b.filterColumn = filter.left(eq);
    b.filterValue = filter.mid(eq + 4);
    const RealtimeTable &table = tables[b.table];
    // The column must be known before its type is looked up, as that type becomes part of the SQL
    // text below.
    if (!table.columns.contains(b.filterColumn))
        throw JoinError{QStringLiteral("unknown column %1 of public.%2").arg(b.filterColumn, b.table)};
    try {
        // The type name comes from the catalog; the value is a parameter.
        const PgResult r = worker_.db().exec("select jsonb_build_array(cast($1::text as " +
                                                 table.columnType.value(b.filterColumn).toUtf8() + "))::text",
                                             {PgParam::text(b.filterValue)});
        // The database does the conversion, so that the value compares equal to the one in a row's
        // JSON: "042" on an integer column becomes the number 42. It travels in a one-element
        // array because QJsonDocument holds an array or an object at the top.
        b.filterJson = QJsonDocument::fromJson(r.bytes(0, 0)).array().at(0);
    } catch (const PgError &e) {
        throw JoinError{QStringLiteral("invalid filter value: %1").arg(e.message())};
    }
    return b;
}

// Takes the channel out first, so that no change is delivered to it after the reply.
void RealtimeConnection::leave(const PhoenixMessage &m)
{
    const Channel channel = takeChannel(m.topic);
    reply(m, true, {});
    push(m.topic, channel.joinRef, QStringLiteral("phx_close"), {});
}

// Puts a fresh token on a joined channel. A token that fails closes the channel instead of leaving
// it on the old one.
void RealtimeConnection::updateToken(const PhoenixMessage &m)
{
    const QJsonValue token = m.payload.toObject().value(QStringLiteral("access_token"));
    try {
        if (!token.isString())
            throw ApiError::unauthorized(QStringLiteral("access_token must be a text"));
        const Caller caller = callerForToken(token.toString().toUtf8(), hub_.context());
        // The topic is present, as handle() has checked, so the lookup does not insert an empty
        // channel.
        Channel &channel = channels_[m.topic];
        // A token of another account moves the channel to that account's allowance.
        if (const QString refusal = hub_.moveChannel(channel.countedUser, caller.userId()); !refusal.isEmpty()) {
            // countedUser still names the former account here, and that is the one closeChannel()
            // releases.
            closeChannel(m.topic, refusal);
            return;
        }
        channel.countedUser = caller.userId();
        channel.caller = caller;
        // The interests contain the caller, so the hub needs them again even though the bindings
        // are the same.
        publishInterests();
    } catch (const ApiError &e) {
        closeChannel(m.topic, QStringLiteral("invalid access token: %1").arg(QString::fromUtf8(e.what())));
    }
}

// Closes a channel from the server's side. An empty message, as for a channel replaced by a new
// join, leaves out the error notice and sends phx_close alone.
void RealtimeConnection::closeChannel(const QString &topic, const QString &message)
{
    const Channel channel = takeChannel(topic);
    if (!message.isEmpty()) {
        push(topic, channel.joinRef, QStringLiteral("system"),
             {{QStringLiteral("message"), message},
              {QStringLiteral("status"), QStringLiteral("error")},
              {QStringLiteral("extension"), QStringLiteral("system")},
              {QStringLiteral("channel"), topic.mid(9)}});
    }
    push(topic, channel.joinRef, QStringLiteral("phx_close"), {});
}

// Sends one change to the channels that match it. The decided map holds visibility results by
// caller key; a caller missing from it is checked here on the worker's own connection.
void RealtimeConnection::deliver(const std::shared_ptr<const RowChange> &change,
                                 const std::shared_ptr<const RealtimeVisibilities> &decided)
{
    if (dropped_ || channels_.isEmpty())
        return;
    // Kept in a local for the whole call, because table below refers into it.
    const auto tables = hub_.tables();
    const auto found = tables->constFind(change->table);
    if (found == tables->constEnd() || !found->published)
        return;
    const RealtimeTable &table = *found;
    const bool deleted = change->operation == QLatin1String("DELETE");
    // Results found here go into this connection's own copy; the shared map stays as it is.
    RealtimeVisibilities byCaller = *decided;
    QJsonObject oldRow;
    // A copy of the topics, since closeChannel() and a drop inside push() alter channels_ during
    // the loop. For the same reason each round tests dropped_ and looks the topic up again.
    const QStringList topics = channels_.keys();
    for (const QString &topic : topics) {
        if (dropped_)
            return;
        const auto it = channels_.constFind(topic);
        if (it == channels_.constEnd())
            continue;
        // A copy that outlives the removal of the original; the pointers in matching refer to its
        // bindings.
        const Channel channel = *it;
        QList<const Binding *> matching;
        for (const Binding &b : channel.bindings) {
            if ((b.table.isEmpty() || b.table == change->table) &&
                (b.event == QLatin1String("*") || b.event == change->operation))
                matching << &b;
        }
        if (matching.isEmpty())
            continue;
        // Expiry is tested once a change matches, before any row is read for the caller.
        if (tokenExpired(channel.caller)) {
            closeChannel(topic, QStringLiteral("Token has expired"));
            continue;
        }
        const QByteArray who = realtimeCallerKey(channel.caller);
        auto seen = byCaller.constFind(who);
        if (seen == byCaller.constEnd()) {
            RealtimeVisibility checked; // without a session it reads as nothing, as a failed check
            try {
                checked = checkVisibility(worker_.db(), channel.caller, table, *change);
            } catch (const PgError &e) {
                qWarning("realtime: no database session for a check: %s", qPrintable(e.message()));
            }
            // Stored even when the check failed, so several channels of one caller cost one check
            // per change.
            seen = byCaller.insert(who, checked);
        }
        const RealtimeVisibility &shown = *seen;
        if (!shown.readable)
            continue;
        // Parsed once, at the first channel that needs it, and used again for the rest.
        if (deleted && oldRow.isEmpty())
            oldRow = objectOf(change->oldRow);
        // Filters are compared here, on the row already read.
        const QJsonObject &row = deleted ? oldRow : shown.record;
        QJsonArray ids;
        for (const Binding *b : matching) {
            // Bindings 7 without a filter and 8 with class_id=eq.42 give ids [7] for a row whose
            // class_id is 43, and [7, 8] for 42.
            if (b->filterColumn.isEmpty() || row.value(b->filterColumn) == b->filterJson)
                ids.append(b->id);
        }
        if (ids.isEmpty())
            continue;
        QJsonObject old;
        // A delete carries the whole old row, and so does an update whose old row the caller may
        // read. Any other update carries the primary key alone, and an insert an empty object.
        if (change->operation == QLatin1String("DELETE") ||
            (change->operation == QLatin1String("UPDATE") && shown.oldReadable))
            old = objectOf(change->oldRow);
        else if (change->operation == QLatin1String("UPDATE"))
            old = objectOf(change->primaryKey);
        const QJsonObject data{{QStringLiteral("schema"), QStringLiteral("public")},
                               {QStringLiteral("table"), change->table},
                               {QStringLiteral("commit_timestamp"), change->commitTimestamp},
                               {QStringLiteral("type"), change->operation},
                               {QStringLiteral("record"), shown.record},
                               {QStringLiteral("old_record"), old},
                               {QStringLiteral("columns"), table.columnsJson},
                               {QStringLiteral("errors"), QJsonValue()}};
        // One message per channel, however many of its bindings matched.
        push(topic, channel.joinRef, QStringLiteral("postgres_changes"),
             {{QStringLiteral("ids"), ids}, {QStringLiteral("data"), data}});
    }
}

// Repeats the reference and topic of the request, by which the client pairs the answer with what
// it sent.
void RealtimeConnection::reply(const PhoenixMessage &to, bool ok, const QJsonObject &response)
{
    send(PhoenixMessage{to.joinRef, to.ref, to.topic, QStringLiteral("phx_reply"),
                        QJsonObject{{QStringLiteral("status"), ok ? QStringLiteral("ok") : QStringLiteral("error")},
                                    {QStringLiteral("response"), response}}});
}

void RealtimeConnection::push(const QString &topic, const QJsonValue &joinRef, const QString &event,
                              const QJsonObject &payload)
{
    // The null ref marks a message that answers no request.
    send(PhoenixMessage{joinRef, QJsonValue(), topic, event, payload});
}

// The one way out for frames. Callers must expect that it can drop the connection and empty
// channels_; after that it discards what it is given.
void RealtimeConnection::send(const PhoenixMessage &m)
{
    if (dropped_)
        return;
    // A client that does not read what it is sent is cut off rather than buffered without end.
    if (socket_->bytesToWrite() > kMaxQueuedBytes) {
        drop("too slow");
        return;
    }
    const QByteArray frame = encodePhoenix(m, version_);
    recordFrame(version_ == PhoenixVersion::V1 ? "1.0.0" : "2.0.0", false, frame);
    socket_->sendTextMessage(QString::fromUtf8(frame));
}

} // namespace zumbel::backend

#include "moc_realtime_connection.cpp"
