// The guard in front of the HTTP parser, on loopback sockets of this process:
// the budget of bodies held at once over connections and client addresses,
// the closing of connections whose request does not come in or that sit idle,
// on a clock the test moves, whatever headers the requests carry, and the
// bound on the connections one address holds.
#include "backend/server/body_budget.h"
#include "backend/server/body_limit_guard.h"
#include "backend/server/connection_tally.h"
#include "backend/server/http_types.h"
#include "tests/support/run_task.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace zumbel::backend;
using namespace zumbel::test;

namespace {

// A client socket and the server's end of it under a guard; the parser's part
// is played by a reader that takes every byte the guard lets through.
class Guarded {
public:
    Guarded(QTcpServer &server, BodyBudget &budget, const SteadyClock &clock,
            const QHostAddress &from = QHostAddress::LocalHost, ConnectionTally *connections = nullptr)
    {
        QObject::connect(&client, &QTcpSocket::readyRead, &client, [this] { answer += client.readAll(); });
        client.bind(from);
        client.connectToHost(server.serverAddress(), server.serverPort());
        waitUntil([&] { return server.hasPendingConnections(); });
        serverSide.reset(server.nextPendingConnection());
        guard = new BodyLimitGuard(serverSide.get(), budget, clock, connections);
        QObject::connect(serverSide.get(), &QTcpSocket::readyRead, serverSide.get(),
                         [this] { taken += serverSide->readAll().size(); });
        guard->followParser();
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
    // Moves the clock to at and lets the guard look: true when it closed the connection.
    bool closedAt(qint64 &now, qint64 at)
    {
        now = at;
        guard->checkDeadline();
        return closed();
    }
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
    // Another loopback address is the same client.
    Guarded alias(server, budget, clock, QHostAddress(QStringLiteral("127.0.0.2")));
    alias.send(upload(400), false);
    EXPECT_EQ(alias.status(), "HTTP/1.1 503 Service Unavailable");
    EXPECT_EQ(budget.held(), 400);

    // A client elsewhere has its own share, up to the whole budget.
    const QString elsewhere = clientKey(QHostAddress(QStringLiteral("192.0.2.7")));
    ASSERT_TRUE(budget.take(elsewhere, 500));
    ASSERT_TRUE(budget.take(elsewhere, 50));
    EXPECT_EQ(budget.held(), 950);
    // Within loopback's share, past the whole budget.
    Guarded overTotal(server, budget, clock);
    overTotal.send(upload(100), false);
    EXPECT_EQ(overTotal.status(), "HTTP/1.1 503 Service Unavailable");
    EXPECT_EQ(budget.held(), 950);

    // A finished body is given back once its request is handled, a dropped
    // connection's at once.
    first.send(QByteArray(390, 'x'));
    waitUntil([&] { return budget.held() == 550; });
    EXPECT_EQ(budget.held(), 550);
    budget.give(elsewhere, 500);
    EXPECT_EQ(budget.held(), 50);
    Guarded again(server, budget, clock);
    again.send(upload(400) + "x");
    EXPECT_TRUE(again.answer.isEmpty());
    EXPECT_EQ(budget.held(), 450);
    again.serverSide.reset();
    EXPECT_EQ(budget.held(), 50);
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

// Heads the HTTP parser could read otherwise than the guard: the parser joins
// repeated fields, folds continuation lines, finds "chunked" anywhere in
// Transfer-Encoding, ends lines and heads at bare LFs and drops every field of
// a head it cannot parse. Each is refused on its head, before the parser sees
// any of it; those both read alike are served.
TEST_F(BodyGuard, HeadsTheParserCouldReadOtherwiseAreRefused)
{
    BodyBudget budget(1 << 20, 1 << 20);
    const QByteArray post = "POST /rest/v1/zt_notes HTTP/1.1\r\nHost: localhost\r\n";
    const QByteArray chunks = "3\r\nabc\r\n0\r\n\r\n";
    QByteArray manyFields;
    for (int i = 0; i < 100; ++i)
        manyFields += "X-Field-" + QByteArray::number(i) + ": a\r\n";
    struct Case {
        const char *label;
        QByteArray sent;
        int status; // 0: served
    };
    const QList<Case> cases{
        {"Transfer-Encoding twice", post + "Transfer-Encoding: identity\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks,
         400},
        {"Transfer-Encoding chunked twice",
         post + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks, 400},
        {"Content-Length twice", post + "Content-Length: 3\r\nContent-Length: 5\r\n\r\nabcde", 400},
        {"Content-Length twice, the same", post + "Content-Length: 3\r\nContent-Length: 3\r\n\r\nabc", 400},
        {"Content-Length and Transfer-Encoding",
         post + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks, 400},
        {"Transfer-Encoding identity", post + "Transfer-Encoding: identity\r\n\r\n" + chunks, 400},
        {"Transfer-Encoding listing chunked last", post + "Transfer-Encoding: gzip, chunked\r\n\r\n" + chunks, 400},
        {"Transfer-Encoding folded", post + "Transfer-Encoding: identity\r\n chunked\r\n\r\n" + chunks, 400},
        {"a folded line elsewhere", post + "X-Note: a\r\n\tb\r\nContent-Length: 3\r\n\r\nabc", 400},
        {"bare LF line ends", "POST /rest/v1/zt_notes HTTP/1.1\nHost: localhost\nContent-Length: 3\n\nabc", 400},
        {"a head ended by a bare LF", post + "Content-Length: 3\r\n\nabc", 400},
        {"a bare CR", post + "X-Note: a\rContent-Length: 3\r\n\r\nabc", 400},
        {"a space before the colon", post + "Content-Length : 3\r\n\r\nabc", 400},
        {"a line without a colon", post + "garbage\r\nContent-Length: 3\r\n\r\nabc", 400},
        {"a name the parser does not take", post + "X(Note): a\r\nContent-Length: 3\r\n\r\nabc", 400},
        {"Content-Length with a sign", post + "Content-Length: +3\r\n\r\nabc", 400},
        {"Content-Length empty", post + "Content-Length:\r\n\r\nabc", 400},
        {"more fields than the parser keeps", post + manyFields + "Content-Length: 3\r\n\r\nabc", 431},
        // Refused alike whether it comes in pieces or all at once, as here.
        {"a head past 64 KiB", post + "X-Note: " + QByteArray(64 * 1024, 'a') + "\r\nContent-Length: 3\r\n\r\nabc",
         431},
        {"one Transfer-Encoding chunked", post + "Transfer-Encoding: chunked\r\n\r\n" + chunks, 0},
        {"one Content-Length", post + "Content-Length: 3\r\n\r\nabc", 0},
        {"blank lines before the request", "\r\n\r\n" + post + "Content-Length: 3\r\n\r\nabc", 0},
        {"an empty field and spaces around values", post + "X-Empty:\r\nContent-Length:  3 \r\n\r\nabc", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        Guarded conn(server, budget, clock);
        conn.send(c.sent, c.status == 0);
        if (c.status == 0) {
            EXPECT_TRUE(conn.answer.isEmpty()) << conn.answer.constData();
            EXPECT_FALSE(conn.closed());
            continue;
        }
        EXPECT_EQ(conn.status(),
                  c.status == 400 ? "HTTP/1.1 400 Bad Request" : "HTTP/1.1 431 Request Header Fields Too Large");
        EXPECT_TRUE(conn.answer.contains("\r\nConnection: close\r\n")) << conn.answer.constData();
        // Not even the head reached the parser, and nothing of it is held.
        EXPECT_EQ(conn.taken, 0);
        EXPECT_EQ(budget.held(), 0);
    }
}

// Chunked bodies the parser could read otherwise: it takes a size line only
// up to a CRLF, a blank line where a size is due as the last chunk, and the
// two bytes after the last chunk as the body's end, so that trailer fields
// would be a request of its own; when the CR of that last CRLF ends a read,
// the two bytes it reads next are the LF and the byte after it. Each is
// refused where the two part: nothing from there on reaches the parser.
TEST_F(BodyGuard, ChunkedBodiesTheParserCouldReadOtherwiseAreRefused)
{
    BodyBudget budget(1 << 20, 1 << 20);
    const QByteArray head = "POST /rest/v1/zt_notes HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\n";
    const QByteArray next = "GET /rest/v1/zt_notes HTTP/1.1\r\nHost: localhost\r\n\r\n";
    struct Case {
        const char *label;
        QList<QByteArray> read; // read alike by both, each part once the one before is taken
        QByteArray rest; // from where they part; empty: served
    };
    const QList<Case> cases{
        {"a blank line where a size is due", {head + "5\r\nhello\r\n"}, "\r\n3\r\nabc\r\n0\r\n\r\n"},
        {"a size line ending in a bare LF", {head}, "5\nhello\r\n0\r\n\r\n"},
        {"data not followed by CRLF", {head + "5\r\nhello"}, "XY0\r\n\r\n"},
        {"a trailer field", {head + "0\r\n"}, "XXPOST /rest/v1/zt_notes HTTP/1.1\r\nContent-Length: 209715200\r\n\r\n"},
        {"the last CRLF in two reads, its LF with the next request", {head + "3\r\nabc\r\n0\r\n\r"}, "\nX" + next},
        {"chunks", {head + "3\r\nabc\r\nA\r\n0123456789\r\n0\r\n\r\n"}, {}},
        {"a chunk extension", {head + "3;name=value\r\nabc\r\n0\r\n\r\n"}, {}},
        {"the last CRLF in two reads, its LF alone", {head + "3\r\nabc\r\n0\r\n\r", "\n", next}, {}},
        {"a chunk's CRLF in two reads", {head + "3\r\nabc\r", "\n0\r\n\r\n" + next}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        Guarded conn(server, budget, clock);
        qsizetype read = 0;
        for (const QByteArray &part : c.read) {
            conn.send(part);
            read += part.size();
        }
        if (c.rest.isEmpty()) {
            EXPECT_TRUE(conn.answer.isEmpty()) << conn.answer.constData();
            continue;
        }
        conn.send(c.rest, false);
        EXPECT_EQ(conn.status(), "HTTP/1.1 400 Bad Request");
        EXPECT_TRUE(conn.answer.contains("\r\nConnection: close\r\n")) << conn.answer.constData();
        EXPECT_EQ(conn.taken, read);
        EXPECT_EQ(budget.held(), 0);
    }
}

// What follows a refusal is read and dropped so that the client sees the
// answer, but only so much of it: 1 MiB, or the body a refused head announced
// (up to its bound), which a client may send whole before it reads. A client
// sending on past that has its connection closed then, not read for the
// drain's whole time.
TEST_F(BodyGuard, TheDrainAfterARefusalEndsAfterAMebibyteOrTheAnnouncedBody)
{
    BodyBudget budget(1 << 20, 1 << 20);
    const qint64 mebibyte = 1024 * 1024;
    struct Case {
        const char *label;
        QByteArray head;
        QByteArray status;
        qint64 sent; // after the head, as fast as it is taken
        bool takenWhole;
    };
    // Far more than the kernel buffers between the two hold.
    const qint64 plenty = kMaxDrainAnnouncedBytes + 64 * mebibyte;
    const QList<Case> cases{
        {"a malformed head", "POST /rest/v1/zt_notes HTTP/1.1\nHost: localhost\n\n", "HTTP/1.1 400 Bad Request",
         64 * mebibyte, false},
        {"a body over the limit, sent whole", upload(kMaxFunctionBodyBytes + mebibyte),
         "HTTP/1.1 413 Payload Too Large", kMaxFunctionBodyBytes + mebibyte, true},
        {"a body announced past what is drained", upload(plenty), "HTTP/1.1 413 Payload Too Large", plenty, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        Guarded conn(server, budget, clock);
        conn.send(c.head, false);
        ASSERT_EQ(conn.status(), c.status);
        qint64 written = 0;
        QObject::connect(&conn.client, &QTcpSocket::bytesWritten, &conn.client,
                         [&](qint64 bytes) { written += bytes; });
        conn.client.write(QByteArray(c.sent, 'x'));
        const bool ended = waitUntil(
            [&] { return written == c.sent || conn.client.state() == QAbstractSocket::UnconnectedState; });
        ASSERT_TRUE(ended);
        EXPECT_EQ(written == c.sent, c.takenWhole) << written;
        if (!c.takenWhole) {
            EXPECT_TRUE(conn.closed());
        }
        EXPECT_EQ(conn.taken, 0);
    }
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

TEST_F(BodyGuard, SlowBodiesHaveAnEnd)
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
}

TEST_F(BodyGuard, IdleConnectionsAreClosedAfterAWhile)
{
    BodyBudget budget(1 << 20, 1 << 20);
    const QByteArray get = "GET /rest/v1/zt_notes HTTP/1.1\r\nHost: localhost\r\n\r\n";
    const QByteArray post = "POST /rest/v1/zt_notes HTTP/1.1\r\nHost: localhost\r\n";
    struct Case {
        const char *label;
        QByteArray sent;
        qint64 closesAfter; // from the last byte sent
    };
    const QList<Case> cases{
        {"after a request without a body", get, kIdleTimeoutMs},
        {"after a body", post + "Content-Length: 3\r\n\r\nabc", kIdleTimeoutMs},
        {"after a chunked body", post + "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", kIdleTimeoutMs},
        {"after several requests", get + get + get, kIdleTimeoutMs},
        // Once the next head begins, it has its own limit.
        {"with the next head begun", get + "GET /rest/v1/zt_notes HTTP/1.1\r\n", kHeadTimeoutMs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        now = 1000;
        Guarded conn(server, budget, clock);
        now = 5000;
        conn.send(c.sent);
        EXPECT_FALSE(conn.closedAt(now, 5000 + c.closesAfter - 1));
        EXPECT_TRUE(conn.closedAt(now, 5000 + c.closesAfter));
        EXPECT_TRUE(waitUntil([&] { return conn.client.state() == QAbstractSocket::UnconnectedState; }));
    }

    // Each request starts the wait again.
    now = 0;
    Guarded busy(server, budget, clock);
    for (int i = 0; i < 5; ++i) {
        now += kIdleTimeoutMs - 1;
        busy.send(get);
        busy.guard->checkDeadline();
        ASSERT_FALSE(busy.closed()) << i;
    }
    EXPECT_TRUE(busy.closedAt(now, now + kIdleTimeoutMs));
}

// A long answer to a slow reader: the connection is not idle while the answer
// still goes out, only once its reader stops taking it.
TEST_F(BodyGuard, AnAnswerStillGoingOutIsNotIdle)
{
    BodyBudget budget(1 << 20, 1 << 20);
    now = 0;
    Guarded conn(server, budget, clock);
    conn.send("GET /storage/v1/object/photos/a.jpg HTTP/1.1\r\nHost: localhost\r\n\r\n");
    // The client takes the answer only when told to, a little at a time.
    QObject::disconnect(&conn.client, &QTcpSocket::readyRead, nullptr, nullptr);
    conn.client.setReadBufferSize(64 * 1024);
    qint64 written = 0;
    QObject::connect(conn.serverSide.get(), &QTcpSocket::bytesWritten, conn.serverSide.get(),
                     [&](qint64 bytes) { written += bytes; });
    const qint64 size = 64 * 1024 * 1024; // more than the kernel buffers between the two
    conn.serverSide->write(QByteArray(size, 'x'));
    ASSERT_TRUE(waitUntil([&] { return written > 0; }));

    // Just before the limit the reader takes some more.
    now = kIdleTimeoutMs - 1;
    const qint64 before = written;
    ASSERT_TRUE(waitUntil([&] {
        conn.client.readAll();
        return written > before;
    }));
    ASSERT_GT(conn.serverSide->bytesToWrite(), 0);
    conn.guard->checkDeadline();
    now = kIdleTimeoutMs;
    conn.guard->checkDeadline();
    EXPECT_EQ(conn.serverSide->state(), QAbstractSocket::ConnectedState);

    // Then it stops: the limit runs from the last bytes that went out.
    now = kIdleTimeoutMs - 1 + kIdleTimeoutMs - 1;
    conn.guard->checkDeadline();
    EXPECT_EQ(conn.serverSide->state(), QAbstractSocket::ConnectedState);
    EXPECT_TRUE(conn.closedAt(now, kIdleTimeoutMs - 1 + kIdleTimeoutMs));
}

// Upgrade: websocket on any request: guarded as any other until the HTTP layer
// really upgrades the socket and the websocket handshake completes.
TEST_F(BodyGuard, UpgradeHeadersAreGuardedUntilTheSocketIsUpgraded)
{
    BodyBudget budget(1 << 20, 1 << 20);
    const QByteArray upgrade =
        "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
        "Sec-WebSocket-Version: 13\r\n";
    const QByteArray realtime = "GET /realtime/v1/websocket?vsn=1.0.0 HTTP/1.1\r\nHost: localhost\r\n" + upgrade +
        "\r\n";
    const QByteArray photos = "POST /functions/v1/photos HTTP/1.1\r\nHost: localhost\r\n" + upgrade;
    enum class Expect { TooLarge, Malformed, ClosedAtStall, ClosedWhenIdle, ClosedAtHeadLimit, Open };
    enum class Upgrade { No, Stalled, Completed }; // what the HTTP layer did with the socket
    struct Case {
        const char *label;
        QByteArray sent;
        Upgrade upgraded;
        Expect expect;
    };
    const QList<Case> cases{
        {"a large Content-Length", photos + "Content-Length: 209715200\r\n\r\n", Upgrade::No, Expect::TooLarge},
        {"a chunked body past the limit",
         photos + "Transfer-Encoding: chunked\r\n\r\n" + QByteArray::number(kMaxFunctionBodyBytes + 1, 16) + "\r\n",
         Upgrade::No, Expect::TooLarge},
        {"a dribbling body", photos + "Content-Length: 10\r\n\r\nabc", Upgrade::No, Expect::ClosedAtStall},
        {"an upgrade the HTTP layer refused", realtime, Upgrade::No, Expect::ClosedWhenIdle},
        {"a large body after an upgrade that did not happen",
         realtime + "POST /functions/v1/photos HTTP/1.1\r\nHost: localhost\r\nContent-Length: 209715200\r\n\r\n",
         Upgrade::No, Expect::TooLarge},
        // The websocket server looks for CRLFCRLF alone: it would wait for ever.
        {"an upgrade ending in bare LFs", QByteArray(realtime).replace("\r\n", "\n"), Upgrade::No, Expect::Malformed},
        {"an upgrade whose handshake does not complete", realtime, Upgrade::Stalled, Expect::ClosedAtHeadLimit},
        {"a real upgrade", realtime, Upgrade::Completed, Expect::Open},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        now = 0;
        Guarded conn(server, budget, clock);
        conn.send(c.sent, c.expect != Expect::TooLarge && c.expect != Expect::Malformed);
        if (c.upgraded != Upgrade::No) {
            ASSERT_EQ(BodyLimitGuard::of(conn.serverSide.get()), conn.guard);
            conn.guard->upgraded();
            now = 1000;
        }
        if (c.upgraded == Upgrade::Completed)
            conn.guard->handshakeDone();
        switch (c.expect) {
        case Expect::TooLarge:
            EXPECT_EQ(conn.status(), "HTTP/1.1 413 Payload Too Large");
            // Refused on its head: not even the head reached the parser.
            EXPECT_LE(conn.taken, c.sent.indexOf("POST /functions/v1/photos"));
            break;
        case Expect::Malformed:
            EXPECT_EQ(conn.status(), "HTTP/1.1 400 Bad Request");
            EXPECT_TRUE(conn.answer.contains("\r\nConnection: close\r\n")) << conn.answer.constData();
            EXPECT_EQ(conn.taken, 0);
            break;
        case Expect::ClosedAtStall:
            EXPECT_FALSE(conn.closedAt(now, kBodyStallMs - 1));
            EXPECT_TRUE(conn.closedAt(now, kBodyStallMs));
            break;
        case Expect::ClosedWhenIdle:
            EXPECT_FALSE(conn.closedAt(now, kIdleTimeoutMs - 1));
            EXPECT_TRUE(conn.closedAt(now, kIdleTimeoutMs));
            break;
        case Expect::ClosedAtHeadLimit: {
            // As the HTTP layer hands the socket over, every connection to it
            // goes; the websocket server then leaves what comes unread until
            // it finds the head's end. That counts against the budget, and the
            // handshake has the head's time, from its first byte.
            QObject::disconnect(conn.serverSide.get(), nullptr, nullptr, nullptr);
            conn.send(QByteArray(500, 'x'), false);
            EXPECT_TRUE(waitUntil([&] { return budget.held() == 500; })) << budget.held();
            EXPECT_FALSE(conn.closedAt(now, kHeadTimeoutMs - 1));
            EXPECT_TRUE(conn.closedAt(now, kHeadTimeoutMs));
            break;
        }
        case Expect::Open: {
            // Its frames are the realtime service's, as is when it closes.
            const QByteArray frames = "POST / HTTP/1.1\r\nContent-Length: 209715200\r\n\r\n";
            conn.send(frames);
            EXPECT_FALSE(conn.closedAt(now, 10 * 3600 * 1000));
            EXPECT_TRUE(conn.answer.isEmpty()) << conn.answer.constData();
            EXPECT_EQ(conn.taken, c.sent.size() + frames.size());
            break;
        }
        }
        EXPECT_EQ(budget.held(), 0);
    }
}

TEST_F(BodyGuard, ConnectionsPastTheAddressBoundAreRefusedAtOnce)
{
    BodyBudget budget(1 << 20, 1 << 20);
    ConnectionTally connections(3);
    const QString loopback = clientKey(QHostAddress::LocalHost);
    const QByteArray get = "GET /rest/v1/zt_notes HTTP/1.1\r\nHost: localhost\r\n\r\n";
    // Every loopback address is the same client.
    const QList<QHostAddress> aliases{QHostAddress::LocalHost, QHostAddress(QStringLiteral("127.0.0.2")),
                                      QHostAddress(QStringLiteral("127.9.9.9"))};
    std::vector<std::unique_ptr<Guarded>> held;
    for (const QHostAddress &from : aliases)
        held.push_back(std::make_unique<Guarded>(server, budget, clock, from, &connections));
    EXPECT_EQ(connections.held(loopback), 3);

    // Answered and closed before it sends anything; its bytes never reach the parser.
    for (const QHostAddress &from : aliases) {
        SCOPED_TRACE(from.toString().toStdString());
        Guarded extra(server, budget, clock, from, &connections);
        EXPECT_EQ(extra.status(), "HTTP/1.1 429 Too Many Requests");
        EXPECT_TRUE(extra.answer.contains("Connection: close"));
        EXPECT_TRUE(waitUntil([&] { return extra.client.state() == QAbstractSocket::UnconnectedState; }));
        EXPECT_EQ(extra.taken, 0);
        EXPECT_EQ(connections.held(loopback), 3);
    }

    // Those within the bound are served; a client elsewhere has a bound of its own.
    for (const auto &conn : held) {
        conn->send(get);
        EXPECT_TRUE(conn->answer.isEmpty());
    }
    const QString elsewhere = clientKey(QHostAddress(QStringLiteral("192.0.2.7")));
    EXPECT_TRUE(connections.take(elsewhere));
    connections.give(elsewhere);

    // A closed connection gives its place back.
    held.front().reset();
    EXPECT_EQ(connections.held(loopback), 2);
    Guarded again(server, budget, clock, QHostAddress(QStringLiteral("127.0.0.5")), &connections);
    again.send(get);
    EXPECT_TRUE(again.answer.isEmpty());
    EXPECT_EQ(connections.held(loopback), 3);
}

// The address a client counts under: loopback is one, whichever address or
// family; others are their own, an IPv4 client of an IPv6 socket as itself.
TEST(ClientKey, LoopbackIsOneClient)
{
    const QString loopback = clientKey(QHostAddress::LocalHost);
    for (const char *address : {"127.0.0.2", "127.255.255.254", "::1", "::ffff:127.0.0.3"})
        EXPECT_EQ(clientKey(QHostAddress(QString::fromLatin1(address))), loopback) << address;
    for (const char *address : {"128.0.0.1", "192.0.2.7", "2001:db8::1"})
        EXPECT_NE(clientKey(QHostAddress(QString::fromLatin1(address))), loopback) << address;
    EXPECT_EQ(clientKey(QHostAddress(QStringLiteral("::ffff:192.0.2.7"))),
              clientKey(QHostAddress(QStringLiteral("192.0.2.7"))));
    EXPECT_NE(clientKey(QHostAddress(QStringLiteral("192.0.2.7"))),
              clientKey(QHostAddress(QStringLiteral("192.0.2.8"))));
}

} // namespace
