// The message threads state against the stand-in: who sees which threads,
// adding a thread, marking read, sending and the closed flag.
#include "app/features/messages/message_providers.h"
#include "platform/backend/network_transport.h"
#include "platform/core/date_time.h"
#include "tests/app/features/messages/messaging_school.h"
#include "tests/app/support/rewriting_transport.h"
#include "tests/support/run_task.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;
using platform::state::AsyncValue;

namespace {

using Threads = QList<MessageThread>;
using Messages = QList<Message>;

// Counts the requests that read or write threads and messages.
class CountingTransport : public platform::backend::HttpTransport {
public:
    // Counts before forwarding, so a request that then fails is counted too. The path test takes
    // in both messages and message_threads but not the sign-in. The path must be read before the
    // request is moved on.
    QCoro::Task<platform::backend::HttpResponse> send(platform::backend::HttpRequest request) override
    {
        if (request.url.path().contains(QStringLiteral("message")))
            ++messageRequests;
        platform::backend::HttpResponse response = co_await inner_.send(std::move(request));
        co_return response;
    }
    int messageRequests = 0;

private:
    platform::backend::NetworkTransport inner_{std::chrono::seconds(5)};
};

// Keeps the order of the list, so every comparison against it checks the order of the threads as
// well as their presence.
QStringList ids(const Threads &threads)
{
    QStringList out;
    for (const MessageThread &t : threads)
        out << t.id();
    return out;
}

// Waits for the provider's future, so the list is loaded in the container once this returns.
Threads loadThreads(AppTestScope &scope)
{
    return runTask(scope.container().future(messageThreadsProvider));
}

// A thread that exists only in the test's memory and is not written to the backend. It tells a
// local change from a read: a list that came from the backend cannot contain it.
MessageThread newThread(const QString &id)
{
    return MessageThread(MessageThread::Fields{.id = id, .subject = QStringLiteral("New")});
}

} // namespace

// Runs the same load for four users of one school and compares both the threads and whether the
// backend was asked for them.
TEST(MessageThreadsNotifier, ListsTheThreadsTheUserMaySee)
{
    MessagingSchool m;
    const QString sid = m.school.schoolId;
    TestUser teacher = signUpUser(QStringLiteral("teacher"));
    grantRole(teacher, sid, QStringLiteral("teacher"), m.school.classId);
    // This teacher's role is granted without a class, the one difference from the teacher above,
    // and it widens the expected list from two threads to three.
    TestUser unbound = signUpUser(QStringLiteral("teacher"));
    grantRole(unbound, sid, QStringLiteral("teacher"));
    TestUser roleless = signUpUser(QStringLiteral("nobody"));

    const struct {
        const char *who;
        TestUser user;
        QStringList threads;
    } cases[] = {
        {"an administrator: the whole school", m.school.staff, {m.aboutAnn, m.aboutYara, m.general}},
        {"a teacher with a class: its children and no child", teacher, {m.aboutAnn, m.general}},
        {"a teacher whose first role has no class: the whole school", unbound, {m.aboutAnn, m.aboutYara, m.general}},
        {"no role: nothing", roleless, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.who);
        // Each case has its own transport and scope, so the count starts at zero and no sign-in
        // carries over. The test keeps its own pointer to read the counter afterwards.
        auto transport = std::make_shared<CountingTransport>();
        AppTestScope::Options options;
        options.transport = transport;
        AppTestScope scope(options);
        signIn(scope, c.user);
        EXPECT_EQ(ids(loadThreads(scope)), c.threads);
        // For a user without a role an empty list is not enough, as the backend might also answer
        // with no rows. The zero shows that the question was not even asked.
        if (c.threads.isEmpty())
            EXPECT_EQ(transport->messageRequests, 0) << "no request without a role";
        else
            EXPECT_GT(transport->messageRequests, 0);
    }
}

// Both ways load the list again, but the first state a listener sees differs: invalidation gives
// loading with the old value, refresh gives loading without one.
TEST(MessageThreadsNotifier, InvalidationKeepsTheListWhileRefreshShowsLoading)
{
    MessagingSchool m;
    AppTestScope scope;
    signIn(scope, m.school.staff);
    auto &container = scope.container();
    // Loaded before the listener is attached, so the states collected below belong to the reload
    // and not to the first load.
    loadThreads(scope);
    QList<AsyncValue<Threads>> seen;
    auto subscription = container.listen(messageThreadsProvider,
                                         [&](const auto *, const AsyncValue<Threads> &next) { seen << next; });

    container.invalidate(messageThreadsProvider);
    // The wait ends at the first state that is no longer loading. It also makes sure that seen is
    // not empty, which first() needs.
    ASSERT_TRUE(waitUntil([&] { return !seen.isEmpty() && !seen.last().isLoading(); }));
    EXPECT_TRUE(seen.first().isLoading());
    EXPECT_TRUE(seen.first().hasValue()) << "the old list stays while it reloads";

    // Emptied so that first() below is the first state of the refresh and not that of the
    // invalidation.
    seen.clear();
    auto notifier = messageThreadsProvider.notifier(container);
    runTask(notifier->refresh());
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_TRUE(seen.first().isLoading());
    EXPECT_FALSE(seen.first().hasValue()) << "refresh shows the loading form";
    EXPECT_EQ(ids(container.read(messageThreadsProvider).value()), (QStringList{m.aboutAnn, m.aboutYara, m.general}));
}

// Takes the three states a list can be in, each in a scope of its own: loaded, loading and failed.
// Only the first may change.
TEST(MessageThreadsNotifier, AddThreadHeadsOnlyALoadedList)
{
    MessagingSchool m;

    // Loaded: the new thread first, the others in their order.
    {
        AppTestScope scope;
        signIn(scope, m.school.staff);
        loadThreads(scope);
        messageThreadsProvider.notifier(scope.container())->addThread(newThread(QStringLiteral("new")));
        EXPECT_EQ(ids(scope.container().read(messageThreadsProvider).value()),
                  (QStringList{QStringLiteral("new"), m.aboutAnn, m.aboutYara, m.general}));
    }
    // Loading: unchanged, and the list that arrives is the backend's.
    {
        AppTestScope scope;
        signIn(scope, m.school.staff);
        auto notifier = messageThreadsProvider.notifier(scope.container());
        // Nothing has waited for the load since the notifier was taken, so it is still under way.
        // The assertion holds this precondition, without which the block would repeat the loaded
        // case.
        ASSERT_TRUE(notifier->state().isLoading());
        notifier->addThread(newThread(QStringLiteral("new")));
        EXPECT_TRUE(notifier->state().isLoading());
        // The thread added during the load must be absent here: the call was dropped, not kept for
        // later.
        EXPECT_EQ(ids(loadThreads(scope)), (QStringList{m.aboutAnn, m.aboutYara, m.general}));
    }
    // Failed: the error stays.
    {
        struct Failing : MessageThreadsNotifier {
            QCoro::Task<Threads> build() override
            {
                // The co_return after the throw is never reached, but it makes the function a
                // coroutine. The error therefore ends up in the returned task, as a failed load
                // does, and does not leave the call of build() itself.
                throw platform::core::ZumbelError(QStringLiteral("boom"));
                co_return Threads();
            }
        };
        AppTestScope::Options options;
        options.overrides = {messageThreadsProvider.overrideWith([] { return std::make_shared<Failing>(); })};
        AppTestScope scope(options);
        auto notifier = messageThreadsProvider.notifier(scope.container());
        // The failure arrives through the task, so the state has to be awaited before the thread
        // is added.
        ASSERT_TRUE(waitUntil([&] { return notifier->state().hasError(); }));
        notifier->addThread(newThread(QStringLiteral("new")));
        EXPECT_TRUE(notifier->state().hasError());
        // Adding to a failed list must not turn it into a list of one thread, which would hide the
        // error and look like a complete answer.
        EXPECT_FALSE(notifier->state().hasValue());
    }
}

// Compares every message before and after the call, first in the local state and then in the
// stored rows, since the two could differ.
TEST(ThreadMessagesNotifier, MarkReadLeavesOwnAndReadMessagesAloneHereAndOnTheBackend)
{
    MessagingSchool m;
    // A parent's message that already has a read time. With the three the school brings along it
    // makes the four asserted below, and its time of 10:00 must survive.
    const QString earlier = addMessage(m.aboutAnn, m.parent.id, QStringLiteral("old"), "2026-01-02T09:00:00Z",
                                       QStringLiteral("2026-01-02T10:00:00Z"));
    AppTestScope scope;
    signIn(scope, m.school.staff);
    auto &container = scope.container();
    const Messages before = runTask(container.future(threadMessagesProvider(m.aboutAnn)));
    ASSERT_EQ(before.size(), 4);

    // Five seconds of slack on each side allow for clocks that differ a little. A shift of a whole
    // hour still falls far outside the window.
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-5);
    runTask(threadMessagesProvider(m.aboutAnn).notifier(container)->markRead());
    const QDateTime end = QDateTime::currentDateTimeUtc().addSecs(5);

    const Messages after = container.read(threadMessagesProvider(m.aboutAnn)).value();
    ASSERT_EQ(after.size(), before.size());
    for (qsizetype i = 0; i < after.size(); ++i) {
        SCOPED_TRACE(after[i].body().toStdString());
        EXPECT_EQ(after[i].id(), before[i].id()) << "the order stays";
        // The user's own messages and those already read keep exactly the value they had, be it
        // empty or set. Just the others must have gained a time.
        if (before[i].senderId() == m.school.staff.id || before[i].readTime())
            EXPECT_EQ(after[i].readTime(), before[i].readTime());
        else
            EXPECT_TRUE(after[i].readTime().has_value());
    }
    // The rows are told apart by sender and id and not by position, because the query asks for no
    // order.
    for (const QJsonValue &row : serviceSelect(QStringLiteral("messages?thread_id=eq.") + m.aboutAnn)) {
        const QJsonValue readAt = row[QStringLiteral("read_at")];
        SCOPED_TRACE(row[QStringLiteral("body")].toString().toStdString());
        if (row[QStringLiteral("sender_id")].toString() == m.school.staff.id) {
            EXPECT_TRUE(readAt.isNull());
        } else if (row[QStringLiteral("id")].toString() == earlier) {
            // Compared as instants and not as text, so another spelling of the same time by the
            // backend does not matter.
            EXPECT_EQ(platform::core::parseInstant(readAt.toString()).toUTC(),
                      QDateTime(QDate(2026, 1, 2), QTime(10, 0), Qt::UTC));
        } else {
            // Sent in UTC: a local time taken for UTC would be two hours off here.
            const QDateTime read = platform::core::parseInstant(readAt.toString()).toUTC();
            EXPECT_GE(read, start);
            EXPECT_LE(read, end);
        }
    }
}

// Sends in three situations: while the first load runs, with the list loaded, and with the backend
// out of reach.
TEST(ThreadMessagesNotifier, SendingAppendsToALoadedListOnly)
{
    MessagingSchool m;
    AppTestScope scope;
    signIn(scope, m.school.staff);
    auto &container = scope.container();
    auto notifier = threadMessagesProvider(m.general).notifier(container);

    // While the list loads: stored, nothing local.
    ASSERT_TRUE(notifier->state().isLoading());
    // The school's general thread starts with one message, so with this one the first load must
    // give exactly 2. A local copy added on top would show as a third.
    runTask(notifier->sendMessage(QStringLiteral("while loading")));
    const Messages loaded = runTask(container.future(threadMessagesProvider(m.general)));
    ASSERT_EQ(loaded.size(), 2) << "the first load brings it";
    EXPECT_EQ(loaded.last().body(), "while loading");

    runTask(notifier->sendMessage(QStringLiteral("loaded")));
    // Read without waiting for a load: the message must be in the local list as soon as the send
    // has ended.
    const Messages after = container.read(threadMessagesProvider(m.general)).value();
    ASSERT_EQ(after.size(), 3);
    EXPECT_EQ(after.last().body(), "loaded");
    EXPECT_FALSE(after.last().id().isEmpty());
    EXPECT_EQ(after.last().senderDisplayName(), m.school.staff.email.section(u'@', 0, 0));

    // Offline: the failure reaches the caller and the list stays.
    auto offline = offlineScope(scope);
    auto offlineNotifier = threadMessagesProvider(m.general).notifier(offline->container());
    // The load must end before the send, so that the failure meets a loaded list. A send during
    // the load adds nothing anyway and would prove nothing here.
    runTask(offline->container().future(threadMessagesProvider(m.general)));
    const Messages cached = offline->container().read(threadMessagesProvider(m.general)).value();
    // The size is compared afterwards because a message put in the list before a failed request
    // would stay there unsent.
    EXPECT_ANY_THROW(runTask(offlineNotifier->sendMessage(QStringLiteral("lost"))));
    EXPECT_EQ(offline->container().read(threadMessagesProvider(m.general)).value().size(), cached.size());
}

TEST(ThreadClosedProvider, ReadsTheFlagAndAnyFailureAsOpen)
{
    MessagingSchool m;
    const QString closed = addThread(m.school.schoolId, std::nullopt, QStringLiteral("Closed"), "2026-01-04T08:00:00Z",
                                     true);
    AppTestScope scope;
    signIn(scope, m.school.staff);
    auto offline = offlineScope(scope);
    // The last case asks for the same closed thread as the first. Its answer of false therefore
    // comes from the failed read and not from the thread.
    const struct {
        const char *what;
        AppTestScope *scope;
        QString threadId;
        bool closed;
    } cases[] = {
        {"a closed thread", &scope, closed, true},
        {"an open thread", &scope, m.general, false},
        {"an unknown id", &scope, QStringLiteral("00000000-0000-4000-8000-000000000000"), false},
        {"not a thread id at all", &scope, QStringLiteral("nonsense"), false},
        {"unreachable", offline.get(), closed, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto &container = c.scope->container();
        // Keeps the provider listened to until the case ends, as a screen that shows the flag
        // would.
        auto subscription = container.listen(threadClosedProvider(c.threadId), [](const auto *, const auto &) {});
        // The future must give a value in every case; an exception from it would fail the test,
        // even though the read behind it failed.
        EXPECT_EQ(runTask(container.future(threadClosedProvider(c.threadId))), c.closed);
    }
}

// A reload whose read was answered before the send reached the backend
// (started by a parent's message or by the read marks) does not take the
// user's message off the open thread.
TEST(ThreadMessagesNotifier, ASentMessageStaysThroughAReloadThatReadBeforeIt)
{
    MessagingSchool m;
    auto transport = std::make_shared<RewritingTransport>();
    bool readBeforeTheSend = false;
    // The request really goes to the backend, and only its answer is changed, by taking out the
    // new message. To the application this looks like a read made before the send, without having
    // to time two requests against each other.
    transport->rewrite = [&](const platform::backend::HttpRequest &request, platform::backend::HttpResponse &response) {
        if (!readBeforeTheSend || !RewritingTransport::isTable(request, "GET", QStringLiteral("messages")))
            return;
        QJsonArray rows = QJsonDocument::fromJson(response.body).array();
        // Goes from the end so that a removal does not move rows still to be looked at. Forwards,
        // removing row 1 would put row 2 in its place and the loop would step over it.
        for (qsizetype i = rows.size() - 1; i >= 0; --i)
            if (rows[i].toObject().value(QStringLiteral("body")).toString() == QStringLiteral("mine"))
                rows.removeAt(i);
        response.body = QJsonDocument(rows).toJson(QJsonDocument::Compact);
    };
    AppTestScope::Options options;
    options.transport = transport;
    AppTestScope scope(options);
    signIn(scope, m.school.staff);
    auto &container = scope.container();
    auto notifier = threadMessagesProvider(m.general).notifier(container);
    // The list must be loaded first, because only then does a send append its message locally.
    const Messages loaded = runTask(container.future(threadMessagesProvider(m.general)));

    runTask(notifier->sendMessage(QStringLiteral("mine")));
    // Set after the send and before the reload, so the reload is the first read that lacks the
    // message.
    readBeforeTheSend = true;
    container.invalidate(threadMessagesProvider(m.general));
    const Messages reloaded = runTask(container.future(threadMessagesProvider(m.general)));
    // The answer held only the earlier messages, so the one more is the sent message kept from the
    // local list.
    ASSERT_EQ(reloaded.size(), loaded.size() + 1);
    EXPECT_EQ(reloaded.last().body(), "mine");

    // Once a read brings it, it is shown once.
    readBeforeTheSend = false;
    container.invalidate(threadMessagesProvider(m.general));
    const Messages read = runTask(container.future(threadMessagesProvider(m.general)));
    // Now the answer contains the message as well. Still one more and not two: the kept message
    // and the read one must be recognised as the same.
    EXPECT_EQ(read.size(), loaded.size() + 1);
}
