// Malformed or hostile requests: each a clean 4xx, nothing written, server alive.
#include "tests/backend/server/request_bodies.h"
#include "tests/backend/support/backend_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QUrl>
#include <gtest/gtest.h>

using namespace zumbel::test;

namespace {

class RestBadInput : public ::testing::Test {
protected:
    // Each test gets its own tag, which it puts in the run column of its rows. countRows filters
    // on it, so rows of other tests do not disturb the count and the table needs no clearing.
    void SetUp() override { run = uniqueName(QStringLiteral("bad")); }
    int countRows()
    {
        return int(serviceRequest("GET", "/rest/v1/zt_counters?select=id&run=eq." + run).json().toArray().size());
    }
    QString run;
};

TEST_F(RestBadInput, MalformedQueriesAreRefusedWith400)
{
    struct Case {
        QString query;
        int status;
        QString code;
    };
    // The expected code separates the stages of a refusal. Text that does not parse gives
    // PGRST100, a column that does not exist 42703, and a value that does not fit its column 22P02
    // or 22007. Embedding a table without a matching relationship gives PGRST200, filtering on a
    // table that is not embedded PGRST108, and an unknown table PGRST205 with 404. The injection
    // attempts must end in the same codes as ordinary mistakes.
    const QList<Case> cases{
        {"zt_authors?select=name,(", 400, "PGRST100"},
        {"zt_authors?select=name)", 400, "PGRST100"},
        {"zt_authors?select=na%22me", 400, "PGRST100"},
        {"zt_authors?select=name::text", 400, "PGRST100"},
        {"zt_authors?select=nope", 400, "42703"},
        {"zt_authors?name=zz.Ada", 400, "PGRST100"},
        {"zt_authors?name=eq", 400, "PGRST100"},
        {"zt_authors?nope=eq.1", 400, "42703"},
        {"zt_authors?name=in.Ada", 400, "PGRST100"},
        {"zt_authors?born=is.maybe", 400, "PGRST100"},
        {"zt_authors?or=(name.eq.Ada", 400, "PGRST100"},
        {"zt_authors?or=name.eq.Ada", 400, "PGRST100"},
        {"zt_authors?order=name.sideways", 400, "PGRST100"},
        {"zt_authors?order=nope.desc", 400, "42703"},
        {"zt_authors?limit=-1", 400, "PGRST100"},
        {"zt_authors?limit=ten", 400, "PGRST100"},
        {"zt_authors?books_count=eq.many", 400, "22P02"},
        {"zt_authors?born=gt.not-a-date", 400, "22007"},
        {"zt_authors?select=name,zt_counters(slot)", 400, "PGRST200"},
        {"zt_authors?select=name,zt_books!no_such_key(title)", 400, "PGRST200"},
        {"zt_authors?zt_books.title=eq.x", 400, "PGRST108"},
        {"zt_authors?select=name,zt_books!zt_books_author_id_fkey(title)&zt_books.or=(title.eq.x)", 400, "PGRST100"},
        {"no_such_table", 404, "PGRST205"},
        {"zt_authors%22;drop%20table%20zt_authors;--", 404, "PGRST205"},
        {"zt_authors?select=name%22,(select%201)%20as%20%22x", 400, "PGRST100"},
        {"zt_authors?order=name;delete%20from%20zt_authors", 400, "PGRST100"},
    };
    for (const Case &c : cases) {
        const HttpReply r = serviceRequest("GET", "/rest/v1/" + c.query);
        EXPECT_EQ(r.status, c.status) << c.query.toStdString() << " " << r.body.constData();
        EXPECT_EQ(r.json()["code"].toString(), c.code) << c.query.toStdString() << " " << r.body.constData();
        const QJsonObject o = r.json().toObject();
        // Checks that the keys are present, not that they have a value; a null hint passes.
        EXPECT_TRUE(o.contains("message") && o.contains("details") && o.contains("hint")) << c.query.toStdString();
    }
}

TEST_F(RestBadInput, BadBodiesWriteNothing)
{
    struct Case {
        QByteArray method;
        QString path;
        QByteArray body;
        int status;
    };
    const QString base = "/rest/v1/zt_counters";
    // Each case breaks one thing. In the first ones the body is at fault: broken JSON, rows that
    // are not objects, an unknown column, or a value that column a cannot hold. Where the body is
    // just run and slot "a", it would be a valid row, so the 400 has to come from the query
    // string. The PATCH cases match no rows and must be refused all the same, so a bad body may
    // not pass as an update of nothing.
    const QList<Case> cases{
        {"POST", base, "{not json", 400},
        {"POST", base, "[1,2]", 400},
        {"POST", base, QJsonDocument(QJsonObject{{"run", run}, {"slot", "a"}, {"nope", 1}}).toJson(), 400},
        {"POST", base, QJsonDocument(QJsonObject{{"run", run}, {"slot", "a"}, {"a", "lots"}}).toJson(), 400},
        {"POST", base, QJsonDocument(QJsonObject{{"run", run}, {"slot", "a"}, {"a", 1.5}}).toJson(), 400},
        {"POST", base, QJsonDocument(QJsonObject{{"run", run}, {"slot", "a"}, {"a", QJsonObject{{"x", 1}}}}).toJson(),
         400},
        {"POST", base, QJsonDocument(QJsonObject{{"run", run}}).toJson(), 400}, // slot is required
        {"POST", base + "?on_conflict=nope", QJsonDocument(QJsonObject{{"run", run}, {"slot", "a"}}).toJson(), 400},
        {"POST", base + "?columns=run,%22slot", QJsonDocument(QJsonObject{{"run", run}, {"slot", "a"}}).toJson(), 400},
        {"POST", base + "?slot=eq.a", QJsonDocument(QJsonObject{{"run", run}, {"slot", "a"}}).toJson(), 400},
        {"PATCH", base + "?run=eq." + run, "[{}]", 400},
        {"PATCH", base + "?run=eq." + run, QJsonDocument(QJsonObject{{"b", "x"}}).toJson(), 400},
    };
    for (const Case &c : cases) {
        // The merge preference goes only with the on_conflict case, so that request is a real
        // upsert whose conflict column is the one thing wrong.
        const Headers prefer{{"Prefer", "resolution=merge-duplicates"}};
        const HttpReply r = serviceRequest(c.method, c.path, c.body,
                                           c.path.contains("on_conflict") ? prefer : Headers{});
        EXPECT_EQ(r.status, c.status) << c.path.toStdString() << " " << c.body.constData() << " -> "
                                      << r.body.constData();
    }
    EXPECT_EQ(countRows(), 0);
}

TEST_F(RestBadInput, SqlMetacharactersAreData)
{
    const QString hostile = "x'); delete from zt_counters; --\"\\";
    // The note carries $1 and %s, which would change if the value were ever used as a statement or
    // format text.
    const QByteArray body =
        QJsonDocument(QJsonObject{{"run", run}, {"slot", hostile}, {"note", "$1 %s ' \" ;"}}).toJson();
    ASSERT_EQ(serviceRequest("POST", "/rest/v1/zt_counters", body).status, 201);
    // Percent-encoding keeps the semicolons, quotes and spaces inside the one query value.
    const HttpReply r = serviceRequest(
        "GET", "/rest/v1/zt_counters?select=slot,note&run=eq." + run + "&slot=eq." + QUrl::toPercentEncoding(hostile));
    ASSERT_EQ(r.status, 200) << r.body.constData();
    ASSERT_EQ(r.json().toArray().size(), 1);
    EXPECT_EQ(r.json()[0]["slot"].toString(), hostile);
    EXPECT_EQ(r.json()[0]["note"].toString(), "$1 %s ' \" ;");
    const HttpReply in = serviceRequest(
        "GET",
        "/rest/v1/zt_counters?select=slot&run=eq." + run + "&slot=in.(" +
            QUrl::toPercentEncoding("\"" + QString(hostile).replace("\\", "\\\\").replace("\"", "\\\"") + "\"") + ")");
    EXPECT_EQ(in.json().toArray().size(), 1) << in.body.constData();
    // Identifiers are never taken from the request as written.
    const HttpReply col = serviceRequest(
        "GET", "/rest/v1/zt_counters?select=" + QUrl::toPercentEncoding("slot\"; drop table x; --"));
    EXPECT_EQ(col.status, 400);
    // The inserted row is still there, so the delete inside the value was stored and not run.
    EXPECT_EQ(countRows(), 1);
}

TEST_F(RestBadInput, OversizedBodiesAreRefusedWith413)
{
    QByteArray big = "[";
    const QByteArray row =
        QJsonDocument(QJsonObject{{"run", run}, {"slot", QString(1000, u'x')}}).toJson(QJsonDocument::Compact);
    // Adds rows of a little over 1000 bytes until the text passes 8 MiB (8388608 bytes). The last
    // row goes on without a comma, so the body is valid JSON and size is the only reason left to
    // refuse it.
    while (big.size() <= 8 * 1024 * 1024)
        big += row + ",";
    big += row + "]";
    const HttpReply r = serviceRequest("POST", "/rest/v1/zt_counters", big);
    EXPECT_EQ(r.status, 413);
    EXPECT_EQ(countRows(), 0);
    // Still serving.
    EXPECT_EQ(serviceRequest("GET", "/rest/v1/zt_counters?limit=0").status, 200);
}

// Raw HTTP: the client writes what it likes and reads whatever comes back.
class RawHttp {
public:
    RawHttp()
    {
        // The URL must name its port, as QUrl::port() gives -1 when there is none.
        const QUrl url(backend().apiUrl);
        socket.connectToHost(url.host(), quint16(url.port()));
        socket.waitForConnected(5000);
    }
    // Writes while the server lets it, stopping at the first answer.
    qint64 writeUntilAnswered(const QByteArray &chunk, qint64 atMost)
    {
        qint64 sent = 0;
        // Ends when atMost bytes have been handed over, the server has closed the connection, or
        // an answer has begun to arrive. An atMost of 12 chunk sizes therefore means 12 writes at
        // most.
        while (sent < atMost && socket.state() == QAbstractSocket::ConnectedState) {
            socket.write(chunk);
            socket.waitForBytesWritten(1000);
            sent += chunk.size();
            // An answer may already have been buffered while waiting for the write. The call with
            // 0 looks for new data without blocking.
            if (socket.bytesAvailable() > 0 || socket.waitForReadyRead(0))
                break;
        }
        return sent;
    }
    QByteArray answer()
    {
        QByteArray out = socket.readAll();
        // Stops at the blank line that ends the headers, or after 10 seconds without new data. The
        // rest of the body may still be on its way, so callers should not count on having all of
        // it.
        while (!out.contains("\r\n\r\n") && socket.waitForReadyRead(10000))
            out += socket.readAll();
        return out;
    }
    QTcpSocket socket;
};

TEST_F(RestBadInput, OversizedBodiesAreRefusedBeforeTheyAreRead)
{
    // Ends after a header line without the blank line, so each block below can add its own framing
    // headers.
    const QByteArray head = "POST /rest/v1/zt_counters HTTP/1.1\r\nHost: localhost\r\napikey: " +
        backend().publishableKey.toUtf8() + "\r\nAuthorization: Bearer " + backend().serviceRoleKey.toUtf8() +
        "\r\nContent-Type: application/json\r\n";
    const QByteArray megabyte(1024 * 1024, 'x');
    {
        SCOPED_TRACE("a declared length over the limit is refused on the headers alone");
        RawHttp http;
        // Declares 300 MiB and sends none of it. A server that waited for the body would not
        // answer, and answer() would come back empty.
        http.socket.write(head + "Content-Length: 314572800\r\n\r\n");
        const QByteArray answer = http.answer();
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 413")) << answer.left(200).constData();
        EXPECT_TRUE(answer.contains("PGRST413"));
    }
    {
        SCOPED_TRACE("a chunked body is cut off once past the limit");
        RawHttp http;
        http.socket.write(head + "Transfer-Encoding: chunked\r\n\r\n");
        // A chunk is its size in hex, the data, and a line break after each. One megabyte, 1048576
        // bytes, is written as 100000.
        const QByteArray chunk = QByteArray::number(megabyte.size(), 16) + "\r\n" + megabyte + "\r\n";
        // A few chunks past the 8 MB limit and never the closing chunk: only a
        // server that refuses once past the limit answers at all. (How much
        // more a client could push before it read the answer is up to the
        // two processes' speeds, so it is not counted.)
        http.writeUntilAnswered(chunk, 12 * chunk.size());
        const QByteArray answer = http.answer();
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 413")) << answer.left(200).constData();
    }
    {
        SCOPED_TRACE("a second Transfer-Encoding is refused on the head, before its body");
        RawHttp http;
        http.socket.write(head + "Transfer-Encoding: identity\r\nTransfer-Encoding: chunked\r\n\r\n");
        // Chunks holding a blank line: read as chunks by the HTTP layer, as
        // empty requests by a guard that took the first Transfer-Encoding.
        const QByteArray data = QByteArray(1020, 'x') + "\r\n\r\n";
        const QByteArray chunk = QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
        // The bound is 12288 chunks of 1024 data bytes, 12 MiB in all, which is again past the
        // limit if the server keeps reading.
        http.writeUntilAnswered(chunk, 12 * 1024 * chunk.size());
        const QByteArray answer = http.answer();
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 400")) << answer.left(200).constData();
        // With two conflicting headers it is unclear where the body ends, so the following bytes
        // cannot be taken for a next request and the connection has to close.
        EXPECT_TRUE(answer.contains("\r\nConnection: close\r\n")) << answer.left(200).constData();
    }
    {
        SCOPED_TRACE("within the limit, a chunked body still goes through");
        RawHttp http;
        const QByteArray row = compact(QJsonObject{{"run", run}, {"slot", "chunked"}});
        // A complete chunked request: the size in hex, the row, then the zero-sized chunk that
        // ends the body.
        http.socket.write(head + "Transfer-Encoding: chunked\r\n\r\n" + QByteArray::number(row.size(), 16) + "\r\n" +
                          row + "\r\n0\r\n\r\n");
        const QByteArray answer = http.answer();
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 201")) << answer.left(200).constData();
    }
    // The one row is that of the last block; it also shows that the refusals before it did not
    // stop the server from writing.
    EXPECT_EQ(countRows(), 1);
    EXPECT_EQ(serviceRequest("GET", "/rest/v1/zt_counters?limit=0").status, 200);
}

TEST_F(RestBadInput, ConnectionCloseEndsTheConnectionAfterItsAnswer)
{
    const QByteArray head = "GET /rest/v1/zt_counters?limit=0 HTTP/1.1\r\nHost: localhost\r\napikey: " +
        backend().publishableKey.toUtf8() + "\r\nAuthorization: Bearer " + backend().serviceRoleKey.toUtf8() + "\r\n";
    struct Case {
        const char *label;
        QByteArray connection;
        bool closes;
    };
    // Connection is a list of tokens compared without regard to case, and close wins over
    // keep-alive beside it. HTTP/1.1 keeps the connection open by default, which the last case
    // covers.
    const QList<Case> cases{
        {"close", "Connection: close\r\n", true},
        {"close among other tokens, in capitals", "Connection: Keep-Alive, CLOSE\r\n", true},
        {"keep-alive", "Connection: keep-alive\r\n", false},
        {"no Connection header", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        RawHttp http;
        http.socket.write(head + c.connection + "\r\n");
        const QByteArray answer = http.answer();
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.left(200).constData();
        if (c.closes) {
            EXPECT_TRUE(answer.contains("\r\nConnection: close\r\n")) << answer.left(400).constData();
            // The state is checked first because waitForDisconnected returns false on a socket
            // that is already unconnected.
            EXPECT_TRUE(http.socket.state() == QAbstractSocket::UnconnectedState ||
                        http.socket.waitForDisconnected(10000));
        } else {
            // Still open: the next request on it is answered.
            http.socket.write(head + "\r\n");
            // Uses contains instead of startsWith, since the end of the first answer's body may be
            // read together with the second answer.
            EXPECT_TRUE(http.answer().contains("HTTP/1.1 200"));
        }
    }
}

TEST_F(RestBadInput, NothingSentAfterConnectionCloseIsServed)
{
    const QByteArray auth = "Host: localhost\r\napikey: " + backend().publishableKey.toUtf8() +
        "\r\nAuthorization: Bearer " + backend().serviceRoleKey.toUtf8() + "\r\n";
    const QByteArray row = compact(QJsonObject{{"run", run}, {"slot", "after close"}});
    // A complete insert that would succeed on its own, so if the server did process it, countRows
    // would show the row.
    const QByteArray insert = "POST /rest/v1/zt_counters HTTP/1.1\r\n" + auth +
        "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(row.size()) + "\r\n\r\n" + row;
    // Pipelined behind the request that closes, in the same write.
    RawHttp http;
    http.socket.write("GET /rest/v1/zt_counters?limit=0 HTTP/1.1\r\n" + auth + "Connection: close\r\n\r\n" + insert);
    QByteArray answers;
    // Reads until the server closes the connection or stays silent for 10 seconds. The read after
    // the loop collects bytes that arrived together with the close.
    while (http.socket.state() == QAbstractSocket::ConnectedState && http.socket.waitForReadyRead(10000))
        answers += http.socket.readAll();
    answers += http.socket.readAll();
    // Each answer opens with one status line, so counting "HTTP/1.1 " counts answers. The row
    // count at the end covers the other possibility, an insert carried out without an answer.
    EXPECT_EQ(answers.count("HTTP/1.1 "), 1) << answers.constData();
    EXPECT_TRUE(answers.startsWith("HTTP/1.1 200")) << answers.left(200).constData();
    EXPECT_EQ(http.socket.state(), QAbstractSocket::UnconnectedState);
    EXPECT_EQ(countRows(), 0);
}

TEST_F(RestBadInput, UnsupportedMethodsAndProfiles)
{
    EXPECT_EQ(serviceRequest("PUT", "/rest/v1/zt_counters", "{}").status, 405);
    // The argument is well formed, so it is the GET on this function that is refused.
    EXPECT_EQ(serviceRequest("GET", "/rest/v1/rpc/zt_echo?p_text=a").status, 405);
    EXPECT_EQ(serviceRequest("GET", "/rest/v1/zt_counters?limit=0", {}, {{"Accept-Profile", "public"}}).status, 200);
    // The same request passes with the public profile just above, so only the schema named in the
    // header makes it a 406.
    EXPECT_EQ(serviceRequest("GET", "/rest/v1/zt_counters?limit=0", {}, {{"Accept-Profile", "auth"}}).status, 406);
    EXPECT_EQ(serviceRequest("POST", "/rest/v1/rpc/zt_echo", "[1]").status, 400);
    // An argument the function does not have gives 404 and not 400, as if no function with those
    // argument names existed. The array body above is a plain bad request.
    EXPECT_EQ(serviceRequest("POST", "/rest/v1/rpc/zt_echo", R"({"p_text":"a","p_other":1})").status, 404);
}

} // namespace
