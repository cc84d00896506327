/*
 * Tests where the app's router takes a user, first as a plain function from sign-in state and path
 * to a target, then with a running router and a test backend. The backend tests create their own
 * accounts and schools, sign in through the auth notifier and wait for the location to settle,
 * because state and pages arrive asynchronously. The helpers in the middle list the pages that lie
 * outside the shell and press back arrows until the menu is visible again. Later checks in a test
 * build on the page and role that earlier steps left behind.
 */
#include "app/app_router.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/classes/classes_providers.h"
#include "app/features/dashboard/dashboard_providers.h"
#include "app/features/school/school_providers.h"
#include "app/features/shell/main_shell.h"
#include "platform/ui/bottom_navigation_bar.h"
#include "platform/ui/navigation_rail.h"
#include "tests/app/support/app_screen_fixture.h"
#include "tests/app/support/app_test_scope.h"
#include "tests/app/support/staff_school.h"
#include "tests/backend/support/backend_fixture.h"
#include "tests/support/run_task.h"

#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;
using platform::state::AsyncValue;

namespace {

using UserState = AsyncValue<std::optional<AppUser>>;

// Builds a signed-in user in memory, without the backend. The roles get the ids r1, r2 and so on
// in the order given and all belong to school s1; an empty list gives a user who is signed in but
// has no role.
AppUser userWith(const QStringList &roles)
{
    platform::backend::AuthUser account;
    account.id = QStringLiteral("u1");
    QList<UserSchoolRole> list;
    int n = 0;
    for (const QString &role : roles)
        list << UserSchoolRole::fromMap(
            QJsonObject{{"id", QString("r%1").arg(++n)}, {"school_id", "s1"}, {"role", role}});
    return AppUser(account, QStringLiteral("U"), std::nullopt, list);
}

} // namespace

TEST(AppRouter, SignInRedirectTable)
{
    const UserState loading = UserState::loading();
    const UserState signedOut = UserState::data(std::nullopt);
    // An error with no earlier value behind it, as when the very first load fails.
    const UserState failedFirst = UserState::error(std::make_exception_ptr(std::runtime_error("x")));
    const UserState noRole = UserState::data(userWith({}));
    const UserState parentOnly = UserState::data(userWith({"parent"}));
    const UserState teacher = UserState::data(userWith({"teacher"}));
    const UserState parentThenTeacher = UserState::data(userWith({"parent", "teacher"}));
    // A reload: the state is loading but still carries the teacher from before. It is paired with
    // /login below, where a settled teacher would be sent to /home, to show that nothing moves
    // until loading ends.
    const UserState reloadingTeacher = UserState::loading().withPrevious(teacher);

    struct Case {
        const char *what;
        // A reference to one of the states above, which outlive the table.
        const UserState &state;
        const char *path;
        const char *expected; // "" stays
    };
    // The rows pair each kind of state with pages it must leave and pages it may stay on. In the
    // last row the staff role comes second, after parent, so looking at the first role alone would
    // fail it.
    const Case cases[] = {
        {"loading stays", loading, "/splash", ""},
        {"reloading stays", reloadingTeacher, "/login", ""},
        {"signed out to login", signedOut, "/splash", "/login"},
        {"signed out stays on login", signedOut, "/login", ""},
        {"signed out deep link", signedOut, "/child/k1", "/login"},
        {"failed first load", failedFirst, "/splash", "/login"},
        {"no role to waiting", noRole, "/home", "/waiting"},
        {"no role stays waiting", noRole, "/waiting", ""},
        {"parent only is no staff", parentOnly, "/home", "/waiting"},
        {"teacher from login", teacher, "/login", "/home"},
        {"teacher from splash", teacher, "/splash", "/home"},
        {"teacher from waiting", teacher, "/waiting", "/home"},
        {"teacher stays deep", teacher, "/daily-log/c1", ""},
        {"a staff role anywhere counts", parentThenTeacher, "/waiting", "/home"},
    };
    for (const auto &c : cases) {
        // No redirect comes back as an empty optional; value_or turns it into a null string so
        // that one comparison serves both outcomes.
        const auto target = signInRedirect(c.state, c.path);
        EXPECT_EQ(target.value_or(QString()), QString(c.expected)) << c.what;
    }
}

// One long walk through a real session: signed out, signed in without a role, given a role, moving
// around, signed out again. Each part needs the state the one before it reached, so most steps are
// assertions that end the test.
TEST(AppRouter, FollowsTheSignInStateAndResolvesTheTable)
{
    const QString school = createSchool();
    const TestUser teacher = signUpUser(QStringLiteral("router"));

    AppTestScope scope;
    auto router = scope.container().read(routerProvider);
    QWidget host;
    router->attachTo(&host);
    // Nobody signed in: the splash gives way to the sign-in screen.
    ASSERT_TRUE(waitUntil([&] { return router->location() == "/login"; })) << router->location().toStdString();

    auto notifier = authNotifierProvider.notifier(scope.container());
    // The account was just created and has no role, so signing in leads to the waiting page and
    // not to Home.
    runTask(notifier->signInWithEmail(teacher.email, teacher.password));
    ASSERT_TRUE(waitUntil([&] { return router->location() == "/waiting"; })) << router->location().toStdString();

    // The waiting screen names the address to give, and "Check again" picks up a new role.
    auto *waiting = router->currentScreen();
    ASSERT_NE(waiting, nullptr);
    auto *email = waiting->findChild<QLabel *>(QStringLiteral("waitingEmail"));
    ASSERT_NE(email, nullptr);
    EXPECT_EQ(email->text(), teacher.email);
    // Granted in the backend while the waiting screen is already showing, so the click below has
    // something new to pick up.
    grantRole(teacher, school, QStringLiteral("teacher"));
    auto *checkAgain = waiting->findChild<QPushButton *>(QStringLiteral("checkAgainButton"));
    ASSERT_NE(checkAgain, nullptr);
    QTest::mouseClick(checkAgain, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return router->location() == "/home"; })) << router->location().toStdString();
    ASSERT_NE(router->shell(), nullptr);

    // go is the path asked for, lands the location expected afterwards, and screen the object name
    // of the page shown. The first two differ where a path is redirected, as /billing/families/abc
    // is to /families/abc.
    struct Case {
        const char *go;
        const char *lands;
        const char *screen;
    };
    // The ids are made up, since just the location and the screen's object name are checked.
    // Neighbouring rows land on different locations, so the wait below cannot be satisfied by the
    // page of the row before; keep that when adding rows.
    const Case cases[] = {
        {"/billing/families/abc", "/families/abc", "familyDetailScreen"},
        {"/billing/families", "/families", "familiesScreen"},
        {"/admin/classes/c9", "/admin/classes/c9", "classDetailScreen"},
        {"/classes/c1", "/classes/c1", "classDetailScreen"},
        {"/classes", "/classes", "classListScreen"},
        {"/admin/classes", "/admin/classes", "manageClassesScreen"},
        {"/admin/children", "/admin/children", "manageChildrenScreen"},
        {"/add-child?classId=c1", "/add-child?classId=c1", "addChildScreen"},
        {"/child/k1", "/child/k1", "childProfileScreen"},
        {"/incident/new?childId=k1", "/incident/new?childId=k1", "incidentReportScreen"},
        {"/photos/upload?classId=c1", "/photos/upload?classId=c1", "photoUploadScreen"},
        {"/photos/gallery", "/photos/gallery", "photoGalleryScreen"},
        {"/gallery", "/gallery", "photoGalleryScreen"},
        {"/login", "/home", "dashboardScreen"},
    };
    for (const auto &c : cases) {
        router->go(c.go);
        ASSERT_TRUE(waitUntil([&] { return router->location() == c.lands; }))
            << c.go << " -> " << router->location().toStdString();
        ASSERT_NE(router->currentScreen(), nullptr) << c.go;
        EXPECT_EQ(router->currentScreen()->objectName(), QString(c.screen)) << c.go;
    }
    // The last row left the dashboard on show, so this fails if an unknown path is ignored or sent
    // to Home.
    router->go("/no/such/page");
    EXPECT_NE(router->currentScreen()->objectName(), "dashboardScreen");

    // Signing out from anywhere returns to the sign-in screen.
    router->go("/classes/c1");
    // Started from a class page, so the return to the sign-in screen has to come from the changed
    // state and not from a further navigation.
    runTask(notifier->signOut());
    EXPECT_TRUE(waitUntil([&] { return router->location() == "/login"; })) << router->location().toStdString();
}

namespace {

// Every route of the table outside the shell (nested ones included), with the
// parameters filled in; the sign-in routes, which the redirect owns, left out.
QStringList pagesOutsideTheMenu(const platform::router::RouterConfig &config, const QHash<QString, QString> &ids)
{
    QStringList out;
    // A std::function so that the lambda can call itself for nested routes.
    const std::function<void(const platform::router::Route &, const QString &)> add =
        [&](const platform::router::Route &route, const QString &parent) {
            // Nested paths are relative: a route :id under /a becomes /a/:id.
            QString path = parent.isEmpty() ? route.path : parent + u'/' + route.path;
            static const QStringList signIn{"/splash", "/login", "/waiting"};
            if (!signIn.contains(path)) {
                // Parameters are filled in per segment, with the colon cut off to get the key:
                // :childId looks up childId. A parameter that ids lacks becomes "none", so a page
                // with a new parameter is still listed.
                QStringList segments = path.split(u'/');
                for (QString &segment : segments)
                    if (segment.startsWith(u':'))
                        segment = ids.value(segment.mid(1), QStringLiteral("none"));
                out << segments.join(u'/');
            }
            // Passes on the path with its placeholders, not the filled-in one, so children are
            // built from the pattern and filled in once.
            for (const auto &nested : route.routes)
                add(nested, path);
        };
    // Entries of the table can be of several kinds. get_if returns null for those that are not a
    // plain Route, which keeps the shell and its branches out of the list.
    for (const auto &entry : config.routes)
        if (const auto *route = std::get_if<platform::router::Route>(&entry))
            add(*route, {});
    return out;
}

// The shell on top with its rail or bar showing.
bool menuShown(const AppScreenFixture &f)
{
    // A page lying over the shell makes the router's current screen differ from the shell's
    // current branch screen. The shell may still exist underneath, so its presence alone does not
    // prove that the menu can be seen.
    const platform::router::NavigationShell *shell = f.router->shell();
    if (!shell || f.router->currentScreen() != shell->branchScreen(shell->currentIndex()))
        return false;
    // The navigator sits somewhere inside MainShell, so the loop climbs the parents until it meets
    // one. If there is none, frame ends as null and so does the cast below, and the answer is
    // false.
    QWidget *frame = shell->navigator();
    while (frame && !qobject_cast<MainShell *>(frame))
        frame = frame->parentWidget();
    auto *main = qobject_cast<MainShell *>(frame);
    // Either form of the menu will do, the rail or the bottom bar; isVisible() also needs every
    // parent widget to be visible.
    return main && main->isVisible() && (main->rail()->isVisible() || main->bottomBar()->isVisible());
}

// The back arrow the screen shows once it has been laid out, if any.
QAbstractButton *backOf(QWidget *screen)
{
    // "incidentBackButton", "childProfileBack"; not a chip named "Lower Back".
    static const QRegularExpression back(QStringLiteral("^[a-zA-Z]+Back(Button)?$"));
    // Set inside the polling lambda and kept after it; the result of waitUntil itself is not
    // needed, because null already means that nothing was found.
    QAbstractButton *found = nullptr;
    // Polls because a screen may add its arrow after loading. The first visible and enabled match
    // wins, and a screen without an arrow costs the full three seconds before null is returned.
    waitUntil(
        [&] {
            for (auto *button : screen->findChildren<QAbstractButton *>(back))
                if (!found && button->isVisible() && button->isEnabled())
                    found = button;
            return found != nullptr;
        },
        std::chrono::seconds(3));
    return found;
}

// Presses the shown screen's back arrow until the menu shows; the way taken,
// and whether it ended at the menu.
std::pair<bool, QString> walkBack(AppScreenFixture &f)
{
    QString trail = f.router->location();
    // At most six presses, so two pages whose arrows lead to each other end in a failure instead
    // of an endless loop.
    for (int step = 0; step < 6; ++step) {
        // Checked before pressing, so a page that already shows the menu counts as reached with no
        // step at all.
        if (menuShown(f))
            return {true, trail};
        QWidget *screen = f.router->currentScreen();
        QAbstractButton *back = screen ? backOf(screen) : nullptr;
        if (!back)
            return {false, trail + " (no way back)"};
        // The press may destroy the old screen. A QPointer then turns null, whereas a plain
        // pointer could by chance equal a new screen created at the same address and look like no
        // change.
        const QPointer<QWidget> before = screen;
        QTest::mouseClick(back, Qt::LeftButton);
        if (!waitUntil([&] { return f.router->currentScreen() != before.data(); }, std::chrono::seconds(2)))
            return {false, trail + " (back does nothing)"};
        // The trail collects each location on the way and becomes the failure message, so a dead
        // end can be read from the test output.
        trail += " → " + f.router->location();
    }
    // The sixth press may just have reached the menu, so it is looked at once more after the loop.
    return {menuShown(f), trail};
}

} // namespace

// Each page outside the menu, for each staff role, opened as a screen opens
// it (pushed) and as a go or a link lands on it: its back arrow leads, step
// by step, to a page with the menu.
TEST(AppRouter, EveryPageOutsideTheMenuHasAWayBackToIt)
{
    // The school, its records and the app fixture are built anew for each role, so nothing carries
    // over from one role to the next.
    for (const char *role : {"admin", "headmaster", "super_admin", "teacher", "temp_teacher"}) {
        SCOPED_TRACE(role);
        // The second argument is true for teacher and temp_teacher and false for the other three
        // roles.
        const StaffSchool school = freshStaffSchool(QString::fromLatin1(role),
                                                    QString::fromLatin1(role).endsWith("teacher"));
        const QString family = addFamily(school.schoolId, QStringLiteral("Dube"));
        const QString child = addChild(school.schoolId, school.classId, family, QStringLiteral("Ava"), "2021-04-01");
        const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
        // The fee has to exist before the assignment below, which stores its id.
        const QString fee = serviceInsert("fees",
                                          {{"school_id", school.schoolId},
                                           {"name", "Tuition"},
                                           {"due_date", QDate::currentDate().toString(Qt::ISODate)}})
                                .value("id")
                                .toString();
        const QString line = serviceInsert("fee_assignments",
                                           {{"fee_id", fee},
                                            {"child_id", child},
                                            {"base_amount", 100},
                                            {"final_amount", 100},
                                            {"status", "pending"}})
                                 .value("id")
                                 .toString();
        // Keyed by route parameter name without the colon. The plain "id" is the fee assignment's,
        // not the fee's. A route with a parameter of another name needs an entry here to open on a
        // real record.
        const QHash<QString, QString> ids{{"familyId", family},
                                          {"id", line},
                                          {"childId", child},
                                          {"classId", school.classId},
                                          {"threadId", addThread(school.schoolId, child, "Lunch", now)}};
        AppScreenFixture f;
        runTask(authNotifierProvider.notifier(f.scope.container())
                    ->signInWithEmail(school.staff.email, school.staff.password));
        ASSERT_TRUE(f.waitFor("/home"));
        // Taken from the app's own route table, so a page added there is covered without touching
        // this test.
        const QStringList pages = pagesOutsideTheMenu(appRouterConfig(f.scope.container()), ids);
        // Guards against a list that comes out empty or nearly so, with which the loop below would
        // pass without testing much.
        ASSERT_GT(pages.size(), 20);
        for (const QString &page : pages) {
            for (const bool pushed : {true, false}) {
                SCOPED_TRACE((pushed ? "pushed " : "gone to ") + page.toStdString());
                // Back to Home before each page, so that a pushed page has Home beneath it and
                // nothing is left from the previous walk.
                f.router->go("/home");
                ASSERT_TRUE(f.waitFor("/home"));
                if (pushed)
                    f.router->push(page);
                else
                    f.router->go(page);
                // Lets events that are already queued run before the walk looks at the current
                // screen; otherwise it might still see Home and count the page as reached.
                QCoreApplication::processEvents();
                const auto [reached, trail] = walkBack(f);
                // An expectation and not an assertion, so one page without a way back does not
                // hide the others.
                EXPECT_TRUE(reached) << trail.toStdString();
            }
        }
    }
}

// A role given while the user waits: "Check again" lands on the Home a
// sign-in shows, with the school's figures, classes and menu read under it,
// also when what she read under an earlier role is still held.
TEST(AppRouter, CheckAgainAfterARoleIsGivenShowsTheHomeASignInShows)
{
    // The labels in the order the rail shows them, so comparing two lists also compares the order
    // of the menu.
    const auto menuOf = [](AppScreenFixture &f) {
        QStringList labels;
        for (const auto &d : f.get<platform::ui::NavigationRail>(QStringLiteral("shellRail"))->destinations())
            labels << d.label;
        return labels;
    };
    // Runs the same steps for an account that never had a role and for one that lost a role, whose
    // earlier readings may still be held in the container.
    for (const bool hadRole : {false, true}) {
        SCOPED_TRACE(hadRole ? "a class teacher's access removed, then a headmaster's given" : "never had a role");
        const StaffSchool school = freshStaffSchool(QStringLiteral("admin"));
        const QString otherClass = createClass(school.schoolId);
        // One child in each of two classes: a teacher of the first class counts 1 and a headmaster
        // counts 2, which makes a value left over from the teacher's time visible.
        addChild(school.schoolId, school.classId, std::nullopt, QStringLiteral("Sipho"), QStringLiteral("2022-04-04"));
        addChild(school.schoolId, otherClass, std::nullopt, QStringLiteral("Lerato"), QStringLiteral("2022-05-05"));
        const TestUser member = signUpUser(QStringLiteral("waiting"));
        if (hadRole)
            grantRole(member, school.schoolId, QStringLiteral("teacher"), school.classId);

        AppScreenFixture f;
        auto &c = f.scope.container();
        runTask(authNotifierProvider.notifier(c)->signInWithEmail(member.email, member.password));
        if (hadRole) {
            // Home read as her class's teacher; then her access goes.
            ASSERT_TRUE(f.waitFor(QStringLiteral("/home")));
            // Reading the count here matters beyond the check itself: it puts the teacher's 1 into
            // the container, which the headmaster's 2 must replace later.
            EXPECT_EQ(runTask(c.future(dashboardChildrenCountProvider)), 1);
            // Switches the role off in the database directly, without the app's knowledge; the
            // reload below is what makes the app read it and move to the waiting page.
            adminSql(
                QStringLiteral("update public.user_roles set is_active = false where user_id = '%1'").arg(member.id));
            runTask(authNotifierProvider.notifier(c)->reload());
        }
        ASSERT_TRUE(f.waitFor(QStringLiteral("/waiting")));
        // The switched-off teacher role remains in the table beside the new one, so the second run
        // also checks that the active role is the one picked.
        grantRole(member, school.schoolId, QStringLiteral("headmaster"));
        f.click(QStringLiteral("checkAgainButton"));
        ASSERT_TRUE(f.waitFor(QStringLiteral("/home")));

        // Read from the container that went through the waiting page, not from a fresh one, since
        // what it still holds is the point of the test.
        const std::optional<AppUser> user = runTask(c.future(currentUserProvider));
        ASSERT_TRUE(user.has_value());
        EXPECT_EQ(user->role(), std::optional<ZumbelRole>(ZumbelRole::headmaster));
        EXPECT_EQ(user->schoolId(), std::optional<QString>(school.schoolId));
        EXPECT_EQ(runTask(c.future(dashboardChildrenCountProvider)), 2);
        // The class that came with the school and the one created above.
        EXPECT_EQ(runTask(c.future(schoolClassesProvider)).size(), 2);
        // A separate container that has never seen an earlier role; its modules are the reference
        // for the ones read after "Check again".
        AppTestScope signedIn;
        signIn(signedIn, member);
        EXPECT_EQ(runTask(c.future(schoolModulesProvider)),
                  runTask(signedIn.container().future(schoolModulesProvider)));

        // A second running app, signed in as the same member after the role was given, supplies
        // the menu to compare with.
        AppScreenFixture afterSignIn;
        runTask(authNotifierProvider.notifier(afterSignIn.scope.container())
                    ->signInWithEmail(member.email, member.password));
        ASSERT_TRUE(afterSignIn.waitFor(QStringLiteral("/home")));
        // The rails may fill in after Home is reached, so the two menus are compared until they
        // agree or the wait runs out; the message then prints both.
        ASSERT_TRUE(waitUntil([&] { return menuOf(f) == menuOf(afterSignIn); }))
            << menuOf(f).join(", ").toStdString() << " / " << menuOf(afterSignIn).join(", ").toStdString();
    }
}

// The waiting screen tells a removed access from an account never added.
TEST(AppRouter, TheWaitingScreenSaysWhetherAccessWasRemoved)
{
    // Both accounts end on the same /waiting page, so the explanation text is what tells them
    // apart. It is compared in full and has to follow the wording of the screen.
    struct Case {
        const char *name;
        bool hadRole;
        const char *explanation;
    };
    // The list lives as long as the loop, so binding k by reference is fine.
    for (const Case &k :
         {Case{"never added", false, "Your account has been created, but you haven't been added to a school yet."},
          Case{"access removed", true, "Your access to the school has been removed."}}) {
        SCOPED_TRACE(k.name);
        const TestUser member = signUpUser(QStringLiteral("waiting"));
        // The final false gives a role that does not let the member in, so the account reaches the
        // waiting page at its first sign-in and no reload is needed.
        if (k.hadRole)
            grantRole(member, createSchool(), QStringLiteral("teacher"), {}, false);
        AppScreenFixture f;
        runTask(authNotifierProvider.notifier(f.scope.container())->signInWithEmail(member.email, member.password));
        ASSERT_TRUE(f.waitFor(QStringLiteral("/waiting")));
        // The text may arrive after the page itself, hence the wait; on failure the text actually
        // shown is printed.
        EXPECT_TRUE(waitUntil([&] { return f.shown(QStringLiteral("waitingExplanation")) == k.explanation; }))
            << f.shown(QStringLiteral("waitingExplanation")).toStdString();
    }
}
