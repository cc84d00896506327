// The realtime client against a scripted Phoenix server on loopback: what it
// sends, which pushes reach which listener, and how it recovers when the
// server stops answering heartbeats or answers a join it did not ask for.
#include "platform/backend/realtime_client.h"
#include "tests/support/run_task.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>
#include <gtest/gtest.h>

using namespace zumbel::platform::backend;
using namespace std::chrono_literals;
using zumbel::test::waitUntil;
using Status = RealtimeChannel::Status;

namespace {

// One message received from the client, with the index of the socket it came in on, so tests can
// tell frames sent before a reconnect from those sent after it.
struct Frame {
    int connection;
    QJsonObject json;
    QString topic() const { return json["topic"].toString(); }
    QString event() const { return json["event"].toString(); }
    QJsonObject payload() const { return json["payload"].toObject(); }
};

// Speaks just enough of the protocol; joins are answered by echoing their
// bindings with ids 100, 101, ... unless a test says otherwise.
class ScriptedServer {
public:
    ScriptedServer() : server_(QStringLiteral("scripted"), QWebSocketServer::NonSecureMode)
    {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QWebSocketServer::newConnection, [this] {
            while (QWebSocket *socket = server_.nextPendingConnection()) {
                // Taken before the append, so it equals the socket's position in sockets and urls.
                // The first connection is 0 and a reconnect is 1. Closed sockets stay in the list,
                // which keeps the indexes stable.
                const int index = int(sockets.size());
                sockets.append(socket);
                urls.append(socket->requestUrl());
                QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [this, index](const QString &text) {
                    onFrame(index, QJsonDocument::fromJson(text.toUtf8()).object());
                });
            }
        });
    }
    // Runs before server_ is destroyed. Deleting a socket removes it from its Qt parent, so the
    // server does not delete it a second time.
    ~ScriptedServer() { qDeleteAll(sockets); }
    // Leaves out the final "/websocket", which the client appends by itself.
    QString endpoint() const { return QStringLiteral("ws://127.0.0.1:%1/realtime/v1").arg(server_.serverPort()); }

    // The connection must be the index of a socket already accepted; there is no range check.
    void send(int connection, const QJsonObject &frame)
    {
        sockets[connection]->sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
    }
    // Returns copies in order of arrival, taken over all connections.
    QList<Frame> framesWith(const QString &event) const
    {
        QList<Frame> out;
        for (const Frame &f : frames) {
            if (f.event() == event)
                out << f;
        }
        return out;
    }

    QList<QWebSocket *> sockets;
    QList<QUrl> urls;
    QList<Frame> frames;
    bool answerHeartbeats = true;
    // Numbering restarts at 100 for every join, so two channels can hold the same binding id. An
    // id means something only together with its topic and join. Tests replace this function to
    // answer a join differently.
    std::function<QJsonArray(const QJsonArray &)> answerBindings = [](const QJsonArray &asked) {
        QJsonArray out;
        int id = 100;
        for (const QJsonValue &b : asked) {
            QJsonObject o = b.toObject();
            o.insert("id", id++);
            out.append(o);
        }
        return out;
    };

private:
    void onFrame(int connection, const QJsonObject &json)
    {
        // Every frame is recorded before any reply, so tests also see those that get no answer,
        // such as phx_leave, access_token or an ignored heartbeat.
        frames.append({connection, json});
        const QString event = json["event"].toString();
        // A reply repeats the ref and join_ref of the request, which is what lets the client match
        // it to the push that is waiting.
        const QJsonObject reply{
            {"topic", json["topic"]}, {"event", "phx_reply"}, {"ref", json["ref"]}, {"join_ref", json["join_ref"]}};
        if (event == "heartbeat" && answerHeartbeats) {
            QJsonObject r = reply;
            r.insert("payload", QJsonObject{{"status", "ok"}, {"response", QJsonObject()}});
            send(connection, r);
        } else if (event == "phx_join") {
            const QJsonArray asked = json["payload"]["config"]["postgres_changes"].toArray();
            QJsonObject r = reply;
            r.insert(
                "payload",
                QJsonObject{{"status", "ok"}, {"response", QJsonObject{{"postgres_changes", answerBindings(asked)}}}});
            send(connection, r);
        }
    }

    QWebSocketServer server_;
};

struct Recorder {
    QStringList changes; // "<channel>:<type>:<new id>:<old id>"
    QList<Status> statuses;
    // The label tells channels and bindings apart in one shared list, which also shows the order
    // of calls across them. A row without an id leaves its part empty: an insert of m1 reads
    // "insert:INSERT:m1:".
    RealtimeChannel::ChangeCallback onChange(const QString &label)
    {
        return [this, label](const QString &type, const QJsonObject &newRow, const QJsonObject &oldRow) {
            changes << label + ":" + type + ":" + newRow["id"].toString() + ":" + oldRow["id"].toString();
        };
    }
    RealtimeChannel::StatusCallback onStatus()
    {
        return [this](Status status, const QString &) { statuses << status; };
    }
};

// The heartbeat timer never fires within a test unless one asks for a short
// interval: tests send beats with heartbeat() and wait for what follows.
RealtimeSettings settings(std::chrono::milliseconds heartbeat = std::chrono::hours(1))
{
    RealtimeSettings s;
    s.heartbeatInterval = heartbeat;
    s.replyTimeout = 5s;
    // Short delays keep the reconnect test quick.
    s.retryDelays = {20ms, 40ms};
    return s;
}

// Builds the push a server sends for a changed row. ids names the bindings it is meant for, and
// joinRef the join under which those ids were given out.
QJsonObject change(const QString &topic, const QString &joinRef, QJsonArray ids, const QString &type,
                   const QString &newId, const QString &oldId)
{
    // An empty id stands for a row that is not there, sent as an empty object: no new row for a
    // delete, no old one for an insert.
    const QJsonObject record = newId.isEmpty() ? QJsonObject() : QJsonObject{{"id", newId}};
    const QJsonObject old = oldId.isEmpty() ? QJsonObject() : QJsonObject{{"id", oldId}};
    return {
        {"topic", topic},
        {"event", "postgres_changes"},
        {"ref", QJsonValue()},
        {"join_ref", joinRef},
        {"payload",
         QJsonObject{{"ids", ids}, {"data", QJsonObject{{"type", type}, {"record", record}, {"old_record", old}}}}}};
}

TEST(RealtimeClient, MultiplexesChannelsAndRoutesChangesByBindingAndJoin)
{
    ScriptedServer server;
    RealtimeClient client(server.endpoint(), "sb_publishable_key+/", settings());
    // Set before subscribing, so that the joins already carry this token.
    client.setAuth("token-1");
    Recorder rec;
    auto list = client.channel("staff-thread-list");
    list->onPostgresChanges("*", "public", "messages", rec.onChange("list")).subscribe(rec.onStatus());
    auto thread = client.channel("thread-7");
    thread->onPostgresChanges("INSERT", "public", "messages", "thread_id=eq.7", rec.onChange("insert"))
        .onPostgresChanges("DELETE", "public", "messages", "thread_id=eq.7", rec.onChange("delete"))
        .subscribe(rec.onStatus());
    ASSERT_TRUE(waitUntil([&] { return rec.statuses.count(Status::Subscribed) == 2; }));

    // One socket, on the websocket path, with the key encoded and the 1.0.0 serializer.
    ASSERT_EQ(server.urls.size(), 1);
    EXPECT_EQ(server.urls[0].path(), "/realtime/v1/websocket");
    const QUrlQuery query(server.urls[0]);
    // "+" and "/" are the critical characters here: an unescaped plus in a query may be read as a
    // space, so the key must come back exactly after decoding.
    EXPECT_EQ(query.queryItemValue("apikey", QUrl::FullyDecoded), "sb_publishable_key+/");
    EXPECT_EQ(query.queryItemValue("vsn"), "1.0.0");

    // Channels join in the order they subscribed, so the list is at index 0 and the thread at
    // index 1.
    const QList<Frame> joins = server.framesWith("phx_join");
    ASSERT_EQ(joins.size(), 2);
    EXPECT_EQ(joins[1].topic(), "realtime:thread-7");
    // A join uses its own ref as the join ref, and later frames of the channel repeat it.
    EXPECT_EQ(joins[1].json["ref"], joins[1].json["join_ref"]);
    EXPECT_EQ(joins[1].payload()["access_token"].toString(), "token-1");
    const QJsonArray asked = joins[1].payload()["config"].toObject()["postgres_changes"].toArray();
    // The order of the bindings matters as well as their content, because the server hands out ids
    // by position: 100 for inserts, 101 for deletes.
    EXPECT_EQ(
        asked,
        (QJsonArray{
            QJsonObject{{"event", "INSERT"}, {"schema", "public"}, {"table", "messages"}, {"filter", "thread_id=eq.7"}},
            QJsonObject{
                {"event", "DELETE"}, {"schema", "public"}, {"table", "messages"}, {"filter", "thread_id=eq.7"}}}));
    // Without a filter the key must be absent, not present and empty.
    EXPECT_FALSE(
        joins[0].payload()["config"].toObject()["postgres_changes"].toArray()[0].toObject().contains("filter"));

    const QString listRef = joins[0].json["join_ref"].toString();
    const QString threadRef = joins[1].json["join_ref"].toString();
    // The thread's bindings were answered with ids 100 (inserts) and 101 (deletes).
    server.send(0, change("realtime:thread-7", threadRef, {100}, "INSERT", "m1", ""));
    server.send(0, change("realtime:thread-7", threadRef, {101}, "DELETE", "", "m1"));
    server.send(0, change("realtime:thread-7", threadRef, {100}, "UPDATE", "m1", "m1")); // no binding takes updates
    // The topic and id are right but the join ref is not, as with a late push from an earlier
    // join, so it must be dropped.
    server.send(0, change("realtime:thread-7", "stale", {100}, "INSERT", "m-stale", ""));
    // The same id 100 as the thread's inserts, but on the other topic, so only the list's listener
    // may hear it.
    server.send(0, change("realtime:staff-thread-list", listRef, {100}, "UPDATE", "m2", "m2"));
    server.send(0, change("realtime:unknown", listRef, {100}, "INSERT", "m3", ""));
    // Frames on one socket arrive in order. Once "last" has been seen, all earlier pushes have
    // been handled, and the exact comparison below proves that the unwanted ones reached nobody.
    server.send(0, change("realtime:staff-thread-list", listRef, {100}, "INSERT", "last", ""));
    ASSERT_TRUE(waitUntil([&] { return rec.changes.contains("list:INSERT:last:"); }));
    EXPECT_EQ(rec.changes,
              (QStringList{"insert:INSERT:m1:", "delete:DELETE::m1", "list:UPDATE:m2:m2", "list:INSERT:last:"}));

    // A new token goes to each joined channel under its join.
    client.setAuth("token-2");
    // One frame for each of the two channels, which stay joined: the new token is pushed under the
    // existing join refs.
    ASSERT_TRUE(waitUntil([&] { return server.framesWith("access_token").size() == 2; }));
    for (const Frame &f : server.framesWith("access_token")) {
        EXPECT_EQ(f.payload()["access_token"].toString(), "token-2");
        EXPECT_EQ(f.json["join_ref"].toString(), f.topic() == "realtime:thread-7" ? threadRef : listRef);
    }

    client.removeChannel(thread);
    ASSERT_TRUE(waitUntil([&] { return !server.framesWith("phx_leave").isEmpty(); }));
    const Frame leave = server.framesWith("phx_leave").first();
    EXPECT_EQ(leave.topic(), "realtime:thread-7");
    EXPECT_EQ(leave.json["join_ref"].toString(), threadRef);
    // The server may still send changes after a leave. The marker that follows on the same socket
    // shows when this one has been processed, so its absence can be checked without a fixed wait.
    server.send(0, change("realtime:thread-7", threadRef, {100}, "INSERT", "after-leave", ""));
    server.send(0, change("realtime:staff-thread-list", listRef, {100}, "INSERT", "marker", ""));
    ASSERT_TRUE(waitUntil([&] { return rec.changes.contains("list:INSERT:marker:"); }));
    EXPECT_FALSE(rec.changes.contains("insert:INSERT:after-leave:"));
}

TEST(RealtimeClient, UnansweredHeartbeatReconnectsAndRejoins)
{
    ScriptedServer server;
    server.answerHeartbeats = false;
    RealtimeClient client(server.endpoint(), "key", settings());
    Recorder rec;
    auto channel = client.channel("room");
    channel->onPostgresChanges("*", "public", "messages", rec.onChange("room")).subscribe(rec.onStatus());
    ASSERT_TRUE(waitUntil([&] { return rec.statuses.count(Status::Subscribed) == 1; }));

    // The first beat only becomes pending. A missing answer does not cost the connection until the
    // next beat is due, as the checks below show.
    client.heartbeat();
    ASSERT_TRUE(waitUntil([&] { return server.framesWith("heartbeat").size() == 1; }));
    const Frame beat = server.framesWith("heartbeat").first();
    EXPECT_EQ(beat.connection, 0);
    EXPECT_EQ(beat.topic(), "phoenix");
    EXPECT_FALSE(beat.json["ref"].toString().isEmpty());
    EXPECT_TRUE(client.heartbeatPending());
    EXPECT_TRUE(client.isConnected());

    // The next beat finds the first unanswered: the socket goes, a new one
    // opens and the channel joins again under a new join ref.
    client.heartbeat();
    ASSERT_TRUE(waitUntil([&] { return server.sockets.size() == 2 && rec.statuses.count(Status::Subscribed) == 2; }));
    // Listeners hear of the break: an error comes between the two subscriptions, and the channel
    // rejoins without another subscribe() call.
    EXPECT_EQ(rec.statuses, (QList<Status>{Status::Subscribed, Status::ChannelError, Status::Subscribed}));
    EXPECT_EQ(server.framesWith("heartbeat").size(), 1); // the dropping beat is not sent
    const QList<Frame> joins = server.framesWith("phx_join");
    ASSERT_EQ(joins.size(), 2);
    EXPECT_EQ(joins[1].connection, 1);
    // The new join ref lets the client drop pushes that still belong to the old join.
    EXPECT_NE(joins[1].json["join_ref"], joins[0].json["join_ref"]);
    // The unanswered beat must not carry over to the new socket, or the next beat would drop that
    // one too.
    EXPECT_FALSE(client.heartbeatPending());

    // Answered heartbeats keep the new socket.
    server.answerHeartbeats = true;
    for (int i = 0; i < 5; ++i) {
        client.heartbeat();
        // Pending right after the call, because the reply can be read only once the event loop
        // runs in waitUntil. Waiting for it matters: a beat sent while one is pending would drop
        // the socket.
        ASSERT_TRUE(client.heartbeatPending());
        ASSERT_TRUE(waitUntil([&] { return !client.heartbeatPending(); }));
    }
    // The one unanswered beat plus the five of the loop. mid(1) below skips the first, which went
    // to connection 0.
    EXPECT_EQ(server.framesWith("heartbeat").size(), 6);
    for (const Frame &f : server.framesWith("heartbeat").mid(1))
        EXPECT_EQ(f.connection, 1);
    EXPECT_EQ(server.sockets.size(), 2);
    EXPECT_TRUE(client.isConnected());
    // Still the three statuses from before, so the answered beats caused no further break or
    // rejoin.
    EXPECT_EQ(rec.statuses.size(), 3);
}

TEST(RealtimeClient, HeartbeatTimerBeatsOnItsOwn)
{
    ScriptedServer server;
    // The one test that asks for a short interval, so beats are sent without a call to
    // heartbeat().
    RealtimeClient client(server.endpoint(), "key", settings(20ms));
    Recorder rec;
    auto channel = client.channel("room");
    channel->onPostgresChanges("*", "public", "messages", rec.onChange("room")).subscribe(rec.onStatus());
    // Whatever the timing, beats keep coming, each with its own ref.
    ASSERT_TRUE(waitUntil([&] { return server.framesWith("heartbeat").size() >= 3; }));
    const QList<Frame> beats = server.framesWith("heartbeat");
    EXPECT_EQ(beats[0].topic(), "phoenix");
    EXPECT_NE(beats[0].json["ref"], beats[1].json["ref"]);
    EXPECT_NE(beats[1].json["ref"], beats[2].json["ref"]);
}

TEST(RealtimeClient, AnsweredBindingsThatDifferEndTheChannel)
{
    ScriptedServer server;
    // Bindings on "messages" come back as another table; others are echoed.
    server.answerBindings = [](const QJsonArray &asked) {
        // Answers only the first binding, which is enough because each channel in this test asks
        // for one.
        QJsonObject o = asked[0].toObject();
        o.insert("id", 1);
        if (o["table"] == "messages")
            o.insert("table", "other");
        return QJsonArray{o};
    };
    RealtimeClient client(server.endpoint(), "key", settings());
    Recorder rec;
    Recorder markers;
    auto channel = client.channel("room");
    channel->onPostgresChanges("*", "public", "messages", rec.onChange("room")).subscribe(rec.onStatus());
    // The second channel is the control: its join is echoed correctly on the same server, so a
    // failure of the first is due to the changed table and not to the connection.
    auto marker = client.channel("marker");
    marker->onPostgresChanges("*", "public", "markers", markers.onChange("marker")).subscribe(markers.onStatus());
    ASSERT_TRUE(waitUntil([&] { return !rec.statuses.isEmpty() && !markers.statuses.isEmpty(); }));
    // The list holds the error alone, so the channel was never reported as subscribed, even for a
    // moment.
    EXPECT_EQ(rec.statuses, QList<Status>{Status::ChannelError});
    EXPECT_EQ(channel->state(), RealtimeChannel::State::Closed);
    // The server accepted this join, so the client has to leave explicitly, or the server would go
    // on sending changes.
    ASSERT_TRUE(waitUntil([&] { return !server.framesWith("phx_leave").isEmpty(); }));
    EXPECT_EQ(server.framesWith("phx_leave")[0].topic(), "realtime:room");

    const QList<Frame> joins = server.framesWith("phx_join");
    // Picks each ref by topic, so the checks do not depend on which channel joined first.
    const QString roomRef = joins[0].topic() == "realtime:room" ? joins[0].json["join_ref"].toString()
                                                                : joins[1].json["join_ref"].toString();
    const QString markerRef = joins[0].topic() == "realtime:marker" ? joins[0].json["join_ref"].toString()
                                                                    : joins[1].json["join_ref"].toString();
    // Uses the topic, join ref and id of the answered join, so only the closed state of the
    // channel can stop it. The marker sent next shows when it has been handled.
    server.send(0, change("realtime:room", roomRef, {1}, "INSERT", "x", ""));
    server.send(0, change("realtime:marker", markerRef, {1}, "INSERT", "m", ""));
    ASSERT_TRUE(waitUntil([&] { return !markers.changes.isEmpty(); }));
    EXPECT_TRUE(rec.changes.isEmpty());
    EXPECT_EQ(server.framesWith("phx_join").size(), 2); // and no rejoin
}

} // namespace
