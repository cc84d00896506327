// The message repository against the stand-in, online and with the backend out of reach.
#include "app/core/db/database_providers.h"
#include "app/features/messages/message_providers.h"
#include "platform/core/date_time.h"
#include "platform/core/errors.h"
#include "tests/app/support/rewriting_transport.h"
#include "tests/app/support/staff_school.h"
#include "tests/reliability/fault_proxy.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_task.h"
#include "tests/support/zone_guard.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

// Checks the message repository through its returned objects and through the rows the backend
// holds afterwards. MessagingSchool stores the people, children, threads and messages, signs the
// teacher in and hands out the repository. Tests of offline reading first read online, then open
// an offline scope derived from the same one, so that the cache has something to answer with. Lost
// answers are produced by a proxy between the app and the backend, steered by a hook in the
// transport.
QStringList threadIds(const QList<MessageThread> &threads)
{
    QStringList ids;
    for (const MessageThread &t : threads)
        ids << t.id();
    return ids;
}

// A school with classes X (two active children, one inactive) and Y (one
// child), a teacher, a parent and three threads.
struct MessagingSchool {
    // The members are initialised from top to bottom, and later ones use the ids of earlier ones:
    // children need their class, and threads need their child.
    StaffSchool school = freshStaffSchool(QStringLiteral("teacher"));
    TestUser parent = signUpUser(QStringLiteral("parent"));
    QString classY = createClass(school.schoolId);
    // Receives only the inactive child Gone, which makes it a class without active children for
    // the filter tests.
    QString emptyClass = createClass(school.schoolId);
    QString ann = addChild(school.schoolId, school.classId, std::nullopt, QStringLiteral("Ann"), "2020-01-01");
    QString ben = addChild(school.schoolId, school.classId, std::nullopt, QStringLiteral("Ben"), "2020-01-01");
    QString gone = addChild(school.schoolId, emptyClass, std::nullopt, QStringLiteral("Gone"), "2020-01-01", false);
    QString yara = addChild(school.schoolId, classY, std::nullopt, QStringLiteral("Yara"), "2020-01-01");
    // The three threads are dated 3, 2 and 1 January, so newest first means Ann, Yara, general.
    QString aboutAnn = addThread(school.schoolId, ann, QStringLiteral("Ann's day"), "2026-01-03T08:00:00Z");
    QString aboutYara = addThread(school.schoolId, yara, QStringLiteral("Yara's day"), "2026-01-02T08:00:00Z");
    QString general = addThread(school.schoolId, std::nullopt, QStringLiteral("Outing"), "2026-01-01T08:00:00Z");
    AppTestScope scope;
    // Declared after the scope, so it is released before the scope it came from.
    std::shared_ptr<MessageRepository> repo;

    MessagingSchool()
    {
        grantRole(parent, school.schoolId, QStringLiteral("parent"));
        // Of the three messages in this thread, two are unread ones from the parent and one is the
        // teacher's own reply, so the teacher's unread count is 2.
        addMessage(aboutAnn, parent.id, QStringLiteral("first"), "2026-01-03T09:00:00Z");
        addMessage(aboutAnn, school.staff.id, QStringLiteral("reply"), "2026-01-03T10:00:00Z");
        addMessage(aboutAnn, parent.id, QStringLiteral("latest"), "2026-01-03T11:00:00Z");
        // The last argument is the time of reading, which makes this the one message here that
        // starts out read.
        addMessage(general, parent.id, QStringLiteral("seen"), "2026-01-01T09:00:00Z", "2026-01-01T10:00:00Z");
        signIn(scope, school.staff);
        repo = scope.container().read(messageRepositoryProvider);
    }
};

} // namespace

TEST(MessageRepository, ThreadListWithTheClassFilterOnlineAndOffline)
{
    MessagingSchool m;
    const QString sid = m.school.schoolId;
    const QString me = m.school.staff.id;

    const QList<MessageThread> all = runTask(m.repo->fetchThreads(sid, me));
    EXPECT_EQ(threadIds(all), (QStringList{m.aboutAnn, m.aboutYara, m.general})) << "newest thread first";
    const MessageThread &ann = all[0];
    EXPECT_EQ(ann.childName(), "Ann Test");
    EXPECT_EQ(ann.unreadCount(), 2) << "the parent's two unread messages";
    ASSERT_TRUE(ann.lastMessage().has_value());
    EXPECT_EQ(ann.lastMessage()->body(), "latest");
    // The expected name is the part of the parent's email address in front of the @ sign.
    EXPECT_EQ(ann.lastMessage()->senderName(), m.parent.email.section(u'@', 0, 0));
    EXPECT_EQ(all[2].unreadCount(), 0) << "a read message does not count";
    EXPECT_FALSE(all[2].childName().has_value());

    // Yara's thread drops out because she is in the other class. The general thread stays, as it
    // is about no child.
    EXPECT_EQ(threadIds(runTask(m.repo->fetchThreads(sid, me, m.school.classId))),
              (QStringList{m.aboutAnn, m.general}));
    EXPECT_EQ(threadIds(runTask(m.repo->fetchThreads(sid, me, m.emptyClass))), (QStringList{m.general}))
        << "a class without active children keeps the threads about no child";

    // Offline: the school's cached threads, narrowed by the class's cached children.
    auto cache = m.scope.container().read(entityCacheServiceProvider);
    // The offline class filter needs to know the class's children, so they are put into the cache
    // by hand under `class:` and the class id. Nothing is stored this way for the empty class.
    const QJsonArray classChildren = serviceSelect(
        QStringLiteral("children?class_id=eq.%1&is_active=eq.true").arg(m.school.classId));
    runTask(cache->putMany(QStringLiteral("children"), classChildren, &EntityCacheService::idField,
                           QStringLiteral("class:") + m.school.classId));
    // Reads the unfiltered list once more before going offline, because the reads just above were
    // narrowed to a class and returned fewer threads.
    runTask(m.repo->fetchThreads(sid, me));
    auto offline = offlineScope(m.scope);
    auto repo = offline->container().read(messageRepositoryProvider);
    LogCapture log;
    // The order of threads from the cache is left open, so both sides are sorted before they are
    // compared.
    const auto sorted = [](QStringList ids) {
        ids.sort();
        return ids;
    };
    const QList<MessageThread> offlineAll = runTask(repo->fetchThreads(sid, me));
    EXPECT_EQ(sorted(threadIds(offlineAll)), sorted({m.aboutAnn, m.aboutYara, m.general}));
    EXPECT_EQ(sorted(threadIds(runTask(repo->fetchThreads(sid, me, m.school.classId)))),
              sorted({m.aboutAnn, m.general}));
    EXPECT_EQ(threadIds(runTask(repo->fetchThreads(sid, me, m.emptyClass))), (QStringList{m.general}));
    // One line for each of the three offline reads. The size is asserted first because the next
    // check takes the first line.
    ASSERT_EQ(log.lines().size(), 3);
    EXPECT_TRUE(log.lines().at(0).startsWith("[Messages] fetchThreads offline → cache: "));
    for (const MessageThread &t : offlineAll) {
        // Searches by id since the position is not fixed. Should the thread be missing, this loop
        // would check nothing, but the comparison of ids above would already have failed.
        if (t.id() != m.aboutAnn)
            continue;
        EXPECT_EQ(t.childName(), "Ann Test") << "from the cached name";
        EXPECT_EQ(t.unreadCount(), 2);
        ASSERT_TRUE(t.lastMessage().has_value());
        // Unlike the online list, the offline one gives the last message without its sender's
        // name.
        EXPECT_FALSE(t.lastMessage()->senderName().has_value());
    }
}

TEST(MessageRepository, CreateThreadAddsTheSenderAndTheChildsOtherGuardians)
{
    MessagingSchool m;
    const TestUser second = signUpUser(QStringLiteral("parent2"));
    // The teacher is linked to Ben as well and is also the sender, so the same person qualifies
    // twice and must still appear once among the participants.
    for (const QString &user : {m.parent.id, second.id, m.school.staff.id})
        serviceInsert(QStringLiteral("child_guardian_links"), {{"child_id", m.ben}, {"user_id", user}});
    serviceInsert(QStringLiteral("child_guardian_links"), {{"child_id", m.yara}, {"user_id", m.school.staff.id}});

    struct Case {
        const char *what;
        std::optional<QString> child;
        QStringList participants;
        std::optional<QString> childName;
    };
    const Case cases[] = {
        {"a child with two guardians besides the sender", m.ben,
         [&] {
             // Sorted because the ids are generated and the participants read from the backend are
             // sorted before the comparison.
             QStringList ids{m.school.staff.id, m.parent.id, second.id};
             ids.sort();
             return ids;
         }(),
         QStringLiteral("Ben Test")},
        {"a child whose only link is the sender", m.yara, {m.school.staff.id}, QStringLiteral("Yara Test")},
        {"no child", std::nullopt, {m.school.staff.id}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const MessageThread thread = runTask(m.repo->createThread(QStringLiteral("Hello"), c.child, m.school.schoolId,
                                                                  m.school.staff.id, QStringLiteral("Subject")));
        EXPECT_EQ(thread.childName(), c.childName);
        EXPECT_EQ(thread.subject(), "Subject");
        EXPECT_EQ(thread.unreadCount(), 0);
        // The new thread is returned without a last message although its first message is stored,
        // as the fetch further down shows.
        EXPECT_FALSE(thread.lastMessage().has_value());
        EXPECT_FALSE(thread.isClosed());
        QStringList participants;
        for (const QJsonValue &row :
             serviceSelect(QStringLiteral("message_thread_participants?thread_id=eq.") + thread.id()))
            participants << row[QStringLiteral("user_id")].toString();
        participants.sort();
        EXPECT_EQ(participants, c.participants);
        const QList<Message> messages = runTask(m.repo->fetchMessages(thread.id()));
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0].body(), "Hello");
    }
}

// Each of the four writes of a new thread reaches the backend and its answer
// is lost; the same thread created again completes that one thread.
TEST(MessageRepository, CreateThreadSentAgainAfterAnyStepsAnswerWasLostCompletesOneThread)
{
    MessagingSchool m;
    const TestUser second = signUpUser(QStringLiteral("parent2"));
    for (const QString &user : {m.parent.id, second.id})
        serviceInsert(QStringLiteral("child_guardian_links"), {{"child_id", m.ben}, {"user_id", user}});
    QStringList everyone{m.school.staff.id, m.parent.id, second.id};
    everyone.sort();

    reliability::FaultProxy proxy(quint16(QUrl(backend().apiUrl).port()));
    // When the armed kill strikes, the proxy also goes down and stays unreachable until the test
    // calls setDown(false). The first attempt therefore cannot carry on after the lost answer.
    proxy.setKiller([&proxy] { proxy.setDown(true); });
    auto transport = std::make_shared<RewritingTransport>();
    AppTestScope::Options options;
    options.url = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(proxy.port()));
    options.transport = transport;
    // A second scope, signed in separately, whose requests go through the proxy. The scope inside
    // m keeps its own connection.
    AppTestScope scope(options);
    signIn(scope, m.school.staff);
    const auto repo = scope.container().read(messageRepositoryProvider);

    // The write whose answer is lost: the nth of the thread, the sender, the guardians, the message.
    for (int lost = 1; lost <= 4; ++lost) {
        SCOPED_TRACE(lost);
        const QString subject = QStringLiteral("Step %1").arg(lost);
        // Counts only requests other than GET under /rest/v1/, so reads and sign-in traffic do not
        // shift the numbering. With lost at 3, the first two writes pass and the third arms the
        // proxy.
        int writes = 0;
        transport->answer =
            [&](const platform::backend::HttpRequest &request) -> std::optional<platform::backend::HttpResponse> {
            if (request.method != "GET" && request.url.path().contains(QStringLiteral("/rest/v1/")) && ++writes == lost)
                proxy.arm(reliability::FaultProxy::OneShot::KillAfterApply);
            // Supplies no answer of its own: the hook only watches, and the request goes on to the
            // proxy.
            return std::nullopt;
        };
        // The form's one create, pressed twice.
        const QString createId = newCreateId();
        EXPECT_THROW(runTask(repo->createThread(QStringLiteral("Hello"), m.ben, m.school.schoolId, m.school.staff.id,
                                                subject, createId)),
                     platform::core::ZumbelError);
        // The proxy has to be reachable again before the retry, or the second call would fail as
        // well.
        proxy.setDown(false);
        // The hook refers to the counter, which ends with this round, and the retry should run
        // without it.
        transport->answer = nullptr;
        const MessageThread thread = runTask(repo->createThread(QStringLiteral("Hello"), m.ben, m.school.schoolId,
                                                                m.school.staff.id, subject, createId));
        // Each round has its own subject, so the search finds only this round's threads. The space
        // has to be encoded for the address: "Step 1" becomes "Step%201".
        const QJsonArray threads = serviceSelect(QStringLiteral("message_threads?subject=eq.") +
                                                 QString(subject).replace(u' ', QStringLiteral("%20")));
        ASSERT_EQ(threads.size(), 1);
        EXPECT_EQ(threads.at(0)[QStringLiteral("id")].toString(), thread.id());
        QStringList participants;
        for (const QJsonValue &row :
             serviceSelect(QStringLiteral("message_thread_participants?thread_id=eq.") + thread.id()))
            participants << row[QStringLiteral("user_id")].toString();
        participants.sort();
        EXPECT_EQ(participants, everyone);
        // Matters most in round 4, where the first attempt had already stored the message before
        // its answer was lost.
        EXPECT_EQ(serviceSelect(QStringLiteral("messages?thread_id=eq.") + thread.id()).size(), 1);
    }
}

TEST(MessageRepository, MarkReadSendsUtcAndTouchesOnlyOthersUnreadMessages)
{
    // In the POSIX notation +7 means seven hours behind UTC. A local time sent as if it were UTC
    // would miss the window below by those seven hours.
    ZoneGuard zone("XYZ+7");
    MessagingSchool m;
    // Already read before the call, so it shows whether marking the thread overwrites an older
    // reading time.
    const QString earlierRead = addMessage(m.aboutAnn, m.parent.id, QStringLiteral("old"), "2026-01-02T09:00:00Z",
                                           QStringLiteral("2026-01-02T10:00:00Z"));
    // Five seconds of slack on either side allow for small clock differences and rounding, yet are
    // far too few to hide a zone error.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-5);
    runTask(m.repo->markThreadRead(m.aboutAnn, m.school.staff.id));
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(5);

    for (const QJsonValue &row : serviceSelect(QStringLiteral("messages?thread_id=eq.") + m.aboutAnn)) {
        const QString id = row[QStringLiteral("id")].toString();
        const QJsonValue readAt = row[QStringLiteral("read_at")];
        if (row[QStringLiteral("sender_id")].toString() == m.school.staff.id) {
            EXPECT_TRUE(readAt.isNull()) << "own message";
        } else if (id == earlierRead) {
            // The original time, 10:00 UTC on 2 January, has to survive.
            EXPECT_EQ(platform::core::parseInstant(readAt.toString()).toUTC(),
                      QDateTime(QDate(2026, 1, 2), QTime(10, 0), Qt::UTC));
        } else {
            const QDateTime read = platform::core::parseInstant(readAt.toString()).toUTC();
            EXPECT_GE(read, before) << readAt.toString().toStdString();
            EXPECT_LE(read, after) << readAt.toString().toStdString();
        }
    }
    // Ann's thread is the newest and therefore comes first in the list.
    EXPECT_EQ(runTask(m.repo->fetchThreads(m.school.schoolId, m.school.staff.id))[0].unreadCount(), 0);
}

TEST(MessageRepository, MessagesShowTheNewest500OldestFirstAndComeFromTheCacheOffline)
{
    MessagingSchool m;
    QJsonArray rows;
    const QDateTime start(QDate(2025, 6, 1), QTime(8, 0), Qt::UTC);
    // Adds 501 messages a minute apart, from 08:01 to 16:21 on 1 June 2025, with odd numbers from
    // the parent and even ones from the teacher. Together with "seen" the thread holds 502.
    for (int i = 1; i <= 501; ++i)
        rows.append(QJsonObject{{"thread_id", m.general},
                                {"sender_id", i % 2 ? m.parent.id : m.school.staff.id},
                                {"body", QString::number(i)},
                                {"created_at", start.addSecs(60 * i).toString(Qt::ISODate)}});
    serviceInsertMany(QStringLiteral("messages"), rows);

    const QList<Message> online = runTask(m.repo->fetchMessages(m.general));
    // Of 502 messages the two oldest, "1" and "2", fall outside the limit, so the list starts at
    // "3".
    ASSERT_EQ(online.size(), 500);
    // The thread's first message ("seen", January 2026) is the newest of all.
    EXPECT_EQ(online.first().body(), "3");
    EXPECT_EQ(online[online.size() - 2].body(), "501");
    EXPECT_EQ(online.last().body(), "seen");
    // Tests the order of the whole list, where the checks above look only at its ends.
    EXPECT_TRUE(std::is_sorted(online.begin(), online.end(),
                               [](const Message &a, const Message &b) { return a.createdAt() < b.createdAt(); }));
    EXPECT_TRUE(online.last().senderName().has_value());

    auto offline = offlineScope(m.scope);
    auto repo = offline->container().read(messageRepositoryProvider);
    LogCapture log;
    // Answered from what the online read just above left in the cache. The loop then expects the
    // same messages in the same order, sender names included.
    const QList<Message> cached = runTask(repo->fetchMessages(m.general));
    ASSERT_EQ(cached.size(), 500);
    for (qsizetype i = 0; i < cached.size(); ++i) {
        EXPECT_EQ(cached[i].id(), online[i].id()) << i;
        EXPECT_EQ(cached[i].senderName(), online[i].senderName()) << i;
    }
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().at(0).startsWith("[Messages] fetchMessages offline → cache: "));
}

TEST(MessageRepository, SendCloseAndReopen)
{
    MessagingSchool m;
    const Message sent = runTask(m.repo->sendMessage(QStringLiteral("On my way"), m.school.staff.id, m.general));
    EXPECT_EQ(sent.body(), "On my way");
    EXPECT_EQ(sent.threadId(), m.general);
    EXPECT_FALSE(sent.readAt().has_value());
    EXPECT_EQ(sent.senderName(), m.school.staff.email.section(u'@', 0, 0));

    // Asks the backend anew at each call, so the flag is compared as stored after closing and
    // again after reopening.
    const auto closed = [&] {
        return serviceSelect(QStringLiteral("message_threads?id=eq.") + m.general).at(0)[QStringLiteral("is_closed")];
    };
    runTask(m.repo->closeThread(m.general));
    EXPECT_EQ(closed(), QJsonValue(true));
    runTask(m.repo->reopenThread(m.general));
    EXPECT_EQ(closed(), QJsonValue(false));

    // Offline, a send reaches the caller as a failure.
    auto offline = offlineScope(m.scope);
    auto repo = offline->container().read(messageRepositoryProvider);
    // Accepts any type of exception. What counts is that the caller is not given a message as
    // though it had been sent.
    EXPECT_ANY_THROW(runTask(repo->sendMessage(QStringLiteral("lost"), m.school.staff.id, m.general)));
}
