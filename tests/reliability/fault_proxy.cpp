#include "tests/reliability/fault_proxy.h"

#include <QHostAddress>

namespace zumbel::reliability {

struct FaultProxy::Link {
    QPointer<QTcpSocket> client;
    QPointer<QTcpSocket> upstream;
    QByteArray pending; // client bytes not yet framed into a request
    // Set while a faulted request waits for the first bytes of its answer.
    std::optional<OneShot> awaiting;
    bool stalled = false;
};

namespace {

// The length of the first complete request in buffer, or 0 while incomplete.
qsizetype requestLength(const QByteArray &buffer)
{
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

bool isWrite(const QByteArray &request)
{
    static const QList<QByteArray> methods{"POST ", "PATCH ", "PUT ", "DELETE "};
    for (const QByteArray &method : methods)
        if (request.startsWith(method))
            return request.mid(method.size()).startsWith("/rest/v1/");
    return false;
}

QByteArray refusal()
{
    const QByteArray body = R"({"code":"PX001","details":null,"hint":null,"message":"refused by the fault proxy"})";
    return "HTTP/1.1 400 Bad Request\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
        QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

} // namespace

FaultProxy::FaultProxy(quint16 upstreamPort, QObject *parent) : QObject(parent), upstreamPort_(upstreamPort)
{
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, &FaultProxy::onConnection);
}

// The links go first: the server's sockets, deleted with it after the list,
// would otherwise report their disconnection into a list already gone.
FaultProxy::~FaultProxy()
{
    for (Link *link : QList<Link *>(links_))
        drop(link);
}

void FaultProxy::setDown(bool down)
{
    down_ = down;
    if (down)
        for (Link *link : QList<Link *>(links_))
            drop(link);
}

void FaultProxy::disarm()
{
    armed_.reset();
    for (Link *link : links_)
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
    while (QTcpSocket *socket = server_.nextPendingConnection()) {
        if (down_) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto *link = new Link;
        link->client = socket;
        links_.append(link);
        connect(socket, &QTcpSocket::readyRead, this, [this, link] { onClientData(link); });
        connect(socket, &QTcpSocket::disconnected, this, [this, link] { drop(link); });
    }
}

void FaultProxy::onClientData(Link *link)
{
    if (!links_.contains(link) || !link->client)
        return;
    link->pending += link->client->readAll();
    while (!link->stalled) {
        const qsizetype length = requestLength(link->pending);
        if (length == 0)
            return;
        const QByteArray request = link->pending.left(length);
        link->pending.remove(0, length);
        std::optional<OneShot> fault;
        if (armed_ && isWrite(request)) {
            fault = armed_;
            armed_.reset();
            if (fault != OneShot::Cut && fault != OneShot::KillAfterApply)
                triggered_ = fault;
        }
        forward(link, request, fault);
        if (!links_.contains(link))
            return;
    }
}

void FaultProxy::forward(Link *link, const QByteArray &request, std::optional<OneShot> fault)
{
    if (fault == OneShot::Stall) {
        // Nothing goes on and nothing comes back: the client's timeout decides.
        link->stalled = true;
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
    if (!link->upstream) {
        auto *upstream = new QTcpSocket(this);
        link->upstream = upstream;
        connect(upstream, &QTcpSocket::readyRead, this, [this, link] {
            if (!links_.contains(link) || !link->upstream)
                return;
            const QByteArray answer = link->upstream->readAll();
            if (link->awaiting) {
                // The backend has applied the write: its answer never arrives.
                const OneShot what = *link->awaiting;
                link->awaiting.reset();
                triggered_ = what;
                if (what == OneShot::KillAfterApply && kill_)
                    kill_();
                drop(link);
                return;
            }
            if (link->client)
                link->client->write(answer);
        });
        connect(upstream, &QTcpSocket::disconnected, this, [this, link] {
            if (!links_.contains(link))
                return;
            if (link->client && !link->stalled) {
                link->client->flush();
                link->client->disconnectFromHost();
            }
        });
        connect(upstream, &QTcpSocket::errorOccurred, this, [this, link](QAbstractSocket::SocketError error) {
            if (error != QAbstractSocket::RemoteHostClosedError && links_.contains(link))
                drop(link);
        });
        upstream->connectToHost(QHostAddress::LocalHost, upstreamPort_);
    }
    if (fault == OneShot::Cut || fault == OneShot::KillAfterApply)
        link->awaiting = fault;
    link->upstream->write(request);
}

void FaultProxy::drop(Link *link)
{
    if (!links_.removeOne(link))
        return;
    if (link->client) {
        link->client->disconnect(this);
        link->client->abort();
        link->client->deleteLater();
    }
    if (link->upstream) {
        link->upstream->disconnect(this);
        link->upstream->abort();
        link->upstream->deleteLater();
    }
    delete link;
}

} // namespace zumbel::reliability
