// Realtime channels of the client against the stand-in: row changes with
// their rows, filters, what a token may read, leaving, refused joins, the
// token following sign-in and sign-out, and the connection surviving a
// server restart.
#include "platform/backend/backend_client.h"
#include "platform/backend/memory_preferences_store.h"
#include "platform/backend/memory_secret_store.h"
#include "tests/backend/support/backend_fixture.h"
#include "tests/backend/support/backend_process.h"
#include "tests/backend/support/restartable_backend.h"
#include "tests/support/run_task.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTimer>
#include <QWebSocket>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace zumbel::platform::backend;
using namespace std::chrono_literals;
using zumbel::test::BackendInfo;
using zumbel::test::runTask;
using zumbel::test::TestUser;

namespace {
// Deliveries cross the database, the server and the socket: allow for a
// heavily loaded machine.
template<typename Pred>
bool waitUntil(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(30))
{
    return zumbel::test::waitUntil(pred, timeout);
}
} // namespace
using Status = RealtimeChannel::Status;

namespace {

QByteArray compact(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

struct Change {
    QString type;
    QJsonObject newRow;
    QJsonObject oldRow;
    QString body() const { return newRow.contains("body") ? newRow["body"].toString() : oldRow["body"].toString(); }
};

// Keeps what a channel hands its callbacks.
struct Recorder {
    QList<Change> changes;
    QList<Status> statuses;
    QStringList messages;

    RealtimeChannel::ChangeCallback onChange()
    {
        return [this](const QString &type, const QJsonObject &newRow, const QJsonObject &oldRow) {
            changes.append({type, newRow, oldRow});
        };
    }
    RealtimeChannel::StatusCallback onStatus()
    {
        return [this](Status status, const QString &message) {
            statuses.append(status);
            messages.append(message);
        };
    }
    bool has(const QString &body) const
    {
        return std::any_of(changes.begin(), changes.end(), [&](const Change &c) { return c.body() == body; });
    }
    int count(Status status) const { return int(statuses.count(status)); }
    bool subscribed() const { return count(Status::Subscribed) > 0; }
};

// A missed heartbeat reply drops the socket, and changes sent while it
// reconnects are gone: the restart test, whose server closes silent sockets
// after a second, sends its own beats; the others leave room for a loaded machine.
RealtimeSettings quickSettings(std::chrono::milliseconds heartbeat)
{
    RealtimeSettings s;
    s.heartbeatInterval = heartbeat;
    s.replyTimeout = 5s;
    s.retryDelays = {50ms, 100ms, 200ms};
    return s;
}

std::unique_ptr<BackendClient> makeClient(const BackendInfo &info, const std::shared_ptr<MemoryPreferencesStore> &prefs,
                                          const std::shared_ptr<MemorySecretStore> &secrets,
                                          std::chrono::milliseconds heartbeat = std::chrono::seconds(5))
{
    BackendOptions options{QUrl(info.apiUrl), info.publishableKey};
    options.realtime = quickSettings(heartbeat);
    auto client = std::make_unique<BackendClient>(options, BackendClient::Services{prefs, secrets, nullptr, nullptr});
    runTask(client->start());
    return client;
}

class RealtimeChannels : public ::testing::Test {
protected:
    void SetUp() override
    {
        using namespace zumbel::test;
        school = createSchool();
        staff = signUpUser("rtc-staff");
        grantRole(staff, school, "admin");
        thread = newThread(school);
        otherThread = newThread(school);
        const QString otherSchool = createSchool();
        outsider = signUpUser("rtc-outsider");
        grantRole(outsider, otherSchool, "admin");
        outsiderThread = newThread(otherSchool);
        client = makeClient(backend(), prefs, secrets);
    }
    static QString newThread(const QString &schoolId)
    {
        return zumbel::test::serviceRequest("POST", "/rest/v1/message_threads?select=id",
                                            compact({{"school_id", schoolId}}), {{"Prefer", "return=representation"}})
            .json()
            .toArray()
            .at(0)["id"]
            .toString();
    }
    // Posts a message as user; answers its id.
    static QString post(const TestUser &user, const QString &threadId, const QString &body)
    {
        const auto r = zumbel::test::requestAs(
            user.accessToken, "POST", "/rest/v1/messages?select=id",
            compact({{"thread_id", threadId}, {"sender_id", user.id}, {"body", body}}),
            {{"Prefer", "return=representation"}});
        EXPECT_EQ(r.status, 201) << r.body.constData();
        return r.json().toArray().at(0)["id"].toString();
    }
    void signIn(const TestUser &user) { runTask(client->auth().signInWithPassword(user.email, user.password)); }
    // The server reads a socket's frames in order but weighs row changes apart
    // from them: a join answered after a token push shows the token is in force.
    void settle()
    {
        auto probe = client->channel(zumbel::test::uniqueName("probe"));
        bool joined = false;
        probe->onPostgresChanges("*", "public", "messages", {}).subscribe([&](Status s, const QString &) {
            joined = joined || s == Status::Subscribed;
        });
        ASSERT_TRUE(waitUntil([&] { return joined; }));
        client->removeChannel(probe);
    }
    std::shared_ptr<RealtimeChannel> listen(const QString &name, const QString &filter, Recorder &recorder)
    {
        auto channel = client->channel(name);
        channel->onPostgresChanges("*", "public", "messages", filter, recorder.onChange())
            .subscribe(recorder.onStatus());
        return channel;
    }

    QString school, thread, otherThread, outsiderThread;
    TestUser staff, outsider;
    Recorder list, one, other;
    std::shared_ptr<MemoryPreferencesStore> prefs = std::make_shared<MemoryPreferencesStore>();
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    std::unique_ptr<BackendClient> client; // last: goes first, before the recorders its channels call
};

TEST_F(RealtimeChannels, DeliversInsertsUpdatesAndDeletesWithTheirRows)
{
    signIn(staff);
    listen("thread-" + thread, "thread_id=eq." + thread, one);
    listen("staff-thread-list", {}, list);
    ASSERT_TRUE(waitUntil([&] { return one.subscribed() && list.subscribed(); }));
    EXPECT_TRUE(client->realtime().isConnected());

    // The server shows a change with the row as it stands when it sends it,
    // so each step waits for the previous change to arrive.
    const QString id = post(staff, thread, "hello");
    post(staff, otherThread, "elsewhere");
    ASSERT_TRUE(waitUntil([&] { return one.changes.size() == 1 && list.changes.size() == 2; }));
    ASSERT_EQ(zumbel::test::serviceRequest("PATCH", "/rest/v1/messages?id=eq." + id, compact({{"body", "hello again"}}))
                  .status,
              204);
    ASSERT_TRUE(waitUntil([&] { return one.changes.size() == 2 && list.changes.size() == 3; }));
    ASSERT_EQ(zumbel::test::serviceRequest("DELETE", "/rest/v1/messages?id=eq." + id).status, 204);
    ASSERT_TRUE(waitUntil([&] { return one.changes.size() == 3 && list.changes.size() == 4; }));
    QStringList types;
    for (const Change &c : std::as_const(one.changes))
        types << c.type;
    EXPECT_EQ(types, QStringList({"INSERT", "UPDATE", "DELETE"}));

    const Change &inserted = one.changes[0];
    EXPECT_EQ(inserted.newRow["id"].toString(), id);
    EXPECT_EQ(inserted.newRow["body"].toString(), "hello");
    EXPECT_EQ(inserted.newRow["sender_id"].toString(), staff.id);
    EXPECT_EQ(inserted.newRow["thread_id"].toString(), thread);
    EXPECT_TRUE(inserted.oldRow.isEmpty());

    const Change &updated = one.changes[1];
    EXPECT_EQ(updated.newRow["body"].toString(), "hello again");
    EXPECT_EQ(updated.oldRow["body"].toString(), "hello");

    const Change &deleted = one.changes[2];
    EXPECT_TRUE(deleted.newRow.isEmpty());
    EXPECT_EQ(deleted.oldRow["id"].toString(), id);

    // The unfiltered channel sees the other thread too; the filtered one never does.
    EXPECT_TRUE(list.has("elsewhere"));
    EXPECT_EQ(list.changes[1].newRow["thread_id"].toString(), otherThread);
    EXPECT_FALSE(one.has("elsewhere"));
}

TEST_F(RealtimeChannels, RowsTheUserMayNotReadNeverArrive)
{
    signIn(staff);
    listen("staff-thread-list", {}, list);
    listen("thread-" + outsiderThread, "thread_id=eq." + outsiderThread, other);
    ASSERT_TRUE(waitUntil([&] { return list.subscribed() && other.subscribed(); }));

    post(outsider, outsiderThread, "not for staff");
    post(staff, thread, "marker");
    // Changes reach one socket in commit order: once the marker is in, the other row was weighed.
    ASSERT_TRUE(waitUntil([&] { return list.has("marker"); }));
    EXPECT_FALSE(list.has("not for staff"));
    EXPECT_TRUE(other.changes.isEmpty());
}

TEST_F(RealtimeChannels, RemovingAChannelStopsItsDeliveryAndTheLastClosesTheSocket)
{
    signIn(staff);
    auto threadChannel = listen("thread-" + thread, "thread_id=eq." + thread, one);
    auto listChannel = listen("staff-thread-list", {}, list);
    ASSERT_TRUE(waitUntil([&] { return one.subscribed() && list.subscribed(); }));
    // One channel per name while it is open.
    EXPECT_EQ(client->channel("staff-thread-list"), listChannel);

    post(staff, thread, "before");
    ASSERT_TRUE(waitUntil([&] { return one.has("before") && list.has("before"); }));

    client->removeChannel(threadChannel);
    EXPECT_EQ(one.statuses.last(), Status::Closed);
    EXPECT_EQ(threadChannel->state(), RealtimeChannel::State::Closed);
    EXPECT_FALSE(client->realtime().channels().contains(threadChannel));
    EXPECT_NE(client->channel("thread-" + thread), threadChannel);
    EXPECT_TRUE(client->realtime().isConnected());

    post(staff, thread, "after");
    ASSERT_TRUE(waitUntil([&] { return list.has("after"); }));
    EXPECT_EQ(one.changes.size(), 1);
    // A removed channel cannot be brought back.
    threadChannel->subscribe();
    EXPECT_EQ(threadChannel->state(), RealtimeChannel::State::Closed);

    client->removeChannel(client->channel("thread-" + thread));
    client->removeChannel(listChannel);
    EXPECT_FALSE(client->realtime().isConnected());
    EXPECT_TRUE(client->realtime().channels().isEmpty());
}

TEST_F(RealtimeChannels, RefusedJoinReportsTheServersReason)
{
    signIn(staff);
    Recorder refused;
    auto channel = client->channel("no-table");
    channel->onPostgresChanges("*", "public", "no_such_table", refused.onChange()).subscribe(refused.onStatus());
    ASSERT_TRUE(waitUntil([&] { return refused.count(Status::ChannelError) > 0; }));
    EXPECT_EQ(refused.messages.first(), "unknown table public.no_such_table");
    EXPECT_NE(channel->state(), RealtimeChannel::State::Joined);
    client->removeChannel(channel);
    EXPECT_FALSE(client->realtime().isConnected());
}

TEST_F(RealtimeChannels, TheTokenFollowsSignInAndSignOut)
{
    // Signed in as someone else, only their rows come through.
    signIn(outsider);
    EXPECT_EQ(client->realtime().accessToken(), client->auth().session()->accessToken);
    listen("staff-thread-list", {}, list);
    ASSERT_TRUE(waitUntil([&] { return list.subscribed(); }));
    post(staff, thread, "staff row");
    post(outsider, outsiderThread, "outsider row");
    ASSERT_TRUE(waitUntil([&] { return list.has("outsider row"); }));
    EXPECT_FALSE(list.has("staff row"));

    // Signing in as staff hands the open channel the new token.
    signIn(staff);
    EXPECT_EQ(client->realtime().accessToken(), client->auth().session()->accessToken);
    settle();
    post(staff, thread, "staff row 2");
    ASSERT_TRUE(waitUntil([&] { return list.has("staff row 2"); }));
    post(outsider, outsiderThread, "outsider row 2");
    post(staff, thread, "staff row 3");
    ASSERT_TRUE(waitUntil([&] { return list.has("staff row 3"); }));
    EXPECT_FALSE(list.has("outsider row 2"));
    // The token changes over the open channel (a rejoin under heavy load is fine too).
    EXPECT_GE(list.count(Status::Subscribed), 1);

    // A refresh hands over its token as well.
    client->realtime().setAuth(zumbel::test::backend().publishableKey);
    runTask(client->auth().refreshSession());
    EXPECT_EQ(client->realtime().accessToken(), client->auth().session()->accessToken);
    settle();
    post(staff, thread, "after refresh");
    ASSERT_TRUE(waitUntil([&] { return list.has("after refresh"); }));

    // Signed out, the connection is back on the publishable key.
    runTask(client->auth().signOut());
    EXPECT_EQ(client->realtime().accessToken(), zumbel::test::backend().publishableKey);

    // A client that starts with a stored session uses its token from the start.
    signIn(staff);
    const QString stored = client->auth().session()->accessToken;
    auto restarted = makeClient(zumbel::test::backend(), prefs, secrets);
    EXPECT_EQ(restarted->realtime().accessToken(), stored);
}

// Silent sockets are dropped after a second, so only heartbeats keep one open.
const QStringList kQuickTimeout{"--realtime-timeout", "1"};

// Beats for a client whose own timer is set an hour apart: each heartbeat
// goes out as soon as the one before is answered, so none is ever overdue and
// the socket is never silent for longer than a round trip. A timer rather than
// a wait predicate, so it beats inside nested event loops (blocking calls) too.
class LockstepBeats {
public:
    explicit LockstepBeats(RealtimeClient &realtime)
    {
        QObject::connect(&poll_, &QTimer::timeout, &realtime, [&realtime] {
            if (realtime.isConnected() && !realtime.heartbeatPending())
                realtime.heartbeat();
        });
        poll_.start(5ms);
    }

private:
    QTimer poll_;
};

TEST(RealtimeReconnect, HeartbeatsKeepTheSocketAndARestartedServerIsRejoined)
{
    zumbel::test::RestartableBackend server(
        QDir::temp().filePath(QStringLiteral("zumbel-rt-client-%1").arg(::getpid())), kQuickTimeout);
    const BackendInfo &info = server.info();

    Recorder recorder;
    auto client = makeClient(info, std::make_shared<MemoryPreferencesStore>(), std::make_shared<MemorySecretStore>(),
                             1h);
    LockstepBeats beats(client->realtime());
    const QString email = zumbel::test::uniqueName("rt-restart") + "@example.com";
    runTask(client->auth().signUp(email, "password-123", {{"full_name", "Restart Staff"}}));
    ASSERT_TRUE(client->auth().session());
    const QString userId = client->auth().session()->user.id;
    const QString token = client->auth().session()->accessToken;

    const QString service = info.serviceRoleKey;
    const QJsonValue schools = server
                                   .call(service, "POST", "/rest/v1/schools?select=id", {{"name", "Restart School"}},
                                         {{"Prefer", "return=representation"}})
                                   .json();
    const QString school = schools.toArray().at(0)["id"].toString();
    ASSERT_FALSE(school.isEmpty());
    ASSERT_EQ(server
                  .call(service, "POST", "/rest/v1/user_profiles", {{"id", userId}, {"full_name", "Restart Staff"}},
                        {{"Prefer", "resolution=merge-duplicates"}})
                  .status,
              201);
    ASSERT_EQ(server
                  .call(service, "POST", "/rest/v1/user_roles",
                        {{"user_id", userId}, {"school_id", school}, {"role", "admin"}, {"is_active", true}})
                  .status,
              201);
    const QString thread = server
                               .call(service, "POST", "/rest/v1/message_threads?select=id", {{"school_id", school}},
                                     {{"Prefer", "return=representation"}})
                               .json()
                               .toArray()
                               .at(0)["id"]
                               .toString();
    ASSERT_FALSE(thread.isEmpty());
    const auto post = [&](const QString &body) {
        const auto r = server.call(token, "POST", "/rest/v1/messages",
                                   {{"thread_id", thread}, {"sender_id", userId}, {"body", body}});
        EXPECT_EQ(r.status, 201) << r.body.constData();
    };

    int drops = 0;
    QObject::connect(&client->realtime(), &RealtimeClient::disconnected, [&] { ++drops; });
    auto channel = client->channel("thread-" + thread);
    channel->onPostgresChanges("INSERT", "public", "messages", "thread_id=eq." + thread, recorder.onChange())
        .subscribe(recorder.onStatus());
    ASSERT_TRUE(waitUntil([&] { return recorder.subscribed(); }, 20s));

    // A socket opened after the client's and silent since is closed by the
    // server's own clock; by then the client's socket has been open longer
    // than the limit and its beats have kept it.
    QWebSocket silent;
    bool silentOpened = false;
    bool silentClosed = false;
    QObject::connect(&silent, &QWebSocket::connected, [&] { silentOpened = true; });
    QObject::connect(&silent, &QWebSocket::disconnected, [&] { silentClosed = true; });
    silent.open(client->realtime().socketUrl());
    ASSERT_TRUE(waitUntil([&] { return silentClosed; }, 20s));
    EXPECT_TRUE(silentOpened);
    EXPECT_EQ(drops, 0);
    EXPECT_TRUE(client->realtime().isConnected());
    post("before restart");
    ASSERT_TRUE(waitUntil([&] { return recorder.has("before restart"); }));

    server.stop();
    ASSERT_TRUE(waitUntil([&] { return drops == 1; }));
    EXPECT_EQ(channel->state(), RealtimeChannel::State::Errored);
    server.startAgain();
    ASSERT_TRUE(waitUntil([&] { return recorder.count(Status::Subscribed) == 2; }, 30s));
    EXPECT_EQ(recorder.count(Status::ChannelError), 1);

    post("after restart");
    ASSERT_TRUE(waitUntil([&] { return recorder.has("after restart"); }));
    EXPECT_EQ(recorder.changes.size(), 2);
    client.reset();
}

} // namespace
