// Realtime has no replay: a screen whose live channel was lost reads its
// messages again when the channel joins again, whether the server restarted
// or only its realtime listener lost its database session, after which the
// server ends every channel with an error.
#include "app/features/auth/auth_providers.h"
#include "app/features/messages/message_providers.h"
#include "app/features/messages/thread_screen.h"
#include "app/features/messages/thread_tile.h"
#include "platform/ui/badge.h"
#include "tests/app/support/app_screen_fixture.h"
#include "tests/backend/support/restartable_backend.h"

#include <QDir>
#include <QJsonArray>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

// Takes the id of a written row from an answer that is either an array of rows, as for an insert
// asking for its representation, or a single object. With an array the first row counts. An empty
// array or a refused call gives an empty string, and the caller goes on with it after the recorded
// failure.
QString idOf(const HttpReply &reply)
{
    // Integer division lets every 2xx status through: 200, 201 and 204 all give 2.
    EXPECT_EQ(reply.status / 100, 2) << reply.body.constData();
    const QJsonValue json = reply.json();
    const QJsonObject row = json.isArray() ? json.toArray().at(0).toObject() : json.toObject();
    return row.value(QStringLiteral("id")).toString();
}

// Signs up on the test's own server, with its publishable key. The access token is kept because
// the parent later writes under it, with that user's own rights and not the service role's.
TestUser signUpOn(RestartableBackend &server, const QString &label)
{
    TestUser user;
    user.email = uniqueName(label).toLower() + QStringLiteral("@example.test");
    user.password = QStringLiteral("pw-rejoin-12345");
    const HttpReply reply = server.call(server.info().publishableKey, "POST", QStringLiteral("/auth/v1/signup"),
                                        {{"email", user.email}, {"password", user.password}});
    const QJsonObject session = reply.json().toObject();
    user.id = session.value(QStringLiteral("user")).toObject().value(QStringLiteral("id")).toString();
    user.accessToken = session.value(QStringLiteral("access_token")).toString();
    // EXPECT and not ASSERT, since an ASSERT leaves its function with a plain return, which does
    // not compile in one that returns a value.
    EXPECT_FALSE(user.id.isEmpty()) << reply.body.constData();
    return user;
}

const Headers kRepresentation{{"Prefer", "return=representation"}};

// A stand-in of the test's own with a school whose staff member has a thread
// with a parent, and the application signed in as that staff member.
struct RejoinSchool {
    // The path joins the test's name and the process id, as in zumbel-thread-rejoin-4711, so two
    // tests or two runs at the same time do not share a directory.
    explicit RejoinSchool(const QString &name)
        : server(QDir::temp().filePath(QStringLiteral("zumbel-%1-%2").arg(name).arg(::getpid())))
    {
        const QString service = server.info().serviceRoleKey;
        staff = signUpOn(server, QStringLiteral("rejoin-staff"));
        parent = signUpOn(server, QStringLiteral("rejoin-parent"));
        // The school comes first because its id goes into the roles and the thread below.
        const QString school = idOf(server.call(service, "POST", QStringLiteral("/rest/v1/schools"),
                                                {{"name", "Rejoin School"}}, kRepresentation));
        // Staff gets the role admin and parent the role parent; the same text also serves as the
        // full name.
        for (const auto &[user, role] :
             {std::pair(staff, QStringLiteral("admin")), std::pair(parent, QStringLiteral("parent"))}) {
            // With merge-duplicates the insert becomes an update when a profile with that id
            // already exists, instead of failing on the key.
            server.call(service, "POST", QStringLiteral("/rest/v1/user_profiles"),
                        {{"id", user.id}, {"full_name", role}}, {{"Prefer", "resolution=merge-duplicates"}});
            server.call(service, "POST", QStringLiteral("/rest/v1/user_roles"),
                        {{"user_id", user.id}, {"school_id", school}, {"role", role}, {"is_active", true}});
        }
        thread = idOf(server.call(service, "POST", QStringLiteral("/rest/v1/message_threads"),
                                  {{"school_id", school}, {"subject", "Rejoin"}}, kRepresentation));
        // Only the parent is entered as a participant. The list test still expects the thread in
        // the staff member's list.
        server.call(service, "POST", QStringLiteral("/rest/v1/message_thread_participants"),
                    {{"thread_id", thread}, {"user_id", parent.id}});
        // The options must be complete before the fixture is built from them, and the address is
        // known only once the server exists. That is why app is a pointer filled here and not in
        // the initializer list.
        options.url = QUrl(server.info().apiUrl);
        // Reconnects tried at once and often: the test waits for the server, not for the back-off.
        options.realtime.retryDelays = {std::chrono::milliseconds(100)};
        app = std::make_unique<AppScreenFixture>(options);
        // The sign-in ends at /home. Waiting for that here keeps the change of page from crossing
        // the navigation a test starts next.
        runTask(authNotifierProvider.notifier(app->scope.container())->signInWithEmail(staff.email, staff.password));
        app->waitFor(QStringLiteral("/home"));
    }

    // The channel of that name has joined.
    bool joined(const QString &name) const
    {
        // A channel that is not in the client's list counts as not joined, just as one in another
        // state does, so the negated check also serves to see the loss.
        for (const auto &channel : app->scope.client().realtime().channels())
            if (channel->name() == name && channel->state() == platform::backend::RealtimeChannel::State::Joined)
                return true;
        return false;
    }
    // The parent writes while no change is captured: no event will ever tell.
    void writeUnheard(const QString &body)
    {
        // The trigger is off just for the one insert. The row is stored as usual, but the list or
        // thread on screen can learn of it only by reading again.
        server.adminSql(QStringLiteral("alter table public.messages disable trigger realtime_capture"));
        idOf(server.call(parent.accessToken, "POST", QStringLiteral("/rest/v1/messages"),
                         {{"thread_id", thread}, {"sender_id", parent.id}, {"body", body}}, kRepresentation));
        server.adminSql(QStringLiteral("alter table public.messages enable trigger realtime_capture"));
    }

    // Declared first, so it is destroyed last: the application goes away while its server still
    // exists.
    RestartableBackend server;
    TestUser staff;
    TestUser parent;
    QString thread;
    AppTestScope::Options options;
    std::unique_ptr<AppScreenFixture> app;
};

} // namespace

// The message is written while the first channel still stands, then the server is stopped and
// started, so nothing but a read after the rejoin can bring it.
TEST(ThreadScreen, AMessageWrittenWithoutAnEventShowsAfterTheRejoin)
{
    RejoinSchool s(QStringLiteral("thread-rejoin"));
    const QString channel = QStringLiteral("thread-") + s.thread;
    s.app->router->push(QStringLiteral("/messages/thread/") + s.thread);
    s.app->waitFor(QStringLiteral("/messages/thread/") + s.thread);
    auto &container = s.app->scope.container();
    ASSERT_TRUE(waitUntil([&] { return s.joined(channel); }, std::chrono::seconds(30)));
    // The first load has to be over before the message is written; otherwise that load could bring
    // it and the test would pass without any rejoin.
    ASSERT_TRUE(waitUntil([&] {
        return container.read(threadMessagesProvider(s.thread)).form() ==
            platform::state::AsyncValue<QList<Message>>::Form::Data;
    }));

    s.writeUnheard(QStringLiteral("Written in the gap"));
    s.server.stop();
    // The loss must be seen before the restart. Without this wait the next one could be satisfied
    // by the old channel, still marked as joined.
    ASSERT_TRUE(waitUntil([&] { return !s.joined(channel); }, std::chrono::seconds(60)));
    s.server.startAgain();
    ASSERT_TRUE(waitUntil([&] { return s.joined(channel); }, std::chrono::seconds(60)));
    EXPECT_TRUE(waitUntil(
        [&] {
            // A reload may keep the old list while it runs, so a loading state is passed over. The
            // size of 1 also shows that the message is not listed twice.
            const auto v = container.read(threadMessagesProvider(s.thread));
            return !v.isLoading() && v.hasValue() && v.value().size() == 1 &&
                v.value().first().body() == QStringLiteral("Written in the gap");
        },
        std::chrono::seconds(30)));
}

// Here the server process keeps running and only its listener's database session ends, so the
// application has to act on the channel's error alone.
TEST(MessagesScreen, TheListReadsAgainWhenTheServerEndsItsChannelAfterALostListener)
{
    RejoinSchool s(QStringLiteral("list-rejoin"));
    const QString channel = QStringLiteral("staff-thread-list");
    s.app->router->go(QStringLiteral("/messages"));
    s.app->waitFor(QStringLiteral("/messages"));
    auto &container = s.app->scope.container();
    ASSERT_TRUE(waitUntil([&] { return s.joined(channel); }, std::chrono::seconds(30)));
    ASSERT_TRUE(waitUntil([&] {
        return container.read(messageThreadsProvider).form() ==
            platform::state::AsyncValue<QList<MessageThread>>::Form::Data;
    }));

    s.writeUnheard(QStringLiteral("Written in the gap"));
    // The server's realtime listener loses its database session, as on a
    // failover; the socket stays open.
    s.server.adminSql(QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity "
                                     "where application_name = 'zumbel_backend realtime'"));
    // There is no wait for the channel to leave the joined state: with a retry after 100
    // milliseconds, the gap may fall between two looks. The message in the list is the proof
    // instead.
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto v = container.read(messageThreadsProvider);
            return !v.isLoading() && v.hasValue() && v.value().size() == 1 && v.value().first().lastMessage() &&
                v.value().first().lastMessage()->body() == QStringLiteral("Written in the gap");
        },
        std::chrono::seconds(30)));
    // The reload is expected to follow the join, so by now the channel must be joined again.
    EXPECT_TRUE(s.joined(channel));
    // And the tile shows it unread.
    EXPECT_TRUE(waitUntil([&] {
        // The tile is looked up in each round and not held, so one replaced by the reload is not
        // read through an old pointer. The count is 1 because the parent wrote a single message.
        auto *tile = s.app->find<ThreadTile>(QStringLiteral("threadTile_") + s.thread);
        return tile && tile->unreadBadge()->isVisibleTo(tile) && tile->unreadBadge()->text() == QStringLiteral("1");
    }));
}
