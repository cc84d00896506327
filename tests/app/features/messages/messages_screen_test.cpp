// The thread list, its live channel and the new-thread sheet, against the stand-in.
#include "app/features/children/children_providers.h"
#include "app/features/messages/message_child_picker_sheet.h"
#include "app/features/messages/messages_screen.h"
#include "app/features/messages/new_thread_sheet.h"
#include "app/features/messages/thread_screen.h"
#include "app/features/messages/thread_tile.h"
#include "app/l10n/app_localizations.h"
#include "platform/ui/auto_grow_text_edit.h"
#include "platform/ui/badge.h"
#include "platform/ui/search_field.h"
#include "tests/app/features/messages/messages_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

// Stores the messages in one request with the bodies 0, 1, 2 and so on. They carry no read time,
// so they count as unread for everyone but their sender.
void addUnread(const QString &threadId, const QString &senderId, int count)
{
    QJsonArray rows;
    for (int i = 0; i < count; ++i)
        rows.append(QJsonObject{{"thread_id", threadId}, {"sender_id", senderId}, {"body", QString::number(i)}});
    serviceInsertMany(QStringLiteral("messages"), rows);
}

// The last name is the same for all, so a query can match it in every child: the full names are
// Ann Test, Ben Test and so on. No class name means a child without a class.
Child child(const QString &id, const QString &first, std::optional<QString> className)
{
    return Child(Child::Fields{
        .id = id, .firstName = first, .lastName = QStringLiteral("Test"), .className = std::move(className)});
}

} // namespace

// Checks what the tiles show for threads with many, few and no unread messages, then opens a
// closed one.
TEST(MessagesScreen, TilesShowCountsLocksAndOpenTheirThread)
{
    MessagesFixture f;
    const QString many = addThread(f.m.school.schoolId, std::nullopt, QStringLiteral("Many"), "2026-01-05T08:00:00Z");
    const QString ninetyNine = addThread(f.m.school.schoolId, std::nullopt, QStringLiteral("Ninety-nine"),
                                         "2026-01-04T08:00:00Z", true);
    // The two counts lie on both sides of the limit: 99 is shown as it is, 100 becomes 99+. They
    // are stored before the list opens, so its first load already has them.
    addUnread(many, f.m.parent.id, 100);
    addUnread(ninetyNine, f.m.parent.id, 99);
    f.openList();

    // An empty badge text stands for a hidden badge, as in the general thread, where nothing is
    // unread.
    const struct {
        QString thread;
        QString badge;
        bool hasChild;
        bool hasLast;
    } cases[] = {
        {many, "99+", false, true},
        {ninetyNine, "99", false, true},
        {f.m.aboutAnn, "2", true, true},
        {f.m.general, "", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.thread.toStdString());
        auto *tile = f.get<ThreadTile>(QStringLiteral("threadTile_") + c.thread);
        // isVisibleTo asks whether the badge would show if the tile did, whatever the state of the
        // window. The text of a hidden badge is not looked at.
        EXPECT_EQ(tile->unreadBadge()->isVisibleTo(tile) ? tile->unreadBadge()->text() : QString(), c.badge);
        EXPECT_EQ(tile->childLabel()->isVisibleTo(tile), c.hasChild);
        EXPECT_EQ(tile->lastMessageLabel()->isVisibleTo(tile), c.hasLast);
    }
    // Newest thread first.
    auto *list = f.get(QStringLiteral("threadList"));
    // A smaller y lies higher up: the thread of 5 January must stand above the one about Ann.
    EXPECT_LT(f.get(QStringLiteral("threadTile_") + many)->y(),
              f.get(QStringLiteral("threadTile_") + f.m.aboutAnn)->y());
    Q_UNUSED(list);

    // A closed thread opens with its subject and its flag.
    f.click(QStringLiteral("threadTile_") + ninetyNine);
    ASSERT_TRUE(f.waitFor(QStringLiteral("/messages/thread/") + ninetyNine));
    EXPECT_EQ(f.shown(QStringLiteral("threadTitle")), "Ninety-nine");
    // Awaited because the closed flag is read by a provider of its own and may arrive after the
    // page has opened.
    EXPECT_TRUE(waitUntil([&] { return f.shown(QStringLiteral("threadStatus")) == "Closed"; }));
    EXPECT_EQ(f.shown(QStringLiteral("threadClosedText")), "This conversation is closed");
}

// Goes through an insert, an update and a delete, then an insert in another thread, and expects
// one reload for each.
TEST(MessagesScreen, EveryChangeOfAMessageReloadsTheListOnce)
{
    MessagesFixture f;
    f.openList();
    // Changes made before the channel has joined are not delivered later, so the first one must
    // wait for it.
    ASSERT_TRUE(f.waitJoined(QStringLiteral("staff-thread-list")));
    const auto reloads = f.countReloads(messageThreadsProvider);
    // After each change: one more reload, and the list settled before the next.
    const auto reloadedTo = [&](int count) {
        // The wait uses at least and the check after it exactly. If one change starts two reloads,
        // the wait for 1 still ends, and the comparison then fails at once instead of running into
        // the time limit.
        return waitUntil(
                   [&] { return *reloads >= count && !f.scope.container().read(messageThreadsProvider).isLoading(); },
                   std::chrono::seconds(30)) &&
            *reloads == count;
    };

    const QString posted = parentPosts(f.m.parent, f.m.aboutAnn, QStringLiteral("live"));
    ASSERT_TRUE(reloadedTo(1)) << *reloads;
    // The thread had two unread messages from the parent; the new one makes three.
    EXPECT_TRUE(waitUntil([&] {
        auto *tile = f.find<ThreadTile>(QStringLiteral("threadTile_") + f.m.aboutAnn);
        return tile && tile->unreadBadge()->text() == "3";
    }));
    // The parent reads the staff member's reply.
    const QString reply = serviceSelect(QStringLiteral("messages?select=id&thread_id=eq.%1&sender_id=eq.%2")
                                            .arg(f.m.aboutAnn, f.m.school.staff.id))
                              .at(0)[QStringLiteral("id")]
                              .toString();
    // Sent with the parent's token, so it is an update of the staff member's message by its
    // reader.
    const HttpReply read = requestAs(f.m.parent.accessToken, "PATCH",
                                     QStringLiteral("/rest/v1/messages?id=eq.") + reply,
                                     QJsonDocument(QJsonObject{{"read_at", "2026-01-03T12:00:00Z"}}).toJson(),
                                     {{"Content-Type", "application/json"}});
    ASSERT_EQ(read.status / 100, 2) << read.body.constData();
    ASSERT_TRUE(reloadedTo(2)) << *reloads;
    // Removes the message posted above, so the event is a delete.
    const HttpReply removed = serviceRequest("DELETE", QStringLiteral("/rest/v1/messages?id=eq.") + posted);
    ASSERT_EQ(removed.status / 100, 2) << removed.body.constData();
    ASSERT_TRUE(reloadedTo(3)) << *reloads;
    // A change in another thread reloads the whole list too.
    parentPosts(f.m.parent, f.m.general, QStringLiteral("more"));
    ASSERT_TRUE(reloadedTo(4)) << *reloads;
}

// Tests the filter directly, without opening a sheet. The query is taken as typed, spaces
// included, and looked for in the full name and in the class name.
TEST(MessageChildPickerSheet, MatchesNameOrClassInAnyCaseWithSpacesTakingPart)
{
    const QList<Child> children{child("a", "Ann", QStringLiteral("Ladybirds")), child("b", "Ben", std::nullopt),
                                child("c", "Cara", QStringLiteral("Bees"))};
    // The letter e finds all three because each is called Test. The query "n t" finds Ann Test and
    // Ben Test across the gap between the names, but not Cara Test, where an a stands before the
    // space. The query "test " finds nothing, since the names end with Test.
    const struct {
        const char *query;
        QStringList ids;
    } cases[] = {
        {"", {"a", "b", "c"}}, // everyone, in the given order
        {"ladybird", {"a"}}, // class name
        {"BEN", {"b"}}, // capitals
        {"e", {"a", "b", "c"}}, // any part, name or class
        {"test ", {}}, // a trailing space takes part
        {" ann", {}}, // and a leading one
        {"n t", {"a", "b"}}, // inside the full name
        {"Zed", {}},
    };
    for (const auto &c : cases) {
        QStringList ids;
        for (const Child &picked : MessageChildPickerSheet::filtered(children, QString::fromUtf8(c.query)))
            ids << picked.id();
        EXPECT_EQ(ids, c.ids) << '"' << c.query << '"';
    }
}

// The sheet gets an empty list of children, so the line appears even before anything is typed,
// with nothing between its quotes.
TEST(MessageChildPickerSheet, WithoutChildrenTheNoMatchLineQuotesTheQuery)
{
    const struct {
        const char *language;
        const char *typed;
        QString line;
    } cases[] = {
        {"en", "", "No children match \"\""},
        {"af", "", "Geen kinders pas by \"\" nie"},
        {"af", "Ann ", "Geen kinders pas by \"Ann \" nie"},
    };
    for (const auto &c : cases) {
        QWidget window;
        // The language is installed on the window before the sheet is made as its child, so that
        // the sheet finds it there. The window also deletes the sheet at the end of each case.
        AppLocalizations::install(&window, lookupAppLocalizations(QString::fromLatin1(c.language)));
        auto *sheet = new MessageChildPickerSheet({}, &window);
        QTest::keyClicks(sheet->searchField(), QString::fromUtf8(c.typed));
        EXPECT_EQ(sheet->findChild<QLabel *>(QStringLiteral("childPickerNoMatch"))->text(), c.line) << c.language;
    }
}

// Follows one sheet from a refused attempt through the choice of a child to the opened thread, and
// then checks the stored row.
TEST(NewThreadSheet, RequiredFieldsPickerAndSendingOpensTheThreadAtTheTop)
{
    MessagesFixture f;
    f.openList();
    f.click(QStringLiteral("newMessageButton"));
    ASSERT_TRUE(waitUntil([&] { return f.inModal<NewThreadSheet>(QStringLiteral("newThreadSheet")) != nullptr; }));
    // Held for later because inModal searches only the topmost modal: while the picker is open, it
    // would not find this sheet or its fields.
    auto *sheet = f.inModal<NewThreadSheet>(QStringLiteral("newThreadSheet"));

    // Spaces only: the required-fields bar, nothing sent.
    auto *subject = f.inModal<QLineEdit>(QStringLiteral("newThreadSubject"));
    auto *message = f.inModal<QPlainTextEdit>(QStringLiteral("newThreadMessage"));
    QTest::keyClicks(subject, QStringLiteral("   "));
    QTest::keyClicks(message, QStringLiteral("Hello"));
    f.clickInModal(QStringLiteral("newThreadSend"));
    EXPECT_TRUE(f.waitForMessage(QStringLiteral("Subject and message are required")));
    // The three are the school's own threads: the one about Ann, the one about Yara and the
    // general one. A fourth would mean that the attempt was sent.
    EXPECT_EQ(serviceSelect(QStringLiteral("message_threads?school_id=eq.") + f.m.school.schoolId).size(), 3);

    // The picker: the visible children, filtered as typed.
    ASSERT_TRUE(waitUntil([&] { return f.scope.container().read(visibleChildrenProvider).hasValue(); }));
    f.clickInModal(QStringLiteral("newThreadChildBox"));
    ASSERT_TRUE(
        waitUntil([&] { return f.inModal<MessageChildPickerSheet>(QStringLiteral("childPickerSheet")) != nullptr; }));
    auto *search = f.inModal<QLineEdit>(QStringLiteral("childPickerSearch"));
    QTest::keyClicks(search, QStringLiteral("zz"));
    EXPECT_EQ(f.inModal<QLabel>(QStringLiteral("childPickerNoMatch"))->text(), "No children match \"zz\"");
    // Typing adds to what is there, so without clearing the query would be zzANN and find nobody.
    search->clear();
    QTest::keyClicks(search, QStringLiteral("ANN"));
    f.clickInModal(QStringLiteral("childPickerRow_") + f.m.ann);
    // The choice reaches the sheet through the picker, so it is awaited. The sheet's label is
    // looked up after this, when the sheet is on top again.
    ASSERT_TRUE(waitUntil([&] { return sheet->selectedChild().has_value(); }));
    EXPECT_EQ(sheet->selectedChild()->id(), f.m.ann);
    EXPECT_EQ(f.inModal<QLabel>(QStringLiteral("newThreadChildText"))->text(), "Ann Test");

    subject->clear();
    // Typed with spaces around it. The title and the stored subject must both come out as Allergy,
    // so the text is trimmed before it is sent.
    QTest::keyClicks(subject, QStringLiteral("  Allergy  "));
    f.clickInModal(QStringLiteral("newThreadSend"));
    ASSERT_TRUE(waitUntil([&] { return f.router->location().startsWith(QStringLiteral("/messages/thread/")); }));
    // The path starts with a slash, so its sections are an empty one, messages, thread and the id:
    // number 3, counted from zero.
    const QString threadId = f.router->location().section(u'/', 3);
    EXPECT_EQ(f.shown(QStringLiteral("threadTitle")), "Allergy");
    EXPECT_EQ(f.shown(QStringLiteral("threadStatus")), "Active");
    // At the top: at once when the list was loaded, else from the reload that
    // the new message's change starts.
    EXPECT_TRUE(waitUntil([&] {
        const auto threads = f.scope.container().read(messageThreadsProvider);
        return threads.hasValue() && !threads.value().isEmpty() && threads.value().first().id() == threadId;
    }));
    const QJsonArray stored = serviceSelect(QStringLiteral("message_threads?id=eq.") + threadId);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.at(0)[QStringLiteral("child_id")].toString(), f.m.ann);
    EXPECT_EQ(stored.at(0)[QStringLiteral("subject")].toString(), "Allergy");
}

// Opening the sheet still works, as the application signed in while the role was active. Only the
// insert meets the changed right.
TEST(NewThreadSheet, ARefusalShowsTheErrorAndKeepsTheFields)
{
    MessagesFixture f;
    f.openList();
    // The role is gone on the backend after sign-in: the insert is refused.
    adminSql(
        QStringLiteral("update public.user_roles set is_active = false where user_id = '%1'").arg(f.m.school.staff.id));
    f.click(QStringLiteral("newMessageButton"));
    ASSERT_TRUE(waitUntil([&] { return f.inModal<NewThreadSheet>(QStringLiteral("newThreadSheet")) != nullptr; }));
    QTest::keyClicks(f.inModal<QLineEdit>(QStringLiteral("newThreadSubject")), QStringLiteral("Trip"));
    QTest::keyClicks(f.inModal<QPlainTextEdit>(QStringLiteral("newThreadMessage")), QStringLiteral("Bring hats"));
    f.clickInModal(QStringLiteral("newThreadSend"));
    EXPECT_TRUE(f.waitForMessage(QStringLiteral("Error: ")));
    // Stops here if the sheet is gone, because the lines below use it without a further check.
    ASSERT_NE(f.inModal<NewThreadSheet>(QStringLiteral("newThreadSheet")), nullptr) << "the sheet stays open";
    EXPECT_EQ(f.inModal<QLineEdit>(QStringLiteral("newThreadSubject"))->text(), "Trip");
    EXPECT_EQ(f.inModal<QPlainTextEdit>(QStringLiteral("newThreadMessage"))->toPlainText(), "Bring hats");
    // The sending state must end with the failure; if it stayed, the sheet would go on as if the
    // request were still running.
    EXPECT_FALSE(f.inModal<NewThreadSheet>(QStringLiteral("newThreadSheet"))->isSending());
    EXPECT_EQ(f.router->location(), "/messages");
}
