// The HTTP front in this process: the descriptors its connections take. Past
// the process's descriptor limit it stops accepting instead of asking again as
// fast as its loop turns, and serves again once a connection ends; at start
// the limit is raised and the default bound on a client's connections kept
// below it.
#include "backend/server/connection_tally.h"
#include "backend/server/http_server.h"
#include "backend/server/pg_connection.h"
#include "tests/support/run_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QTcpSocket>
#include <QWebSocket>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace zumbel::backend;
using namespace zumbel::test;

namespace {

// The process's soft descriptor limit for the scope of a test.
class DescriptorLimit {
public:
    DescriptorLimit() { ::getrlimit(RLIMIT_NOFILE, &saved_); }
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    bool set(rlim_t soft)
    {
        rlimit limit = saved_;
        limit.rlim_cur = soft;
        return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
    }
    rlim_t hard() const { return saved_.rlim_max; }

private:
    rlimit saved_{};
};

// One past the highest descriptor open now.
rlim_t descriptorsInUse()
{
    rlim_t end = 0;
    for (const QString &name : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System))
        end = std::max<rlim_t>(end, name.toULong() + 1);
    return end;
}

// A client that sent a request and waits for its answer.
struct Client {
    explicit Client(quint16 port)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this] { answer += socket.readAll(); });
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.write("GET /x HTTP/1.1\r\nHost: localhost\r\n\r\n");
    }
    bool served() const { return answer.startsWith("HTTP/1.1 200"); }

    QTcpSocket socket;
    QByteArray answer;
};

TEST(HttpFront, OutOfDescriptorsItPausesAndServesAgainOnceAConnectionEnds)
{
    HttpServer front([](const HttpRequest &, WorkerContext &) { return HttpResponse::json(200, QByteArray("{}")); },
                     [](std::unique_ptr<QWebSocket>, WorkerContext &) {},
                     [] { return std::unique_ptr<PgConnection>(); }, 1, 1000);
    // Only a connection that ends lets it accept again here.
    front.setAcceptPause(3600 * 1000);
    const quint16 port = front.start(0);
    ASSERT_NE(port, 0) << front.errorString().toStdString();

    DescriptorLimit limit;
    ASSERT_TRUE(limit.set(descriptorsInUse() + 64));
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(std::make_unique<Client>(port));
        ASSERT_TRUE(waitUntil([&] { return clients.back()->served(); }));
    }
    // The rest of the descriptors taken but one, which the next client's socket takes.
    std::vector<int> filler;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        filler.push_back(fd);
    ASSERT_FALSE(filler.empty());
    ::close(filler.back());
    filler.pop_back();
    Client waiting(port);
    ASSERT_TRUE(waitUntil([&] { return front.acceptFailures() > 0; }));

    // The connection stays queued, and is not asked for again while nothing changes.
    for (int i = 0; i < 200; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(front.acceptFailures(), 1);
    EXPECT_FALSE(waiting.served());

    // A connection ends: its descriptor is free again, and the waiting one is served.
    clients.front()->socket.abort();
    EXPECT_TRUE(waitUntil([&] { return waiting.served(); })) << waiting.answer.constData();
    EXPECT_EQ(front.acceptFailures(), 1);
    for (int fd : filler)
        ::close(fd);
}

TEST(HttpFront, TheDescriptorLimitIsRaisedAndTheDefaultBoundKeptBelowIt)
{
    DescriptorLimit limit;
    ASSERT_TRUE(limit.set(std::min<rlim_t>(limit.hard(), 512)));
    const qint64 raised = raiseDescriptorLimit();
    rlimit now{};
    ::getrlimit(RLIMIT_NOFILE, &now);
    EXPECT_EQ(rlim_t(raised), now.rlim_cur);
    if (limit.hard() != RLIM_INFINITY) {
        EXPECT_EQ(now.rlim_cur, limit.hard());
    }

    struct Case {
        qint64 descriptors;
        int bound;
    };
    for (const Case &c : {Case{1024, 1024 - kReservedDescriptors}, Case{4096, 4096 - kReservedDescriptors},
                          Case{1 << 20, kDefaultConnectionsPerAddress}, Case{100, 1}}) {
        SCOPED_TRACE(c.descriptors);
        EXPECT_EQ(defaultConnectionsPerAddress(c.descriptors), c.bound);
    }
}

} // namespace
