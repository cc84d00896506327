// The workers' event dispatcher, on a thread of its own: sockets served
// whatever else the thread holds, closed descriptors leaving its set (their
// numbers coming back for new sockets), timers as Qt's own fire them, and
// work posted, quits and nested loops from other threads.
#include "backend/server/epoll_event_dispatcher.h"
#include "tests/support/run_task.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace zumbel::backend;
using namespace zumbel::test;
using namespace std::chrono_literals;

namespace {

// A thread whose event loop runs on the dispatcher under test.
class EpollThread {
public:
    EpollThread()
    {
        thread_.setEventDispatcher(new EpollEventDispatcher);
        home.moveToThread(&thread_);
        thread_.start();
    }
    ~EpollThread()
    {
        if (thread_.isRunning())
            run([this] { qDeleteAll(home.children()); });
        thread_.quit();
        thread_.wait();
    }
    // Runs fn on the thread and waits for it.
    template<typename Fn>
    void run(Fn fn)
    {
        QMetaObject::invokeMethod(&home, fn, Qt::BlockingQueuedConnection);
    }
    QThread &thread() { return thread_; }

    QObject home; // parent of what the tests make on the thread

private:
    QThread thread_;
};

// A server on the thread that echoes every byte back and counts its open sockets.
class EchoServer {
public:
    explicit EchoServer(EpollThread &on) : on_(on)
    {
        on_.run([this] {
            auto *server = new QTcpServer(&on_.home);
            server->listen(QHostAddress::LocalHost);
            port = server->serverPort();
            QObject::connect(server, &QTcpServer::newConnection, server, [this, server] {
                while (QTcpSocket *socket = server->nextPendingConnection()) {
                    ++open;
                    QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                     [socket] { socket->write(socket->readAll()); });
                    QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                        --open;
                        socket->deleteLater();
                    });
                }
            });
        });
    }
    quint16 port = 0;
    std::atomic<int> open{0};

private:
    EpollThread &on_;
};

// A client on the test's own thread.
struct Client {
    explicit Client(quint16 port)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this] { echoed += socket.readAll(); });
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
    // Sends bytes and waits for them to come back.
    bool echoes(const QByteArray &bytes)
    {
        echoed.clear();
        socket.write(bytes);
        return waitUntil([&] { return echoed == bytes; }, 20s);
    }
    QTcpSocket socket;
    QByteArray echoed;
};

// Counts its timer events by the thread they come on.
class TimerCounter : public QObject {
public:
    explicit TimerCounter(QThread &worker) : worker_(worker) { moveToThread(&worker); }
    std::atomic<int> onWorker{0};
    std::atomic<int> elsewhere{0};

protected:
    void timerEvent(QTimerEvent *) override { ++(QThread::currentThread() == &worker_ ? onWorker : elsewhere); }

private:
    QThread &worker_;
};

TEST(EpollEventDispatcher, ServesEachSocketAmongManyAndForgetsClosedOnes)
{
    EpollThread worker;
    EchoServer server(worker);
    std::vector<std::unique_ptr<Client>> clients;
    // In batches the listening socket's backlog holds.
    const auto connectMore = [&](int count) {
        for (int done = 0; done < count; done += 20) {
            for (int i = done; i < std::min(count, done + 20); ++i)
                clients.push_back(std::make_unique<Client>(server.port));
            const bool connected = waitUntil([&] {
                for (const auto &c : clients) {
                    if (c->socket.state() != QAbstractSocket::ConnectedState)
                        return false;
                }
                return server.open == int(clients.size());
            });
            if (!connected)
                return false;
        }
        return true;
    };
    ASSERT_TRUE(connectMore(300));
    for (size_t i = 0; i < clients.size(); i += 37)
        EXPECT_TRUE(clients[i]->echoes("ping " + QByteArray::number(qulonglong(i))));

    // Closed ones leave (the thread sees each hang-up); the numbers of their
    // descriptors come back for new sockets, which are served as well.
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < 100; ++i)
            clients[i]->socket.disconnectFromHost();
        ASSERT_TRUE(waitUntil([&] { return server.open == int(clients.size()) - 100; }));
        clients.erase(clients.begin(), clients.begin() + 100);
        ASSERT_TRUE(connectMore(100));
        for (size_t i = clients.size() - 100; i < clients.size(); i += 9)
            EXPECT_TRUE(clients[i]->echoes("pong " + QByteArray::number(qulonglong(i))));
    }

    // More than the kernel takes at once: the rest goes out as the socket drains.
    QByteArray large(8 * 1024 * 1024, 'x');
    for (qsizetype i = 0; i < large.size(); i += 4096)
        large[i] = char('a' + i % 26);
    EXPECT_TRUE(clients.front()->echoes(large));
}

TEST(EpollEventDispatcher, TimersFireAsQtsOwnFireThem)
{
    EpollThread worker;
    QList<int> order;
    std::atomic<int> repeats{0};
    bool stoppedFired = false;
    qint64 shortestWait = 0;
    int remaining = -1;
    std::atomic<bool> done{false};
    QElapsedTimer sinceStart;
    worker.run([&] {
        sinceStart.start();
        // Single shots fire in the order they are due, never before.
        for (const int ms : {60, 20, 40, 0}) {
            QTimer::singleShot(ms, Qt::PreciseTimer, &worker.home, [&, ms] {
                order << ms;
                if (ms == 20)
                    shortestWait = sinceStart.elapsed();
                if (ms == 60)
                    done = true;
            });
        }
        // A repeating one until it is stopped.
        auto *repeating = new QTimer(&worker.home);
        repeating->setInterval(5);
        QObject::connect(repeating, &QTimer::timeout, repeating, [&, repeating] {
            if (++repeats == 3)
                repeating->stop();
        });
        repeating->start();
        // One stopped by another due at the same time never fires.
        auto *stopped = new QTimer(&worker.home);
        stopped->setSingleShot(true);
        QObject::connect(stopped, &QTimer::timeout, stopped, [&] { stoppedFired = true; });
        auto *stopper = new QTimer(&worker.home);
        stopper->setSingleShot(true);
        QObject::connect(stopper, &QTimer::timeout, stopper, [stopped] { stopped->stop(); });
        stopper->start(10);
        stopped->start(10);
        auto *later = new QTimer(&worker.home);
        later->start(10000);
        remaining = later->remainingTime();
    });
    ASSERT_TRUE(waitUntil([&] { return done && repeats == 3; }));
    worker.run([] {}); // what the thread wrote is seen here
    EXPECT_EQ(order, (QList<int>{0, 20, 40, 60}));
    EXPECT_GE(shortestWait, 20);
    EXPECT_EQ(repeats, 3);
    EXPECT_FALSE(stoppedFired);
    EXPECT_GT(remaining, 9000);
    EXPECT_LE(remaining, 10000);
}

TEST(EpollEventDispatcher, WakesForWorkFromOtherThreadsNestsAndQuits)
{
    auto worker = std::make_unique<EpollThread>();
    // Work posted to a thread asleep with nothing else to do.
    std::atomic<int> ran{0};
    QMetaObject::invokeMethod(
        &worker->home, [&] { ++ran; }, Qt::QueuedConnection);
    EXPECT_TRUE(waitUntil([&] { return ran == 1; }));

    // A loop inside a handler serves timers and posted work, then returns.
    bool nestedDone = false;
    worker->run([&] {
        QEventLoop nested;
        QTimer::singleShot(5, &nested, [&] {
            QMetaObject::invokeMethod(
                &nested, [&] { nested.quit(); }, Qt::QueuedConnection);
        });
        nested.exec();
        nestedDone = true;
    });
    EXPECT_TRUE(nestedDone);

    // A timer whose object moves to another thread fires there, and no longer here.
    TimerCounter moving(worker->thread());
    worker->run([&] { moving.startTimer(5); });
    ASSERT_TRUE(waitUntil([&] { return moving.onWorker > 0; }));
    worker->run([&] { moving.moveToThread(qApp->thread()); });
    EXPECT_TRUE(waitUntil([&] { return moving.elsewhere >= 2; }));
    const int onWorker = moving.onWorker;
    waitAtMost(50ms, [] { return false; });
    EXPECT_EQ(moving.onWorker, onWorker);

    // A quit reaches a thread asleep without timers.
    worker->thread().quit();
    EXPECT_TRUE(worker->thread().wait(5000));
}

} // namespace
