// The thread screen against the stand-in: day dividers, bubbles, the closed
// banner, sending, closing and reopening, and its live channel.
#include "app/features/auth/auth_providers.h"
#include "app/features/messages/date_divider.h"
#include "app/features/messages/message_bubble.h"
#include "app/features/messages/thread_input_bar.h"
#include "app/features/messages/thread_screen.h"
#include "app/features/messages/thread_tile.h"
#include "app/l10n/app_localizations.h"
#include "platform/ui/auto_grow_text_edit.h"
#include "tests/app/features/messages/messages_fixture.h"

#include <QJsonDocument>
#include <QMenu>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

// Pushes the thread's route with extra as the data that travels along with it. The result of the
// wait isn't checked here, so a route that never arrives shows up in the caller's own checks.
void openThread(MessagesFixture &f, const QString &threadId, QVariantMap extra = {})
{
    f.router->push(QStringLiteral("/messages/thread/") + threadId, QVariant(extra));
    f.waitFor(QStringLiteral("/messages/thread/") + threadId);
}

ThreadScreen *threadScreen(MessagesFixture &f)
{
    return f.find<ThreadScreen>(QStringLiteral("threadScreen"));
}

QStringList bodies(const QList<Message> &messages)
{
    QStringList out;
    for (const Message &m : messages)
        out << m.body();
    return out;
}

} // namespace

TEST(DateDivider, TodayYesterdayAfterOneWholeDayElseTheDateInTheLanguage)
{
    // The current time is passed in, so the labels don't depend on the day the test runs. Counted
    // back from 08:00 on 12 March, 07:00 on the 11th is 25 hours ago, one whole day, and gives
    // "Yesterday". 20:00 on the 11th is 12 hours ago and gives the date, and 07:00 on the 10th is
    // 49 hours ago and gives the date too.
    const QDateTime now(QDate(2026, 3, 12), QTime(8, 0));
    const struct {
        QDateTime date;
        const char *language;
        QString label;
    } cases[] = {
        {QDateTime(QDate(2026, 3, 12), QTime(0, 5)), "en", "Today"},
        {QDateTime(QDate(2026, 3, 11), QTime(7, 0)), "en", "Yesterday"},
        {QDateTime(QDate(2026, 3, 11), QTime(7, 0)), "af", "Gister"},
        // Last evening, seen this morning: under 24 hours, so its date.
        {QDateTime(QDate(2026, 3, 11), QTime(20, 0)), "en", "11 March 2026"},
        {QDateTime(QDate(2026, 3, 11), QTime(20, 0)), "af", "11 Maart 2026"},
        // Two whole days.
        {QDateTime(QDate(2026, 3, 10), QTime(7, 0)), "en", "10 March 2026"},
    };
    for (const auto &c : cases) {
        const auto texts = lookupAppLocalizations(QString::fromLatin1(c.language));
        EXPECT_EQ(DateDivider::label(c.date, now, *texts), c.label) << c.date.toString().toStdString();
    }
}

TEST(ThreadScreen, BubblesDividersAndTheBackendsFlagOverTheRoutes)
{
    MessagesFixture f;
    // The route says closed; the backend says open, and wins once read.
    openThread(f, f.m.aboutAnn,
               {{QStringLiteral("subject"), QStringLiteral("Ann's day")}, {QStringLiteral("isClosed"), true}});
    // Checked without a wait, since the subject came with the route. The status below needs one,
    // because it changes only when the backend's answer replaces the route's flag.
    EXPECT_EQ(f.shown(QStringLiteral("threadTitle")), "Ann's day");
    ASSERT_TRUE(waitUntil([&] { return f.shown(QStringLiteral("threadStatus")) == "Active"; }));
    // isVisibleTo asks whether the bar would show if the screen did, so the answer doesn't depend
    // on the state of the window around it.
    EXPECT_TRUE(threadScreen(f)->inputBar()->isVisibleTo(threadScreen(f)));

    // The three bubbles are the fixture's "first", "reply" and "latest".
    ASSERT_TRUE(waitUntil([&] {
        return f.find(QStringLiteral("messageBubble_")) == nullptr &&
            threadScreen(f)->findChildren<MessageBubble *>().size() == 3;
    }));
    const auto bubbles = threadScreen(f)->findChildren<MessageBubble *>();
    int mine = 0;
    // Only "reply" was written by the staff member, so one bubble is mine: it has a read mark and
    // no name. The other two carry the part of the parent's email before the "@" as the name.
    for (const MessageBubble *bubble : bubbles) {
        if (bubble->isMine()) {
            ++mine;
            EXPECT_EQ(bubble->nameLabel(), nullptr);
            EXPECT_NE(bubble->readMark(), nullptr);
        } else {
            EXPECT_EQ(bubble->nameLabel()->text(), f.m.parent.email.section(u'@', 0, 0));
        }
    }
    EXPECT_EQ(mine, 1);
    // All three on one day: one divider.
    EXPECT_EQ(threadScreen(f)->findChildren<DateDivider *>().size(), 1);

    // Opening marks the thread read on the backend.
    EXPECT_TRUE(waitUntil([&] {
        // The parent's "first" and "latest" both start without a read time, so this selection
        // holds two rows until the screen marks them.
        return serviceSelect(QStringLiteral("messages?thread_id=eq.%1&read_at=is.null&sender_id=eq.%2")
                                 .arg(f.m.aboutAnn, f.m.parent.id))
            .isEmpty();
    }));
}

TEST(ThreadScreen, ASendWhileUnreachableKeepsTheText)
{
    MessagesFixture f;
    openThread(f, f.m.general);
    // The general thread starts with one message, so a first bubble means that the thread has
    // loaded and the input bar can be used.
    ASSERT_TRUE(
        waitUntil([&] { return threadScreen(f) && !threadScreen(f)->findChildren<MessageBubble *>().isEmpty(); }));
    auto *field = threadScreen(f)->inputBar()->field();

    // Whitespace sends nothing and stays as typed.
    QTest::keyClicks(field, QStringLiteral("   "));
    QTest::mouseClick(threadScreen(f)->inputBar()->sendButton(), Qt::LeftButton);
    EXPECT_EQ(field->toPlainText(), "   ");

    // Sent: appended, the field empty.
    field->clear();
    QTest::keyClicks(field, QStringLiteral("On our way"));
    QTest::mouseClick(threadScreen(f)->inputBar()->sendButton(), Qt::LeftButton);
    // The list behind the screen is checked here, not the bubbles. By the time it holds the
    // message the field must already be empty, which is why the next check doesn't wait.
    ASSERT_TRUE(waitUntil([&] {
        const auto v = f.scope.container().read(threadMessagesProvider(f.m.general));
        return v.hasValue() && bodies(v.value()).contains(QStringLiteral("On our way"));
    }));
    EXPECT_TRUE(field->toPlainText().isEmpty());

    // The backend out of reach: the bar, which cannot tell whether the message
    // went, and the text back in the field.
    f.transport->unreachable = true;
    QTest::keyClicks(field, QStringLiteral("Lost?"));
    QTest::mouseClick(threadScreen(f)->inputBar()->sendButton(), Qt::LeftButton);
    EXPECT_TRUE(
        f.waitForMessage(QStringLiteral("The connection dropped before the answer came — it may have been saved.")));
    // The field is read only after the attempt has ended, since its text during sending says
    // nothing about what the user is left with.
    EXPECT_TRUE(waitUntil([&] { return !threadScreen(f)->inputBar()->isSending(); }));
    EXPECT_EQ(field->toPlainText(), "Lost?");
}

TEST(ThreadScreen, CloseAndReopenFollowInTheAppBarAndTheList)
{
    MessagesFixture f;
    // The thread is entered through the list, because each step below also checks the list's own
    // data.
    f.openList();
    f.click(QStringLiteral("threadTile_") + f.m.general);
    ASSERT_TRUE(f.waitFor(QStringLiteral("/messages/thread/") + f.m.general));
    ASSERT_TRUE(waitUntil([&] { return f.shown(QStringLiteral("threadStatus")) == "Active"; }));

    // The order matters: the thread starts open, and the second step reopens what the first one
    // closed.
    const struct {
        const char *action;
        const char *status;
        bool closed;
    } steps[] = {{"close", "Closed", true}, {"reopen", "Active", false}};
    for (const auto &step : steps) {
        SCOPED_TRACE(step.action);
        runTask(threadScreen(f)->changeClosed(QString::fromLatin1(step.action)));
        EXPECT_TRUE(waitUntil([&] { return f.shown(QStringLiteral("threadStatus")) == step.status; }));
        // The input bar and the banner take turns. After "close" the bar is hidden and the banner
        // shows, and after "reopen" it is the other way round.
        EXPECT_EQ(threadScreen(f)->inputBar()->isVisibleTo(threadScreen(f)), !step.closed);
        EXPECT_EQ(f.find(QStringLiteral("threadClosedBanner"))->isVisibleTo(threadScreen(f)), step.closed);
        // Asks the backend directly, so a change made only on the screen would not pass.
        EXPECT_EQ(
            serviceSelect(QStringLiteral("message_threads?id=eq.") + f.m.general).at(0)[QStringLiteral("is_closed")],
            QJsonValue(step.closed));
        // A list that is loading may still hold the old flag, so it is not judged yet. A list
        // without the thread also counts as not there yet, and the wait goes on until it runs out
        // of time.
        EXPECT_TRUE(waitUntil([&] {
            const auto threads = f.scope.container().read(messageThreadsProvider);
            if (!threads.hasValue() || threads.isLoading())
                return false;
            for (const MessageThread &t : threads.value())
                if (t.id() == f.m.general)
                    return t.isClosed() == step.closed;
            return false;
        })) << "the list shows the lock";
    }
}

TEST(ThreadScreen, ReloadsForOthersChangesNotOwnAndStopsWhenClosed)
{
    MessagesFixture f;
    // A thread with nothing unread: opening it marks no row read, so no event
    // of its own arrives while the counts run.
    addMessage(f.m.general, f.m.school.staff.id, QStringLiteral("Hats tomorrow"), "2026-01-01T10:00:00Z");
    f.openList();
    f.click(QStringLiteral("threadTile_") + f.m.general);
    ASSERT_TRUE(f.waitFor(QStringLiteral("/messages/thread/") + f.m.general));
    // Both channels must be joined before anything is changed, because an event sent before the
    // join is not repeated and the counts would miss it.
    ASSERT_TRUE(f.waitJoined(QStringLiteral("thread-") + f.m.general));
    ASSERT_TRUE(f.waitJoined(QStringLiteral("staff-thread-list")));
    // The first load has to be over before counting starts, or it could be taken for a reload.
    ASSERT_TRUE(waitUntil([&] {
        return f.scope.container().read(threadMessagesProvider(f.m.general)).form() ==
            platform::state::AsyncValue<QList<Message>>::Form::Data;
    }));
    const auto threadReloads = f.countReloads(threadMessagesProvider(f.m.general));
    const auto listReloads = f.countReloads(messageThreadsProvider);

    // The parent reads the staff member's reply: the row carries the staff
    // member's own sender id and is ignored here (the list still reloads).
    const QString reply = serviceSelect(QStringLiteral("messages?select=id&thread_id=eq.%1&sender_id=eq.%2")
                                            .arg(f.m.general, f.m.school.staff.id))
                              .at(0)[QStringLiteral("id")]
                              .toString();
    // Sent with the parent's token, so it is the parent who changes a row whose sender is the
    // staff member.
    requestAs(f.m.parent.accessToken, "PATCH", QStringLiteral("/rest/v1/messages?id=eq.") + reply,
              QJsonDocument(QJsonObject{{"read_at", "2026-01-03T12:00:00Z"}}).toJson(),
              {{"Content-Type", "application/json"}});
    // The list's reload shows that the change has been delivered to this client. Without this
    // wait, the count of the thread could still be right only because the event had not come yet.
    ASSERT_TRUE(waitUntil([&] { return *listReloads >= 1; }, std::chrono::seconds(30)));
    // The parent's message reloads the thread.
    const QString posted = parentPosts(f.m.parent, f.m.general, QStringLiteral("Is she eating?"));
    ASSERT_TRUE(waitUntil([&] { return *threadReloads >= 1; }, std::chrono::seconds(30)));
    // The count runs from the start of counting and is not reset. Had the read mark reloaded the
    // thread as well, it would be 2 here.
    EXPECT_EQ(*threadReloads, 1) << "the own-sender change reloaded nothing";
    EXPECT_TRUE(waitUntil([&] {
        const auto v = f.scope.container().read(threadMessagesProvider(f.m.general));
        return !v.isLoading() && bodies(v.value()).contains(QStringLiteral("Is she eating?"));
    }));
    // A delete carries no new row: it reloads.
    const HttpReply removed = serviceRequest("DELETE", QStringLiteral("/rest/v1/messages?id=eq.") + posted);
    ASSERT_EQ(removed.status / 100, 2) << removed.body.constData();
    // The parent's message made the count 1 and the delete makes it 2. The wait asks for exactly
    // 2, so that the check after signing out can tell whether anything was added.
    ASSERT_TRUE(waitUntil([&] { return *threadReloads == 2; }, std::chrono::seconds(30)));

    // Both screens go with the shell: the channels are removed.
    runTask(authNotifierProvider.notifier(f.scope.container())->signOut());
    f.waitFor(QStringLiteral("/login"));
    // Waits until the client has no channel left; a message posted earlier could still reach a
    // screen that is on its way out.
    ASSERT_TRUE(waitUntil([&] { return f.scope.client().realtime().channels().isEmpty(); }));

    // A second client, the parent's, sees the next message arrive; the staff
    // side reloads nothing for it.
    AppTestScope parentSide;
    signIn(parentSide, f.m.parent);
    bool delivered = false;
    auto probe = parentSide.client().channel(uniqueName(QStringLiteral("probe")));
    bool joined = false;
    probe
        ->onPostgresChanges(QStringLiteral("*"), QStringLiteral("public"), QStringLiteral("messages"),
                            QStringLiteral("thread_id=eq.") + f.m.general,
                            [&](const QString &, const QJsonObject &, const QJsonObject &) { delivered = true; })
        .subscribe([&](platform::backend::RealtimeChannel::Status s, const QString &) {
            // Once set, the flag stays set, so a later status can't undo it before the wait looks.
            joined = joined || s == platform::backend::RealtimeChannel::Status::Subscribed;
        });
    ASSERT_TRUE(waitUntil([&] { return joined; }, std::chrono::seconds(30)));
    // How often the list has reloaded by now depends on how the earlier events fell, so the count
    // is compared with this snapshot and not with a fixed number.
    const int listBefore = *listReloads;
    parentPosts(f.m.parent, f.m.general, QStringLiteral("After hours"));
    ASSERT_TRUE(waitUntil([&] { return delivered; }, std::chrono::seconds(30)));
    // Lets events already waiting in this process run before the counts are compared, so that a
    // reload they start is not missed.
    QCoreApplication::processEvents();
    EXPECT_EQ(*threadReloads, 2);
    EXPECT_EQ(*listReloads, listBefore);
    parentSide.client().removeChannel(probe);
}
