// The school's announcements and the per-device cleared list against the
// stand-in: loading by user, create and delete by state, the cleared set's
// order and its life across restarts and users.
#include "app/features/announcements/announcement_providers.h"
#include "app/features/auth/auth_providers.h"
#include "shared/shared_preferences_provider.h"
#include "tests/app/features/announcements/announcements_test_support.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_task.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;
using platform::state::AsyncValue;
using Announcements = QList<Announcement>;

namespace {

// Tests the provider of a school's announcements, which follows the signed-in user, and the list
// of cleared ids kept in the device's preferences. The helpers wrap the container: load() runs the
// provider until it has a result, while stateOf() and cleared() give what is held at that moment.
// One AppTestScope acts as one run of the app, so a restart is a second scope built from the
// options of the first.
Announcements load(AppTestScope &scope)
{
    return runTask(scope.container().future(announcementsNotifierProvider));
}

// Keeps the order, so comparing two id lists also compares how the announcements are sorted.
QStringList idsOf(const Announcements &list)
{
    QStringList ids;
    for (const Announcement &a : list)
        ids << a.id();
    return ids;
}

std::shared_ptr<AnnouncementsNotifier> notifier(AppTestScope &scope)
{
    return announcementsNotifierProvider.notifier(scope.container());
}

// Returned by value, so a test can keep the state from before a call and compare it with the one
// after.
AsyncValue<Announcements> stateOf(AppTestScope &scope)
{
    return scope.container().read(announcementsNotifierProvider);
}

QStringList cleared(AppTestScope &scope)
{
    return scope.container().read(staffClearedAnnouncementIdsProvider);
}

std::shared_ptr<StaffClearedNotifier> clearedNotifier(AppTestScope &scope)
{
    return staffClearedAnnouncementIdsProvider.notifier(scope.container());
}

NewAnnouncement notice(const QString &title)
{
    return NewAnnouncement{title, QStringLiteral("Body"), std::nullopt, false, std::nullopt, {}};
}

// Counts in the table and not in the notifier's list, so a create that changed only the list would
// give 0.
int rowsTitled(const StaffSchool &school, const QString &title)
{
    return int(
        serviceSelect(QStringLiteral("announcements?school_id=eq.%1&title=eq.%2").arg(school.schoolId, title)).size());
}

} // namespace

TEST(AnnouncementsNotifier, WithoutUserOrRoleTheListIsEmptyAndCreateDoesNothing)
{
    const StaffSchool school = freshStaffSchool(QStringLiteral("admin"));
    // The announcement exists in the table, so an empty list below means that it was not handed
    // out, not that there was none.
    addAnnouncement(school, {});
    const TestUser roleless = signUpUser(QStringLiteral("roleless"));

    for (const bool signedIn : {false, true}) {
        SCOPED_TRACE(signedIn ? "a user without roles" : "nobody signed in");
        AppTestScope scope;
        if (signedIn)
            signIn(scope, roleless);
        load(scope);
        const AsyncValue<Announcements> first = stateOf(scope);
        // Having no user or no role is a normal state with an empty list, not an error and not
        // endless loading.
        EXPECT_EQ(first.form(), AsyncValue<Announcements>::Form::Data);
        EXPECT_TRUE(first.value().isEmpty());
        const QString title = uniqueName(QStringLiteral("nobody"));
        runTask(notifier(scope)->create(notice(title)));
        EXPECT_TRUE(load(scope).isEmpty());
        EXPECT_EQ(rowsTitled(school, title), 0);
    }
}

TEST(AnnouncementsNotifier, CreateAndDeleteChangeTheListOnlyWhileItHoldsData)
{
    const StaffSchool school = freshStaffSchool(QStringLiteral("admin"));
    const QString existing = addAnnouncement(school, {});

    enum class Held { Data, FirstLoad, Failed };
    struct Case {
        const char *what;
        Held held;
    };
    const Case cases[] = {{"loaded", Held::Data}, {"still loading", Held::FirstLoad}, {"failed", Held::Failed}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AppTestScope scope;
        signIn(scope, school.staff);
        ASSERT_TRUE(load(scope).size() >= 1);
        // The list is loaded for real first and its state is then overwritten. The user and the
        // school are therefore in place when create() runs, and only the held state differs
        // between the cases.
        auto element = scope.container().elementFor(announcementsNotifierProvider);
        if (c.held == Held::FirstLoad)
            element->setValue(AsyncValue<Announcements>::loading(), false);
        if (c.held == Held::Failed)
            element->setValue(AsyncValue<Announcements>::error(std::make_exception_ptr(std::runtime_error("down"))));
        // Taken after the overwriting, because the later checks ask whether the calls changed this
        // state, including whether it holds a value.
        const AsyncValue<Announcements> before = stateOf(scope);

        const QString title = uniqueName(QStringLiteral("created"));
        runTask(notifier(scope)->create(notice(title)));
        // The row is written in all three cases; what depends on the state is the change to the
        // list.
        EXPECT_EQ(rowsTitled(school, title), 1);
        const AsyncValue<Announcements> afterCreate = stateOf(scope);
        // The id comes from the table, since the held list has it in just one of the three cases.
        const QString createdId = serviceSelect(QStringLiteral("announcements?title=eq.") + title)
                                      .at(0)
                                      .toObject()
                                      .value(QStringLiteral("id"))
                                      .toString();
        runTask(notifier(scope)->deleteAnnouncement(createdId));
        EXPECT_EQ(rowsTitled(school, title), 0);
        const AsyncValue<Announcements> afterDelete = stateOf(scope);

        if (c.held == Held::Data) {
            // The new announcement goes to the front. Each round deletes its own, so the existing
            // one is the only other entry.
            EXPECT_EQ(idsOf(afterCreate.value()), QStringList({createdId, existing}));
            EXPECT_EQ(afterCreate.value().first().title(), title);
            EXPECT_EQ(idsOf(afterDelete.value()), QStringList{existing});
        } else {
            // A loading or failed state must not turn into data here: a list with nothing but the
            // new announcement would pass for the school's whole list.
            for (const auto &after : {afterCreate, afterDelete}) {
                EXPECT_EQ(after.form(), before.form());
                EXPECT_EQ(after.hasValue(), before.hasValue());
            }
        }
    }
}

TEST(AnnouncementsNotifier, CreateAfterFiftyGivesFiftyOneAndUnknownDeleteKeepsTheList)
{
    const StaffSchool school = freshStaffSchool(QStringLiteral("headmaster"));
    // The rows are one second apart, so their order is definite and "Old 54" is the newest.
    // Starting a day back keeps them all older than the one created below.
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-1);
    for (int i = 0; i < 55; ++i) {
        AnnouncementRow row;
        row.title = QStringLiteral("Old %1").arg(i);
        row.createdAt = start.addSecs(i);
        addAnnouncement(school, row);
    }
    AppTestScope scope;
    signIn(scope, school.staff);
    const Announcements loaded = load(scope);
    ASSERT_EQ(loaded.size(), 50);
    EXPECT_EQ(loaded.first().title(), QStringLiteral("Old 54"));

    runTask(notifier(scope)->create(notice(QStringLiteral("Fresh"))));
    const Announcements grown = stateOf(scope).value();
    // Fifty limits what is loaded, not what the list may hold: the new entry goes in front and
    // none is dropped, so 50 becomes 51.
    ASSERT_EQ(grown.size(), 51);
    EXPECT_EQ(grown.first().title(), QStringLiteral("Fresh"));
    EXPECT_EQ(idsOf(grown.mid(1)), idsOf(loaded));

    // No announcement has this id, so the delete finds nothing and the list must stay as it was.
    runTask(notifier(scope)->deleteAnnouncement(QStringLiteral("00000000-0000-4000-8000-000000000000")));
    EXPECT_EQ(idsOf(stateOf(scope).value()), idsOf(grown));
}

TEST(AnnouncementsNotifier, AnotherUserReloadsWhileARefreshKeepsTheList)
{
    const StaffSchool first = freshStaffSchool(QStringLiteral("admin"));
    const StaffSchool second = freshStaffSchool(QStringLiteral("teacher"));
    const QString firstId = addAnnouncement(first, {});
    const QString secondId = addAnnouncement(second, {});
    AppTestScope scope;
    signIn(scope, first.staff);
    // Watched, as a screen would.
    auto subscription = scope.container().listen(announcementsNotifierProvider, [](auto *, const auto &) {});
    EXPECT_EQ(idsOf(load(scope)), QStringList{firstId});

    // After a refresh the state is loading but the notifier does not report a reload, so the old
    // list stays on show. A change of user does report one, because the old list belongs to
    // another school.
    scope.container().invalidate(announcementsNotifierProvider);
    EXPECT_TRUE(stateOf(scope).isLoading());
    EXPECT_FALSE(notifier(scope)->isReloading()) << "a refresh keeps showing the list";
    EXPECT_EQ(idsOf(load(scope)), QStringList{firstId});

    signIn(scope, second.staff);
    // The start of the reload has to be seen first. Otherwise the next wait could pass at once on
    // the first user's finished state.
    EXPECT_TRUE(waitUntil([&] { return notifier(scope)->isReloading(); }));
    EXPECT_TRUE(waitUntil([&] {
        const auto state = stateOf(scope);
        return !state.isLoading() && !notifier(scope)->isReloading();
    }));
    EXPECT_EQ(idsOf(stateOf(scope).value()), QStringList{secondId});
}

TEST(AnnouncementsNotifier, OfflineTheCachedListShows)
{
    const StaffSchool school = freshStaffSchool(QStringLiteral("teacher"), true);
    const QString a = addAnnouncement(school, {});
    AppTestScope online;
    signIn(online, school.staff);
    const QStringList onlineIds = idsOf(load(online));
    EXPECT_EQ(onlineIds, QStringList{a});

    // Built from the online scope, whose load above has filled the cache that is read here.
    auto offline = offlineScope(online);
    LogCapture log;
    EXPECT_EQ(idsOf(load(*offline)), onlineIds);
    EXPECT_EQ(stateOf(*offline).form(), AsyncValue<Announcements>::Form::Data);
    // The single line shows that the list came from the cache, and that the cache was used once.
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("[Announcements] offline → cache: ")).size(), 1);
}

TEST(StaffClearedNotifier, KeepsOrderAndSurvivesARestart)
{
    AppTestScope scope;
    EXPECT_TRUE(cleared(scope).isEmpty()) << "no stored list: nothing cleared";
    // After b, a and c, clearing b again neither adds it twice nor moves it, which gives b, a, c.
    // Removing a leaves b, c, and removing an id that is not there changes nothing.
    auto ids = clearedNotifier(scope);
    runTask(ids->clear(QStringLiteral("b")));
    runTask(ids->clear(QStringLiteral("a")));
    runTask(ids->clear(QStringLiteral("c")));
    runTask(ids->clear(QStringLiteral("b")));
    EXPECT_EQ(cleared(scope), QStringList({"b", "a", "c"}));
    runTask(ids->unclear(QStringLiteral("a")));
    runTask(ids->unclear(QStringLiteral("gone")));
    EXPECT_EQ(cleared(scope), QStringList({"b", "c"}));

    AppTestScope restarted(scope.restartOptions());
    // The stored value is read directly as well, so the order is checked in the preferences and
    // not just in the notifier.
    EXPECT_EQ(restarted.preferences()->getStringList(StaffClearedNotifier::preferenceKey()), QStringList({"b", "c"}));
    EXPECT_EQ(cleared(restarted), QStringList({"b", "c"}));
}

TEST(StaffClearedNotifier, AFailedWriteLeavesTheSetChangedForTheRun)
{
    AppTestScope scope;
    runTask(clearedNotifier(scope)->clear(QStringLiteral("kept")));
    // The preferences folder turns into a file: no write can land.
    const QString folder = QFileInfo(scope.preferences()->filePath()).absolutePath();
    ASSERT_TRUE(QDir(folder).rename(folder, folder + QStringLiteral(".away")));
    {
        // Only a file at the folder's path is needed, so the block creates it and closes it at
        // once.
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    LogCapture log;
    runTask(clearedNotifier(scope)->clear(QStringLiteral("unstored")));
    EXPECT_EQ(cleared(scope), QStringList({"kept", "unstored"}));
    // The failed write is logged and not thrown, as runTask would have passed an exception on to
    // the test.
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().at(0).startsWith("[Announcements] cleared list not stored: "));

    // The real folder has to be back before the restart, or the new scope would not find what was
    // stored earlier.
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir(folder).rename(folder + QStringLiteral(".away"), folder));
    AppTestScope restarted(scope.restartOptions());
    // "unstored" was held in the first scope's memory only, so it is gone after the restart.
    EXPECT_EQ(cleared(restarted), QStringList{"kept"});
}

TEST(StaffClearedNotifier, IsSharedByEveryoneSigningInOnTheDevice)
{
    StaffSchool school = freshStaffSchool(QStringLiteral("teacher"));
    const QString read = addAnnouncement(school, {});
    const QString unread = addAnnouncement(school, {});
    const TestUser colleague = signUpUser(QStringLiteral("colleague"));
    grantRole(colleague, school.schoolId, QStringLiteral("headmaster"));

    AppTestScope scope;
    signIn(scope, school.staff);
    load(scope);
    // The id is stored for the device and not for the user, so neither the sign-out nor the
    // colleague's sign-in removes it.
    runTask(clearedNotifier(scope)->clear(read));
    runTask(scope.client().auth().signOut());

    AppTestScope nextRun(scope.restartOptions());
    signIn(nextRun, colleague);
    auto subscription = nextRun.container().listen(announcementsNotifierProvider, [](auto *, const auto &) {});
    // Both announcements have to load: clearing one does not take it out of this list, as the
    // cleared ids are kept apart from it.
    EXPECT_TRUE(waitUntil([&] {
        const auto state = stateOf(nextRun);
        return !state.isLoading() && state.hasValue() && state.value().size() == 2;
    }));
    EXPECT_EQ(cleared(nextRun), QStringList{read});
    EXPECT_TRUE(idsOf(stateOf(nextRun).value()).contains(unread));
}
