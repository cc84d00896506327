/*
 * Tests the application's main shell: the destinations a role and its school's modules give, the
 * change between rail and bottom bar by width, and what the sync banner tells. Tests of the whole
 * shell sign a new user in on a new school and wait for /home before they touch the widgets.
 * Banner tests without a shell use a container with fixed values, or a scope whose local database
 * they fill themselves. Results arrive through the event loop, so the tests pump events or poll
 * with waitUntil before they look. The last test starts the application over a damaged database
 * file.
 */
#include "app/core/db/database_providers.h"
#include "app/core/router/router_providers.h"
#include "app/core/sync/connectivity_providers.h"
#include "app/core/sync/day_change.h"
#include "app/core/sync/sync_notices.h"
#include "app/data/repositories/daily_log_repository.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/children/children_providers.h"
#include "app/features/classes/class_log_config_providers.h"
#include "app/features/daily_log/daily_log_providers.h"
#include "app/features/school/school_providers.h"
#include "app/features/shell/main_shell.h"
#include "app/features/shell/sync_pending_banner.h"
#include "app/l10n/locale_resolution.h"
#include "platform/core/date_time.h"
#include "platform/core/json_reader.h"
#include "platform/core/uuid.h"
#include "platform/ui/bottom_navigation_bar.h"
#include "platform/ui/navigation_rail.h"
#include "shared/shared_preferences_provider.h"
#include "tests/app/support/app_screen_fixture.h"
#include "tests/app/support/app_test_scope.h"
#include "tests/app/support/staff_school.h"
#include "tests/backend/support/backend_fixture.h"
#include "tests/support/run_task.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QScrollArea>
#include <QTest>
#include <QWheelEvent>
#include <functional>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;
using platform::desktop::ConnectionType;

namespace {

// Text that does not parse gives an empty object, so a typing error in a case would act like "{}".
SchoolModules modules(const char *settings)
{
    return SchoolModules::fromSettings(QJsonDocument::fromJson(settings).object());
}

// The order is kept, so comparing the result checks each destination's position as well as its
// presence.
QStringList labels(const QList<ShellDestination> &destinations)
{
    QStringList out;
    for (const auto &d : destinations)
        out << d.destination.label;
    return out;
}

// Signs a new user of a fresh school with the given role and settings in.
void signInToANewSchool(AppTestScope &scope, const QString &role, const char *settings)
{
    const QString school = createSchool();
    const QByteArray patch = QByteArray(R"({"settings":)") + settings + "}";
    serviceRequest("PATCH", "/rest/v1/schools?id=eq." + school, patch, {{"Content-Type", "application/json"}});
    const TestUser user = signUpUser(QStringLiteral("shell"));
    grantRole(user, school, role);
    // Settings and role are stored by now, so what loads because of the sign-in finds both in
    // place.
    runTask(authNotifierProvider.notifier(scope.container())->signInWithEmail(user.email, user.password));
}

// A signed-in user of a fresh school with the given role and settings, and
// the app's router showing the shell.
struct ShellFixture {
    // Members are destroyed in reverse order: the window with the shell inside it, then this hold
    // on the router, then the scope with its container. Another order could leave widgets alive
    // over a container that is gone.
    AppTestScope scope;
    std::shared_ptr<platform::router::Router> router;
    QWidget window;

    ShellFixture(const QString &role, const char *settings, AppTestScope::Options options = {})
        : scope(std::move(options))
    {
        // The sign-in is finished before the router is first read here, so the router starts with
        // a user present and is expected to settle at /home.
        signInToANewSchool(scope, role, settings);
        router = scope.container().read(routerProvider);
        router->attachTo(&window);
        window.resize(1280, 800);
        window.show();
        // ASSERT macros cannot be used in a constructor, so a missed /home is recorded as a
        // failure and the test body still runs.
        EXPECT_TRUE(waitUntil([&] { return router->location() == "/home"; })) << router->location().toStdString();
    }

    // Searched for at each call; null while no shell is inside the window.
    MainShell *shell() const { return window.findChild<MainShell *>(); }
};

} // namespace

TEST(MainShell, DestinationsFollowTheRoleAndTheModules)
{
    // The cases below hold references to these texts, so both must outlive the array.
    const auto en = lookupAppLocalizations(QStringLiteral("en"));
    const auto af = lookupAppLocalizations(QStringLiteral("af"));
    struct Case {
        const char *what;
        std::optional<ZumbelRole> role;
        const char *settings;
        const AppLocalizations &texts;
        QStringList expected;
    };
    // "{}" leaves messages off and photos on, which is why the plain teacher has Photos but no
    // Chat. Admin and headmaster get Classes in place of My Class, and Families and Admin besides.
    // Without a user the list is the teacher's.
    const Case cases[] = {
        {"teacher without messages",
         ZumbelRole::teacher,
         "{}",
         *en,
         {"Home", "My Class", "Calendar", "Notices", "Photos", "Profile"}},
        {"admin with every module",
         ZumbelRole::admin,
         R"({"modules":{"messages":true}})",
         *en,
         {"Home", "Classes", "Calendar", "Families", "Notices", "Chat", "Photos", "Admin", "Profile"}},
        {"headmaster without photos",
         ZumbelRole::headmaster,
         R"({"modules":{"photos":false}})",
         *en,
         {"Home", "Classes", "Calendar", "Families", "Notices", "Admin", "Profile"}},
        {"no user", std::nullopt, "{}", *en, {"Home", "My Class", "Calendar", "Notices", "Photos", "Profile"}},
        {"relief teacher in Afrikaans",
         ZumbelRole::tempTeacher,
         R"({"modules":{"messages":true}})",
         *af,
         {"Tuis", "My Klas", "Kalender", "Kennis", "Chat", "Foto's", "Profiel"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(labels(shellDestinations(c.role, modules(c.settings), c.texts)), c.expected) << c.what;

    const auto teacher = shellDestinations(ZumbelRole::teacher, modules("{}"), *en);
    EXPECT_EQ(teacher[2].branch, 2); // the third position opens the calendar branch
    // Position and branch drift apart once a destination is hidden. The admin's full list puts
    // Photos at 6 and Profile at 8; a teacher lacks Families and Chat before Photos, so Photos
    // stands at position 4 and still opens branch 6.
    EXPECT_EQ(teacher[4].branch, 6);
    EXPECT_EQ(selectedPosition(teacher, 5), 0); // a hidden branch selects the first
    // The way back from branch to position: branch 8, Profile, is the teacher's last entry, at
    // position 5.
    EXPECT_EQ(selectedPosition(teacher, 8), 5);
}

TEST(MainShell, RailOrBarByWidthAndReselectionResetsTheBranch)
{
    ShellFixture f(QStringLiteral("admin"), "{}");
    MainShell *shell = f.shell();
    ASSERT_NE(shell, nullptr);
    struct Case {
        int width;
        bool rail;
        bool extended;
    };
    // Each limit is tried on both sides: 899 and 900 for bar against rail, 1179 and 1180 for the
    // narrow against the extended rail.
    for (const Case c :
         {Case{899, false, false}, Case{900, true, false}, Case{1179, true, false}, Case{1180, true, true}}) {
        f.window.resize(c.width, 700);
        QCoreApplication::processEvents();
        // If the shell did not take the width asked for, the checks below would speak of another
        // width than the case names.
        ASSERT_EQ(shell->width(), c.width);
        EXPECT_EQ(shell->rail()->isVisibleTo(shell), c.rail) << c.width;
        EXPECT_EQ(shell->bottomBar()->isVisibleTo(shell), !c.rail) << c.width;
        EXPECT_EQ(shell->rail()->isExtended(), c.extended) << c.width;
    }

    // Classes (position 1), then a class, then Classes again: back to the list.
    emit shell->rail()->destinationSelected(1);
    ASSERT_TRUE(waitUntil([&] { return f.router->location() == "/classes"; }));
    // Pushed on the router directly, to stand one level below the branch's first page; without it
    // the second selection would have nothing to reset.
    f.router->push("/classes/c1");
    ASSERT_TRUE(waitUntil([&] { return f.router->location() == "/classes/c1"; }));
    emit shell->rail()->destinationSelected(1);
    EXPECT_TRUE(waitUntil([&] { return f.router->location() == "/classes"; })) << f.router->location().toStdString();
    EXPECT_EQ(shell->rail()->selectedIndex(), 1);
}

namespace {

// Turns the wheel over widget until visible(rect) holds, at most a few turns.
bool wheelUntil(QWidget *widget, const std::function<bool()> &shown, int direction)
{
    // The condition is tested before each turn, so a destination already in view gets no wheel
    // event. The limit of 20 ends the loop when turning does not help, and the return value then
    // tells the caller so.
    for (int turn = 0; turn < 20 && !shown(); ++turn) {
        const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
        // 120 is one notch of an ordinary mouse wheel in Qt's units. A direction of -1 turns
        // towards the user and brings later content into view, 1 goes back towards the start.
        QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, 120 * direction), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget, &wheel);
        QCoreApplication::processEvents();
    }
    return shown();
}

// The destination's area lies whole inside the bar or rail, in the window,
// and nothing of the bar's own (its header) covers it.
bool inView(platform::ui::NavigationBarBase *bar, const QRect &area, const QWidget &window)
{
    // area is in the bar's own coordinates and is moved into the window's, so the bar must be a
    // descendant of window.
    const QRect inWindow(bar->mapTo(&window, area.topLeft()), area.size());
    // The destinations are areas of the bar and not child widgets, so any child found at the
    // centre is something lying over the destination, which would also take the click.
    return bar->rect().contains(area) && window.rect().contains(inWindow) && bar->childAt(area.center()) == nullptr;
}

// The button can be brought into view: shown in the window, or inside a
// scroll area that can show it.
bool reachable(QWidget *button, const QWidget &window)
{
    // Only the nearest scroll area above the button is asked to scroll. Without one the button
    // must already be in view.
    for (QWidget *up = button->parentWidget(); up; up = up->parentWidget()) {
        if (auto *scroll = qobject_cast<QScrollArea *>(up)) {
            scroll->ensureWidgetVisible(button);
            QCoreApplication::processEvents();
            break;
        }
    }
    const QRect inWindow(button->mapTo(&window, QPoint(0, 0)), button->size());
    // visibleRegion is clipped by the parents, so a button cut off at the edge of its scroll area
    // has a smaller region than its size and does not count as reachable.
    return button->isVisible() && window.rect().contains(inWindow) &&
        button->visibleRegion().boundingRect().size() == button->size();
}

// ShellFixture over the whole application view, whose screens need its texts and theme.
struct AppShellFixture : AppScreenFixture {
    AppShellFixture(const QString &role, const char *settings)
    {
        // scope and window come from the base fixture, which is complete before this body runs;
        // the sign-in then has to happen before /home can be waited for.
        signInToANewSchool(scope, role, settings);
        waitFor(QStringLiteral("/home"));
    }
    MainShell *shell() const { return find<MainShell>(QStringLiteral("mainShell")); }
};

} // namespace

// Every destination of every staff role, at window sizes from the program's
// minimum (720 by 560) up: turned into view with the wheel where it does not
// fit, it opens its branch when clicked; Profile's Sign out can be reached.
TEST(MainShell, EveryDestinationCanBeReachedAtEveryAllowedSize)
{
    // The widths beside 900 and 1180 are tried at low heights as well, where the bar has the least
    // room for its destinations.
    const QSize sizes[] = {{720, 560},  {899, 560},  {900, 560},  {960, 560},  {1000, 680},
                           {1179, 600}, {1180, 560}, {1280, 560}, {1280, 820}, {1920, 1080}};
    // Where photos is left out it is on by default, so the headmaster has Photos here too. The
    // last role runs on the defaults alone and so has no Chat.
    const std::pair<const char *, const char *> roles[] = {
        {"admin", R"({"modules":{"messages":true,"photos":true}})"},
        {"super_admin", R"({"modules":{"messages":true,"photos":true}})"},
        {"headmaster", R"({"modules":{"messages":true}})"},
        {"teacher", R"({"modules":{"messages":true,"photos":true}})"},
        {"temp_teacher", "{}"},
    };
    for (const auto &[role, settings] : roles) {
        SCOPED_TRACE(role);
        AppShellFixture f(QString::fromLatin1(role), settings);
        MainShell *shell = f.shell();
        ASSERT_NE(shell, nullptr);
        // The destinations depend on the modules. Waiting for them here keeps the list from
        // changing in the middle of the walk below.
        ASSERT_TRUE(waitUntil([&] { return f.scope.container().read(schoolModulesProvider).hasValue(); }));
        QCoreApplication::processEvents();
        for (const QSize &size : sizes) {
            SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
            f.window.resize(size);
            QCoreApplication::processEvents();
            // Rail and bottom bar are different types, and the conditional needs one common type,
            // hence the cast to their base. Which of them is in use is asked anew for each size.
            platform::ui::NavigationBarBase *bar = shell->rail()->isVisible()
                ? static_cast<platform::ui::NavigationBarBase *>(shell->rail())
                : shell->bottomBar();
            const QList<ShellDestination> destinations = shell->destinations();
            // One position indexes both lists below, so they must be of equal length.
            ASSERT_EQ(bar->destinations().size(), destinations.size());
            // From the last to the first, so each one is turned to from the other end.
            for (qsizetype i = destinations.size() - 1; i >= 0; --i) {
                // Each click asks for another branch than the one before it, also from one size to
                // the next, where position 0 is followed by the last position. A click that did
                // nothing therefore cannot pass on an index left by an earlier one.
                const int position = int(i);
                SCOPED_TRACE(destinations[i].destination.label.toStdString());
                // The rectangle is asked for at each call because turning the wheel moves it.
                const auto shown = [&] { return inView(bar, bar->destinationRect(position), f.window); };
                // Picks the way to turn. In a rail 560 high, a destination whose top is at 600 is
                // past the middle, 280, and needs -1; one scrolled off to -40 needs 1.
                const bool below = bar->destinationRect(position).top() > bar->height() / 2;
                ASSERT_TRUE(wheelUntil(bar, shown, below ? -1 : 1)) << "out of reach";
                QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->destinationRect(position).center());
                ASSERT_TRUE(waitUntil([&] { return f.router->shell()->currentIndex() == destinations[i].branch; }))
                    << "clicking it did not open branch " << destinations[i].branch;
                // 8 is Profile's branch, the only one that holds the Sign out button.
                if (destinations[i].branch == 8) {
                    QWidget *signOut = nullptr;
                    // The branch index can change before the profile page is built and shown, so
                    // the button is searched for again until it is there. The pointer found last
                    // is the one used below.
                    ASSERT_TRUE(waitUntil([&] {
                        signOut = f.window.findChild<QWidget *>(QStringLiteral("profileSignOutButton"));
                        return signOut && signOut->isVisibleTo(&f.window);
                    }));
                    EXPECT_TRUE(reachable(signOut, f.window)) << "Sign out";
                }
            }
        }
    }
}

TEST(MainShell, BannerShowsPendingChangesAndOfflineState)
{
    ShellFixture f(QStringLiteral("teacher"), "{}");
    SyncPendingBanner *banner = f.shell()->banner();
    // Waiting for the online state first makes the later change to offline a real one and not just
    // the state at the start.
    EXPECT_TRUE(waitUntil([&] { return banner->mode() == "online"; }));
    EXPECT_FALSE(banner->isVisibleTo(f.shell()));

    // Queued writes that cannot be sent (the backend refuses unknown entities
    // only at the worker; these stay because nothing drains while we look).
    f.scope.connectivity().setTypes({ConnectionType::None});
    // The writes are queued only after the banner knows of the lost connection, so they stay in
    // the outbox to be counted.
    ASSERT_TRUE(waitUntil([&] { return banner->mode() == "offline"; }));
    EXPECT_EQ(banner->text(), "You're offline — showing cached content");
    auto outbox = f.scope.container().read(outboxServiceProvider);
    // Each delete names a row of its own, so three separate changes are waiting and the text must
    // say 3.
    for (int i = 0; i < 3; ++i)
        runTask(outbox->enqueue("sleep_entry", "delete", zumbel::platform::core::newUuidV4()));
    EXPECT_TRUE(waitUntil([&] { return banner->text() == "You're offline — 3 changes queued"; }))
        << banner->text().toStdString();
}

TEST(MainShell, ReconnectionMakesTheSchoolProvidersReload)
{
    AppTestScope::Options options;
    // Beginning offline makes the first switch to Wifi below a reconnection and not merely a
    // change from one network to another.
    options.connectivity = std::make_shared<platform::desktop::FakeConnectivitySource>(
        platform::desktop::ConnectionTypes{ConnectionType::None});
    ShellFixture f(QStringLiteral("teacher"), "{}", std::move(options));
    auto &container = f.scope.container();
    int loads = 0;
    // A reload shows itself as a loading value, so counting those counts reloads. The returned
    // handle has to stay alive for the listener to go on being called.
    auto counter = container.listen(schoolModulesProvider, [&](const auto *, const auto &v) {
        if (v.isLoading())
            ++loads;
    });
    // The class's daily-log list holds a log, and a class's configuration failed to read.
    DailyLog::Fields held;
    held.childId = QStringLiteral("child");
    held.schoolId = QStringLiteral("school");
    held.logDate = QDate::currentDate();
    // Put into the list by hand and not stored on the backend, so a list that is built anew cannot
    // contain it.
    classDailyLogNotifierProvider.notifier(container)->updateInList(DailyLog(held));
    ASSERT_EQ(container.read(classDailyLogNotifierProvider).value().size(), 1);
    const auto &config = classLogConfigProvider(QStringLiteral("not-a-class"));
    int configReads = 0;
    auto configCounter = container.listen(config, [&](const auto *, const auto &v) {
        if (v.isLoading())
            ++configReads;
    });
    // The read must have failed before the connection returns; otherwise the test would not show
    // that a failed configuration is tried again.
    ASSERT_TRUE(waitUntil([&] { return container.read(config).hasError(); }));

    f.scope.connectivity().setTypes({ConnectionType::Wifi});
    EXPECT_TRUE(waitUntil([&] { return loads >= 1; }));
    // Offline and online again with no wait between: the second return, over another kind of
    // network, must bring a second load. The counts are lower limits, because a reload for another
    // reason does no harm here.
    f.scope.connectivity().setTypes({ConnectionType::None});
    f.scope.connectivity().setTypes({ConnectionType::Ethernet});
    EXPECT_TRUE(waitUntil([&] { return loads >= 2; }));
    EXPECT_TRUE(waitUntil([&] { return configReads >= 1; })) << "a failed configuration is read again";
    // An empty list that has a value shows the notifier was reset and finished building; the log
    // put in above is gone.
    const auto list = container.read(classDailyLogNotifierProvider);
    EXPECT_TRUE(list.hasValue() && list.value().isEmpty());
}

namespace {

// A banner over the given outbox and connection, its preferences in folder.
struct BannerScope {
    // The values are captured by copy because the provider functions may run after the constructor
    // has returned. Opening the same folder again in a later scope brings back the preferences
    // written there, which is how a test plays a second run of the program.
    BannerScope(const QString &folder, bool online, qint64 pending, QList<qint64> setAside)
        : store(runTask(platform::prefs::PreferencesStore::open(folder))),
          container(
              {sharedPreferencesProvider.overrideWithValue(store),
               systemLanguagesProvider.overrideWithValue(QStringList{"en"}),
               outboxPendingCountProvider.overrideWith(
                   [pending](platform::state::Ref, platform::state::StreamSink<qint64> sink) { sink.add(pending); }),
               outboxSetAsideProvider.overrideWith(
                   [setAside](platform::state::Ref, platform::state::StreamSink<QList<PendingOperation>> sink) {
                       QList<PendingOperation> operations;
                       // Only the ids differ between the operations; the tests use them to tell
                       // changes already dismissed from new ones.
                       for (const qint64 id : setAside) {
                           PendingOperation op;
                           op.id = id;
                           op.entity = QStringLiteral("incident_child");
                           op.deadLettered = true;
                           operations.append(op);
                       }
                       sink.add(operations);
                   }),
               syncKeptNoticesProvider.overrideWith(
                   [](platform::state::Ref, platform::state::StreamSink<QList<KeptNotice>> sink) { sink.add({}); }),
               connectivityOnlineProvider.overrideWith(
                   [online](platform::state::Ref, platform::state::StreamSink<bool> sink) { sink.add(online); })})
    {
    }
    // Must stay declared before container: members are initialised in this order, and the
    // container's overrides are given the opened store.
    std::shared_ptr<platform::prefs::PreferencesStore> store;
    platform::state::ProviderContainer container;
};

} // namespace

TEST(MainShell, BannerTextsForEveryState)
{
    struct Case {
        const char *what;
        bool online;
        qint64 pending;
        QList<qint64> setAside;
        const char *mode;
        const char *text;
    };
    // The rows also fix which state wins. Offline comes before everything, even a change set
    // aside; then pending changes; then those set aside. With one pending and one set aside, only
    // the pending one is told.
    const Case cases[] = {
        {"online, nothing pending", true, 0, {}, "online", ""},
        {"online, one pending", true, 1, {}, "pending", "1 change pending sync"},
        {"online, several pending", true, 4, {}, "pending", "4 changes pending sync"},
        {"offline, nothing pending", false, 0, {}, "offline", "You're offline — showing cached content"},
        {"offline, one queued", false, 1, {}, "offline", "You're offline — 1 change queued"},
        {"online, one set aside", true, 0, {7}, "setAside", "1 change could not be sent and was set aside"},
        {"online, two set aside", true, 0, {3, 7}, "setAside", "2 changes could not be sent and were set aside"},
        {"online, one set aside and one pending", true, 1, {7}, "pending", "1 change pending sync"},
        {"offline, one set aside", false, 0, {7}, "offline", "You're offline — showing cached content"},
    };
    // All cases share one preferences folder. That is harmless because no case taps the banner, so
    // no dismissal carries over to the next.
    QTemporaryDir folder;
    for (const auto &c : cases) {
        BannerScope banners(folder.path(), c.online, c.pending, c.setAside);
        SyncPendingBanner banner(banners.container);
        // The overridden streams give their values at once, so one round of events is enough and
        // no polling is needed.
        QCoreApplication::processEvents();
        EXPECT_EQ(banner.mode(), QString(c.mode)) << c.what;
        if (*c.text) {
            EXPECT_EQ(banner.text(), QString(c.text)) << c.what;
        }
        // With a null ancestor this is the same as isVisible(), so the banner, which has no parent
        // here, must be shown itself in each mode but online.
        EXPECT_EQ(banner.isVisibleTo(nullptr), QString(c.mode) != "online") << c.what;
    }
}

// Told of the changes set aside until tapped; then only of those set aside
// later, in this run and the next.
TEST(MainShell, TheSetAsideNoticeGoesWhenTappedUntilAnotherIsSetAside)
{
    QTemporaryDir folder;
    {
        BannerScope banners(folder.path(), true, 0, {3, 7});
        SyncPendingBanner banner(banners.container);
        QCoreApplication::processEvents();
        ASSERT_EQ(banner.mode(), "setAside");
        QTest::mouseClick(&banner, Qt::LeftButton);
        EXPECT_EQ(banner.mode(), "online");
        // The tap's own write cannot be awaited from here. This later one can, and when it is done
        // the dismissal before it is stored too, so the next scope will read it.
        runTask(banners.store->setString("flush", "")); // writes land in order
    }
    {
        // A new store and container over the same folder: what was dismissed can only be known
        // from the stored preferences.
        BannerScope banners(folder.path(), true, 0, {3, 7});
        SyncPendingBanner banner(banners.container);
        QCoreApplication::processEvents();
        EXPECT_EQ(banner.mode(), "online") << "told of already";
    }
    {
        BannerScope banners(folder.path(), true, 0, {3, 7, 9});
        SyncPendingBanner banner(banners.container);
        QCoreApplication::processEvents();
        EXPECT_EQ(banner.mode(), "setAside");
        // Of 3, 7 and 9 only 9 is new since the tap, so one change is told and not three.
        EXPECT_EQ(banner.text(), "1 change could not be sent and was set aside");
    }
    {
        // A local database made anew numbers its operations from the start.
        BannerScope banners(folder.path(), true, 0, {2});
        SyncPendingBanner banner(banners.container);
        QCoreApplication::processEvents();
        // 2 is lower than the dismissed 3 and 7. Remembering only the highest id dismissed would
        // keep this change hidden from the user.
        EXPECT_EQ(banner.mode(), "setAside");
    }
}

namespace {

// Mia Botha, a child of "school".
Child::Fields miaBotha()
{
    Child::Fields mia;
    // Each call gives a new id, so a test must keep the returned fields and use the same ones for
    // the scope and for the payloads.
    mia.id = platform::core::newUuidV4();
    mia.schoolId = QStringLiteral("school");
    mia.firstName = QStringLiteral("Mia");
    mia.lastName = QStringLiteral("Botha");
    return mia;
}

// A scope speaking language in which child is the only child seen.
AppTestScope::Options seeingOnly(const Child::Fields &child, const char *language)
{
    AppTestScope::Options options;
    options.systemLanguages = {QString::fromLatin1(language)};
    // Gives the banner its child directly, so it can put a name to a child_id without a sign-in or
    // a school on the backend.
    options.overrides.push_back(visibleChildrenProvider.overrideWith(
        [child](platform::state::Ref) -> QCoro::Task<QList<Child>> { co_return QList<Child>{Child(child)}; }));
    return options;
}

// A queued write the outbox gave up on after its last attempt.
void insertSetAside(platform::sqlite::Connection &db, const QString &entity, const QString &kind,
                    const QJsonObject &payload)
{
    PendingOperationsCompanion op = PendingOperationsCompanion::insert(entity, kind, platform::core::newUuidV4());
    // The payload is kept as JSON text; it is what ties the queued row to a child and to the
    // fields changed.
    op.payloadJson = std::optional<QString>(QString::fromUtf8(platform::core::toJsonText(payload)));
    // The row goes straight into the table and no drain has run, so both the count of attempts and
    // the mark of having been given up must be set by hand.
    op.attemptCount = 5;
    op.deadLettered = true;
    db.insert(pendingOperationsDef(), op.toRecord());
}

} // namespace

// After a drain the banner names the child and the change of each write set
// aside, and each queued change another device's value kept out, with the
// value kept, in the page's language; a tap dismisses them for good.
TEST(MainShell, TheBannerNamesTheChildAndTheChangeSetAsideOrKeptOut)
{
    struct Case {
        const char *language;
        QString text;
    };
    // One line for each notice, the writes set aside before the change kept out. The first write
    // changes two fields, so its line names both, while the ids, the date and "from" in its
    // payload are not told.
    const Case cases[] = {
        {"en",
         QString::fromUtf8("Mia Botha's lunch, teacher note could not be sent and was set aside\n"
                           "Mia Botha's nap could not be sent and was set aside\n"
                           "Mia Botha was marked absent on another device — your change was not saved")},
        {"af",
         QString::fromUtf8("Mia Botha se middagete, juffrou-nota kon nie gestuur word nie en is opsy gesit\n"
                           "Mia Botha se slapie kon nie gestuur word nie en is opsy gesit\n"
                           "Mia Botha is op 'n ander toestel as afwesig gemerk — jou verandering is nie "
                           "gestoor nie")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        const Child::Fields mia = miaBotha();
        AppTestScope scope(seeingOnly(mia, c.language));
        auto &container = scope.container();
        const QString date = platform::core::formatDate(QDate::currentDate());
        const QJsonObject day{{"child_id", mia.id}, {"school_id", "school"}, {"class_id", "class"}, {"log_date", date}};
        QJsonObject lunch = day;
        lunch.insert("lunch_status", "ate_well");
        lunch.insert("teacher_note", "Ate it all");
        // The values before the change: null for both, as nothing had been entered yet.
        lunch.insert("from", QJsonObject{{"lunch_status", QJsonValue()}, {"teacher_note", QJsonValue()}});
        const QJsonObject nap{{"id", platform::core::newUuidV4()}, {"child_id", mia.id}, {"daily_log_id", "log"}};
        // Carries only which child and day it is about. What the banner says comes from the value
        // handed to recordKeptNotice below, is_present false, told as "was marked absent".
        DayChange marked;
        marked.day = day;
        // runTask returns only when the work is done, so the lambda may capture by reference. The
        // transaction lets all three rows appear together, before the banner is made.
        runTask(container.read(appDatabaseProvider)->database().run([&](platform::sqlite::Connection &db) {
            db.transaction([&] {
                for (const auto &[entity, payload] : {std::pair{"daily_log", lunch}, std::pair{"sleep_entry", nap}})
                    insertSetAside(db, QString::fromLatin1(entity), QStringLiteral("insert"), payload);
                recordKeptNotice(db, 9, marked, QJsonObject{{"is_present", false}});
            });
        }));
        SyncPendingBanner banner(container);
        // The child and the database rows are read asynchronously, so the text may pass through
        // shorter forms before it is complete.
        ASSERT_TRUE(waitUntil([&] { return banner.text() == c.text; })) << banner.text().toStdString();
        EXPECT_EQ(banner.mode(), "setAside");

        QTest::mouseClick(&banner, Qt::LeftButton);
        EXPECT_EQ(banner.mode(), "online");
        // The banner changes at once on the tap, but the kept notices are removed from the
        // database a little later, so the table is polled until it is empty.
        EXPECT_TRUE(waitUntil([&] {
            return runTask(container.read(appDatabaseProvider)->database().run([](platform::sqlite::Connection &db) {
                       return keptNotices(db);
                   }))
                .isEmpty();
        })) << "told once";
    }
}

// A mark of absence is told as what the user chose, the attendance: set
// aside, it names no absence reason beside it, and kept out by a presence
// another device stored, it names no reason of an absence that is not there.
TEST(MainShell, AMarkOfAbsenceIsToldAsTheAttendanceAlone)
{
    struct Case {
        const char *what;
        bool setAside; // else kept out
        QString text;
    };
    const Case cases[] = {
        {"set aside", true, QString::fromUtf8("Mia Botha's attendance could not be sent and was set aside")},
        {"kept out by a presence stored elsewhere", false,
         QString::fromUtf8("Mia Botha was marked present on another device — your change was not saved")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Child::Fields mia = miaBotha();
        AppTestScope scope(seeingOnly(mia, "en"));
        auto &container = scope.container();
        const QDate today = QDate::currentDate();
        // Shown present with the reason of an earlier absence ("All present"
        // keeps it), or without a log.
        const DailyLog shown = DailyLog::fromMap(QJsonObject{{"id", platform::core::newUuidV4()},
                                                             {"child_id", mia.id},
                                                             {"school_id", "school"},
                                                             {"class_id", "class"},
                                                             {"log_date", platform::core::formatDate(today)},
                                                             {"is_present", true},
                                                             {"absence_reason", "Sick"}});
        // Set aside, the mark is laid over a log that still holds the reason "Sick"; kept out,
        // there is no log beneath it. Either way the change must be told as the attendance and
        // nothing more.
        const DayChange marked = DailyLogRepository::absentOver(
            mia.id, QStringLiteral("class"), today, QStringLiteral("school"),
            c.setAside ? std::optional<DailyLog>(shown) : std::optional<DailyLog>());
        runTask(container.read(appDatabaseProvider)->database().run([&](platform::sqlite::Connection &db) {
            db.transaction([&] {
                // Each case takes just one of the two ways, so the banner has a single line and
                // its whole text can be compared.
                if (c.setAside) {
                    insertSetAside(db, QStringLiteral("daily_log"), QStringLiteral("upsert"), marked.payload());
                } else {
                    // As the drain records what another device kept: she was
                    // marked present there after an absence given "Sick".
                    recordKeptNotice(db, 9, marked,
                                     dayChoices(QJsonObject{{"is_present", true},
                                                            {"absence_reason", "Sick"},
                                                            {"arrival_time", "2026-01-05T07:00:00Z"}}));
                }
            });
        }));
        SyncPendingBanner banner(container);
        EXPECT_TRUE(waitUntil([&] { return banner.text() == c.text; })) << banner.text().toStdString();
    }
}

// The user is told how many unsent changes were carried over from the
// damaged file, or that none could be.
TEST(MainShell, ALocalDatabaseFoundDamagedIsSetAsideAndTheUserTold)
{
    struct Case {
        const char *what;
        // Runs before the application opens the file. An ASSERT inside it ends only the function
        // itself, not the test around it.
        std::function<void(const QString &documents)> damage;
        const char *message;
    };
    const Case cases[] = {
        {"nothing readable",
         [](const QString &documents) {
             QFile file(AppDatabase::filePath(documents));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             // Opening for writing alone empties the file first, so it holds nothing but these
             // bytes: no database header and no row to rescue.
             file.write(QByteArray(8192, 'Z'));
         },
         "The local database was damaged and has been replaced. Changes made offline that were not sent yet may "
         "need to be entered again."},
        {"two queued writes readable, pages 4 to 7 overwritten",
         [](const QString &documents) {
             {
                 AppDatabase db(documents);
                 for (const char *row : {"nap-1", "nap-2"})
                     runTask(db.pendingOperations().insert(PendingOperationsCompanion::insert(
                         "sleep_entry", "delete", platform::core::newUuidV4() + row)));
                 // Closed before the file is overwritten, so the two rows are in it and this
                 // connection cannot write over the damage afterwards.
                 runTask(db.close());
             }
             QFile file(AppDatabase::filePath(documents));
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             // Pages are counted from 1 and taken as 4096 bytes: the write starts at byte 12288,
             // where page 4 begins, and covers 16384 bytes, to the end of page 7. Pages 1 to 3
             // stay as they were. The file is opened for reading and writing because opening it
             // for writing alone would empty it.
             file.seek(3 * 4096);
             file.write(QByteArray(4 * 4096, 'Z'));
         },
         "The local database was damaged and has been replaced. Unsent changes kept from it, still to be sent: 2. "
         "Changes that could not be read from it may need to be entered again."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AppTestScope::Options options;
        // The test makes the directory itself, so that it can lay the damaged file there before
        // the application starts in it.
        options.directory = std::make_shared<QTemporaryDir>();
        const QString documents = platform::desktop::AppDirectories::under(options.directory->path()).documents;
        // The application has not run here yet, so the folder for the file has to be made first.
        ASSERT_TRUE(QDir().mkpath(documents));
        c.damage(documents);
        // Read before the application starts, because the file at this path is replaced then;
        // needed for the comparison with the copy set aside.
        const QByteArray damaged = [&] {
            QFile file(AppDatabase::filePath(documents));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        const StaffSchool school = freshStaffSchool(QStringLiteral("teacher"));
        AppScreenFixture f(std::move(options));
        zumbel::test::signIn(f.scope, school.staff);
        // The message is looked for once the home page is up; its wording tells which of the two
        // outcomes the application found.
        ASSERT_TRUE(f.waitFor(QStringLiteral("/home")));
        ASSERT_TRUE(f.waitForMessage(QString::fromUtf8(c.message)));
        const QString aside = f.scope.container().read(appDatabaseProvider)->database().damagedFileAside();
        ASSERT_FALSE(aside.isEmpty());
        QFile kept(aside);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        // Byte for byte the same, so whatever could not be carried over is still there in the file
        // set aside.
        EXPECT_EQ(kept.readAll(), damaged);
        auto database = f.scope.container().read(appDatabaseProvider);
        // A write followed by a read shows the replacement has its tables and works. The count of
        // exactly 1 also shows this cache began empty.
        runTask(database->sleepEntriesCache().insert(
            SleepEntriesCacheCompanion::insert(QStringLiteral("nap"), QStringLiteral("child"), QStringLiteral("log"),
                                               QStringLiteral("2025-03-04T09:00:00"))));
        EXPECT_EQ(runTask(database->sleepEntriesCache().select()).size(), 1u) << "the fresh file takes writes";
    }
}
