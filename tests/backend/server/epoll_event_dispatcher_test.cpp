// The workers' event dispatcher, on a thread of its own: sockets served
// whatever else the thread holds, closed descriptors leaving its set (their
// numbers coming back for new sockets), notifiers switched off or deleted while
// events are sent, timers as Qt's own fire them (zero timers included, none
// early), and work posted, quits and nested loops from other threads.
#include "backend/server/epoll_event_dispatcher.h"
#include "tests/support/run_task.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>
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
struct EchoClient {
    explicit EchoClient(quint16 port)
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

// A connected pair of local sockets; what is written to one end makes the other readable.
class SocketPair {
public:
    SocketPair()
    {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds_) != 0)
            fds_[0] = fds_[1] = -1;
    }
    ~SocketPair()
    {
        for (const int fd : fds_) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    SocketPair(const SocketPair &) = delete;
    SocketPair &operator=(const SocketPair &) = delete;
    bool valid() const { return fds_[0] >= 0; }
    int watched() const { return fds_[0]; }
    // Makes the watched end readable (until drained).
    void send() const { (void)!::write(fds_[1], "x", 1); }
    void drain() const
    {
        char buffer[64];
        while (::read(fds_[0], buffer, sizeof buffer) > 0) { }
    }

private:
    int fds_[2] = {-1, -1};
};

// A read notifier on the thread that counts its activations and leaves the data unread,
// so that it stays ready until switched off.
struct CountingNotifier {
    CountingNotifier(EpollThread &on, const SocketPair &pair) : on_(on)
    {
        on_.run([&] {
            notifier = new QSocketNotifier(qintptr(pair.watched()), QSocketNotifier::Read, &on_.home);
            QObject::connect(notifier, &QSocketNotifier::activated, notifier, [this] { ++fired; });
        });
    }
    ~CountingNotifier()
    {
        on_.run([this] { delete notifier; });
    }
    CountingNotifier(const CountingNotifier &) = delete;
    CountingNotifier &operator=(const CountingNotifier &) = delete;
    QSocketNotifier *notifier = nullptr;
    std::atomic<int> fired{0};

private:
    EpollThread &on_;
};

TEST(EpollEventDispatcher, NotifiersSwitchedOffOrRemovedMidDispatchAreNotSent)
{
    SocketPair off, on, first, second; // outlive the notifiers on them
    EpollThread worker;
    ASSERT_TRUE(off.valid() && on.valid() && first.valid() && second.valid());

    // Switched off: not sent while its socket is ready, sent again once switched on.
    CountingNotifier quiet(worker, off);
    CountingNotifier loud(worker, on);
    worker.run([&] { quiet.notifier->setEnabled(false); });
    off.send();
    on.send();
    ASSERT_TRUE(waitUntil([&] { return loud.fired >= 3; })); // several passes saw both sockets ready
    EXPECT_EQ(quiet.fired, 0);
    worker.run([&] {
        quiet.notifier->setEnabled(true);
        loud.notifier->setEnabled(false);
    });
    EXPECT_TRUE(waitUntil([&] { return quiet.fired >= 1; }));
    off.drain();
    on.drain();

    // Two sockets ready at once: whichever is sent first deletes the other,
    // which is then not sent (nor touched) at all.
    std::atomic<int> sent{0};
    first.send();
    second.send();
    worker.run([&] {
        auto *a = new QSocketNotifier(qintptr(first.watched()), QSocketNotifier::Read, &worker.home);
        auto *b = new QSocketNotifier(qintptr(second.watched()), QSocketNotifier::Read, &worker.home);
        QPointer<QSocketNotifier> pa(a), pb(b);
        const auto deleteOther = [&, pa, pb](QSocketNotifier *self) {
            ++sent;
            delete (self == pa.data() ? pb.data() : pa.data());
            self->setEnabled(false);
        };
        QObject::connect(a, &QSocketNotifier::activated, a, [deleteOther, a] { deleteOther(a); });
        QObject::connect(b, &QSocketNotifier::activated, b, [deleteOther, b] { deleteOther(b); });
    });
    ASSERT_TRUE(waitUntil([&] { return sent >= 1; }));
    worker.run([] {}); // a pass after the one that sent it
    worker.run([] {});
    EXPECT_EQ(sent, 1);
}

TEST(EpollEventDispatcher, ANotifierSwitchedOffAfterAnotherTookItsSocketIsNotSent)
{
    SocketPair first, second; // outlive the notifiers on them
    EpollThread worker;
    ASSERT_TRUE(first.valid() && second.valid());
    // Both ready before the notifiers exist: one pass holds both.
    first.send();
    second.send();
    std::atomic<int> handled{0};
    std::atomic<int> sentWhileOff{0};
    worker.run([&] {
        auto *a = new QSocketNotifier(qintptr(first.watched()), QSocketNotifier::Read, &worker.home);
        auto *b = new QSocketNotifier(qintptr(second.watched()), QSocketNotifier::Read, &worker.home);
        // Whichever is sent first gives the other's socket to a new notifier
        // and switches the other off, while it waits to be sent.
        const auto takeOver = [&, a, b](QSocketNotifier *self) {
            if (!self->isEnabled()) {
                ++sentWhileOff;
                return;
            }
            self->setEnabled(false);
            if (handled++ > 0)
                return;
            QSocketNotifier *other = self == a ? b : a;
            new QSocketNotifier(other->socket(), QSocketNotifier::Read, &worker.home);
            other->setEnabled(false);
        };
        QObject::connect(a, &QSocketNotifier::activated, a, [takeOver, a] { takeOver(a); });
        QObject::connect(b, &QSocketNotifier::activated, b, [takeOver, b] { takeOver(b); });
    });
    ASSERT_TRUE(waitUntil([&] { return handled >= 1; }));
    worker.run([] {}); // a pass after the one that sent it
    worker.run([] {});
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(sentWhileOff, 0);
}

TEST(EpollEventDispatcher, ATimerWhoseHandlerRunsALoopDoesNotMakeThatLoopSpin)
{
    EpollThread worker;
    std::atomic<int> passes{0};
    std::atomic<int> nestedPasses{-1};
    worker.run([&] {
        QObject::connect(QThread::currentThread()->eventDispatcher(), &QAbstractEventDispatcher::awake, &worker.home,
                         [&] { ++passes; });
        auto *repeating = new QTimer(&worker.home);
        repeating->setInterval(5);
        QObject::connect(repeating, &QTimer::timeout, repeating, [&] {
            if (nestedPasses >= 0)
                return;
            const int before = passes;
            QEventLoop nested;
            QTimer::singleShot(100, &nested, &QEventLoop::quit);
            nested.exec();
            nestedPasses = passes - before;
        });
        repeating->start();
    });
    ASSERT_TRUE(waitUntil([&] { return nestedPasses >= 0; }));
    // About one pass per interval of the timer; a loop that found the timer
    // due at every pass would make thousands.
    EXPECT_LT(nestedPasses, 100);
}

TEST(EpollEventDispatcher, ZeroTimersRunEveryPassWithoutStarvingTheRest)
{
    SocketPair pair;
    EpollThread worker;
    ASSERT_TRUE(pair.valid());
    std::atomic<int> ticks{0};
    std::atomic<int> singleShots{0};
    QTimer *zero = nullptr;
    worker.run([&] {
        zero = new QTimer(&worker.home);
        zero->setInterval(0);
        QObject::connect(zero, &QTimer::timeout, zero, [&] { ++ticks; });
        zero->start();
        auto *once = new QTimer(&worker.home);
        once->setSingleShot(true);
        QObject::connect(once, &QTimer::timeout, once, [&] { ++singleShots; });
        once->start(0);
    });
    ASSERT_TRUE(waitUntil([&] { return ticks > 100; }));
    // Posted work, sockets and other timers are served meanwhile.
    std::atomic<bool> posted{false};
    QMetaObject::invokeMethod(
        &worker.home, [&] { posted = true; }, Qt::QueuedConnection);
    EXPECT_TRUE(waitUntil([&] { return posted.load(); }));
    CountingNotifier readable(worker, pair);
    pair.send();
    EXPECT_TRUE(waitUntil([&] { return readable.fired >= 1; }));
    std::atomic<bool> timed{false};
    worker.run([&] { QTimer::singleShot(5, &worker.home, [&] { timed = true; }); });
    EXPECT_TRUE(waitUntil([&] { return timed.load(); }));
    EXPECT_EQ(singleShots, 1);

    // Stopped, it fires no more: two passes later the count stands.
    int stoppedAt = 0;
    worker.run([&] {
        zero->stop();
        stoppedAt = ticks;
    });
    worker.run([] {});
    worker.run([] {});
    EXPECT_EQ(ticks, stoppedAt);
}

TEST(EpollEventDispatcher, TimersNeverFireEarly)
{
    // Each repeat of a timer is due an interval after the one before, whatever its kind.
    for (const Qt::TimerType type : {Qt::PreciseTimer, Qt::CoarseTimer}) {
        SCOPED_TRACE(type);
        EpollThread worker;
        constexpr int kInterval = 15;
        constexpr int kRepeats = 8;
        QList<qint64> at; // ms since start at each firing
        std::atomic<bool> done{false};
        QElapsedTimer sinceStart;
        worker.run([&] {
            auto *timer = new QTimer(&worker.home);
            timer->setTimerType(type);
            QObject::connect(timer, &QTimer::timeout, timer, [&, timer] {
                at << sinceStart.elapsed();
                if (at.size() == kRepeats) {
                    timer->stop();
                    done = true;
                }
            });
            sinceStart.start();
            timer->start(kInterval);
        });
        ASSERT_TRUE(waitUntil([&] { return done.load(); }));
        worker.run([] {});
        for (int i = 0; i < at.size(); ++i)
            EXPECT_GE(at[i], qint64(i + 1) * kInterval) << "firing " << i;
    }
}

TEST(EpollEventDispatcher, NoWakeUpIsLostWhenManyThreadsPostAtOnce)
{
    EpollThread worker;
    constexpr int kThreads = 4;
    constexpr int kPosts = 20000;
    std::atomic<int> ran{0};
    std::vector<std::unique_ptr<QThread>> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back(QThread::create([&] {
            for (int i = 0; i < kPosts; ++i) {
                QMetaObject::invokeMethod(
                    &worker.home, [&] { ++ran; }, Qt::QueuedConnection);
                if (i % 64 == 0)
                    QThread::yieldCurrentThread(); // let the worker fall asleep in between
            }
        }));
        posters.back()->start();
    }
    for (const auto &poster : posters)
        poster->wait();
    // The worker has no timer to wake it: every post must have woken it.
    EXPECT_TRUE(waitUntil([&] { return ran == kThreads * kPosts; }, 30s));
}

TEST(EpollEventDispatcher, ServesEachSocketAmongManyAndForgetsClosedOnes)
{
    EpollThread worker;
    EchoServer server(worker);
    std::vector<std::unique_ptr<EchoClient>> clients;
    // In batches the listening socket's backlog holds.
    const auto connectMore = [&](int count) {
        for (int done = 0; done < count; done += 20) {
            for (int i = done; i < std::min(count, done + 20); ++i)
                clients.push_back(std::make_unique<EchoClient>(server.port));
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
