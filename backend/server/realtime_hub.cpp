/*
 * Carries row changes from Postgres notifications to the websocket connections that listen for
 * them. One libpq session on the hub's own thread hears the ids, and drain() takes each through
 * dispatch(): read the change, gather its audience, check what each caller may read, post the
 * outcome to the connections' threads. Workers call in from their own threads to accept sockets,
 * declare interests and count channels; the tables they share with the hub are guarded by mutex_,
 * while the session, its notifier and readLast_ belong to the hub thread. After a lost session the
 * hub connects again and asks connections to read anew.
 */
#include "backend/server/realtime_hub.h"

#include "backend/server/api_error.h"
#include "backend/server/http_server.h"
#include "backend/server/pg_connection.h"
#include "backend/server/realtime_connection.h"
#include "backend/server/server_context.h"

#include <QMetaObject>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>
#include <exception>
#include <libpq-fe.h>

namespace zumbel::backend {

namespace {

constexpr int kRetryIntervalMs = 1000;

// The first match wins when a key is repeated. present tells a key given with an empty value from
// one that is absent, which the returned string cannot.
QString queryValue(const QList<std::pair<QString, QString>> &query, const QString &key, bool *present)
{
    for (const auto &[k, v] : query) {
        if (k == key) {
            *present = true;
            return v;
        }
    }
    *present = false;
    return {};
}

// The group of listeners an interest belongs to.
QByteArray listenersKey(const RealtimeInterest &interest)
{
    // The expiry is part of the key because audienceOf() tests it once per group, on the group's
    // stored caller: the same caller with a renewed token must land in another group. 17
    // significant digits tell any two doubles apart, and the zero bytes keep the three parts from
    // running together.
    const QJsonValue exp = interest.caller.claims.value(QStringLiteral("exp"));
    return interest.event.toUtf8() + '\0' + interest.callerKey + '\0' +
        (exp.isDouble() ? QByteArray::number(exp.toDouble(), 'g', 17) : QByteArray());
}

} // namespace

// The timers are children of the hub, so they move with it to its thread in start(). They are only
// set up here and first started over there, as a Qt timer must be started on the thread it lives
// on.
RealtimeHub::RealtimeHub(ServerContext &context, std::function<std::unique_ptr<PgConnection>()> connect,
                         QObject *parent)
    : QObject(parent), context_(context), connect_(std::move(connect))
{
    pruneTimer_ = new QTimer(this);
    pruneTimer_->setInterval(context_.realtimePruneSeconds * 1000);
    QObject::connect(pruneTimer_, &QTimer::timeout, this, &RealtimeHub::prune);
    retryTimer_ = new QTimer(this);
    retryTimer_->setSingleShot(true);
    retryTimer_->setInterval(kRetryIntervalMs);
    QObject::connect(retryTimer_, &QTimer::timeout, this, &RealtimeHub::listen);
}

RealtimeHub::~RealtimeHub()
{
    if (!thread_)
        return;
    // Its notifier, timers and connection end on its own thread; then it comes
    // back here to be destroyed.
    QThread *here = QThread::currentThread();
    QMetaObject::invokeMethod(
        this,
        [this, here] {
            // The notifier goes before the session whose socket it watches. moveToThread() works
            // only from the thread the object currently lives on, so it is called here, as the
            // last step.
            delete notifier_;
            notifier_ = nullptr;
            pruneTimer_->stop();
            retryTimer_->stop();
            conn_.reset();
            moveToThread(here);
        },
        Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
    delete thread_;
}

// Returns once the session listens, or throws what kept it from doing so; unlike listen(), it does
// not retry. The hub must have no parent, since Qt does not move a child object to another thread.
// Must not be called from the hub thread, where the blocking call would wait for itself.
void RealtimeHub::start()
{
    if (!thread_) {
        thread_ = new QThread;
        thread_->setObjectName(QStringLiteral("realtime-hub"));
        moveToThread(thread_);
        thread_->start();
    }
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        this,
        [this, &failure] {
            // An exception must not leave a function run by Qt's event loop, so it is carried over
            // to the waiting thread. The reference to failure stays valid because that thread
            // blocks until this is done.
            try {
                connectListener();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure)
        std::rethrow_exception(failure);
}

// The tables are loaded before listening starts, so that dispatch() has them for the first change.
// The notifier is made anew for each session, as it is bound to that session's socket.
void RealtimeHub::connectListener()
{
    conn_ = connect_();
    conn_->exec("set role realtime_reader");
    reloadTables(*conn_);
    conn_->exec("listen zumbel_realtime");
    notifier_ = new QSocketNotifier(PQsocket(conn_->raw()), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &RealtimeHub::drain);
    pruneTimer_->start();
}

// Connects again after a loss, called by lost() and then by the retry timer. On failure conn_ is
// reset, which makes prune() do nothing meanwhile, and the single-shot timer is armed for one more
// attempt.
void RealtimeHub::listen()
{
    try {
        connectListener();
    } catch (const std::exception &) {
        conn_.reset();
        retryTimer_->start();
        return;
    }
    // What was committed while no session listened was never heard of.
    const QList<RealtimeConnection *> all = connections();
    qInfo("realtime listener connected again; the channels of %lld sockets are asked to join again",
          qlonglong(all.size()));
    askToReadAgain(all);
}

// A snapshot: its pointers may be detached by the time they are used, so askToReadAgain() looks
// each one up again before touching it.
QList<RealtimeConnection *> RealtimeHub::connections() const
{
    QMutexLocker lock(&mutex_);
    return connections_.values();
}

void RealtimeHub::askToReadAgain(const QList<RealtimeConnection *> &asked)
{
    // Held over both the lookup and the posting: detach() needs the same mutex, so a connection
    // found here cannot be detached before its call is queued.
    QMutexLocker lock(&mutex_);
    for (RealtimeConnection *c : asked) {
        if (!connections_.contains(c))
            continue;
        // Queued to the connection's own thread, after what was delivered to it before.
        QMetaObject::invokeMethod(
            c, [c] { c->readAgain(); }, Qt::QueuedConnection);
    }
}

// Callers must return right after this: conn_ is then either a new session or null, and results or
// ids of the old one mean nothing any more. The first attempt to connect again is made at once,
// without waiting for the retry timer.
void RealtimeHub::lost()
{
    qWarning("realtime listener lost its connection: %s",
             qPrintable(QString::fromUtf8(PQerrorMessage(conn_->raw())).trimmed()));
    // Off before the event loop looks at the socket libpq has closed; it may
    // be the notifier whose signal runs this.
    notifier_->setEnabled(false);
    notifier_->deleteLater();
    notifier_ = nullptr;
    conn_.reset();
    listen();
}

// The query runs before the mutex is taken, so workers do not wait for the database. Whoever
// already holds the pointer from tables() keeps the old set; if loading throws, the old set stays
// in place.
void RealtimeHub::reloadTables(PgConnection &conn)
{
    auto tables = loadRealtimeTables(conn);
    QMutexLocker lock(&mutex_);
    tables_ = std::move(tables);
}

std::shared_ptr<const RealtimeTables> RealtimeHub::tables() const
{
    QMutexLocker lock(&mutex_);
    return tables_;
}

// Returns the protocol version, or nothing with refusal filled in; on success refusal is left
// untouched. The path is checked first, then the key, then the version.
std::optional<PhoenixVersion> RealtimeHub::checkUpgrade(const QString &path,
                                                        const QList<std::pair<QString, QString>> &query,
                                                        const QByteArray &apikeyHeader, const ServerContext &context,
                                                        HttpResponse *refusal)
{
    if (path != QLatin1String(kRealtimePath)) {
        *refusal = HttpResponse::json(404, QByteArray(R"({"message":"no Route matched with those values"})"));
        return std::nullopt;
    }
    bool present = false;
    HttpRequest keyed;
    const QString key = queryValue(query, QStringLiteral("apikey"), &present);
    // A key in the query takes precedence over the header, even when it is empty. accept() picks
    // the key the same way, so the connection keeps the one that was checked.
    keyed.headers.insert("apikey", present ? key.toUtf8() : apikeyHeader);
    try {
        requireApiKey(keyed, context);
    } catch (const ApiError &e) {
        *refusal = e.response();
        return std::nullopt;
    }
    const QString vsn = queryValue(query, QStringLiteral("vsn"), &present);
    // Without vsn a Phoenix server speaks 1.0.0.
    const auto version = present ? phoenixVersion(vsn) : std::optional(PhoenixVersion::V1);
    if (!version)
        *refusal = HttpResponse::json(400, QByteArray(R"({"message":"unsupported serializer version"})"));
    return version;
}

void RealtimeHub::accept(std::unique_ptr<QWebSocket> socket, WorkerContext &worker)
{
    const QUrl url = socket->requestUrl();
    const auto query = HttpRequest::parseQuery(url.query(QUrl::FullyEncoded).toUtf8());
    HttpResponse refusal;
    const auto version = checkUpgrade(url.path(), query, socket->request().rawHeader("apikey"), context_, &refusal);
    if (!version) {
        // The payload of a websocket close frame is at most 125 bytes, two of them the code, which
        // leaves 123 for the reason; hence the cut at 120.
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QString::fromUtf8(refusal.body.left(120)));
        QWebSocket *raw = socket.release();
        raw->deleteLater();
        return;
    }
    QByteArray apikey;
    bool present = false;
    apikey = queryValue(query, QStringLiteral("apikey"), &present).toUtf8();
    if (!present)
        apikey = socket->request().rawHeader("apikey");
    // The connection takes over the socket. The hub refers to connections by plain pointers and
    // does not delete them.
    new RealtimeConnection(*this, std::move(socket), *version, apikey, worker);
}

void RealtimeHub::attach(RealtimeConnection *connection)
{
    QMutexLocker lock(&mutex_);
    connections_.insert(connection);
}

// Once this returns, nothing more is posted to the connection, since deliver() and
// askToReadAgain() skip whatever is not in connections_. setInterests() locks the mutex itself, so
// it comes before the lock here.
void RealtimeHub::detach(RealtimeConnection *connection)
{
    setInterests(connection, {});
    QMutexLocker lock(&mutex_);
    connections_.remove(connection);
}

// Replaces the connection's whole list; an empty one removes it. Both halves run under one lock,
// so that a change being dispatched sees either the old list or the new one.
void RealtimeHub::setInterests(RealtimeConnection *connection, const QList<RealtimeInterest> &interests)
{
    QMutexLocker lock(&mutex_);
    // Undoes the list stored last time, entry by entry. A connection is counted once per interest:
    // two channels with the same table, event and caller make 2, and only taking back both brings
    // it to 0 and removes it. Emptied groups and tables go as well, so that they do not pile up.
    for (const RealtimeInterest &i : interests_.value(connection)) {
        const auto table = listeners_.find(i.table);
        if (table == listeners_.end())
            continue;
        const auto group = table->find(listenersKey(i));
        if (group == table->end())
            continue;
        const auto counted = group->connections.find(connection);
        if (counted != group->connections.end() && --*counted <= 0)
            group->connections.erase(counted);
        if (group->connections.isEmpty())
            table->erase(group);
        if (table->isEmpty())
            listeners_.erase(table);
    }
    if (interests.isEmpty()) {
        interests_.remove(connection);
        return;
    }
    interests_.insert(connection, interests);
    for (const RealtimeInterest &i : interests) {
        QHash<QByteArray, Listeners> &table = listeners_[i.table];
        const QByteArray key = listenersKey(i);
        auto group = table.find(key);
        if (group == table.end())
            group = table.insert(key, Listeners{i.event, i.caller, i.callerKey, {}});
        ++group->connections[connection];
    }
}

// The caller must hold mutex_. Without a user id the address limit alone applies. The comparison
// is with the channels already counted, so the last one allowed is taken at one below the limit
// and the next is refused. An empty string means no refusal.
QString RealtimeHub::refusalLocked(const QString &userId, const QString &address) const
{
    if (!userId.isEmpty() && userChannels_.value(userId) >= kMaxChannelsPerUser)
        return QStringLiteral("too many channels for this user (at most %1)").arg(kMaxChannelsPerUser);
    if (addressChannels_.value(address) >= kMaxChannelsPerAddress)
        return QStringLiteral("too many channels from this address (at most %1)").arg(kMaxChannelsPerAddress);
    return {};
}

// Counts nothing, so the answer may be outdated by the time a channel is taken; reserveChannel()
// decides.
QString RealtimeHub::channelRefusal(const QString &userId, const QString &address) const
{
    QMutexLocker lock(&mutex_);
    return refusalLocked(userId, address);
}

// Check and count happen under one lock, so two workers cannot both take the last free place. Each
// success has to be matched by one releaseChannel() with the user the channel is counted for by
// then.
QString RealtimeHub::reserveChannel(const QString &userId, const QString &address)
{
    QMutexLocker lock(&mutex_);
    QString refusal = refusalLocked(userId, address);
    if (!refusal.isEmpty())
        return refusal;
    if (!userId.isEmpty())
        ++userChannels_[userId];
    ++addressChannels_[address];
    return {};
}

// An empty user id is never counted, so it is not found here and only the address is lowered.
// Counts that reach 0 are removed to keep the hashes small.
void RealtimeHub::releaseChannel(const QString &userId, const QString &address)
{
    QMutexLocker lock(&mutex_);
    for (auto [counts, key] : {std::pair{&userChannels_, &userId}, std::pair{&addressChannels_, &address}}) {
        const auto it = counts->find(*key);
        if (it != counts->end() && --*it <= 0)
            counts->erase(it);
    }
}

// Changes the user a channel is counted for; its address count stays. The limit is checked before
// anything is altered, so after a refusal the channel still counts for the old user. Staying with
// the same user succeeds even at the limit.
QString RealtimeHub::moveChannel(const QString &fromUserId, const QString &toUserId)
{
    QMutexLocker lock(&mutex_);
    if (fromUserId == toUserId)
        return {};
    if (!toUserId.isEmpty() && userChannels_.value(toUserId) >= kMaxChannelsPerUser)
        return QStringLiteral("too many channels for this user (at most %1)").arg(kMaxChannelsPerUser);
    if (!fromUserId.isEmpty()) {
        const auto it = userChannels_.find(fromUserId);
        if (it != userChannels_.end() && --*it <= 0)
            userChannels_.erase(it);
    }
    if (!toUserId.isEmpty())
        ++userChannels_[toUserId];
    return {};
}

void RealtimeHub::drain()
{
    if (!PQconsumeInput(conn_->raw()))
        return lost();
    // Reading a change runs a query, and libpq queues any notification that
    // arrives meanwhile without waking the socket notifier again: keep
    // collecting until the queue stays empty.
    for (;;) {
        // The ids are collected before any is dispatched, because dispatching runs queries on this
        // same session and these may queue further notifications. A payload that is not a number
        // is skipped. When the session is lost midway the remaining ids are given up, which the
        // request to read again makes up for.
        QList<qint64> ids;
        while (PGnotify *n = PQnotifies(conn_->raw())) {
            bool ok = false;
            const qint64 id = QByteArray(n->extra).toLongLong(&ok);
            if (ok)
                ids << id;
            PQfreemem(n);
        }
        if (ids.isEmpty())
            return;
        for (qint64 id : ids) {
            dispatch(id);
            // The session may have ended in any of its statements.
            if (conn_->isBroken())
                return lost();
        }
    }
}

// Visibility is checked once per caller, however many connections share it, and without holding
// the mutex, as each check may wait for the database.
void RealtimeHub::dispatch(qint64 changeId)
{
    const std::shared_ptr<const RowChange> change = readChange(changeId);
    if (!change)
        return;
    const auto tables = this->tables();
    const auto found = tables->constFind(change->table);
    if (found == tables->constEnd() || !found->published)
        return;
    const RealtimeTable &table = *found;
    const Audience audience = audienceOf(*change, table);

    // A connection has the change as soon as every caller of its channels is
    // decided, rather than after everyone's check.
    QList<Delivery> ready;
    // Connections with nothing but expired callers have no check to wait for and get the change at
    // once, with no decisions. Those that also have live callers wait for these below.
    for (RealtimeConnection *c : audience.expired) {
        if (!audience.callersOf.contains(c))
            ready.append({c, std::make_shared<const RealtimeVisibilities>()});
    }
    deliver(change, ready);
    QHash<RealtimeConnection *, qsizetype> undecided;
    for (auto it = audience.callersOf.cbegin(); it != audience.callersOf.cend(); ++it)
        undecided.insert(it.key(), it->size());
    RealtimeVisibilities decided;
    QSet<QByteArray> readers;
    for (const QByteArray &key : checkOrder(audience, change->table)) {
        if (conn_->isBroken())
            return; // no more checks without a session
        const Readers &group = audience.readers[key];
        const RealtimeVisibility v = checkVisibility(*conn_, group.caller, table, *change);
        // A check stopped short may have withheld the change from its readers;
        // a lost session is seen to once the hub listens again.
        if (v.undecided && !conn_->isBroken())
            askToReadAgain(group.connections);
        decided.insert(key, v);
        if (v.readable)
            readers.insert(key);
        std::shared_ptr<const RealtimeVisibilities> thisOnly; // for connections of this caller alone
        ready.clear();
        for (RealtimeConnection *c : group.connections) {
            // Counts down the callers still to be checked. A connection with callers A and B
            // starts at 2, is passed over after A, and after B reaches 0 and gets both decisions
            // in one delivery.
            if (--undecided[c] > 0)
                continue;
            const QList<QByteArray> &callers = audience.callersOf[c];
            // An expired caller is reason enough to deliver, even if none of the live ones may
            // read the row. Otherwise a change that no caller of the connection reads is not sent
            // to it.
            bool reads = audience.expired.contains(c);
            for (const QByteArray &k : callers)
                reads |= decided[k].readable;
            if (!reads)
                continue;
            if (callers.size() > 1) {
                auto own = std::make_shared<RealtimeVisibilities>();
                for (const QByteArray &k : callers)
                    own->insert(k, decided[k]);
                ready.append({c, std::move(own)});
                continue;
            }
            // Built once and shared by the connections that have this caller alone, instead of one
            // map for each.
            if (!thisOnly)
                thisOnly = std::make_shared<const RealtimeVisibilities>(RealtimeVisibilities{{key, v}});
            ready.append({c, thisOnly});
        }
        deliver(change, ready);
    }
    // Reached only when all callers were checked; after a lost session the earlier set stays.
    readLast_.insert(change->table, readers);
}

// Returns null when the row is gone, for instance pruned, or cannot be read; dispatch() then drops
// the change. A null old_row becomes an empty byte array, and the commit time is given in UTC
// whatever the session's time zone.
std::shared_ptr<const RowChange> RealtimeHub::readChange(qint64 changeId)
{
    auto change = std::make_shared<RowChange>();
    try {
        const PgResult r = conn_->exec("select table_name, operation, primary_key::text, old_row::text,"
                                       " to_char(committed_at at time zone 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')"
                                       " from private.realtime_changes where id = $1",
                                       {PgParam::text(QByteArray::number(changeId))});
        if (r.rows() != 1)
            return nullptr;
        change->id = changeId;
        change->table = r.text(0, 0);
        change->operation = r.text(0, 1);
        change->primaryKey = r.bytes(0, 2);
        change->oldRow = r.isNull(0, 3) ? QByteArray() : r.bytes(0, 3);
        change->commitTimestamp = r.text(0, 4);
    } catch (const PgError &e) {
        qWarning("realtime: cannot read change %lld: %s", changeId, qPrintable(e.message()));
        // Unread, it reaches no one: whoever listens reads anew (a lost
        // session is seen to once the hub listens again).
        if (stoppedFromOutside(e) && !conn_->isBroken())
            askToReadAgain(connections());
        return nullptr;
    }
    return change;
}

// Copies what dispatch() needs, so that the mutex is released before the checks begin.
RealtimeHub::Audience RealtimeHub::audienceOf(const RowChange &change, const RealtimeTable &table) const
{
    Audience audience;
    QMutexLocker lock(&mutex_);
    // Interests in every table are kept under the empty name, so both keys are looked up.
    for (const QString &key : {change.table, QString()}) {
        const auto listening = listeners_.constFind(key);
        if (listening == listeners_.constEnd())
            continue;
        for (const Listeners &l : *listening) {
            if (l.event != QLatin1String("*") && l.event != change.operation)
                continue;
            if (tokenExpired(l.caller)) {
                for (auto c = l.connections.keyBegin(); c != l.connections.keyEnd(); ++c)
                    audience.expired.insert(*c);
                continue;
            }
            // A role that reads none of the table's rows is no reader.
            if (!mayReadAny(l.caller, table))
                continue;
            auto readers = audience.readers.find(l.callerKey);
            if (readers == audience.readers.end())
                readers = audience.readers.insert(l.callerKey, Readers{l.caller, {}});
            for (auto c = l.connections.keyBegin(); c != l.connections.keyEnd(); ++c) {
                QList<QByteArray> &callers = audience.callersOf[*c];
                // A caller may match through several groups, as with * and UPDATE on the same
                // table. Listing it once per connection matters for dispatch(), whose countdown
                // starts at the length of this list and drops by one per checked caller: a double
                // entry would keep it from reaching 0.
                if (callers.contains(l.callerKey))
                    continue;
                callers.append(l.callerKey);
                readers->connections.append(*c);
            }
        }
    }
    return audience;
}

// Puts the callers that could read this table's previous change first, as they are likely to read
// this one too and so get it sooner. Only the order is affected; the others are still checked.
// With A, B and C listening and C the last reader, C comes first.
QList<QByteArray> RealtimeHub::checkOrder(const Audience &audience, const QString &table) const
{
    const QSet<QByteArray> readLast = readLast_.value(table);
    QList<QByteArray> first;
    QList<QByteArray> then;
    for (auto it = audience.readers.keyBegin(); it != audience.readers.keyEnd(); ++it)
        (readLast.contains(*it) ? first : then).append(*it);
    return first + then;
}

// The queued call holds shared pointers, so the change and the decisions live until the last
// connection is done with them.
void RealtimeHub::deliver(const std::shared_ptr<const RowChange> &change, const QList<Delivery> &deliveries)
{
    if (deliveries.isEmpty())
        return;
    QMutexLocker lock(&mutex_);
    for (const auto &[c, decided] : deliveries) {
        if (!connections_.contains(c))
            continue;
        // Queued to the connection's own thread; dropped if it is gone by then.
        QMetaObject::invokeMethod(
            c, [c, change, decided = decided] { c->deliver(change, decided); }, Qt::QueuedConnection);
    }
}

void RealtimeHub::prune()
{
    // There is no session while listen() is waiting to try again.
    if (!conn_)
        return;
    try {
        // A change whose notification is handled later than this is no longer found by
        // readChange(). If the delete fails, the timer's next run covers the same rows.
        conn_->exec("delete from private.realtime_changes where committed_at < now() - interval '5 minutes'");
    } catch (const PgError &e) {
        qWarning("realtime: pruning changes failed: %s", qPrintable(e.message()));
    }
    if (conn_->isBroken())
        return lost();
    // What was announced while it ran came in with its answer, which wakes
    // no socket notifier.
    drain();
}

} // namespace zumbel::backend

#include "moc_realtime_hub.cpp"
