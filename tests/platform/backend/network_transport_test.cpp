// The Qt network transport on loopback: what goes on the wire, and how an
// unreachable or silent backend fails.
#include "platform/backend/backend_client.h"
#include "platform/backend/memory_preferences_store.h"
#include "platform/backend/memory_secret_store.h"
#include "platform/backend/network_transport.h"
#include "platform/backend/transient.h"
#include "platform/core/errors.h"
#include "tests/support/run_task.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace zumbel::platform::backend;
using namespace std::chrono_literals;
using zumbel::platform::core::BackendError;
using zumbel::test::runTask;

namespace {

// Answers every request on loopback with a fixed response and keeps the raw bytes it read.
class LoopbackServer {
public:
    // With no response given the server stays silent: it accepts connections and reads requests
    // but never writes.
    explicit LoopbackServer(QByteArray response = {}) : response_(std::move(response))
    {
        // No port is passed, so the system picks a free one, and url() has to ask the server for
        // it.
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // One request can arrive in several reads, so the bytes pile up here and the
                    // checks below run again on the whole buffer each time.
                    raw += socket->readAll();
                    const qsizetype end = raw.indexOf("\r\n\r\n");
                    if (response_.isEmpty() || end < 0)
                        return; // silent server
                    // Header names are matched in a lower-cased copy, since their case may vary.
                    // 16 is the length of "content-length: ", and a request without that header
                    // counts as having no body.
                    const qsizetype length = raw.toLower().contains("content-length: ")
                        ? raw.mid(raw.toLower().indexOf("content-length: ") + 16).split('\r').first().toInt()
                        : 0;
                    // The body starts 4 bytes after end, past the blank line, so size - end - 4 is
                    // how much of it has arrived. Answering earlier would close the connection on
                    // a half-sent request.
                    if (raw.size() - end - 4 < length)
                        return;
                    socket->write(response_);
                    // Qt closes only after the pending bytes are written, so the response still
                    // goes out in full.
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort())); }

    QByteArray raw;

private:
    QTcpServer server_;
    QByteArray response_;
};

BackendOptions optionsFor(const QUrl &url, std::chrono::milliseconds timeout)
{
    BackendOptions options{url, QStringLiteral("sb_publishable_abc")};
    options.transferTimeout = timeout;
    return options;
}

// The last two slots are where the query builder tests put a fake transport and a fixed clock.
// Left null here, requests travel over a real socket.
BackendClient::Services memoryServices()
{
    return {std::make_shared<MemoryPreferencesStore>(), std::make_shared<MemorySecretStore>(), nullptr, nullptr};
}

} // namespace

TEST(NetworkTransport, SendsTheRequestAndReadsTheAnswer)
{
    // Content-Length has to match the body: [{"id":"c1"}] is 13 bytes.
    LoopbackServer server("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 13\r\n"
                          "Connection: close\r\n\r\n[{\"id\":\"c1\"}]");
    BackendClient client(optionsFor(server.url(), 5s), memoryServices());
    runTask(client.start());
    const QJsonValue rows = runTask(client.from("children").select("id").eq("note", "a b&c").order("id").execute());
    EXPECT_EQ(rows, QJsonArray({QJsonObject{{"id", "c1"}}}));
    EXPECT_TRUE(
        server.raw.startsWith("GET /rest/v1/children?select=id&note=eq.a%20b%26c&order=id.desc.nullslast HTTP/1.1\r\n"))
        << server.raw.toStdString();
    // The leading line break makes this match a whole header line, not the tail of another one.
    EXPECT_TRUE(server.raw.contains("\r\napikey: sb_publishable_abc\r\n"));
    EXPECT_TRUE(server.raw.contains("\r\nAuthorization: Bearer sb_publishable_abc\r\n"));
}

TEST(NetworkTransport, UnreachableOrSilentBackendFailsTransientlyWithinTheTimeout)
{
    LoopbackServer silent;
    // Listening briefly yields a port number that was free a moment ago, so connecting to it after
    // the close is refused.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const QUrl closed(QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort()));
    probe.close(); // nothing listens there now

    // The two addresses fail differently: the closed port refuses the connection, while the silent
    // server accepts it and only the 300ms transfer timeout ends the wait.
    for (const QUrl &url : {closed, silent.url()}) {
        SCOPED_TRACE(url.toString().toStdString());
        BackendClient client(optionsFor(url, 300ms), memoryServices());
        runTask(client.start());
        const std::vector<std::function<void()>> calls = {
            [&] { runTask(client.from("children").select().execute(), 5s); },
            [&] { runTask(client.rpc("generate_invite_code"), 5s); },
            [&] { runTask(client.invoke("delete-account"), 5s); },
            [&] {
                runTask(client.callPhotos({{"action", "url"}}), 5s);
            },
            [&] { runTask(client.auth().signInWithPassword("a@example.com", "pw"), 5s); },
        };
        for (const auto &call : calls) {
            try {
                call();
                ADD_FAILURE() << "no error";
            } catch (const BackendError &error) {
                // Status 0 stands for no HTTP answer at all, which sets these failures apart from
                // an error the backend reports.
                EXPECT_EQ(error.status(), 0);
                EXPECT_TRUE(isTransient(error));
            }
        }
    }
}
