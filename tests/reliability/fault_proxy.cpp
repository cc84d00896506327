/*
 * Listens on a local port, splits the client's bytes into whole HTTP requests and passes them to
 * an upstream port on the same machine, answering, holding or dropping some on the way. Requests
 * run from onClientData(), which frames one and picks its fault, to forward(), which acts on the
 * fault or sends the request on and relays the answer. Each accepted client has a Link in links_
 * until drop() takes it out, and a second drop() of the same link does nothing. Qt signals drive
 * it all, so an event loop has to run.
 */
#include "tests/reliability/fault_proxy.h"

#include <QHostAddress>

namespace zumbel::reliability {

// Both pointers turn null by themselves when Qt deletes the socket, so the handlers test them
// before use. upstream stays null until a request is first sent on.
struct FaultProxy::Link {
    QPointer<QTcpSocket> client;
    QPointer<QTcpSocket> upstream;
    QByteArray pending; // client bytes not yet framed into a request
    // Set while a faulted request waits for the first bytes of its answer.
    std::optional<OneShot> awaiting;
    bool stalled = false;
    bool dropped = false;
};

namespace {

// The length of the first complete request in buffer, or 0 while incomplete.
qsizetype requestLength(const QByteArray &buffer)
{
    // With the blank line at index 60 and a Content-Length of 20 the request is 60 + 4 + 20 = 84
    // bytes long: 83 bytes in the buffer still give 0, and anything past 84 is left for the next
    // request.
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return 0;
    qsizetype bodyLength = 0;
    for (const QByteArray &line : buffer.left(end).split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.toLower().startsWith("content-length:"))
            bodyLength = trimmed.mid(15).trimmed().toLongLong();
    }
    const qsizetype total = end + 4 + bodyLength;
    return buffer.size() >= total ? total : 0;
}

// The space after each method is part of the match, so the path starts right behind it. A POST
// outside /rest/v1/ is no write here and neither uses up an armed fault nor meets the filter.
bool isWrite(const QByteArray &request)
{
    static const QList<QByteArray> methods{"POST ", "PATCH ", "PUT ", "DELETE "};
    for (const QByteArray &method : methods)
        if (request.startsWith(method))
            return request.mid(method.size()).startsWith("/rest/v1/");
    return false;
}

QByteArray answer(const QByteArray &status, const QByteArray &type, const QByteArray &body);

QByteArray refusal()
{
    return answer("400 Bad Request", "application/json",
                  R"({"code":"PX001","details":null,"hint":null,"message":"refused by the fault proxy"})");
}

QByteArray answer(const QByteArray &status, const QByteArray &type, const QByteArray &body)
{
    return "HTTP/1.1 " + status + "\r\nContent-Type: " + type +
        "\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

} // namespace

FaultProxy::FaultProxy(quint16 upstreamPort, QObject *parent) : QObject(parent), upstreamPort_(upstreamPort)
{
    // Port 0 lets the system pick a free one, which port() then reports.
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, &FaultProxy::onConnection);
}

// The links go first: the server's sockets, deleted with it after the list,
// would otherwise report their disconnection into a list already gone.
FaultProxy::~FaultProxy()
{
    // drop() removes from links_, so the loop walks a copy.
    for (const auto &link : QList(links_))
        drop(link.get());
}

void FaultProxy::setDown(bool down)
{
    down_ = down;
    if (down)
        for (const auto &link : QList(links_))
            drop(link.get());
}

void FaultProxy::releaseLate()
{
    if (late_.isEmpty())
        return;
    // Cleared before sending, so that lateLanded() speaks of this write and not of an earlier one.
    lateLanded_ = false;
    auto *upstream = new QTcpSocket(this);
    connect(upstream, &QTcpSocket::readyRead, this, [this, upstream] {
        upstream->readAll();
        lateLanded_ = true;
    });
    connect(upstream, &QTcpSocket::disconnected, upstream, &QObject::deleteLater);
    connect(upstream, &QTcpSocket::errorOccurred, upstream, &QObject::deleteLater);
    upstream->connectToHost(QHostAddress::LocalHost, upstreamPort_);
    upstream->write(late_);
    late_.clear();
}

void FaultProxy::disarm()
{
    armed_.reset();
    for (const auto &link : links_)
        link->awaiting.reset();
}

std::optional<FaultProxy::OneShot> FaultProxy::takeTriggered()
{
    auto fault = triggered_;
    triggered_.reset();
    return fault;
}

void FaultProxy::onConnection()
{
    // One signal may stand for several waiting connections.
    while (QTcpSocket *socket = server_.nextPendingConnection()) {
        if (down_) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto link = std::make_shared<Link>();
        link->client = socket;
        links_.append(link);
        connect(socket, &QTcpSocket::readyRead, this, [this, link] { onClientData(link.get()); });
        connect(socket, &QTcpSocket::disconnected, this, [this, link] { drop(link.get()); });
    }
}

void FaultProxy::onClientData(Link *link)
{
    if (link->dropped || !link->client)
        return;
    link->pending += link->client->readAll();
    // One read may bring several requests or half of one; what is incomplete stays in pending
    // until more arrives.
    while (!link->stalled) {
        const qsizetype length = requestLength(link->pending);
        if (length == 0)
            return;
        const QByteArray request = link->pending.left(length);
        link->pending.remove(0, length);
        if (!filter_.isEmpty() && isWrite(request) && request.contains(filter_)) {
            // Refused on the way: an armed fault waits for the next write.
            link->client->write(answer("403 Forbidden", "text/html", "<html><body>Request blocked</body></html>"));
            link->client->disconnectFromHost();
            return;
        }
        std::optional<OneShot> fault;
        if (armed_ && isWrite(request)) {
            fault = armed_;
            armed_.reset();
            // Cut and KillAfterApply take effect when the answer comes, so the read handler in
            // forward() records those.
            if (fault != OneShot::Cut && fault != OneShot::KillAfterApply)
                triggered_ = fault;
        }
        forward(link, request, fault);
        if (link->dropped)
            return;
    }
}

void FaultProxy::forward(Link *link, const QByteArray &request, std::optional<OneShot> fault)
{
    if (fault == OneShot::Late) {
        late_ = request;
        link->client->write(answer("504 Gateway Timeout", "text/html", "<html><body>Gateway timeout</body></html>"));
        link->client->disconnectFromHost();
        return;
    }
    if (fault == OneShot::Stall) {
        // Nothing goes on and nothing comes back: the client's timeout decides.
        link->stalled = true;
        // stalled is already set, so the disconnected signal this raises does not close the
        // client.
        if (link->upstream)
            link->upstream->abort();
        return;
    }
    if (fault == OneShot::Refuse) {
        link->client->write(refusal());
        link->client->disconnectFromHost();
        return;
    }
    if (fault == OneShot::KillBeforeSend) {
        if (kill_)
            kill_();
        drop(link);
        return;
    }
    // Later requests of the same client reuse this socket and its handlers.
    if (!link->upstream) {
        auto *upstream = new QTcpSocket(this);
        link->upstream = upstream;
        const std::shared_ptr<Link> held = shared(link);
        connect(upstream, &QTcpSocket::readyRead, this, [this, kept = held] {
            if (kept->dropped || !kept->upstream)
                return;
            const QByteArray answer = kept->upstream->readAll();
            if (kept->awaiting) {
                // The backend has applied the write: its answer never arrives.
                const OneShot what = *kept->awaiting;
                kept->awaiting.reset();
                triggered_ = what;
                if (what == OneShot::KillAfterApply && kill_)
                    kill_();
                drop(kept.get());
                return;
            }
            if (kept->client)
                kept->client->write(answer);
        });
        connect(upstream, &QTcpSocket::disconnected, this, [kept = held] {
            if (kept->dropped)
                return;
            if (kept->client && !kept->stalled) {
                // A write that fails in flush() aborts the client, which drops the link.
                kept->client->flush();
                if (!kept->dropped && kept->client)
                    kept->client->disconnectFromHost();
            }
        });
        // A close by the backend is left to the disconnected handler, which flushes the answer to
        // the client first; other errors drop both sides.
        connect(upstream, &QTcpSocket::errorOccurred, this, [this, kept = held](QAbstractSocket::SocketError error) {
            if (error != QAbstractSocket::RemoteHostClosedError && !kept->dropped)
                drop(kept.get());
        });
        upstream->connectToHost(QHostAddress::LocalHost, upstreamPort_);
    }
    // Set before the request is written, so the first bytes of the answer find it.
    if (fault == OneShot::Cut || fault == OneShot::KillAfterApply)
        link->awaiting = fault;
    link->upstream->write(request);
}

// Finds the owning pointer for a raw one; empty once the link has left links_.
std::shared_ptr<FaultProxy::Link> FaultProxy::shared(Link *link) const
{
    for (const auto &held : links_)
        if (held.get() == link)
            return held;
    return {};
}

void FaultProxy::drop(Link *link)
{
    if (link->dropped)
        return;
    link->dropped = true;
    // The handlers still hold it; it goes with the last of them.
    const std::shared_ptr<Link> held = shared(link);
    // held keeps the link alive through the rest of this function, even when the list had the last
    // other reference.
    links_.removeAll(held);
    if (link->client) {
        // Disconnected first, so abort() does not call back into the handlers of a link being
        // dropped.
        link->client->disconnect(this);
        link->client->abort();
        link->client->deleteLater();
    }
    if (link->upstream) {
        link->upstream->disconnect(this);
        link->upstream->abort();
        link->upstream->deleteLater();
    }
}

} // namespace zumbel::reliability
