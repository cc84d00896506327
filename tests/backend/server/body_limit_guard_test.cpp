// The guard in front of the HTTP parser, on loopback sockets of this process:
// the budget of bodies held at once over connections and client addresses,
// and the closing of connections whose request does not come in, on a clock
// the test moves.
#include "backend/server/body_budget.h"
#include "backend/server/body_limit_guard.h"
#include "tests/support/run_task.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <memory>

using namespace zumbel::backend;
using namespace zumbel::test;

namespace {

// A client socket and the server's end of it under a guard; the parser's part
// is played by a reader that takes every byte the guard lets through.
class Guarded {
public:
    Guarded(QTcpServer &server, BodyBudget &budget, const SteadyClock &clock,
            const QHostAddress &from = QHostAddress::LocalHost)
    {
        QObject::connect(&client, &QTcpSocket::readyRead, &client, [this] { answer += client.readAll(); });
        client.bind(from);
        client.connectToHost(server.serverAddress(), server.serverPort());
        waitUntil([&] { return server.hasPendingConnections(); });
        serverSide.reset(server.nextPendingConnection());
        guard = new BodyLimitGuard(serverSide.get(), budget, clock);
        QObject::connect(serverSide.get(), &QTcpSocket::readyRead, serverSide.get(),
                         [this] { taken += serverSide->readAll().size(); });
    }
    // Sends bytes; waits until the reader has them when the guard lets them through.
    void send(const QByteArray &bytes, bool through = true)
    {
        const qint64 before = taken;
        client.write(bytes);
        client.flush();
        if (through)
            waitUntil([&] { return taken >= before + bytes.size(); });
    }
    bool closed() const { return serverSide->state() == QAbstractSocket::UnconnectedState; }
    // The status line of the answer, once it is in.
    QByteArray status()
    {
        waitUntil([&] { return answer.contains("\r\n"); });
        return answer.left(answer.indexOf("\r\n"));
    }

    QTcpSocket client;
    std::unique_ptr<QTcpSocket> serverSide;
    BodyLimitGuard *guard = nullptr; // a child of serverSide
    qint64 taken = 0;
    QByteArray answer;
};

QByteArray upload(qint64 length)
{
    return "POST /functions/v1/photos HTTP/1.1\r\nHost: localhost\r\nContent-Length: " + QByteArray::number(length) +
        "\r\n\r\n";
}

class BodyGuard : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.listen(QHostAddress::LocalHost)); }

    QTcpServer server;
    qint64 now = 0;
    SteadyClock clock = [this] { return now; };
};

TEST_F(BodyGuard, BodiesPastTheBudgetAreRefusedAtOnceAndNotHeld)
{
    // 1,000 bytes at once, 600 of them from one address.
    BodyBudget budget(1000, 600);
    const QHostAddress other(QStringLiteral("127.0.0.2"));

    Guarded first(server, budget, clock);
    first.send(upload(400) + "0123456789");
    EXPECT_EQ(budget.held(), 400);

    // Past its address's share: answered before any of its body is sent.
    Guarded sameAddress(server, budget, clock);
    sameAddress.send(upload(400), false);
    EXPECT_EQ(sameAddress.status(), "HTTP/1.1 503 Service Unavailable");
    EXPECT_TRUE(sameAddress.answer.contains("too many request bodies at once")) << sameAddress.answer.constData();
    // What it sends anyway is dropped, not held.
    sameAddress.send(QByteArray(400, 'x'), false);
    EXPECT_EQ(budget.held(), 400);
    EXPECT_EQ(sameAddress.taken, 0);

    // Another address has its own share, up to the whole budget.
    Guarded elsewhere(server, budget, clock, other);
    elsewhere.send(upload(500) + "x");
    Guarded elsewhereSmall(server, budget, clock, other);
    elsewhereSmall.send(upload(50) + "x");
    EXPECT_EQ(budget.held(), 950);
    Guarded overTotal(server, budget, clock, other);
    overTotal.send(upload(100), false);
    EXPECT_EQ(overTotal.status(), "HTTP/1.1 503 Service Unavailable");
    EXPECT_EQ(budget.held(), 950);

    // A finished body is given back once its request is handled, a dropped
    // connection's at once.
    first.send(QByteArray(390, 'x'));
    waitUntil([&] { return budget.held() == 550; });
    EXPECT_EQ(budget.held(), 550);
    elsewhere.serverSide.reset();
    EXPECT_EQ(budget.held(), 50);
    Guarded again(server, budget, clock);
    again.send(upload(400) + "x");
    EXPECT_TRUE(again.answer.isEmpty());
    EXPECT_EQ(budget.held(), 450);
}

TEST_F(BodyGuard, ChunksPastTheBudgetAreRefused)
{
    BodyBudget budget(1000, 1000);
    Guarded held(server, budget, clock);
    held.send(upload(900) + "x");
    Guarded chunked(server, budget, clock);
    chunked.send("POST /rest/v1/zt_notes HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\n"
                 "64\r\n" +
                 QByteArray(100, 'x') + "\r\n");
    EXPECT_EQ(budget.held(), 1000);
    chunked.send("1\r\n", false);
    EXPECT_EQ(chunked.status(), "HTTP/1.1 503 Service Unavailable");
    EXPECT_EQ(budget.held(), 900);
}

TEST_F(BodyGuard, ConnectionsWhoseRequestDoesNotComeInAreClosed)
{
    BodyBudget budget(1 << 20, 1 << 20);
    const QByteArray head = "POST /rest/v1/zt_notes HTTP/1.1\r\nHost: localhost\r\n";
    struct Case {
        const char *label;
        QByteArray sent;
        qint64 limit;
    };
    const QList<Case> cases{
        {"nothing sent", {}, kHeadTimeoutMs},
        {"head unfinished", head, kHeadTimeoutMs},
        {"body stalls", head + "Content-Length: 10\r\n\r\nabc", kBodyStallMs},
        {"chunked body stalls", head + "Transfer-Encoding: chunked\r\n\r\n5\r\nab", kBodyStallMs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        now = 1000;
        Guarded conn(server, budget, clock);
        if (!c.sent.isEmpty())
            conn.send(c.sent);
        now += c.limit - 1;
        conn.guard->checkDeadline();
        EXPECT_FALSE(conn.closed());
        now += 1;
        conn.guard->checkDeadline();
        EXPECT_TRUE(conn.closed());
        EXPECT_TRUE(waitUntil([&] { return conn.client.state() == QAbstractSocket::UnconnectedState; }));
        EXPECT_EQ(budget.held(), 0);
    }
}

TEST_F(BodyGuard, SlowBodiesHaveAnEndAndIdleConnectionsStay)
{
    BodyBudget budget(1 << 20, 1 << 20);
    // A body that keeps coming, a byte at a time, until its overall limit.
    Guarded trickle(server, budget, clock);
    trickle.send(upload(1000));
    for (now = 0;; now = std::min(now + kBodyStallMs - 1, kBodyTimeoutMs - 1)) {
        trickle.send("x");
        trickle.guard->checkDeadline();
        ASSERT_FALSE(trickle.closed()) << now;
        if (now == kBodyTimeoutMs - 1)
            break;
    }
    now = kBodyTimeoutMs;
    trickle.guard->checkDeadline();
    EXPECT_TRUE(trickle.closed());

    // Between requests nothing is due; the next head has its own limit.
    now = 0;
    Guarded idle(server, budget, clock);
    idle.send("GET /rest/v1/zt_notes HTTP/1.1\r\nHost: localhost\r\n\r\n");
    now = 10 * 3600 * 1000;
    idle.guard->checkDeadline();
    EXPECT_FALSE(idle.closed());
    idle.send("GET /rest/v1/zt_notes HTTP/1.1\r\n");
    now += kHeadTimeoutMs;
    idle.guard->checkDeadline();
    EXPECT_TRUE(idle.closed());

    // A websocket is the realtime service's to close.
    now = 0;
    Guarded socket(server, budget, clock);
    socket.send("GET /realtime/v1/websocket HTTP/1.1\r\nHost: localhost\r\nUpgrade: websocket\r\n"
                "Connection: Upgrade\r\n\r\n");
    now = 10 * 3600 * 1000;
    socket.guard->checkDeadline();
    EXPECT_FALSE(socket.closed());
}

} // namespace
