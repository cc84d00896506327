// The HTTP front: one listening socket on 127.0.0.1, connections handed round
// robin to worker threads. Each worker serves its connections with its own
// database connection, so requests of different clients run in parallel.
#pragma once

#include "backend/server/http_types.h"

#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;
class QThread;
class QTimer;
class QWebSocket;

namespace zumbel::backend {

class PgConnection;

// What a worker owns besides its sockets.
struct WorkerContext {
    std::function<std::unique_ptr<PgConnection>()> connect;
    std::unique_ptr<PgConnection> conn;
    QObject *home = nullptr; // the worker; parent of what it keeps beside requests
    // The worker's database connection, (re)opened when needed; throws
    // PgError (sessionLost()) when none can be opened.
    PgConnection &db();
};

// A websocket upgrade request is accepted when the handler answers status 101.
using RequestHandler = std::function<HttpResponse(const HttpRequest &, WorkerContext &)>;
// Takes an accepted websocket on the worker's thread.
using WebSocketHandler = std::function<void(std::unique_ptr<QWebSocket>, WorkerContext &)>;

class ConnectionTally;
class HttpWorker;

// Accepting pauses this long when a connection cannot be taken for want of
// descriptors, or until a connection ends.
inline constexpr int kAcceptPauseMs = 250;

class HttpServer : public QObject {
    Q_OBJECT
public:
    // connectionsPerAddress: the connections one client address may hold at once.
    HttpServer(RequestHandler handler, WebSocketHandler sockets, std::function<std::unique_ptr<PgConnection>()> connect,
               int workers, int connectionsPerAddress, QObject *parent = nullptr);
    ~HttpServer() override;

    // Listens on 127.0.0.1:port (0 picks a free port); returns the port or 0.
    quint16 start(quint16 port);
    // Why start() failed.
    QString errorString() const { return error_; }
    void shutdown();

    void setAcceptPause(int ms) { acceptPauseMs_ = ms; }
    // How often a connection could not be taken for want of descriptors.
    int acceptFailures() const { return acceptFailures_; }

private:
    void acceptPending();
    void resumeAccepting();

    std::vector<QThread *> threads_;
    std::vector<HttpWorker *> workers_;
    size_t next_ = 0;
    std::shared_ptr<ConnectionTally> connections_;
    int listener_ = -1;
    QSocketNotifier *notifier_ = nullptr;
    QTimer *resume_;
    std::atomic<bool> paused_{false};
    int acceptPauseMs_ = kAcceptPauseMs;
    int acceptFailures_ = 0;
    bool shortageReported_ = false;
    QString error_;
};

} // namespace zumbel::backend
