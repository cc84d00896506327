// The realtime websocket spoken frame by frame over the 1.0.0 serializer
// (JSON objects): joins, change pushes, leaving, token updates, malformed
// input, refused upgrades and the heartbeat timeout.
#include "tests/backend/server/realtime_raw_socket.h"
#include "tests/backend/server/request_bodies.h"
#include "tests/backend/support/backend_fixture.h"
#include "tests/backend/support/backend_process.h"
#include "tests/support/run_task.h"

#include "backend/server/pg_connection.h"
#include "backend/server/realtime_hub.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTcpSocket>
#include <QUrl>
#include <QUuid>
#include <QWebSocket>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <memory>
#include <unistd.h>

using namespace zumbel::test;
using namespace std::chrono_literals;

namespace {

// The payloads the database sends on a channel, heard as its owner.
class Listener {
public:
    explicit Listener(const QByteArray &channel)
        : channel_(channel), conn_(BackendProcess::openAdmin(backend().dataDir))
    {
        conn_->exec("listen " + channel);
    }
    // Everything sent before now: notifications arrive in commit order, so a
    // mark sent now comes after them.
    QList<QByteArray> untilNow()
    {
        const QByteArray mark = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
        conn_->exec("select pg_notify($1, $2)",
                    {zumbel::backend::PgParam::text(channel_), zumbel::backend::PgParam::text(mark)});
        QList<QByteArray> heard;
        bool marked = false;
        waitUntil([&] {
            PQconsumeInput(conn_->raw());
            while (PGnotify *n = PQnotifies(conn_->raw())) {
                const QByteArray payload(n->extra);
                PQfreemem(n);
                if (payload == mark)
                    marked = true;
                else if (!marked)
                    heard << payload;
            }
            return marked;
        });
        return heard;
    }

private:
    QByteArray channel_;
    std::unique_ptr<zumbel::backend::PgConnection> conn_;
};

class RealtimeSocket : public ::testing::Test {
protected:
    void SetUp() override
    {
        school = createSchool();
        staff = signUpUser("rt-staff");
        grantRole(staff, school, "admin");
        thread = newThread(school);
        otherThread = newThread(school);
        otherSchool = createSchool();
        outsider = signUpUser("rt-outsider");
        grantRole(outsider, otherSchool, "admin");
        outsiderThread = newThread(otherSchool);
    }
    static QString newThread(const QString &schoolId)
    {
        return serviceRequest("POST", "/rest/v1/message_threads?select=id", compact({{"school_id", schoolId}}),
                              {{"Prefer", "return=representation"}})
            .json()
            .toArray()
            .at(0)["id"]
            .toString();
    }
    static void post(const TestUser &user, const QString &threadId, const QString &body)
    {
        const HttpReply r = requestAs(user.accessToken, "POST", "/rest/v1/messages",
                                      compact({{"thread_id", threadId}, {"sender_id", user.id}, {"body", body}}));
        ASSERT_EQ(r.status, 201) << r.body.constData();
    }
    QString school, thread, otherThread, otherSchool, outsiderThread;
    TestUser staff, outsider;
};

TEST_F(RealtimeSocket, ObjectFramesCarryRepliesChangesAndLeave)
{
    RawSocket s(backend());
    ASSERT_TRUE(s.connected());
    s.send("phoenix", "heartbeat", {}, "1");
    const QJsonObject beat = s.await("phoenix", "phx_reply", "1");
    EXPECT_EQ(get(beat, "payload.status").toString(), "ok");

    const QString threadTopic = "realtime:thread-" + thread;
    const QJsonObject joined = s.join(threadTopic, "2", staff.accessToken, "thread_id=eq." + thread);
    ASSERT_EQ(get(joined, "payload.status").toString(), "ok") << compact(joined).constData();
    const QJsonObject binding = get(joined, "payload.response.postgres_changes.0").toObject();
    EXPECT_TRUE(binding["id"].isDouble());
    EXPECT_EQ(binding["filter"].toString(), "thread_id=eq." + thread);
    EXPECT_EQ(binding["table"].toString(), "messages");
    ASSERT_EQ(get(s.join("realtime:staff-thread-list", "3", staff.accessToken), "payload.status").toString(), "ok");

    post(staff, thread, "hello");
    post(staff, otherThread, "elsewhere");
    const QJsonObject pushed = s.awaitChange(threadTopic, "hello");
    ASSERT_FALSE(pushed.isEmpty());
    EXPECT_EQ(pushed["join_ref"].toString(), "2");
    EXPECT_TRUE(pushed["ref"].isNull());
    EXPECT_EQ(get(pushed, "payload.ids").toArray(), QJsonArray{binding["id"]});
    const QJsonObject data = get(pushed, "payload.data").toObject();
    EXPECT_EQ(data["type"].toString(), "INSERT");
    EXPECT_EQ(data["schema"].toString(), "public");
    EXPECT_EQ(data["table"].toString(), "messages");
    EXPECT_EQ(get(data, "record.sender_id").toString(), staff.id);
    EXPECT_EQ(data["old_record"].toObject(), QJsonObject());
    EXPECT_TRUE(data["commit_timestamp"].toString().endsWith(u'Z'));
    EXPECT_TRUE(data["columns"].toArray().contains(QJsonObject{{"name", "thread_id"}, {"type", "uuid"}}));
    ASSERT_FALSE(s.awaitChange("realtime:staff-thread-list", "elsewhere").isEmpty());
    EXPECT_EQ(s.changesOn(threadTopic).size(), 1);

    s.send(threadTopic, "phx_leave", {}, "4", "2");
    EXPECT_EQ(get(s.await(threadTopic, "phx_reply", "4"), "payload.status").toString(), "ok");
    EXPECT_FALSE(s.await(threadTopic, "phx_close").isEmpty());
    post(staff, thread, "after leave");
    ASSERT_FALSE(s.awaitChange("realtime:staff-thread-list", "after leave").isEmpty());
    EXPECT_EQ(s.changesOn(threadTopic).size(), 1);
}

// A new session of user, with a token of its own.
QString signIn(const TestUser &user)
{
    const HttpReply r = request("POST", "/auth/v1/token?grant_type=password",
                                compact({{"email", user.email}, {"password", user.password}}));
    EXPECT_EQ(r.status, 200) << r.body.constData();
    return r.json()["access_token"].toString();
}

TEST_F(RealtimeSocket, OneChangeIsCheckedOncePerAccountHoweverManySocketsAndSessions)
{
    // Each check of a zt_watched row as a caller is one notification with its run.
    constexpr int anonymous = 30;
    constexpr int ofOneAccount = 20;
    constexpr int sessions = 5; // of that account, each with its own token
    QStringList tokens;
    for (int i = 0; i < sessions; ++i)
        tokens << signIn(staff);
    ASSERT_EQ(QSet<QString>(tokens.begin(), tokens.end()).size(), sessions);
    const QString run = uniqueName("watch");
    Listener checks("zt_watched");
    std::vector<std::unique_ptr<RawSocket>> sockets;
    const auto open = [&](const QString &token) {
        sockets.push_back(std::make_unique<RawSocket>(backend()));
        const QJsonObject binding{
            {"event", "*"}, {"schema", "public"}, {"table", "zt_watched"}, {"filter", "run=eq." + run}};
        QJsonObject payload{{"config", QJsonObject{{"postgres_changes", QJsonArray{binding}}}}};
        if (!token.isEmpty())
            payload.insert("access_token", token);
        sockets.back()->send("realtime:watch", "phx_join", payload, "1", "1");
    };
    for (int i = 0; i < anonymous; ++i)
        open({}); // the public key only
    for (int i = 0; i < ofOneAccount; ++i)
        open(tokens.at(i % sessions));
    open(outsider.accessToken);
    for (const auto &s : sockets)
        ASSERT_EQ(get(s->await("realtime:watch", "phx_reply", "1"), "payload.status").toString(), "ok");
    checks.untilNow();

    ASSERT_EQ(serviceRequest("POST", "/rest/v1/zt_watched", compact({{"run", run}, {"body", run}})).status, 201);
    for (const auto &s : sockets)
        ASSERT_FALSE(s->awaitChange("realtime:watch", run).isEmpty());
    // The anonymous caller, the account with 20 sockets over 5 sessions and the other account.
    EXPECT_EQ(checks.untilNow().count(run.toUtf8()), 3);
}

// Sockets joined to the changes of zt_gated rows of one run.
class GatedRun {
public:
    explicit GatedRun(const QString &run, const QString &table = QStringLiteral("zt_gated")) : run_(run), table_(table)
    {
    }
    // The join's reply status.
    QString join(RawSocket &s, const TestUser &user) const
    {
        const QJsonObject binding{
            {"event", "INSERT"}, {"schema", "public"}, {"table", table_}, {"filter", "run=eq." + run_}};
        s.send(kTopic, "phx_join",
               {{"config", QJsonObject{{"postgres_changes", QJsonArray{binding}}}}, {"access_token", user.accessToken}},
               "1", "1");
        return get(s.await(kTopic, "phx_reply", "1"), "payload.status").toString();
    }
    int insert(const QString &body, const QJsonValue &reader = {}, const QJsonValue &slowFor = {}) const
    {
        return serviceRequest("POST", "/rest/v1/" + table_,
                              compact({{"run", run_}, {"body", body}, {"reader", reader}, {"slow_for", slowFor}}))
            .status;
    }
    static constexpr auto kTopic = "realtime:gated";

private:
    QString run_;
    QString table_;
};

TEST_F(RealtimeSocket, AReaderIsNotHeldUpByAnotherAccountsCheck)
{
    // Its own table: another test's rows would change who read its last change.
    const QString run = uniqueName("gate");
    const GatedRun gated(run, QStringLiteral("zt_gated_alone"));
    RawSocket reader(backend());
    RawSocket other(backend());
    ASSERT_EQ(gated.join(reader, staff), "ok");
    ASSERT_EQ(gated.join(other, outsider), "ok");
    // The reader read the table's last change, the other account did not.
    ASSERT_EQ(gated.insert("first", staff.id), 201);
    ASSERT_FALSE(reader.awaitChange(GatedRun::kTopic, "first").isEmpty());

    // The other account's check of the next change waits on a lock held here
    // meanwhile; the reader has the change all the same.
    const auto lock = BackendProcess::openAdmin(backend().dataDir);
    lock->exec("select pg_advisory_lock(hashtext($1))", {zumbel::backend::PgParam::text(run)});
    ASSERT_EQ(gated.insert("second", QJsonValue(), outsider.id), 201);
    const bool arrived = !reader.awaitChange(GatedRun::kTopic, "second").isEmpty();
    lock->exec("select pg_advisory_unlock(hashtext($1))", {zumbel::backend::PgParam::text(run)});
    EXPECT_TRUE(arrived);
    // The other has it once its check goes on.
    EXPECT_FALSE(other.awaitChange(GatedRun::kTopic, "second").isEmpty());
    EXPECT_EQ(other.changesOn(GatedRun::kTopic).size(), 1);
}

TEST_F(RealtimeSocket, AFailedCheckDeliversNothingAndTheNextIsServed)
{
    const GatedRun gated(uniqueName("refused"));
    RawSocket s(backend());
    ASSERT_EQ(gated.join(s, staff), "ok");
    ASSERT_EQ(gated.insert("refuse the check"), 201);
    ASSERT_EQ(gated.insert("after"), 201);
    ASSERT_FALSE(s.awaitChange(GatedRun::kTopic, "after").isEmpty());
    EXPECT_EQ(s.changesOn(GatedRun::kTopic).size(), 1);
}

TEST_F(RealtimeSocket, TokenUpdatesDecideWhatIsDelivered)
{
    RawSocket s(backend());
    const QString topic = "realtime:staff-thread-list";
    ASSERT_EQ(get(s.join(topic, "1", staff.accessToken), "payload.status").toString(), "ok");
    post(staff, thread, "seen by staff");
    ASSERT_FALSE(s.awaitChange(topic, "seen by staff").isEmpty());

    // Now the outsider's token: the school's rows stop, the outsider's own arrive.
    s.send(topic, "access_token", {{"access_token", outsider.accessToken}}, "2", "1");
    // Frames are handled in order: once the heartbeat is answered the token is in use.
    s.send("phoenix", "heartbeat", {}, "hb");
    ASSERT_FALSE(s.await("phoenix", "phx_reply", "hb").isEmpty());
    post(staff, thread, "hidden from outsider");
    post(outsider, outsiderThread, "outsider's own");
    ASSERT_FALSE(s.awaitChange(topic, "outsider's own").isEmpty());
    EXPECT_EQ(s.changesOn(topic).size(), 2);

    // A token that does not verify ends the channel.
    s.send(topic, "access_token", {{"access_token", "not.a.token"}}, "3", "1");
    const QJsonObject closed = s.await(topic, "phx_close");
    EXPECT_FALSE(closed.isEmpty());
    bool errorSent = false;
    for (const QJsonObject &f : s.frames)
        errorSent |= f["event"].toString() == "system" && get(f, "payload.status").toString() == "error";
    EXPECT_TRUE(errorSent);
}

TEST_F(RealtimeSocket, MalformedInputIsAnsweredOrDroppedWithoutHarmingOthers)
{
    RawSocket good(backend());
    ASSERT_EQ(get(good.join("realtime:staff-thread-list", "1", staff.accessToken), "payload.status").toString(), "ok");

    RawSocket answered(backend());
    struct Case {
        const char *label;
        QString topic;
        QString event;
        QJsonObject payload;
    };
    const QJsonObject messages{{"event", "*"}, {"schema", "public"}, {"table", "messages"}};
    const auto config = [](const QJsonObject &binding) {
        return QJsonObject{{"config", QJsonObject{{"postgres_changes", QJsonArray{binding}}}}};
    };
    auto withToken = [](QJsonObject payload, const QString &token) {
        payload.insert("access_token", token);
        return payload;
    };
    QJsonObject unknownColumn = messages;
    unknownColumn.insert("filter", "nope=eq.1");
    QJsonObject badValue = messages;
    badValue.insert("filter", "thread_id=eq.not-a-uuid");
    QJsonObject otherOperator = messages;
    otherOperator.insert("filter", "thread_id=gt." + thread);
    QJsonObject noTable = messages;
    noTable.insert("table", "no_such_table");
    const QList<Case> cases{
        {"event on a topic never joined", "realtime:never-joined", "phx_leave", {}},
        {"join outside realtime:", "rooms:lobby", "phx_join", config(messages)},
        {"join without config", "realtime:a", "phx_join", {}},
        {"unknown column in the filter", "realtime:b", "phx_join", config(unknownColumn)},
        {"filter value of the wrong type", "realtime:c", "phx_join", config(badValue)},
        {"operator other than eq", "realtime:d", "phx_join", config(otherOperator)},
        {"unknown table", "realtime:e", "phx_join", config(noTable)},
        {"token that does not verify", "realtime:f", "phx_join", withToken(config(messages), "abc.def.ghi")},
        {"unknown phoenix event", "phoenix", "shout", {}},
    };
    int ref = 10;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const QString r = QString::number(++ref);
        answered.send(c.topic, c.event, c.payload, r, r);
        const QJsonObject reply = answered.await(c.topic, "phx_reply", r);
        EXPECT_EQ(get(reply, "payload.status").toString(), "error") << compact(reply).constData();
        EXPECT_TRUE(get(reply, "payload.response.reason").isString());
    }
    EXPECT_TRUE(answered.connected());

    // Frames that are no frames at all end only their own socket.
    for (const QByteArray &junk : {QByteArray("not json"), QByteArray(R"([null,"1","phoenix","heartbeat",{}])"),
                                   QByteArray(R"({"topic":"phoenix"})")}) {
        RawSocket dropped(backend());
        dropped.sendText(junk);
        EXPECT_TRUE(waitUntil([&] { return dropped.closed; })) << junk.constData();
    }

    post(staff, thread, "still delivered");
    EXPECT_FALSE(good.awaitChange("realtime:staff-thread-list", "still delivered").isEmpty());
    answered.send("phoenix", "heartbeat", {}, "99");
    EXPECT_EQ(get(answered.await("phoenix", "phx_reply", "99"), "payload.status").toString(), "ok");
}

TEST_F(RealtimeSocket, UpgradesOnlyOnThePathWithKeyAndKnownVersion)
{
    const BackendInfo &b = backend();
    const QString key = b.publishableKey;
    struct Case {
        const char *label;
        QString path;
        QString query;
        bool accepted;
    };
    const QList<Case> cases{
        {"the realtime path", "/realtime/v1/websocket", "apikey=" + key + "&vsn=1.0.0", true},
        {"array serializer", "/realtime/v1/websocket", "apikey=" + key + "&vsn=2.0.0", true},
        {"no version (1.0.0)", "/realtime/v1/websocket", "apikey=" + key, true},
        {"another path", "/realtime/v1/other", "apikey=" + key + "&vsn=1.0.0", false},
        {"a REST path", "/rest/v1/messages", "apikey=" + key + "&vsn=1.0.0", false},
        {"no key", "/realtime/v1/websocket", "vsn=1.0.0", false},
        {"wrong key", "/realtime/v1/websocket", "apikey=sb_publishable_wrongwrongwrongwrongwrongwrong0&vsn=1.0.0",
         false},
        {"unknown version", "/realtime/v1/websocket", "apikey=" + key + "&vsn=3.0.0", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        RawSocket s(b, c.query, c.path);
        EXPECT_EQ(s.connected(), c.accepted);
    }
}

TEST_F(RealtimeSocket, ChannelsAreLimitedPerSocketAndPerUser)
{
    // The app holds two channels per socket; the server allows 50 per socket
    // and 200 per account.
    constexpr int perSocket = 50;
    constexpr int perUser = 200;
    const auto joinMany = [this](RawSocket &s, const QString &prefix, int count) {
        // Sent at once, answered in order: the last reply means all are in.
        for (int i = 0; i < count; ++i) {
            const QString ref = prefix + QString::number(i);
            const QJsonObject binding{
                {"event", "*"}, {"schema", "public"}, {"table", "messages"}, {"filter", "thread_id=eq." + otherThread}};
            s.send("realtime:" + ref, "phx_join",
                   {{"config", QJsonObject{{"postgres_changes", QJsonArray{binding}}}},
                    {"access_token", staff.accessToken}},
                   ref, ref);
        }
        return s.await("realtime:" + prefix + QString::number(count - 1), "phx_reply",
                       prefix + QString::number(count - 1));
    };

    RawSocket first(backend());
    ASSERT_TRUE(first.connected());
    // One channel that sees the message, the rest filtered on another thread.
    ASSERT_EQ(get(first.join("realtime:seen", "seen", staff.accessToken, "thread_id=eq." + thread), "payload.status")
                  .toString(),
              "ok");
    ASSERT_EQ(get(joinMany(first, "a", perSocket - 1), "payload.status").toString(), "ok");
    const QJsonObject over = first.join("realtime:over", "over", staff.accessToken);
    EXPECT_EQ(get(over, "payload.status").toString(), "error");
    EXPECT_TRUE(get(over, "payload.response.reason").toString().contains("too many channels"));
    // Joining an open topic again replaces it and stays within the limit.
    EXPECT_EQ(get(first.join("realtime:seen", "again", staff.accessToken, "thread_id=eq." + thread), "payload.status")
                  .toString(),
              "ok");

    // The full socket still works, and only the channel that sees the row hears of it.
    post(staff, thread, "through the crowd");
    ASSERT_FALSE(first.awaitChange("realtime:seen", "through the crowd").isEmpty());
    post(staff, otherThread, "marker");
    ASSERT_FALSE(first.awaitChange("realtime:a0", "marker").isEmpty());
    int pushes = 0;
    for (const QJsonObject &f : std::as_const(first.frames)) {
        if (f["event"].toString() == "postgres_changes" &&
            get(f, "payload.data.record.body").toString() == "through the crowd")
            ++pushes;
    }
    EXPECT_EQ(pushes, 1);

    // Leaving frees a place.
    first.send("realtime:a0", "phx_leave", {}, "leave", "a0");
    first.await("realtime:a0", "phx_reply", "leave");
    EXPECT_EQ(get(first.join("realtime:after", "after", staff.accessToken), "payload.status").toString(), "ok");

    // Over several sockets the account reaches its own limit.
    std::vector<std::unique_ptr<RawSocket>> more;
    int held = perSocket;
    while (held + perSocket <= perUser) {
        more.push_back(std::make_unique<RawSocket>(backend()));
        ASSERT_EQ(get(joinMany(*more.back(), QString("s%1-").arg(more.size()), perSocket), "payload.status").toString(),
                  "ok");
        held += perSocket;
    }
    RawSocket last(backend());
    const QJsonObject refused = last.join("realtime:one-more", "x", staff.accessToken);
    EXPECT_EQ(get(refused, "payload.status").toString(), "error");
    EXPECT_TRUE(get(refused, "payload.response.reason").toString().contains("too many channels"));
    // Another account is not affected.
    EXPECT_EQ(get(last.join("realtime:outsider", "y", outsider.accessToken), "payload.status").toString(), "ok");
    // Closing a socket gives its channels back.
    more.pop_back();
    waitUntil([&] {
        RawSocket probe(backend());
        return get(probe.join("realtime:probe", "p", staff.accessToken), "payload.status").toString() == "ok";
    });
}

TEST_F(RealtimeSocket, ChannelsMovedToAnAccountByATokenCountAgainstItsLimit)
{
    using zumbel::backend::kMaxChannelsPerSocket;
    using zumbel::backend::kMaxChannelsPerUser;
    // More channels than the account may hold, joined with the public key only.
    constexpr int socketCount = kMaxChannelsPerUser / kMaxChannelsPerSocket + 1;
    const QJsonObject binding{
        {"event", "*"}, {"schema", "public"}, {"table", "messages"}, {"filter", "thread_id=eq." + otherThread}};
    std::vector<std::unique_ptr<RawSocket>> sockets;
    for (int n = 0; n < socketCount; ++n) {
        sockets.push_back(std::make_unique<RawSocket>(backend()));
        for (int i = 0; i < kMaxChannelsPerSocket; ++i) {
            const QString ref = QString::number(i);
            sockets.back()->send("realtime:c" + ref, "phx_join",
                                 {{"config", QJsonObject{{"postgres_changes", QJsonArray{binding}}}}}, ref, ref);
        }
        const QString last = QString::number(kMaxChannelsPerSocket - 1);
        ASSERT_EQ(get(sockets.back()->await("realtime:c" + last, "phx_reply", last), "payload.status").toString(),
                  "ok");
    }

    // Each channel then takes the staff member's token.
    for (const auto &s : sockets) {
        for (int i = 0; i < kMaxChannelsPerSocket; ++i) {
            const QString ref = QString::number(i);
            s->send("realtime:c" + ref, "access_token", {{"access_token", staff.accessToken}}, "t" + ref, ref);
        }
        // Frames are handled in order: once the heartbeat is answered the tokens are in.
        s->send("phoenix", "heartbeat", {}, "hb");
    }
    int closed = 0;
    for (const auto &s : sockets) {
        ASSERT_FALSE(s->await("phoenix", "phx_reply", "hb").isEmpty());
        for (const QJsonObject &f : std::as_const(s->frames)) {
            if (f["event"].toString() == "system" && get(f, "payload.status").toString() == "error") {
                EXPECT_TRUE(get(f, "payload.message").toString().contains("too many channels"))
                    << compact(f).constData();
                ++closed;
            }
        }
    }
    // Those past the account's limit are closed; the account is full.
    EXPECT_EQ(closed, socketCount * kMaxChannelsPerSocket - kMaxChannelsPerUser);
    RawSocket extra(backend());
    const QJsonObject refused = extra.join("realtime:extra", "x", staff.accessToken);
    EXPECT_EQ(get(refused, "payload.status").toString(), "error");
    EXPECT_TRUE(get(refused, "payload.response.reason").toString().contains("too many channels"));

    // Leaving a moved channel gives its place back to the account. Which
    // socket's channels were moved first depends on how their frames
    // interleaved: any socket may hold the survivors.
    QString moved;
    RawSocket *holder = nullptr;
    for (const auto &s : sockets) {
        for (int i = 0; i < kMaxChannelsPerSocket && moved.isEmpty(); ++i) {
            const QString topic = "realtime:c" + QString::number(i);
            bool gone = false;
            for (const QJsonObject &f : std::as_const(s->frames))
                gone |= f["topic"].toString() == topic && f["event"].toString() == "phx_close";
            if (!gone) {
                moved = topic;
                holder = s.get();
            }
        }
    }
    ASSERT_NE(holder, nullptr);
    holder->send(moved, "phx_leave", {}, "leave", moved.mid(10));
    holder->await(moved, "phx_reply", "leave");
    EXPECT_EQ(get(extra.join("realtime:extra", "y", staff.accessToken), "payload.status").toString(), "ok");
}

TEST_F(RealtimeSocket, UpgradeWithoutKeyIsAnswered400)
{
    const QUrl url(backend().apiUrl);
    QTcpSocket socket;
    socket.connectToHost(url.host(), quint16(url.port()));
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write("GET /realtime/v1/websocket?apikey=" + backend().publishableKey.toUtf8() +
                 "&vsn=1.0.0 HTTP/1.1\r\nHost: localhost\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 "Sec-WebSocket-Version: 13\r\n\r\n");
    QByteArray answer;
    while (!answer.contains("\r\n\r\n") && socket.waitForReadyRead(5000))
        answer += socket.readAll();
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 400")) << answer.constData();
}

// An upgrade whose head ends in bare LFs is refused on its head: the HTTP
// layer would take it, and the websocket layer then wait for a CRLFCRLF that
// never comes.
TEST_F(RealtimeSocket, AnUpgradeEndingInBareLineFeedsIsRefusedAtOnce)
{
    const QUrl url(backend().apiUrl);
    QTcpSocket socket;
    socket.connectToHost(url.host(), quint16(url.port()));
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write(QByteArray("GET /realtime/v1/websocket?apikey=" + backend().publishableKey.toUtf8() +
                            "&vsn=1.0.0 HTTP/1.1\r\nHost: localhost\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n")
                     .replace("\r\n", "\n"));
    QByteArray answer;
    while (!answer.contains("\r\n\r\n") && socket.waitForReadyRead(5000))
        answer += socket.readAll();
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 400")) << answer.constData();
    EXPECT_TRUE(answer.contains("\r\nConnection: close\r\n")) << answer.constData();
}

// Repeated Upgrade or Connection headers count as the HTTP layer joins them:
// a request it will not hand over is answered and stays guarded, one it hands
// over is upgraded (or, when the websocket layer will not have it, closed).
TEST_F(RealtimeSocket, RepeatedUpgradeHeadersAreReadAsTheHttpLayerReadsThem)
{
    const QByteArray target = "GET /realtime/v1/websocket?apikey=" + backend().publishableKey.toUtf8() +
        "&vsn=1.0.0 HTTP/1.1\r\nHost: localhost\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
        "Sec-WebSocket-Version: 13\r\n";
    enum class Expect { Guarded, Upgraded, Closed };
    struct Case {
        const char *label;
        QByteArray headers;
        Expect expect;
    };
    const QList<Case> cases{
        {"Upgrade twice", "Upgrade: websocket\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n", Expect::Guarded},
        {"Upgrade in the earlier Connection header",
         "Upgrade: websocket\r\nConnection: Upgrade\r\nConnection: keep-alive\r\n", Expect::Upgraded},
        // The websocket layer reads the first Connection header only.
        {"Upgrade in the later Connection header",
         "Upgrade: websocket\r\nConnection: keep-alive\r\nConnection: Upgrade\r\n", Expect::Closed},
    };
    const QUrl url(backend().apiUrl);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        QTcpSocket socket;
        socket.connectToHost(url.host(), quint16(url.port()));
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write(target + c.headers + "\r\n");
        QByteArray answer;
        while (!answer.contains("\r\n\r\n") && socket.waitForReadyRead(5000))
            answer += socket.readAll();
        switch (c.expect) {
        case Expect::Upgraded:
            EXPECT_TRUE(answer.startsWith("HTTP/1.1 101")) << answer.constData();
            break;
        case Expect::Closed:
            EXPECT_FALSE(answer.startsWith("HTTP/1.1 101")) << answer.constData();
            EXPECT_TRUE(socket.state() == QAbstractSocket::UnconnectedState || socket.waitForDisconnected(5000));
            break;
        case Expect::Guarded:
            EXPECT_FALSE(answer.isEmpty()) << "no answer";
            EXPECT_FALSE(answer.startsWith("HTTP/1.1 101")) << answer.constData();
            // Still a guarded HTTP connection: a body over the limit is refused on its head.
            answer.clear();
            socket.readAll();
            socket.write("POST /functions/v1/photos HTTP/1.1\r\nHost: localhost\r\nContent-Length: 209715200\r\n\r\n");
            while (!answer.contains("\r\n\r\n") && socket.waitForReadyRead(5000))
                answer += socket.readAll();
            EXPECT_TRUE(answer.contains("HTTP/1.1 413")) << answer.constData();
            break;
        }
    }
}

// A stand-in of the test's own (a folder under the temporary one named
// after name and this process), stopped and removed at the end of the scope.
struct OwnBackend {
    explicit OwnBackend(const QString &name, const QStringList &args = {})
        : info(BackendProcess::start(QDir::temp().filePath(name + u'-' + QString::number(::getpid())), args))
    {
    }
    ~OwnBackend()
    {
        BackendProcess::stop(info.pid);
        QDir(info.dataDir).removeRecursively();
        QFile::remove(info.dataDir + QStringLiteral(".log"));
    }
    BackendInfo info;
};

TEST(RealtimeAddressLimit, JoinsWithOrWithoutAnAccountCountAgainstTheSocketAndTheAddress)
{
    using zumbel::backend::kMaxChannelsPerAddress;
    using zumbel::backend::kMaxChannelsPerSocket;
    // Its own stand-in: the test takes every place its address has.
    const OwnBackend own(QStringLiteral("zumbel-rt-address"));
    const BackendInfo &b = own.info;
    // count joins with the public key only, sent at once; the last reply.
    const auto joinAnonymously = [](RawSocket &s, const QString &prefix, int count) {
        const QJsonObject binding{{"event", "*"}, {"schema", "public"}, {"table", "messages"}};
        for (int i = 0; i < count; ++i) {
            const QString ref = prefix + QString::number(i);
            s.send("realtime:" + ref, "phx_join", {{"config", QJsonObject{{"postgres_changes", QJsonArray{binding}}}}},
                   ref, ref);
        }
        const QString last = prefix + QString::number(count - 1);
        return s.await("realtime:" + last, "phx_reply", last);
    };

    std::vector<std::unique_ptr<RawSocket>> sockets;
    for (int held = 0; held < kMaxChannelsPerAddress; held += kMaxChannelsPerSocket) {
        sockets.push_back(std::make_unique<RawSocket>(b));
        const QString prefix = QStringLiteral("s%1-").arg(sockets.size());
        ASSERT_EQ(get(joinAnonymously(*sockets.back(), prefix, kMaxChannelsPerSocket), "payload.status").toString(),
                  "ok");
    }
    const QJsonObject overSocket = joinAnonymously(*sockets.back(), "over-", 1);
    EXPECT_EQ(get(overSocket, "payload.status").toString(), "error");
    EXPECT_TRUE(get(overSocket, "payload.response.reason").toString().contains("on this connection"));

    RawSocket last(b);
    const QJsonObject overAddress = joinAnonymously(last, "anon-", 1);
    EXPECT_EQ(get(overAddress, "payload.status").toString(), "error");
    EXPECT_TRUE(get(overAddress, "payload.response.reason").toString().contains("from this address"));
    // Closing a socket gives its places back.
    sockets.pop_back();
    int attempt = 0;
    EXPECT_TRUE(waitUntil(
        [&] {
            const QString prefix = QStringLiteral("again%1-").arg(++attempt);
            return get(joinAnonymously(last, prefix, 1), "payload.status").toString() == "ok";
        },
        20s));
}

TEST(ConnectionBound, OneAddressHoldsAtMostItsConnectionsWebsocketsIncluded)
{
    constexpr int bound = 3;
    const OwnBackend own(QStringLiteral("zumbel-connection-bound"),
                         {QStringLiteral("--connections-per-address"), QString::number(bound)});
    const BackendInfo &b = own.info;
    const QUrl url(b.apiUrl);
    // A new connection with one request on it: the status line of its answer.
    const auto connectAndAsk = [&](QTcpSocket &socket) {
        socket.connectToHost(url.host(), quint16(url.port()));
        socket.waitForConnected(5000);
        socket.write("GET /rest/v1/zt_authors?limit=0 HTTP/1.1\r\nHost: localhost\r\napikey: " +
                     b.publishableKey.toUtf8() + "\r\n\r\n");
        QByteArray answer;
        while (!answer.contains("\r\n") && socket.waitForReadyRead(10000))
            answer += socket.readAll();
        return answer.left(answer.indexOf("\r\n"));
    };

    RawSocket websocket(b);
    ASSERT_TRUE(websocket.connected());
    // Served until the bound is reached (the start-up's own requests may still
    // hold a place for a moment), then refused at once.
    std::vector<std::unique_ptr<QTcpSocket>> held;
    QByteArray refusal;
    while (held.size() <= size_t(bound)) {
        held.push_back(std::make_unique<QTcpSocket>());
        const QByteArray status = connectAndAsk(*held.back());
        if (status != "HTTP/1.1 200 OK") {
            refusal = status;
            break;
        }
    }
    EXPECT_EQ(refusal, "HTTP/1.1 429 Too Many Requests");
    EXPECT_LE(held.size() - 1, size_t(bound - 1)); // the websocket holds one place
    EXPECT_TRUE(held.back()->state() == QAbstractSocket::UnconnectedState || held.back()->waitForDisconnected(10000));
    EXPECT_TRUE(websocket.connected());

    // A closed connection gives its place back.
    websocket.socket().close();
    EXPECT_TRUE(waitUntil([&] {
        QTcpSocket probe;
        return connectAndAsk(probe) == "HTTP/1.1 200 OK";
    }));
}

TEST(RealtimeTimeout, SilentSocketsAreClosedWhileHeartbeatingOnesStay)
{
    const OwnBackend own(QStringLiteral("zumbel-rt-timeout"),
                         {QStringLiteral("--realtime-timeout"), QStringLiteral("1")});
    const BackendInfo &b = own.info;

    // The beating socket opens first: when the server's clock closes the
    // silent one, the beating one has been open longer than the limit.
    RawSocket beating(b);
    ASSERT_TRUE(beating.connected());
    // Each beat goes out when the one before is answered, so the socket is
    // never silent for longer than a round trip.
    int ref = 0;
    QObject::connect(&beating.socket(), &QWebSocket::textMessageReceived, &beating.socket(), [&] {
        const QJsonObject &last = beating.frames.last();
        if (last["event"].toString() == "phx_reply" && last["ref"].toString() == QString::number(ref))
            beating.send("phoenix", "heartbeat", {}, QString::number(++ref));
    });
    beating.send("phoenix", "heartbeat", {}, QString::number(ref));
    RawSocket silent(b);
    EXPECT_TRUE(waitUntil([&] { return silent.closed; }, 20s));
    EXPECT_TRUE(beating.connected());
    EXPECT_GT(ref, 0);
    // And it is still served.
    const QString last = QString::number(ref);
    EXPECT_FALSE(beating.await("phoenix", "phx_reply", last).isEmpty());
}

} // namespace
