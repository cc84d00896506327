// The announcements screen: sections by the cleared list, what each role may
// do, the swipe that clears, relative times, the detail sheet and deletion.
#include "app/features/announcements/announcement_detail.h"
#include "app/features/announcements/announcement_tile.h"
#include "app/features/announcements/dismissible_announcement_tile.h"
#include "app/l10n/app_localizations.h"
#include "platform/ui/status_pill.h"
#include "tests/app/features/announcements/announcements_screen_fixture.h"
#include "tests/app/support/rewriting_transport.h"
#include "tests/support/log_capture.h"

#include <QPushButton>
#include <functional>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

// Keeps the order of the tiles, so comparing the result checks the sorting as well as the
// contents.
QStringList titles(const QList<AnnouncementTile *> &tiles)
{
    QStringList out;
    for (auto *tile : tiles)
        out << tile->announcement().title();
    return out;
}

// Active rows wrap their tile in a dismissible one, while past rows are plain tiles; unwrapping
// here lets both sections be compared through titles().
QStringList activeTitles(AnnouncementsScreen *screen)
{
    QList<AnnouncementTile *> tiles;
    for (auto *tile : screen->activeTiles())
        tiles << tile->tile();
    return titles(tiles);
}

// A missing badge and a hidden one both count as not shown. Visibility is judged relative to the
// tile, so hidden ancestors of the tile play no part.
bool urgentBadgeShown(AnnouncementTile *tile)
{
    auto *badge = tile->findChild<QWidget *>(QStringLiteral("announcementUrgentBadge"));
    return badge && badge->isVisibleTo(tile);
}

} // namespace

// Each case stores its rows, opens the list with a given cleared set, checks both sections and
// then opens the urgent announcement to check what its detail offers.
TEST(AnnouncementsScreen, SectionsBannerBadgesAndActionsFollowListClearedSetAndRole)
{
    struct Case {
        const char *what;
        QString role;
        // Compared with zero only: a positive count stores the same two rows.
        int announcements; // "Urgent" (urgent, newest), then "Older"
        QStringList clearedOf; // titles cleared on the device
        bool clearUnknownId; // a cleared id that matches nothing
        QStringList active;
        QStringList past;
        bool banner;
        QString pastHeader;
        bool urgentBadgeOnActive;
        bool deleteOffered;
    };
    const Case cases[] = {
        {"admin, nothing cleared", "admin", 2, {}, true, {"Urgent", "Older"}, {}, false, {}, true, true},
        {"super admin, one cleared",
         "super_admin",
         2,
         {"Older"},
         false,
         {"Urgent"},
         {"Older"},
         false,
         "Past (1)",
         true,
         true},
        {"teacher, all cleared",
         "teacher",
         2,
         {"Urgent", "Older"},
         true,
         {},
         {"Urgent", "Older"},
         true,
         "Past (2)",
         false,
         false},
        {"headmaster", "headmaster", 2, {"Older"}, false, {"Urgent"}, {"Older"}, false, "Past (1)", true, false},
        {"relief teacher, nothing at all", "temp_teacher", 0, {}, true, {}, {}, false, {}, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new school for each case keeps the rows of one case out of the list of the next.
        AnnouncementsFixture f(c.role);
        // Maps title to id, because the cases name titles while the device's cleared list holds
        // ids.
        QHash<QString, QString> ids;
        if (c.announcements > 0) {
            AnnouncementRow older;
            older.title = QStringLiteral("Older");
            // Two hours back (7200 s), so this row sorts below "Urgent", which keeps the default
            // creation time of now.
            older.createdAt = QDateTime::currentDateTimeUtc().addSecs(-7200);
            ids.insert(older.title, addAnnouncement(f.school, older));
            AnnouncementRow urgent;
            urgent.title = QStringLiteral("Urgent");
            urgent.urgent = true;
            ids.insert(urgent.title, addAnnouncement(f.school, urgent));
        }
        QStringList cleared;
        for (const QString &title : c.clearedOf)
            cleared << ids.value(title);
        // An id without a row must change nothing: the admin case still has both tiles active, and
        // the relief teacher still gets the empty state instead of the all-cleared banner.
        if (c.clearUnknownId)
            cleared << QStringLiteral("00000000-0000-4000-8000-00000000dead");
        f.open(cleared);
        AnnouncementsScreen *screen = f.screen();

        EXPECT_TRUE(f.visible("newAnnouncementButton")) << "every role sees New";
        // Without rows there is no tile to open, so the case ends before the section and detail
        // checks.
        if (c.announcements == 0) {
            EXPECT_TRUE(f.visible("announcementsEmpty"));
            EXPECT_FALSE(f.visible("announcementsAllCleared"));
            EXPECT_FALSE(f.visible("announcementsPastHeader"));
            continue;
        }
        EXPECT_FALSE(f.visible("announcementsEmpty"));
        EXPECT_EQ(activeTitles(screen), c.active);
        EXPECT_EQ(titles(screen->pastTiles()), c.past);
        EXPECT_EQ(f.visible("announcementsAllCleared"), c.banner);
        EXPECT_EQ(f.shown("announcementsPastTitle"), c.pastHeader);
        // The flag applies only to tiles that are urgent themselves: in the admin case "Urgent"
        // expects true && true, while "Older" expects false && true, so no badge.
        for (auto *tile : screen->activeTiles())
            EXPECT_EQ(urgentBadgeShown(tile->tile()), tile->tile()->announcement().urgent() && c.urgentBadgeOnActive);
        for (auto *tile : screen->pastTiles()) {
            EXPECT_FALSE(urgentBadgeShown(tile)) << "a past tile is never urgent";
            EXPECT_EQ(tile->findChild<QWidget *>("announcementBadge")->property("icon").toString(), "campaign");
        }

        // The detail of the urgent one: banner only while active; delete only for the two admin roles.
        const bool urgentCleared = c.clearedOf.contains(QStringLiteral("Urgent"));
        // "Urgent" is the newest row, so it comes first in whichever section holds it: the past
        // one for the teacher case, the active one for the other cases with rows.
        AnnouncementTile *urgentTile = urgentCleared ? screen->pastTiles().first()
                                                     : screen->activeTiles().first()->tile();
        QTest::mouseClick(urgentTile, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return f.inModal("announcementDetail") != nullptr; }));
        // These four look for the widget's existence, not its visibility: an action that is not
        // offered must be absent from the sheet altogether.
        EXPECT_EQ(f.inModal("urgentNoticeBanner") != nullptr, !urgentCleared);
        EXPECT_EQ(f.inModal("deleteAnnouncementButton") != nullptr, c.deleteOffered);
        EXPECT_EQ(f.inModal("markAsReadButton") != nullptr, !urgentCleared);
        EXPECT_EQ(f.inModal("moveBackButton") != nullptr, urgentCleared);
        // Closes the sheet before the fixture of this case is torn down at the end of the loop
        // body.
        f.app->host()->dismissAllModals();
        f.settle();
    }
}

// Three drags on the same tile: two that must leave it active, then one that clears it. The
// cleared list is read after each to tell them apart.
TEST(AnnouncementsScreen, ASwipeFromRightToLeftClearsAndIsRefused)
{
    AnnouncementsFixture f(QStringLiteral("teacher"));
    AnnouncementRow row;
    row.title = QStringLiteral("Swipe me");
    const QString id = addAnnouncement(f.school, row);
    f.open();
    ASSERT_EQ(f.screen()->activeTiles().size(), 1);
    DismissibleAnnouncementTile *dismissible = f.screen()->activeTiles().first();
    AnnouncementTile *tile = dismissible->tile();
    // Begins 20 pixels inside the right edge, which leaves nearly the full width for a pull to the
    // left.
    const QPoint start(tile->width() - 20, tile->height() / 2);

    // Moves in the row's own coordinates (the tile itself moves); the release
    // goes to the tile where it then stands.
    const auto drag = [&](int dx, int steps, const std::function<void(int)> &during) {
        QTest::mousePress(tile, Qt::LeftButton, {}, start);
        for (int step = 1; step <= steps; ++step) {
            // QTest takes positions local to the tile, so the distance the tile has already moved
            // is subtracted. With dx -200 in 10 steps, step 5 means 100 pixels to the left; if the
            // tile already stands at x -80, the local offset is -20.
            QTest::mouseMove(tile, start + QPoint(dx * step / steps - tile->x(), 0));
            if (during)
                during(step);
        }
        QTest::mouseRelease(tile, Qt::LeftButton, {}, start + QPoint(dx - tile->x(), 0));
    };

    // Too short a pull, then one from left to right: neither clears.
    for (const int dx : {-tile->width() / 5, tile->width() / 2}) {
        // A fifth of the width to the left is below the clearing distance, and half the width to
        // the right is long enough but in the wrong direction. Both must return the tile to 0 and
        // store nothing.
        drag(dx, 5, {});
        EXPECT_EQ(tile->x(), 0);
        EXPECT_TRUE(f.cleared().isEmpty());
    }

    drag(-tile->width() * 2 / 3, 10, [&](int step) {
        // Half of two thirds is a third of the width, so the tile is checked in the middle of the
        // pull, while the button is still down.
        if (step == 5) {
            EXPECT_LT(tile->x(), 0) << "the tile follows the pointer";
            EXPECT_TRUE(f.visible("announcementClearBackground"));
            EXPECT_EQ(f.shown("announcementClearLabel"), "Clear");
        }
    });
    // Read before any waiting, because the redraw that follows takes the row out of the active
    // section and the tile may go with it.
    EXPECT_EQ(tile->x(), 0) << "the swipe is refused: the tile snaps back";
    // The id is expected in the list as soon as the button is released; the sections follow with a
    // later redraw, hence the wait on the next line.
    EXPECT_EQ(f.cleared(), QStringList{id});
    EXPECT_TRUE(waitUntil([&] { return f.screen()->pastTiles().size() == 1; }));
    EXPECT_TRUE(f.screen()->activeTiles().isEmpty());
    EXPECT_TRUE(f.visible("announcementsAllCleared"));
}

// The current time is passed in, so the limits between units can be hit to the second without
// depending on the clock.
TEST(AnnouncementsScreen, TimeAgoInWholeUnits)
{
    const QDateTime now(QDate(2026, 3, 20), QTime(12, 0));
    struct Case {
        qint64 secondsAgo;
        const char *en;
        const char *af;
    };
    // Units round down, and each pair sits on both sides of a limit: 3599 s is still 59 minutes
    // and 3600 s is 1 hour; 86399 s is 23 hours and 86400 s is 1 day. From seven full days on the
    // date replaces the count: 20 March less 7 days gives "13 Mar".
    const Case cases[] = {
        {0, "0m ago", "0m gelede"},          {59 * 60 + 59, "59m ago", "59m gelede"},
        {60 * 60, "1h ago", "1u gelede"},    {24 * 3600 - 1, "23h ago", "23u gelede"},
        {24 * 3600, "1d ago", "1d gelede"},  {7 * 24 * 3600 - 1, "6d ago", "6d gelede"},
        {7 * 24 * 3600, "13 Mar", "13 Mar"},
    };
    const auto en = lookupAppLocalizations(QStringLiteral("en"));
    const auto af = lookupAppLocalizations(QStringLiteral("af"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.secondsAgo);
        const QDateTime created = now.addSecs(-c.secondsAgo);
        EXPECT_EQ(AnnouncementTile::timeAgo(*en, created, now), QString::fromUtf8(c.en));
        EXPECT_EQ(AnnouncementTile::timeAgo(*af, created, now), QString::fromUtf8(c.af));
    }
}

TEST(AnnouncementsScreen, DetailShowsTheSentTimeOrElseTheCreationTime)
{
    AnnouncementsFixture f(QStringLiteral("admin"));
    f.open();
    // Built in local time, the same terms the sheet is expected to show, so the expected texts
    // need no conversion between zones.
    const QDateTime created(QDate(2026, 2, 3), QTime(8, 5));
    for (const bool sent : {true, false}) {
        SCOPED_TRACE(sent ? "sent" : "scheduled");
        Announcement::Fields fields;
        fields.id = QStringLiteral("a-1");
        fields.title = QStringLiteral("Notice");
        fields.body = QStringLiteral("Body");
        fields.createdAt = created;
        // One hour after creation, so the text reveals which time was used: 09:05 is the sent time
        // and 08:05 the creation time. Without sentAt the status must read "Scheduled".
        if (sent)
            fields.sentAt = created.addSecs(3600);
        fields.createdByName = sent ? std::optional<QString>(QStringLiteral("Thandi")) : std::nullopt;
        // Opened from an announcement made in memory, which allows exact times and needs no stored
        // row.
        f.screen()->openDetail(Announcement(fields), false);
        ASSERT_TRUE(waitUntil([&] { return f.inModal("announcementDetail") != nullptr; }));
        auto *time = f.inModal<QLabel>("announcementDetailTimeText");
        ASSERT_NE(time, nullptr);
        EXPECT_EQ(time->text(),
                  sent ? QStringLiteral("3 February 2026 · 09:05") : QStringLiteral("3 February 2026 · 08:05"));
        EXPECT_EQ(f.inModal<QLabel>("announcementDetailStatus")->text(), sent ? "Sent" : "Scheduled");
        EXPECT_EQ(f.inModal("announcementDetailAuthor") != nullptr, sent) << "the author row only with a name";
        // The first sheet has to be gone before the second pass, or the wait for
        // "announcementDetail" would be met by the old one.
        f.app->host()->dismissAllModals();
        f.settle();
    }
}

// One row goes through the whole round: active to past, back to active, then deleted. Each step
// starts from the state the one before it left.
TEST(AnnouncementsScreen, MarkAsReadMoveBackAndDeleteFromTheDetail)
{
    AnnouncementsFixture f(QStringLiteral("admin"));
    const QString id = addAnnouncement(f.school, {});
    f.open();
    // Takes the tile as an argument because the sections change after each action; callers fetch
    // the current tile just before opening it.
    auto openFirst = [&](AnnouncementTile *tile) {
        QTest::mouseClick(tile, Qt::LeftButton);
        return waitUntil([&] { return f.inModal("announcementDetail") != nullptr; });
    };
    ASSERT_TRUE(openFirst(f.screen()->activeTiles().first()->tile()));
    QTest::mouseClick(f.inModal("markAsReadButton"), Qt::LeftButton);
    // Waits for the sheet to close as well, so that the next openFirst() does not find this one
    // still up.
    EXPECT_TRUE(waitUntil([&] { return f.screen()->pastTiles().size() == 1 && f.top() == nullptr; }));
    EXPECT_EQ(f.cleared(), QStringList{id});

    ASSERT_TRUE(openFirst(f.screen()->pastTiles().first()));
    QTest::mouseClick(f.inModal("moveBackButton"), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return f.screen()->activeTiles().size() == 1; }));
    EXPECT_TRUE(f.cleared().isEmpty());

    ASSERT_TRUE(openFirst(f.screen()->activeTiles().first()->tile()));
    QTest::mouseClick(f.inModal("deleteAnnouncementButton"), Qt::LeftButton);
    // The list empties after a single click, with no further button pressed in between.
    EXPECT_TRUE(waitUntil([&] { return f.visible("announcementsEmpty"); })) << "no confirmation step";
    // Asks the backend directly: the row must be gone there, not just from the screen.
    EXPECT_TRUE(serviceSelect(QStringLiteral("announcements?id=eq.") + id).isEmpty());
}

TEST(AnnouncementsScreen, ARefusedDeleteKeepsTheItemAndLogsOneLine)
{
    auto transport = std::make_shared<RewritingTransport>();
    // Only a DELETE on the announcements table gets the made-up 500. The empty answer leaves other
    // requests alone, so signing in and loading the list work as usual.
    transport->answer =
        [](const platform::backend::HttpRequest &request) -> std::optional<platform::backend::HttpResponse> {
        if (RewritingTransport::isTable(request, "DELETE", QStringLiteral("announcements")))
            return RewritingTransport::jsonResponse(500, R"({"message":"refused"})");
        return std::nullopt;
    };
    AppTestScope::Options options;
    // Has to be set before the fixture is constructed, as the app scope takes its options there.
    options.transport = transport;
    AnnouncementsFixture f(QStringLiteral("super_admin"), false, options);
    const QString id = addAnnouncement(f.school, {});
    f.open();
    QTest::mouseClick(f.screen()->activeTiles().first()->tile(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return f.inModal("deleteAnnouncementButton") != nullptr; }));
    // Starts after the sheet is open, so only lines logged from the delete onwards are counted.
    LogCapture log;
    QTest::mouseClick(f.inModal("deleteAnnouncementButton"), Qt::LeftButton);
    // The log line is the only sign of the failure, since the screen is expected to stay as it
    // was.
    EXPECT_TRUE(waitUntil([&] { return !log.linesStartingWith("[Announcements] delete failed: ").isEmpty(); }));
    f.settle();
    // Counted again after settling, so that a second line from the same failure would be noticed.
    EXPECT_EQ(log.linesStartingWith("[Announcements] delete failed: ").size(), 1);
    EXPECT_EQ(f.screen()->activeTiles().size(), 1);
    EXPECT_TRUE(f.message().isEmpty()) << "nothing on screen";
    EXPECT_EQ(serviceSelect(QStringLiteral("announcements?id=eq.") + id).size(), 1);
}
