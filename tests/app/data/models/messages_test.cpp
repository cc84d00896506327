/*
 * Feeds JSON rows to the readers of messages, threads, announcements and incidents, and checks
 * what they yield and which column they blame for a malformed row. The reading tests derive
 * variants from constant rows through with() and without(), which work on copies, so the constants
 * stay unchanged between tests. Faults are compared as "table.column" text taken from the thrown
 * DecodeError. Expected clock times lie two hours after the UTC times in the rows. The two time
 * label tests skip the JSON and build messages directly from fields.
 */
#include "app/data/models/announcement.h"
#include "app/data/models/incident.h"
#include "app/data/models/message_thread.h"
#include "tests/app/data/models/record_test_support.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

const QJsonObject messageRow = row(R"({"id":"m1","thread_id":"t1","sender_id":"u2","body":"Hello",
    "read_at":null,"created_at":"2026-03-04T07:05:00Z"})");

// The arguments are JSON text, not plain strings: a string value carries its own quotes, as in
// "\"m1\"", while null is passed bare. The thread id and body stay those of messageRow.
QJsonObject message(const char *id, const char *sender, const char *readAt, const char *createdAt)
{
    return with(with(with(with(messageRow, "id", id), "sender_id", sender), "read_at", readAt), "created_at",
                createdAt);
}

// Has no "messages" key, so a thread read from it as it stands has no last message and nothing
// unread.
const QJsonObject threadRow = row(R"({"id":"t1","school_id":"s1","child_id":"c1","subject":"Nappies",
    "is_closed":null,"created_at":"2026-03-01T08:00:00Z"})");

const QJsonObject announcementRow = row(R"({"id":"a1","school_id":"s1","class_id":null,"title":"Outing",
    "body":"Zoo on Friday","is_urgent":null,"scheduled_at":null,"sent_at":"2026-03-04T06:00:00Z",
    "created_by":"u1","created_at":"2026-03-04T05:59:00Z","photo_keys":null})");

// Unlike the other instants here, occurred_at carries no zone designator, and the reader has to
// accept that form. The embedded "children" value is a single object, not a list.
const QJsonObject incidentRow = row(R"({"id":"i1","child_id":"c1","school_id":"s1","class_id":null,
    "severity":"minor","occurred_at":"2026-03-04T10:00:00","description":"Fell","body_location":null,
    "action_taken":"Ice","first_aid_given":true,"parent_notified_at":null,"parent_acknowledged_at":null,
    "witnessed_by":null,"reported_by":"u1","children":{"first_name":"Thandi","last_name":"Mokoena"}})");

} // namespace

TEST(Message, ReadsRowWithLocalTimesAndResolvedSender)
{
    // The second argument maps sender ids to display names; the row itself carries only the id.
    const Message m = Message::fromRow(messageRow, {{"u2", "Lerato"}});
    EXPECT_EQ(m.body(), "Hello");
    EXPECT_EQ(m.senderName(), "Lerato");
    EXPECT_FALSE(m.readAt());
    EXPECT_EQ(m.createdAt().timeSpec(), Qt::LocalTime);
    // 07:05 UTC plus the fixed two hours is 09:05.
    EXPECT_EQ(m.createdAt().time(), QTime(9, 5));

    // Three variations at once: a null body reads as empty text, a sender missing from the name
    // map leaves the name unset instead of failing, and an explicit +00:00 offset is converted
    // like a Z, so 08:00 becomes 10:00.
    const Message unnamed = Message::fromRow(
        with(with(messageRow, "body", "null"), "read_at", "\"2026-03-04T08:00:00+00:00\""), {{"u9", "Someone"}});
    EXPECT_EQ(unnamed.body(), "");
    EXPECT_FALSE(unnamed.senderName());
    EXPECT_EQ(unnamed.readAt()->time(), QTime(10, 0));

    // The message read is discarded; what counts is the column named by the error. A missing key
    // and a null value are both refused for required columns.
    EXPECT_EQ(failingField([] { Message::fromRow(without(messageRow, "created_at"), {}); }), "messages.created_at");
    EXPECT_EQ(failingField([] { Message::fromRow(with(messageRow, "sender_id", "null"), {}); }), "messages.sender_id");
}

TEST(Message, TimeLabelByDistanceFromNow)
{
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    // The reference time is passed in, so the labels do not depend on the day the test runs. The
    // weekday form ends at exactly seven elapsed days: 5 March 15:01 is one minute short of that
    // and still shows a weekday, 5 March 15:00 shows the date.
    const QDateTime now(QDate(2026, 3, 12), QTime(15, 0));
    const struct {
        QDateTime created;
        QString pattern;
    } cases[] = {
        {QDateTime(QDate(2026, 3, 12), QTime(9, 5)), "HH:mm"},
        {QDateTime(QDate(2026, 3, 9), QTime(9, 5)), "ddd HH:mm"},
        {QDateTime(QDate(2026, 3, 5), QTime(15, 1)), "ddd HH:mm"}, // just under seven days
        {QDateTime(QDate(2026, 3, 5), QTime(15, 0)), "d MMM"},
        {QDateTime(QDate(2026, 3, 4), QTime(9, 5)), "d MMM"},
    };
    for (const auto &c : cases) {
        const Message m(Message::Fields{.createdAt = c.created});
        // The expected text comes from the same locale, so this checks which pattern is chosen;
        // the wording of the names is pinned by the literals of the next test.
        EXPECT_EQ(m.timeFormatted(locale, now), locale.toString(c.created, c.pattern)) << c.pattern.toStdString();
    }
}

// The day and month names are those of the language shown, whatever the
// system speaks.
TEST(Message, TimeLabelInTheLanguageShown)
{
    const QDateTime now(QDate(2026, 3, 12), QTime(15, 0));
    // A default-constructed QLocale takes the current default, so it has to be created before
    // setDefault() replaces it.
    const QLocale system;
    // German is neither of the languages tested, so a label that fell back on the default locale
    // would show German names and fail.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const struct {
        const char *language;
        QLocale locale;
        QString today;
        QString thisWeek;
        // The abbreviations, including the Afrikaans full stops, come from Qt's own locale data
        // and have to match it exactly.
        QString earlier;
    } cases[] = {
        {"en", QLocale(QLocale::English, QLocale::UnitedStates), "09:05", "Mon 09:05", "4 Mar"},
        {"af", QLocale(QLocale::Afrikaans, QLocale::SouthAfrica), "09:05", "Ma. 09:05", "4 Mrt."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        // Relative to 12 March 15:00, day 12 is today, day 9 is three days back and day 4 is more
        // than seven days back, which gives one label of each form.
        const auto at = [&](int day) {
            return Message(Message::Fields{.createdAt = QDateTime(QDate(2026, 3, day), QTime(9, 5))})
                .timeFormatted(c.locale, now);
        };
        EXPECT_EQ(at(12), c.today);
        EXPECT_EQ(at(9), c.thisWeek);
        EXPECT_EQ(at(4), c.earlier);
    }
    // The default locale is process-wide, so later tests would inherit German without this. The
    // checks above are EXPECTs because a failing ASSERT would return before reaching it.
    QLocale::setDefault(system);
}

TEST(MessageThread, AssemblesLastMessageAndUnreadCount)
{
    QJsonObject r = threadRow;
    // The rows are out of time order on purpose: the newest, m3 of 6 March, is neither first nor
    // last, and m4, last in the list, is the oldest. Picking by position would give the wrong last
    // message.
    r.insert("messages",
             QJsonArray{message("\"m1\"", "\"u2\"", "null", "\"2026-03-04T07:00:00Z\""),
                        message("\"m3\"", "\"u2\"", "null", "\"2026-03-06T07:00:00Z\""),
                        message("\"m2\"", "\"me\"", "null", "\"2026-03-05T07:00:00Z\""),
                        message("\"m4\"", "\"u3\"", "\"2026-03-06T08:00:00Z\"", "\"2026-03-02T07:00:00Z\"")});
    const MessageThread thread = MessageThread::fromRow(r, "me", {{"u2", "Lerato"}}, QStringLiteral("Thandi M"));
    EXPECT_EQ(thread.subject(), "Nappies");
    EXPECT_FALSE(thread.isClosed());
    EXPECT_EQ(thread.childName(), "Thandi M");
    ASSERT_TRUE(thread.lastMessage());
    EXPECT_EQ(thread.lastMessage()->id(), "m3");
    EXPECT_EQ(thread.lastMessage()->senderName(), "Lerato");
    // Of the four messages, m2 drops out because "me" sent it and m4 because it has a read time.
    EXPECT_EQ(thread.unreadCount(), 2); // m1 and m3: others' and unread

    // Without messages, a null subject gives the placeholder text and an absent child name stays
    // unset.
    const MessageThread empty = MessageThread::fromRow(with(with(threadRow, "subject", "null"), "is_closed", "true"),
                                                       "me", {}, std::nullopt);
    EXPECT_EQ(empty.subject(), "(No subject)");
    EXPECT_TRUE(empty.isClosed());
    EXPECT_FALSE(empty.lastMessage());
    EXPECT_EQ(empty.unreadCount(), 0);
    EXPECT_FALSE(empty.childName());

    // One's own message is not counted even though nobody has read it.
    QJsonObject mine = threadRow;
    mine.insert("messages", QJsonArray{message("\"m1\"", "\"me\"", "null", "\"2026-03-04T07:00:00Z\"")});
    EXPECT_EQ(MessageThread::fromRow(mine, "me", {}, std::nullopt).unreadCount(), 0);

    // A fault inside an embedded message is reported with its path from the thread: the row
    // [{"id":"m1"}] has an id but no thread_id, hence messages[0].thread_id. A "messages" value
    // that is not a list is an error too, while a missing one is accepted.
    const struct {
        QJsonObject row;
        const char *field;
    } failures[] = {
        {without(threadRow, "school_id"), "message_threads.school_id"},
        {with(threadRow, "child_id", "1"), "message_threads.child_id"},
        {with(threadRow, "is_closed", "\"no\""), "message_threads.is_closed"},
        {with(threadRow, "messages", "{}"), "message_threads.messages"},
        {with(threadRow, "messages", R"([{"id":"m1"}])"), "message_threads.messages[0].thread_id"},
    };
    for (const auto &c : failures)
        EXPECT_EQ(failingField([&] { MessageThread::fromRow(c.row, "me", {}, std::nullopt); }), c.field) << c.field;
}

TEST(Announcement, ReadsRowWithFallbacks)
{
    const Announcement a = Announcement::fromMap(announcementRow);
    EXPECT_FALSE(a.isUrgent());
    EXPECT_FALSE(a.classId());
    EXPECT_FALSE(a.createdByName());
    EXPECT_TRUE(a.photoKeys().isEmpty());
    EXPECT_FALSE(a.hasPhotos());
    EXPECT_EQ(a.sentAt()->time(), QTime(8, 0));
    EXPECT_EQ(a.createdAt().timeSpec(), Qt::LocalTime);
    EXPECT_FALSE(Announcement::fromMap(with(announcementRow, "sent_at", "null")).sentAt());
    // A photo_keys value that is not a list counts as no photos, but a list holding a non-string
    // is refused below, with the index of the bad element.
    EXPECT_TRUE(Announcement::fromMap(with(announcementRow, "photo_keys", "\"p1\"")).photoKeys().isEmpty());

    const Announcement full = Announcement::fromMap(
        with(with(with(announcementRow, "photo_keys", R"(["p1","p2"])"), "is_urgent", "true"), "created_by_name",
             "\"Mrs Dlamini\""));
    EXPECT_EQ(full.photoKeys(), (QStringList{"p1", "p2"}));
    EXPECT_TRUE(full.hasPhotos());
    EXPECT_TRUE(full.isUrgent());
    EXPECT_EQ(full.createdByName(), "Mrs Dlamini");

    // Optional columns are still checked when they hold a value: scheduled_at may be null, but
    // text that is no date fails.
    const struct {
        QJsonObject row;
        const char *field;
    } failures[] = {
        {without(announcementRow, "school_id"), "announcements.school_id"},
        {without(announcementRow, "created_by"), "announcements.created_by"},
        {with(announcementRow, "scheduled_at", "\"tomorrow\""), "announcements.scheduled_at"},
        {with(announcementRow, "title", "null"), "announcements.title"},
        {without(announcementRow, "created_at"), "announcements.created_at"},
        {with(announcementRow, "photo_keys", R"(["p1",2])"), "announcements.photo_keys[1]"},
    };
    for (const auto &c : failures)
        EXPECT_EQ(failingField([&] { Announcement::fromMap(c.row); }), c.field) << c.field;
}

// Since the tests can see only the id, the remaining columns are verified through the errors they
// raise.
TEST(Incident, KeepsOnlyTheIdButChecksEveryColumn)
{
    EXPECT_EQ(Incident::fromMap(incidentRow).id(), "i1");
    // The row a report is created with (no embedded child, no parent times) reads too.
    EXPECT_EQ(Incident::fromMap(
                  without(without(without(incidentRow, "children"), "parent_notified_at"), "parent_acknowledged_at"))
                  .id(),
              "i1");

    // "children" may be absent, as shown above, but an empty list in its place fails. Nothing is
    // coerced either: "yes" is no boolean and 2 is no severity.
    const struct {
        QJsonObject row;
        const char *field;
    } failures[] = {
        {with(incidentRow, "description", "null"), "incidents.description"},
        {with(incidentRow, "occurred_at", "\"this morning\""), "incidents.occurred_at"},
        {with(incidentRow, "severity", "2"), "incidents.severity"},
        {with(incidentRow, "first_aid_given", "\"yes\""), "incidents.first_aid_given"},
        {with(incidentRow, "parent_notified_at", "\"later\""), "incidents.parent_notified_at"},
        {without(incidentRow, "reported_by"), "incidents.reported_by"},
        {with(incidentRow, "children", "[]"), "incidents.children"},
        {without(incidentRow, "action_taken"), "incidents.action_taken"},
    };
    for (const auto &c : failures)
        EXPECT_EQ(failingField([&] { Incident::fromMap(c.row); }), c.field) << c.field;
}
