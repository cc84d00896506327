// Realtime has no replay: a thread open while the connection is lost reads
// its messages again when its channel joins again.
#include "app/features/auth/auth_providers.h"
#include "app/features/messages/message_providers.h"
#include "app/features/messages/thread_screen.h"
#include "tests/app/support/app_screen_fixture.h"
#include "tests/backend/support/restartable_backend.h"

#include <QDir>
#include <QJsonArray>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

// Takes the id from a reply to an insert, whether the row comes bare or as the first element of an
// array, which must then hold at least one row. A status such as 201 passes, since 201 / 100 is 2.
// Any other class of status records a failure and the function still goes on to return whatever id
// it finds.
QString idOf(const HttpReply &reply)
{
    EXPECT_EQ(reply.status / 100, 2) << reply.body.constData();
    const QJsonValue json = reply.json();
    const QJsonObject row = json.isArray() ? json.toArray().at(0).toObject() : json.toObject();
    return row.value(QStringLiteral("id")).toString();
}

// Makes the account on the given server and keeps the access token from the sign-up reply, so the
// test can later write as this user. The check is an EXPECT because the ASSERT macros of
// GoogleTest can't be used in a function that returns a value.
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
    EXPECT_FALSE(user.id.isEmpty()) << reply.body.constData();
    return user;
}

} // namespace

TEST(ThreadScreen, AMessageWrittenWithoutAnEventShowsAfterTheRejoin)
{
    // The process id in the path keeps test processes that run at the same time out of each
    // other's directory.
    RestartableBackend server(QDir::temp().filePath(QStringLiteral("zumbel-thread-rejoin-%1").arg(::getpid())));
    const QString service = server.info().serviceRoleKey;
    // Without this header the REST interface answers an insert with no row, and idOf would have no
    // id to read.
    const Headers representation{{"Prefer", "return=representation"}};
    const TestUser staff = signUpOn(server, QStringLiteral("rejoin-staff"));
    const TestUser parent = signUpOn(server, QStringLiteral("rejoin-parent"));
    const QString school = idOf(
        server.call(service, "POST", QStringLiteral("/rest/v1/schools"), {{"name", "Rejoin School"}}, representation));
    for (const auto &[user, role] :
         {std::pair(staff, QStringLiteral("admin")), std::pair(parent, QStringLiteral("parent"))}) {
        // A profile that already exists for the id is updated by this insert instead of being
        // refused as a duplicate.
        server.call(service, "POST", QStringLiteral("/rest/v1/user_profiles"), {{"id", user.id}, {"full_name", role}},
                    {{"Prefer", "resolution=merge-duplicates"}});
        server.call(service, "POST", QStringLiteral("/rest/v1/user_roles"),
                    {{"user_id", user.id}, {"school_id", school}, {"role", role}, {"is_active", true}});
    }
    const QString thread = idOf(server.call(service, "POST", QStringLiteral("/rest/v1/message_threads"),
                                            {{"school_id", school}, {"subject", "Rejoin"}}, representation));
    server.call(service, "POST", QStringLiteral("/rest/v1/message_thread_participants"),
                {{"thread_id", thread}, {"user_id", parent.id}});

    AppTestScope::Options options;
    options.url = QUrl(server.info().apiUrl);
    AppScreenFixture f(options);
    runTask(authNotifierProvider.notifier(f.scope.container())->signInWithEmail(staff.email, staff.password));
    f.waitFor(QStringLiteral("/home"));
    f.router->push(QStringLiteral("/messages/thread/") + thread);
    f.waitFor(QStringLiteral("/messages/thread/") + thread);
    auto &container = f.scope.container();
    // Looks the channel up afresh on each call and keeps no pointer to it, so the same check
    // serves before, during and after the break. A channel that is absent counts as not joined.
    const auto joined = [&] {
        for (const auto &channel : f.scope.client().realtime().channels())
            if (channel->name() == QStringLiteral("thread-") + thread &&
                channel->state() == platform::backend::RealtimeChannel::State::Joined)
                return true;
        return false;
    };
    // Both waits must end before the message is written. Otherwise the first read could pick the
    // message up, and the test would pass without any read after the rejoin.
    ASSERT_TRUE(waitUntil(joined, std::chrono::seconds(30)));
    ASSERT_TRUE(waitUntil([&] {
        return container.read(threadMessagesProvider(thread)).form() ==
            platform::state::AsyncValue<QList<Message>>::Form::Data;
    }));

    // The parent writes while no change is captured: no event will ever tell.
    server.adminSql(QStringLiteral("alter table public.messages disable trigger realtime_capture"));
    // The id isn't needed; idOf is called for its check that the insert succeeded.
    idOf(server.call(parent.accessToken, "POST", QStringLiteral("/rest/v1/messages"),
                     {{"thread_id", thread}, {"sender_id", parent.id}, {"body", "Written in the gap"}},
                     representation));
    server.adminSql(QStringLiteral("alter table public.messages enable trigger realtime_capture"));

    server.stop();
    // The loss has to be seen before the server starts again. Without this wait, the next one
    // could be met by the old join and prove nothing about a new one.
    ASSERT_TRUE(waitUntil([&] { return !joined(); }, std::chrono::seconds(60)));
    server.startAgain();
    ASSERT_TRUE(waitUntil(joined, std::chrono::seconds(60)));
    // The thread had no message when it was first read, so a list of exactly one can only come
    // from a later read. A value that is still loading is not accepted, because it may be the
    // earlier one.
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto v = container.read(threadMessagesProvider(thread));
            return !v.isLoading() && v.hasValue() && v.value().size() == 1 &&
                v.value().first().body() == QStringLiteral("Written in the gap");
        },
        std::chrono::seconds(30)));
}
