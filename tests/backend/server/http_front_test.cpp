// The HTTP front in this process: the descriptors its connections take. Past
// the process's descriptor limit it stops accepting instead of asking again as
// fast as its loop turns, and serves again once a connection ends; at start
// the limit is raised and the default bound on a client's connections kept
// below it. Requests pipelined on one connection reach the handler as sent,
// however the reads split them.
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
#include <mutex>
#include <string>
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

namespace {

// What the handler behind the HTTP parser was asked, request by request.
struct Seen {
    QByteArray method;
    QString path;
    qsizetype body = 0;
};

// Raw bytes to a front whose handler notes every request; the answers as they come.
class RawFront {
public:
    RawFront()
        : front(
              [this](const HttpRequest &r, WorkerContext &) {
                  std::lock_guard lock(mutex);
                  seen.push_back({r.method, r.path, r.body.size()});
                  return HttpResponse::json(200, QByteArray("{}"));
              },
              [](std::unique_ptr<QWebSocket>, WorkerContext &) {}, [] { return std::unique_ptr<PgConnection>(); }, 1,
              1000)
    {
        port = front.start(0);
        QObject::connect(&client, &QTcpSocket::readyRead, &client, [this] { answer += client.readAll(); });
        client.connectToHost(QHostAddress::LocalHost, port);
        client.waitForConnected(5000);
    }
    std::vector<Seen> requests()
    {
        std::lock_guard lock(mutex);
        return seen;
    }
    // The status codes of the answers so far.
    std::vector<std::string> statuses() const
    {
        std::vector<std::string> out;
        for (qsizetype at = 0; (at = answer.indexOf("HTTP/1.1 ", at)) >= 0; at += 9)
            out.push_back(answer.mid(at + 9, 3).toStdString());
        return out;
    }
    // What the handler was asked: "METHOD path body-size" each.
    std::vector<std::string> seenLines()
    {
        std::vector<std::string> out;
        for (const Seen &s : requests())
            out.push_back((s.method + ' ' + s.path.toLatin1() + ' ' + QByteArray::number(s.body)).toStdString());
        return out;
    }

    std::mutex mutex;
    std::vector<Seen> seen;
    HttpServer front;
    quint16 port = 0;
    QTcpSocket client;
    QByteArray answer;
};

} // namespace

// Requests pipelined on one connection: the HTTP parser takes one request a
// signal and leaves the next for a signal of its own, whose bytes the guard has
// read already. Each request reaches the handler once, as sent, and one over
// the limit is still refused on its head.
TEST(HttpFront, PipelinedRequestsAreReadOnceAsSent)
{
    const QByteArray get = "GET /rest/v1/a HTTP/1.1\r\nHost: localhost\r\n\r\n";
    auto post = [](const QByteArray &path, qint64 length) {
        return "POST " + path + " HTTP/1.1\r\nHost: localhost\r\nContent-Length: " + QByteArray::number(length) +
            "\r\n\r\n";
    };
    // A body of text lines, coming in two parts: the first behind the
    // request before it, the rest once that is answered.
    QByteArray lines;
    while (lines.size() < 320)
        lines += "a line of text\n";
    const QByteArray upload = post("/rest/v1/b", lines.size());

    // The same, its body ending in what would be a head were the pipelined
    // bytes read twice: a function call, whose limit is larger, around the
    // next request and its body, which is over the limit of its own path.
    const qint64 first = 40;
    const qint64 hidingSize = 400;
    const qint64 readTwice = post("/rest/v1/b", hidingSize).size() + first;
    const QByteArray disguise = post("/functions/v1/photos", kMaxFunctionBodyBytes);
    const QByteArray hiding = QByteArray(hidingSize - readTwice, 'x') + disguise +
        QByteArray(readTwice - disguise.size(), 'x');
    const QByteArray over = post("/rest/v1/c", kMaxBodyBytes + 1);

    struct Case {
        const char *label;
        QList<QByteArray> parts; // each sent once an answer to the one before is in
        std::vector<std::string> answers; // status codes
        std::vector<std::string> seen; // "METHOD path body-size"
    };
    const QList<Case> cases{
        {"an upload behind a request, its body still coming",
         {get + upload + lines.left(first), lines.mid(first) + get},
         {"200", "200", "200"},
         {"GET /rest/v1/a 0", "POST /rest/v1/b " + std::to_string(lines.size()), "GET /rest/v1/a 0"}},
        {"a chunked upload behind a request, its chunks still coming",
         {get + "POST /rest/v1/b HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\n" +
              "5\r\nhello\r\n10\r\n0123",
          "456789abcdef\r\n0\r\n\r\n" + get},
         {"200", "200", "200"},
         {"GET /rest/v1/a 0", "POST /rest/v1/b 21", "GET /rest/v1/a 0"}},
        {"a body over the limit behind one the guard could misplace",
         {get + post("/rest/v1/b", hidingSize) + hiding.left(first), hiding.mid(first),
          over + QByteArray(kMaxBodyBytes + 1, 'x')},
         {"200", "200", "413"},
         {"GET /rest/v1/a 0", "POST /rest/v1/b " + std::to_string(hidingSize)}},
        // The parser, having read the CR of the last CRLF alone, takes the
        // next two bytes as its end: the LF and the next request's first.
        {"a chunked body whose last LF comes with the next request",
         {get + "POST /rest/v1/b HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r",
          "\nX" + get},
         {"200", "400"},
         {"GET /rest/v1/a 0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        RawFront raw;
        for (const QByteArray &part : c.parts) {
            const qsizetype answered = raw.answer.count("HTTP/1.1 ");
            raw.client.write(part);
            if (&part != &c.parts.last())
                waitUntil([&] { return raw.answer.count("HTTP/1.1 ") > answered; });
        }
        waitUntil([&] { return raw.answer.count("HTTP/1.1 ") >= qsizetype(c.answers.size()); });
        EXPECT_EQ(raw.statuses(), c.answers) << raw.answer.left(400).constData();
        EXPECT_EQ(raw.seenLines(), c.seen);
    }
}

// A chunked body's end as the parser reads it in whatever reads it comes:
// either the request reaches the handler as sent, and the next after it, or
// the guard refuses it before the parser has it. The parser takes any two
// bytes after the last chunk as the end: a body whose end is not CRLF never
// reaches the handler, however its bytes are split.
TEST(HttpFront, AChunkedBodysEndIsReadAlikeHoweverItIsSplit)
{
    const QByteArray get = "GET /rest/v1/a HTTP/1.1\r\nHost: localhost\r\n\r\n";
    const QByteArray head = "POST /rest/v1/b HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\n";
    // get and first in one read, the rest in the next.
    const auto exchange = [&](RawFront &raw, const QByteArray &first, const QByteArray &rest) {
        raw.client.write(get + first);
        EXPECT_TRUE(waitUntil([&] { return raw.answer.count("HTTP/1.1 ") >= 1; }));
        raw.client.write(rest);
        waitUntil([&] { return raw.answer.count("HTTP/1.1 ") >= 3 || raw.answer.contains("HTTP/1.1 400"); });
        return raw.statuses();
    };
    using Lines = std::vector<std::string>;

    // Well formed, split at every byte: served as sent, or refused only where
    // the parser would read the last LF with the next request's first byte.
    const QByteArray body = head + "3\r\nabc\r\nA\r\n0123456789\r\n0\r\n\r\n" + get;
    const Lines all{"GET /rest/v1/a 0", "POST /rest/v1/b 13", "GET /rest/v1/a 0"};
    for (qsizetype split = head.size(); split < body.size(); ++split) {
        SCOPED_TRACE(body.left(split).mid(head.size()).toStdString());
        RawFront raw;
        const Lines answers = exchange(raw, body.left(split), body.mid(split));
        if (answers == Lines{"200", "400"}) {
            EXPECT_TRUE(body.left(split).endsWith("0\r\n\r"));
            EXPECT_EQ(raw.seenLines(), Lines{all.front()});
            continue;
        }
        EXPECT_EQ(answers, (Lines{"200", "200", "200"})) << raw.answer.left(400).constData();
        EXPECT_EQ(raw.seenLines(), all);
    }

    // Not CRLF after the last chunk, the bytes ending a read.
    struct Case {
        const char *label;
        QByteArray first;
        QByteArray rest;
    };
    const QList<Case> cases{
        {"two other bytes", head + "3\r\nabc\r\n0\r\n", "XY"},
        {"one other byte", head + "3\r\nabc\r\n0\r\n", "X"},
        {"a CR and another byte", head + "3\r\nabc\r\n0\r\n", "\rX"},
        {"another byte after a CR read alone", head + "3\r\nabc\r\n0\r\n\r", "X"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        RawFront raw;
        EXPECT_EQ(exchange(raw, c.first, c.rest), (Lines{"200", "400"})) << raw.answer.left(400).constData();
        EXPECT_EQ(raw.seenLines(), Lines{"GET /rest/v1/a 0"});
    }
}
