// The stand-in on a PostgreSQL of the test's own whose sessions end under it:
// ended by an administrator while idle or in the middle of a statement, or
// all at once by a restart of the server. Each time the next request is
// answered (at most one try_again first) in the session's own time zone, and a
// realtime subscriber has the next change; when the realtime listener's own
// session was lost, or a statement of it that decides what is delivered was
// cancelled, the subscriber is first told to join again and read anew. And
// what the listener hears while it prunes old changes is not left unread.
#include "tests/backend/server/realtime_raw_socket.h"
#include "tests/backend/support/backend_process.h"
#include "tests/backend/support/pg_test_cluster.h"

#include "backend/server/pg_connection.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QUuid>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace zumbel::test;
using zumbel::backend::PgConnection;
using zumbel::backend::PgParam;
using namespace std::chrono_literals;

namespace {

// The stand-in's sessions name themselves by what they serve.
constexpr auto kRequests = "zumbel_backend";
constexpr auto kRealtime = "zumbel_backend realtime";
constexpr auto kSchema = "zumbel_backend schema";

// A cluster of its own (the test restarts it) with one stand-in on it by URL,
// as on a server a school runs; one worker, so one session serves every
// request, in a zone other than UTC.
class OwnServer {
public:
    explicit OwnServer(const QStringList &extra = {}) : cluster(PgTestCluster::create())
    {
        QFile roles(clusterRolesFile());
        roles.open(QIODevice::ReadOnly);
        cluster.superuserSql(roles.readAll());
        const QByteArray url = cluster.createOwnedDatabase("zumbel_owner", "owner-secret-82", "zumbel");
        info = BackendProcess::start(QDir::temp().filePath(QStringLiteral("zumbel-lost-sessions-%1").arg(::getpid())),
                                     QStringList{QStringLiteral("--workers"), QStringLiteral("1"),
                                                 QStringLiteral("--time-zone"), QStringLiteral("Africa/Johannesburg")} +
                                         extra,
                                     url);
        admin = cluster.superuser("zumbel");
    }
    ~OwnServer()
    {
        BackendProcess::stop(info.pid);
        QDir(info.dataDir).removeRecursively();
        QFile::remove(info.dataDir + QStringLiteral(".log"));
        cluster.stop();
    }
    HttpReply call(const QByteArray &method, const QString &path, const QByteArray &body = {}) const
    {
        return httpCall(info.apiUrl, method, path, body,
                        {{"apikey", info.publishableKey.toUtf8()},
                         {"Authorization", "Bearer " + info.serviceRoleKey.toUtf8()},
                         {"Content-Type", "application/json"},
                         {"Prefer", "return=representation"}});
    }
    // Whether a session of that name waits for a lock now.
    bool waitingOnLock(const char *name) const
    {
        return admin
                   ->exec("select count(*) from pg_stat_activity where application_name = $1 and "
                          "wait_event_type = 'Lock'",
                          {PgParam::text(QByteArray(name))})
                   .text(0, 0) != QLatin1String("0");
    }
    // Ends every session of that name, as an administrator does; or only the
    // statement each runs.
    void end(const char *name, bool statementOnly = false) const
    {
        const auto ended = admin->exec(statementOnly
                                           ? "select count(pg_cancel_backend(pid)) from pg_stat_activity where "
                                             "application_name = $1"
                                           : "select count(pg_terminate_backend(pid)) from pg_stat_activity where "
                                             "application_name = $1",
                                       {PgParam::text(QByteArray(name))});
        EXPECT_NE(ended.text(0, 0), QLatin1String("0")) << "no session named " << name;
    }
    QString log() const
    {
        QFile file(info.dataDir + QStringLiteral(".log"));
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }

    PgTestCluster cluster;
    BackendInfo info;
    std::unique_ptr<PgConnection> admin; // the superuser, on the stand-in's database
};

// One request on a socket of its own, answered while the test goes on.
class PendingRequest {
public:
    PendingRequest(const OwnServer &server, const QString &path)
    {
        const QUrl url(server.info.apiUrl);
        QObject::connect(&socket_, &QTcpSocket::readyRead, &socket_, [this] { answer_ += socket_.readAll(); });
        socket_.connectToHost(url.host(), quint16(url.port()));
        socket_.write(
            "GET " + path.toUtf8() + " HTTP/1.1\r\nHost: localhost\r\napikey: " + server.info.publishableKey.toUtf8() +
            "\r\nAuthorization: Bearer " + server.info.serviceRoleKey.toUtf8() + "\r\nConnection: close\r\n\r\n");
    }
    // The answer once the server has closed the connection after it.
    QByteArray answer()
    {
        waitUntil([&] { return socket_.state() == QAbstractSocket::UnconnectedState; }, 30s);
        return answer_;
    }

private:
    QTcpSocket socket_;
    QByteArray answer_;
};

} // namespace

TEST(LostSessions, RequestsAndRealtimeOutliveTheirDatabaseSessions)
{
    OwnServer server;
    const QString run = uniqueName("lost");
    const QString probe = server.call("POST", "/rest/v1/zt_authors", compact({{"run", run}, {"name", "probe"}}))
                              .json()[0]["id"]
                              .toString();
    ASSERT_FALSE(probe.isEmpty());
    // The next request, served in the stand-in's zone: try_again at most once first.
    const auto served = [&] {
        HttpReply r = server.call("GET", "/rest/v1/zt_authors?select=created_at&id=eq." + probe);
        if (r.status == 503 && r.json()["code"].toString() == "try_again")
            r = server.call("GET", "/rest/v1/zt_authors?select=created_at&id=eq." + probe);
        EXPECT_EQ(r.status, 200) << r.body.constData();
        EXPECT_TRUE(r.json()[0]["created_at"].toString().endsWith("+02:00")) << r.body.constData();
    };

    // A subscriber to the changes of this run's zt_gated rows.
    const QString uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QString token = BackendProcess::mintToken(
        server.info.dataDir, {{"role", "authenticated"}, {"sub", uid}, {"iat", now}, {"exp", now + 3600}});
    RawSocket subscriber(server.info);
    ASSERT_TRUE(subscriber.connected());
    const QString topic = QStringLiteral("realtime:gated");
    int ref = 0;
    QString joinRef;
    const auto join = [&] {
        joinRef = QString::number(++ref);
        const QJsonObject binding{
            {"event", "INSERT"}, {"schema", "public"}, {"table", "zt_gated"}, {"filter", "run=eq." + run}};
        subscriber.send(topic, "phx_join",
                        {{"config", QJsonObject{{"postgres_changes", QJsonArray{binding}}}}, {"access_token", token}},
                        joinRef, joinRef);
        return get(subscriber.await(topic, "phx_reply", joinRef), "payload.status").toString();
    };
    ASSERT_EQ(join(), "ok");
    const auto insert = [&](const QString &body, const QJsonValue &slowFor = {}) {
        const HttpReply r = server.call("POST", "/rest/v1/zt_gated",
                                        compact({{"run", run}, {"body", body}, {"slow_for", slowFor}}));
        EXPECT_EQ(r.status, 201) << r.body.constData();
    };
    // Told to read again: the channel of the join in force ends with an error.
    const auto errors = [&] {
        int count = 0;
        for (const QJsonObject &f : std::as_const(subscriber.frames))
            count += f["topic"].toString() == topic && f["event"].toString() == "phx_error";
        return count;
    };

    const auto holdLock = [&](const QByteArray &lock) {
        auto holder = server.cluster.superuser("zumbel");
        holder->exec("begin");
        holder->exec(lock);
        return holder;
    };
    struct Row {
        const char *label;
        std::function<void()> end;
        bool readAgain; // the subscriber is told to read anew
    };
    // The realtime listener waits in its read of a change (id 0: none), or in
    // its check of one, meanwhile stopped; its session or only its statement.
    const auto whileItReads = [&](bool statementOnly) {
        const auto holder = holdLock("lock table private.realtime_changes in access exclusive mode");
        server.admin->exec("select pg_notify('zumbel_realtime', '0')");
        ASSERT_TRUE(waitUntil([&] { return server.waitingOnLock(kRealtime); }));
        server.end(kRealtime, statementOnly);
        holder->exec("rollback");
    };
    const auto whileItChecks = [&](const QString &body, bool statementOnly) {
        const auto holder = holdLock("select pg_advisory_xact_lock(hashtext('" + run.toUtf8() + "'))");
        insert(body, uid);
        ASSERT_TRUE(waitUntil([&] { return server.waitingOnLock(kRealtime); }));
        server.end(kRealtime, statementOnly);
        holder->exec("rollback");
    };
    const QList<Row> rows{
        {"the realtime listener's session, idle", [&] { server.end(kRealtime); }, true},
        {"the realtime listener's session, while it reads a change", [&] { whileItReads(false); }, true},
        {"the realtime listener's session, while its check's pipeline waits",
         [&] { whileItChecks(QStringLiteral("checked as the session ends"), false); }, true},
        {"the realtime listener's read of a change, cancelled", [&] { whileItReads(true); }, true},
        {"the realtime listener's check, cancelled",
         [&] { whileItChecks(QStringLiteral("checked as the check is cancelled"), true); }, true},
        {"the request session, idle", [&] { server.end(kRequests); }, false},
        {"the request session, in the middle of a query",
         [&] {
             const auto holder = holdLock("lock table public.zt_authors in access exclusive mode");
             PendingRequest pending(server, "/rest/v1/zt_authors?select=id&id=eq." + probe);
             ASSERT_TRUE(waitUntil([&] { return server.waitingOnLock(kRequests); }));
             server.end(kRequests);
             holder->exec("rollback");
             const QByteArray answer = pending.answer();
             EXPECT_TRUE(answer.startsWith("HTTP/1.1 503")) << answer.constData();
             EXPECT_TRUE(answer.contains(R"("code":"try_again")")) << answer.constData();
         },
         false},
        {"the schema listener's session, idle",
         [&] {
             server.end(kSchema);
             // A table announced now, whether or not the listener is back yet.
             server.admin->execScript(
                 "create table public.zt_after_schema_loss (id int primary key);"
                 "grant select on public.zt_after_schema_loss to anon, authenticated, service_role;"
                 "notify pgrst, 'reload schema';");
             EXPECT_TRUE(
                 waitUntil([&] { return server.call("GET", "/rest/v1/zt_after_schema_loss").status == 200; }, 30s));
         },
         false},
        {"every session, by a restart of the server",
         [&] {
             server.cluster.restart();
             server.admin = server.cluster.superuser("zumbel");
         },
         true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        subscriber.send("phoenix", "heartbeat", {}, "beat-" + QString::number(++ref));
        const int errorsBefore = errors();
        row.end();
        served();
        if (row.readAgain) {
            // Changes may have gone past it undelivered.
            ASSERT_TRUE(waitUntil([&] { return errors() > errorsBefore; }, 30s)) << server.log().toStdString();
            ASSERT_EQ(join(), "ok");
        }
        insert(QString::fromLatin1(row.label));
        EXPECT_FALSE(subscriber.awaitChange(topic, QString::fromLatin1(row.label)).isEmpty())
            << server.log().toStdString();
        EXPECT_EQ(errors(), errorsBefore + int(row.readAgain));
    }
    EXPECT_TRUE(subscriber.connected());
}

// The realtime listener deletes old changes now and then, in a statement that
// may wait; a change committed meanwhile is announced while the statement
// runs, and is delivered once it ends, without another change to wake it.
TEST(LostSessions, AChangeAnnouncedWhileOldOnesArePrunedIsDelivered)
{
    // Pruning every second rather than every minute.
    OwnServer server({QStringLiteral("--realtime-prune-every"), QStringLiteral("1")});
    const QString run = uniqueName("pruned");
    const QString uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QString token = BackendProcess::mintToken(
        server.info.dataDir, {{"role", "authenticated"}, {"sub", uid}, {"iat", now}, {"exp", now + 3600}});
    RawSocket subscriber(server.info);
    const QString topic = QStringLiteral("realtime:gated");
    const QJsonObject binding{
        {"event", "INSERT"}, {"schema", "public"}, {"table", "zt_gated"}, {"filter", "run=eq." + run}};
    subscriber.send(topic, "phx_join",
                    {{"config", QJsonObject{{"postgres_changes", QJsonArray{binding}}}}, {"access_token", token}}, "1",
                    "1");
    ASSERT_EQ(get(subscriber.await(topic, "phx_reply", "1"), "payload.status").toString(), "ok");

    // An old change whose row is held: the next pruning waits for it.
    const QByteArray old = server.admin
                               ->exec("insert into private.realtime_changes (table_name, operation, primary_key,"
                                      " committed_at) values ('zt_gated', 'INSERT', '{}', now() - interval '1 hour')"
                                      " returning id")
                               .bytes(0, 0);
    auto holder = server.cluster.superuser("zumbel");
    holder->exec("begin");
    holder->exec("select from private.realtime_changes where id = $1 for update", {PgParam::text(old)});
    ASSERT_TRUE(waitUntil([&] { return server.waitingOnLock(kRealtime); }, 30s));
    const HttpReply r = server.call("POST", "/rest/v1/zt_gated", compact({{"run", run}, {"body", "while pruning"}}));
    ASSERT_EQ(r.status, 201) << r.body.constData();
    holder->exec("rollback");
    EXPECT_FALSE(subscriber.awaitChange(topic, "while pruning").isEmpty()) << server.log().toStdString();
}
