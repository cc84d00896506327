#include "backend/server/http_server.h"

#include "backend/server/body_budget.h"
#include "backend/server/body_limit_guard.h"
#include "backend/server/connection_tally.h"
#include "backend/server/epoll_event_dispatcher.h"
#include "backend/server/pg_connection.h"
#include "backend/server/traffic_recorder.h"

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zumbel::backend {

PgConnection &WorkerContext::db()
{
    // A lost session is replaced by a new one with the set-up connect() gives it.
    if (conn && conn->checkBroken())
        conn.reset();
    if (!conn)
        conn = connect();
    return *conn;
}

namespace {

QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    default:
        return "OTHER";
    }
}

QtMessageHandler previousHandler = nullptr;

// The inboxes below never listen, which QTcpServer remarks on for every
// connection handed over; that one remark is dropped.
void filterInboxWarning(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg &&
        message.startsWith(QLatin1String("QTcpServer::nextPendingConnection() called while not listening")))
        return;
    if (previousHandler)
        previousHandler(type, context, message);
}

// A non-listening server that takes sockets accepted elsewhere.
class SocketInbox : public QTcpServer {
public:
    explicit SocketInbox(std::shared_ptr<ConnectionTally> connections) : connections_(std::move(connections)) { }
    void adopt(qintptr handle) { incomingConnection(handle); }

protected:
    void incomingConnection(qintptr handle) override
    {
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(handle)) {
            delete socket;
            return;
        }
        // Before the HTTP parser connects: the guard sees each byte first.
        auto *guard = new BodyLimitGuard(socket, BodyBudget::shared(), {}, connections_.get());
        addPendingConnection(socket); // the parser connects here
        guard->followParser();
    }

private:
    std::shared_ptr<ConnectionTally> connections_;
};

// Whether the client asked to close the connection after this request.
bool closeAfter(const HttpRequest &request)
{
    for (const QByteArray &token : request.header("connection").split(',')) {
        if (token.trimmed().compare("close", Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

class HttpWorker : public QAbstractHttpServer {
public:
    HttpWorker(RequestHandler handler, WebSocketHandler sockets, std::function<std::unique_ptr<PgConnection>()> connect,
               std::shared_ptr<ConnectionTally> connections)
        : handler_(std::move(handler)), sockets_(std::move(sockets)), inbox_(new SocketInbox(std::move(connections)))
    {
        context_.connect = std::move(connect);
        context_.home = this;
        bind(inbox_);
        QObject::connect(this, &QAbstractHttpServer::newWebSocketConnection, this, [this] {
            while (hasPendingWebSocketConnections()) {
                std::unique_ptr<QWebSocket> socket = nextPendingWebSocketConnection();
                if (const QPointer<BodyLimitGuard> guard = handshakes_.take(
                        peerOf(socket->peerAddress(), socket->peerPort()));
                    guard)
                    guard->handshakeDone();
                sockets_(std::move(socket), context_);
            }
        });
    }

    void adopt(qintptr handle) { inbox_->adopt(handle); }
    void closeDatabase() { context_.conn.reset(); }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        HttpRequest req;
        req.method = methodName(request.method());
        const QUrl url = request.url();
        req.path = url.path();
        req.query = HttpRequest::parseQuery(url.query(QUrl::FullyEncoded).toUtf8());
        for (const auto &[name, value] : request.headers())
            req.headers.insert(name.toLower(), value);
        // Whether the socket is handed over as a websocket is decided on these
        // as the HTTP layer reads them, repeated ones joined.
        for (const QByteArray &name : {QByteArrayLiteral("upgrade"), QByteArrayLiteral("connection")}) {
            if (req.headers.contains(name))
                req.headers.insert(name, request.value(name));
        }
        req.body = request.body();
        const bool upgrade = req.asksWebSocketUpgrade();

        HttpResponse response;
        try {
            response = handler_(req, context_);
        } catch (const std::exception &e) {
            qWarning("request failed: %s", e.what());
            response = HttpResponse::json(500,
                                          QJsonObject{{QStringLiteral("code"), QStringLiteral("XX000")},
                                                      {QStringLiteral("message"), QStringLiteral("Internal error")},
                                                      {QStringLiteral("details"), QJsonValue()},
                                                      {QStringLiteral("hint"), QJsonValue()}});
        }
        recordHttp(req, url.query(QUrl::FullyEncoded).toUtf8(), response);
        if (upgrade && response.status == 101) {
            // The websocket server takes the socket over; once its handshake
            // is complete the bytes are frames, which the realtime service watches.
            if (BodyLimitGuard *guard = BodyLimitGuard::of(socket)) {
                guard->upgraded();
                const QString peer = peerOf(socket->peerAddress(), socket->peerPort());
                handshakes_.insert(peer, guard);
                QObject::connect(guard, &QObject::destroyed, this, [this, peer] {
                    if (const auto it = handshakes_.constFind(peer); it != handshakes_.cend() && it->isNull())
                        handshakes_.erase(it);
                });
            }
            return true;
        }
        const bool close = closeAfter(req);
        auto responder = makeResponder(request, socket);
        responder.writeStatusLine(QHttpServerResponder::StatusCode(response.status));
        for (const auto &[name, value] : response.headers)
            responder.writeHeader(name, value);
        responder.writeHeader("Content-Length", QByteArray::number(response.body.size()));
        if (close)
            responder.writeHeader("Connection", "close");
        responder.writeBody(response.body);
        if (close) {
            // Nothing the client sent after this request is served.
            if (BodyLimitGuard *guard = BodyLimitGuard::of(socket))
                guard->endAfterAnswer();
            socket->disconnectFromHost(); // once the answer is out
        }
        // A refused upgrade must not be handed over; the refusal is already written.
        refusedUpgrade_ = upgrade;
        return !upgrade;
    }

    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        if (std::exchange(refusedUpgrade_, false))
            return;
        makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
    }

private:
    // The websocket server hands over a QWebSocket, not the socket it took:
    // the two are matched by the client's address and port.
    static QString peerOf(const QHostAddress &address, quint16 port)
    {
        return address.toString() + QLatin1Char(' ') + QString::number(port);
    }

    RequestHandler handler_;
    WebSocketHandler sockets_;
    SocketInbox *inbox_;
    bool refusedUpgrade_ = false;
    WorkerContext context_;
    QHash<QString, QPointer<BodyLimitGuard>> handshakes_; // upgraded, handshake not yet complete
};

HttpServer::HttpServer(RequestHandler handler, WebSocketHandler sockets,
                       std::function<std::unique_ptr<PgConnection>()> connect, int workers, int connectionsPerAddress,
                       QObject *parent)
    : QObject(parent), resume_(new QTimer(this))
{
    // A connection that ends frees a descriptor: a pause for want of them can end.
    connections_ = std::make_shared<ConnectionTally>(connectionsPerAddress, [this] {
        if (paused_.load())
            QMetaObject::invokeMethod(this, &HttpServer::resumeAccepting, Qt::QueuedConnection);
    });
    resume_->setSingleShot(true);
    QObject::connect(resume_, &QTimer::timeout, this, &HttpServer::resumeAccepting);
    // The worker servers take sockets from us and never listen themselves.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.httpserver.warning=false"));
    for (int i = 0; i < workers; ++i) {
        auto *thread = new QThread;
        thread->setObjectName(QStringLiteral("http-worker-%1").arg(i));
        // A worker may hold thousands of idle websockets: each wake-up must
        // not cost a look at every one of them.
        thread->setEventDispatcher(new EpollEventDispatcher);
        thread->start();
        // Made on its own thread: the websocket server inside it is no child
        // and would otherwise stay on this one.
        QObject anchor;
        anchor.moveToThread(thread);
        HttpWorker *worker = nullptr;
        QMetaObject::invokeMethod(
            &anchor, [&] { worker = new HttpWorker(handler, sockets, connect, connections_); },
            Qt::BlockingQueuedConnection);
        threads_.push_back(thread);
        workers_.push_back(worker);
    }
    QLoggingCategory::setFilterRules(QString());
    static std::once_flag installed;
    std::call_once(installed, [] { previousHandler = qInstallMessageHandler(filterInboxWarning); });
}

HttpServer::~HttpServer()
{
    shutdown();
}

quint16 HttpServer::start(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error_ = qt_error_string(errno);
        return 0;
    }
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, SOMAXCONN) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) != 0) {
        error_ = qt_error_string(errno);
        ::close(fd);
        return 0;
    }
    listener_ = fd;
    notifier_ = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    QObject::connect(notifier_, &QSocketNotifier::activated, this, &HttpServer::acceptPending);
    return ntohs(address.sin_port);
}

void HttpServer::acceptPending()
{
    // A few at a time, so that a crowd does not hold up this thread's other events.
    for (int i = 0; i < 256; ++i) {
        const int handle = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (handle >= 0) {
            shortageReported_ = false;
            HttpWorker *worker = workers_[next_++ % workers_.size()];
            QMetaObject::invokeMethod(
                worker, [worker, handle] { worker->adopt(handle); }, Qt::QueuedConnection);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            // The connection stays queued; asking again at once would only
            // fail again, as fast as the loop turns.
            ++acceptFailures_;
            if (!std::exchange(shortageReported_, true))
                qWarning("cannot accept connections: %s; waiting for descriptors", qPrintable(qt_error_string(errno)));
            paused_ = true;
            notifier_->setEnabled(false);
            resume_->start(acceptPauseMs_);
        }
        return;
    }
}

void HttpServer::resumeAccepting()
{
    if (!paused_.exchange(false) || !notifier_)
        return;
    resume_->stop();
    notifier_->setEnabled(true);
}

void HttpServer::shutdown()
{
    delete std::exchange(notifier_, nullptr);
    if (listener_ >= 0)
        ::close(std::exchange(listener_, -1));
    for (size_t i = 0; i < workers_.size(); ++i) {
        HttpWorker *worker = workers_[i];
        QMetaObject::invokeMethod(
            worker,
            [worker] {
                worker->closeDatabase();
                delete worker;
            },
            Qt::BlockingQueuedConnection);
        threads_[i]->quit();
        threads_[i]->wait();
        delete threads_[i];
    }
    workers_.clear();
    threads_.clear();
}

} // namespace zumbel::backend

#include "moc_http_server.cpp"
