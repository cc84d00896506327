// Navigation stacks: go / push / pop, awaited results, the shell's branches.
#include "app_like_routes.h"
#include "tests/support/run_task.h"

#include <QDateTime>
#include <QPointer>
#include <QSignalSpy>
#include <QStackedWidget>
#include <gtest/gtest.h>

using namespace zumbel::platform::router;
using namespace zumbel::platform::router::test;
using zumbel::test::runTask;

namespace {

// Members are destroyed in reverse order, so the router goes before the routes. Its config still
// consults them: tests change routes.signIn on a running router and expect the redirect to follow.
class RouterNavigation : public ::testing::Test {
protected:
    AppLikeRoutes routes;
    std::unique_ptr<Router> router;

    // signIn has to be set before the router is built, because the constructor already resolves
    // the initial location. Calling start() again replaces the router, which gives a loop a fresh
    // one per pass.
    void start(SignIn signIn = SignIn::WithRole)
    {
        routes.signIn = signIn;
        router = std::make_unique<Router>(routes.config());
    }
    // A screen that is no probe, such as a plain QLabel, makes asProbe return null, and its
    // objectName is used instead.
    QString screenName() const
    {
        auto *screen = asProbe(router->currentScreen());
        return screen ? screen->name : router->currentScreen()->objectName();
    }
};

} // namespace

// Each branch keeps its own stack of live widgets; switching branches only changes which stack is
// visible. The QPointers turn null when their widget is deleted, so they tell a kept screen from a
// rebuilt one.
TEST_F(RouterNavigation, BranchStacksAreKeptAcrossBranchSwitches)
{
    start();
    ASSERT_EQ(router->location(), "/home");
    QPointer<QWidget> home = router->currentScreen();
    router->go("/classes");
    QPointer<QWidget> list = router->currentScreen();
    router->go("/classes/c1");
    QPointer<QWidget> detail = router->currentScreen();
    // The detail route is nested in the list route, so branch 1 holds the list with the detail on
    // top.
    ASSERT_EQ(shownDepth(*router), 2);

    router->goBranch(0);
    EXPECT_EQ(router->location(), "/home");
    EXPECT_EQ(router->currentScreen(), home.data());
    router->goBranch(2);
    EXPECT_EQ(router->location(), "/calendar");
    // Runs deletions that are still pending. Without it a screen already given up could look alive
    // in the checks below.
    flushDeletes();

    router->goBranch(1);
    EXPECT_EQ(router->location(), "/classes/c1");
    EXPECT_EQ(router->currentScreen(), detail.data());
    EXPECT_EQ(router->shell()->depth(1), 2);
    EXPECT_FALSE(list.isNull());
    EXPECT_EQ(routes.shellBuilds, 1);
    // go("/classes") gives 1 and the three goBranch calls give 0, 2 and 1. Going from the list to
    // the detail stays in branch 1 and adds nothing.
    EXPECT_EQ(routes.lastShell->indexChanges, (std::vector<int>{1, 0, 2, 1}));

    // Hidden branches stay alive but are not visible; the shown one is.
    router->view()->resize(400, 300);
    // isVisible() is false for any widget whose ancestors are hidden, so the whole view has to be
    // shown before the branches can be told apart.
    router->view()->show();
    EXPECT_TRUE(detail->isVisible());
    EXPECT_FALSE(home->isVisible());
    EXPECT_FALSE(list->isVisible());
    router->view()->hide();
}

// Passing true as the second argument of goBranch takes a branch back to its first location even
// when it is already the current one.
TEST_F(RouterNavigation, ReselectingWithInitialLocationResetsTheBranch)
{
    start();
    router->go("/classes");
    QPointer<QWidget> list = router->currentScreen();
    router->push("/classes/c1");
    QPointer<QWidget> first = router->currentScreen();
    auto awaited = router->pushForResult("/classes/c2");
    QPointer<QWidget> second = router->currentScreen();
    // The list, c1 and c2: one page to keep and two to drop, the upper one with a caller waiting
    // for it.
    ASSERT_EQ(router->shell()->depth(1), 3);

    router->goBranch(1, true);
    EXPECT_EQ(router->location(), "/classes");
    EXPECT_EQ(router->shell()->depth(1), 1);
    EXPECT_EQ(router->currentScreen(), list.data()); // the first screen itself stays
    // The awaited page was removed without a pop, so its task ends with no value. If the reset did
    // not complete it, the caller would wait for ever.
    EXPECT_EQ(runTask(std::move(awaited)), std::nullopt);
    flushDeletes();
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(second.isNull());
    EXPECT_FALSE(list.isNull());

    // Without initialLocation a branch comes back as it was left.
    router->push("/classes/c3");
    // Leaving for branch 4 and returning without the flag shows c3 again, not the list.
    router->goBranch(4);
    router->goBranch(1);
    EXPECT_EQ(router->location(), "/classes/c3");
}

// pop() refuses to empty a stack: it returns false, drops the value it was given and leaves the
// screen in place.
TEST_F(RouterNavigation, TheOnlyRouteOfAStackDoesNotPop)
{
    start();
    QPointer<QWidget> home = router->currentScreen();
    // A refused pop must be silent as well, or listeners would update for a change that never
    // happened.
    QSignalSpy changed(router.get(), &Router::changed);
    EXPECT_FALSE(router->canPop());
    EXPECT_FALSE(router->pop(QVariant(1)));
    EXPECT_EQ(router->location(), "/home");
    EXPECT_EQ(router->currentScreen(), home.data());
    EXPECT_EQ(changed.count(), 0);

    router->push("/classes/c1"); // branch 1, first shown: list below the detail
    EXPECT_TRUE(router->pop());
    EXPECT_EQ(router->location(), "/classes");
    EXPECT_FALSE(router->pop());
    EXPECT_EQ(router->location(), "/classes");

    // Changing the sign-in state moves nothing by itself; refresh() runs the redirect again, which
    // answers /login. That page then stands alone and cannot be popped either.
    routes.signIn = SignIn::SignedOut;
    router->refresh();
    ASSERT_EQ(router->location(), "/login");
    EXPECT_FALSE(router->pop());
    EXPECT_EQ(screenName(), "login");
}

// A task from pushForResult finishes however its page ends. It carries a value only if pop() was
// given one.
TEST_F(RouterNavigation, AwaitedPushCompletesWithThePoppedValue)
{
    enum class End { PopWithValue, PopWithout, GoElsewhere };
    struct Case {
        End end;
        std::optional<QVariant> expected;
    };
    // Only the first case expects a value. A plain pop and a go() that removes the page both give
    // an empty optional.
    for (const Case &c : {Case{End::PopWithValue, QVariant(QStringLiteral("saved"))}, Case{End::PopWithout, {}},
                          Case{End::GoElsewhere, {}}}) {
        SCOPED_TRACE(int(c.end));
        start();
        auto task = router->pushForResult("/child/k1", QStringLiteral("Anna"));
        EXPECT_EQ(router->location(), "/child/k1");
        EXPECT_EQ(shownBranch(*router), -1); // above the shell
        // The root stack counts the shell as one entry, however many screens its branches hold, so
        // shell and page make 2.
        EXPECT_EQ(router->depth(), 2);
        switch (c.end) {
        case End::PopWithValue:
            router->pop(QStringLiteral("saved"));
            EXPECT_EQ(router->location(), "/home");
            break;
        case End::PopWithout:
            router->pop();
            break;
        case End::GoElsewhere:
            router->go("/admin/staff");
            break;
        }
        EXPECT_EQ(runTask(std::move(task)), c.expected);
    }
}

// pushScreen takes a builder instead of a location. The screen goes on whichever stack is shown,
// and the location stays that of the page below.
TEST_F(RouterNavigation, ScreensWithoutAPathArePushedOnTheStackShown)
{
    start(SignIn::SignedOut);
    ASSERT_EQ(router->location(), "/login");
    QPointer<QWidget> login = router->currentScreen();
    QPointer<QWidget> signUp;
    // The builder runs during this call, so signUp is set by the time the next line compares it.
    // The router owns the returned widget and deletes it after the pop.
    auto task = router->pushScreenForResult([&signUp] {
        signUp = new QLabel("sign up");
        return signUp.data();
    });
    EXPECT_EQ(router->currentScreen(), signUp.data());
    EXPECT_EQ(router->location(), "/login");
    EXPECT_EQ(router->depth(), 2);
    EXPECT_TRUE(router->pop(true));
    EXPECT_EQ(runTask(std::move(task)), QVariant(true));
    EXPECT_EQ(router->currentScreen(), login.data());
    flushDeletes();
    EXPECT_TRUE(signUp.isNull());

    // Inside the shell it goes on the current branch.
    routes.signIn = SignIn::WithRole;
    // No refresh() is needed after the sign-in change: go() runs the redirect with the current
    // state and is now let through to the classes branch.
    router->go("/classes");
    router->pushScreen([] { return new QLabel("sheet"); });
    // The sheet lies on top of the list inside branch 1, so the branch depth grows, and the pop
    // below brings it back to 1.
    EXPECT_EQ(router->shell()->depth(1), 2);
    EXPECT_EQ(router->location(), "/classes");
    EXPECT_TRUE(router->pop());
    EXPECT_EQ(router->shell()->depth(1), 1);
}

// The redirect has to be checked for the page beneath when the top screen has no location of its
// own. Here /login no longer fits, so both screens are dropped and the sign-up task ends empty.
TEST_F(RouterNavigation, SignInChangesWhileAScreenWithoutPathIsShownMoveOn)
{
    start(SignIn::SignedOut);
    auto task = router->pushScreenForResult([] { return new QLabel("sign up"); });
    routes.signIn = SignIn::WithRole;
    router->refresh();
    EXPECT_EQ(router->location(), "/home");
    EXPECT_EQ(router->depth(), 1);
    EXPECT_EQ(runTask(std::move(task)), std::nullopt);
}

// A location that belongs to a branch is shown in that branch even when it is pushed from
// elsewhere. Pages lying above the shell would cover it, so they close first.
TEST_F(RouterNavigation, PushingABranchLocationShowsItInItsBranch)
{
    start();
    router->push("/classes/c1");
    EXPECT_EQ(shownBranch(*router), 1);
    EXPECT_EQ(router->shell()->depth(1), 2);
    EXPECT_EQ(router->location(), "/classes/c1");

    // From a page above the shell: the page closes, the branch shows.
    auto billing = router->pushForResult("/billing");
    EXPECT_EQ(screenName(), "billingHub");
    // The redirect turns this into /families, which lives in branch 3. Only the shell is left on
    // the root stack, hence depth 1, and the billing task ends without a value.
    router->push("/billing/families");
    EXPECT_EQ(router->location(), "/families");
    EXPECT_EQ(shownBranch(*router), 3);
    EXPECT_EQ(router->depth(), 1);
    EXPECT_EQ(runTask(std::move(billing)), std::nullopt);

    // The extra survives the redirect.
    router->push("/billing/families/f2", QStringLiteral("from billing"));
    EXPECT_EQ(router->location(), "/families/f2");
    EXPECT_EQ(router->currentState().extra.as<QString>(), "from billing");
}

// A go to a nested route outside the shell puts parent and child on the root stack, and the shell
// is dropped.
TEST_F(RouterNavigation, NestedRoutesBuildAStack)
{
    start();
    router->go("/admin/classes/c9");
    EXPECT_EQ(router->depth(), 2);
    EXPECT_EQ(screenName(), "adminClassDetail");
    EXPECT_EQ(router->shell(), nullptr);

    EXPECT_TRUE(router->pop());
    EXPECT_EQ(router->location(), "/admin/classes");
    auto *manage = asProbe(router->currentScreen());
    ASSERT_NE(manage, nullptr);
    EXPECT_EQ(manage->name, "manageClasses");
    // The screen revealed by the pop carries the state of its own route, not that of the page that
    // was above it.
    EXPECT_EQ(manage->state.routePath, "/admin/classes");

    // Going deeper again keeps the screen below.
    router->go("/admin/classes/c1");
    EXPECT_EQ(router->depth(), 2);
    // routePath is the pattern as declared, with :classId unfilled, while location() gives the
    // path with c1 in it.
    EXPECT_EQ(asProbe(router->currentScreen())->state.routePath, "/admin/classes/:classId");
    router->pop();
    // The very same widget is expected: the second go() reused the parent page and built only the
    // detail above it.
    EXPECT_EQ(router->currentScreen(), manage);
}

// The extra is part of what identifies a page. The same path with a different extra builds a new
// screen, since the old one was made from the old value.
TEST_F(RouterNavigation, ExtrasReachTheScreenAndAScreenIsRebuiltForANewOne)
{
    start();
    const QDateTime first(QDate(2024, 3, 1), QTime(9, 0));
    const QDateTime second(QDate(2024, 3, 2), QTime(9, 0));
    router->go("/daily-log/c1", first);
    QPointer<QWidget> shown = router->currentScreen();
    EXPECT_EQ(asProbe(shown)->state.extra.as<QDateTime>(), first);

    router->go("/daily-log/c1", second);
    EXPECT_EQ(asProbe(router->currentScreen())->state.extra.as<QDateTime>(), second);
    EXPECT_NE(router->currentScreen(), shown.data());

    // A wrong type is just no value for the reader.
    router->go("/daily-log/c1", 42);
    // This is a reference into the state of the screen shown, so no navigation may follow while it
    // is in use. The extra holds an int: it has a value, yet reading it as another type gives
    // nothing.
    const Extra &extra = asProbe(router->currentScreen())->state.extra;
    EXPECT_TRUE(extra.hasValue());
    EXPECT_EQ(extra.as<QDateTime>(), std::nullopt);
    EXPECT_EQ(extra.as<QVariantMap>(), std::nullopt);
}

// refresh() asks the redirect again for the current location. If the answer stays the same nothing
// is emitted or rebuilt; otherwise the router moves there.
TEST_F(RouterNavigation, RefreshMovesOnlyWhenTheRedirectAnswersElsewhere)
{
    start(SignIn::Loading);
    ASSERT_EQ(router->location(), "/splash");
    QSignalSpy changed(router.get(), &Router::changed);
    QSignalSpy moved(router.get(), &Router::locationChanged);

    router->refresh();
    EXPECT_EQ(changed.count(), 0);

    routes.signIn = SignIn::NoRole;
    router->refresh();
    EXPECT_EQ(router->location(), "/waiting");

    routes.signIn = SignIn::WithRole;
    router->refresh();
    EXPECT_EQ(router->location(), "/home");
    router->go("/classes/c1");
    QPointer<QWidget> shellFrame = routes.lastShell;
    QPointer<QWidget> detail = router->currentScreen();

    // Signing out drops the shell with its stacks; the next sign-in starts fresh.
    routes.signIn = SignIn::SignedOut;
    router->refresh();
    EXPECT_EQ(router->location(), "/login");
    EXPECT_EQ(router->shell(), nullptr);
    // The shell frame and the detail inside it are checked through QPointers, so their deletion
    // has to have run first.
    flushDeletes();
    EXPECT_TRUE(shellFrame.isNull());
    EXPECT_TRUE(detail.isNull());

    routes.signIn = SignIn::WithRole;
    router->refresh();
    EXPECT_EQ(router->location(), "/home");
    EXPECT_EQ(routes.shellBuilds, 2);
    // The new shell was built for /home only. Branch 1 has not been visited since, so it has no
    // screens, although the old shell held a list and a detail there.
    EXPECT_EQ(router->shell()->depth(1), 0);
    // The spy was attached after /splash was shown, so the five moves are /waiting, /home,
    // /classes/c1, /login and /home.
    EXPECT_EQ(moved.count(), 5);
    EXPECT_EQ(moved.last().at(0).toString(), "/home");
}

// The config sends /a to /b and the /b route sends back to /a. The router ends that loop on its
// not-found screen.
TEST_F(RouterNavigation, RefreshLeavesTheNotFoundPageOnceTheLocationWorks)
{
    RouterConfig config;
    // The redirect captures this flag by reference, so changing it later opens the loop without
    // touching the router.
    bool blocked = true;
    config.initialLocation = "/a";
    config.redirect = [&blocked](const RouteState &state) -> std::optional<QString> {
        if (blocked && state.path == u"/a")
            return QStringLiteral("/b");
        return std::nullopt;
    };
    config.routes = {
        Route{.path = "/a", .builder = probe("a")},
        Route{.path = "/b", .redirect = [](const RouteState &) { return std::optional<QString>("/a"); }},
    };
    Router ownRouter(std::move(config));
    ASSERT_EQ(ownRouter.currentScreen()->objectName(), "notFoundScreen");

    blocked = false;
    // With the flag cleared /a is accepted and /b still leads to /a, so resolving from either one
    // ends on /a.
    ownRouter.refresh();
    EXPECT_EQ(ownRouter.location(), "/a");
    EXPECT_EQ(asProbe(ownRouter.currentScreen())->name, "a");
}

// The shell is built knowing which branch it starts on. Going straight to /profile gives index 8,
// the last of nine branches counted from 0.
TEST_F(RouterNavigation, ShellBuilderGetsTheNavigatorAndTheIndex)
{
    start(SignIn::Loading);
    router->go("/profile");
    ASSERT_NE(routes.lastShell, nullptr);
    EXPECT_EQ(routes.lastShell->builtIndex, 8);
    EXPECT_EQ(router->shell()->navigator()->parentWidget(), routes.lastShell);
    EXPECT_EQ(router->shell()->branchCount(), 9);

    // The handle the builder received drives the same router: a branch change asked for by the
    // shell's own widget moves the router's location too.
    routes.lastShell->shell->goBranch(0);
    EXPECT_EQ(router->location(), "/home");
    EXPECT_EQ(router->shell()->currentIndex(), 0);
}

// A branch change made while a page covers the shell has to uncover it, otherwise the new branch
// would stay hidden. The covered branch 1 still keeps its own location.
TEST_F(RouterNavigation, GoBranchClosesPagesAboveTheShell)
{
    start();
    router->go("/classes/c1");
    auto above = router->pushForResult("/child/k1");
    ASSERT_EQ(router->depth(), 2);
    router->goBranch(2);
    EXPECT_EQ(router->depth(), 1);
    EXPECT_EQ(router->location(), "/calendar");
    EXPECT_EQ(runTask(std::move(above)), std::nullopt);
    EXPECT_EQ(router->shell()->branchLocation(1), "/classes/c1");
}

// goBranch is checked by the redirect like any other navigation. Without refresh(), the changed
// sign-in state still sends it to /waiting, which lies outside the shell.
TEST_F(RouterNavigation, GoBranchRunsTheRedirect)
{
    start();
    routes.signIn = SignIn::NoRole;
    router->goBranch(2);
    EXPECT_EQ(router->location(), "/waiting");
    EXPECT_EQ(router->shell(), nullptr);
}

TEST_F(RouterNavigation, ViewGoesIntoAContentSlot)
{
    start();
    QStackedWidget stacked;
    // A stacked widget makes its first page current, so attachTo has to switch pages for the view
    // to be seen.
    stacked.addWidget(new QLabel("other"));
    router->attachTo(&stacked);
    EXPECT_EQ(stacked.currentWidget(), router->view());

    QWidget plain;
    auto router2 = std::make_unique<Router>(routes.config());
    router2->attachTo(&plain);
    EXPECT_EQ(router2->view()->parentWidget(), &plain);
    // The plain widget had no layout of its own; attachTo gave it one to hold the view.
    ASSERT_NE(plain.layout(), nullptr);
    router2.reset(); // the router takes its view with it
    // Checked without flushing deletions: the view is gone as soon as the router is, and its
    // layout item with it.
    EXPECT_EQ(plain.layout()->count(), 0);
}

// A builder may ask for navigation while its own page is still being put on the stack. The request
// is held back until the event loop runs, so the stack is not changed halfway through a build.
TEST_F(RouterNavigation, NavigationAskedForWhileBuildingRunsAfterwards)
{
    RouterConfig config;
    Router *self = nullptr;
    config.initialLocation = "/start";
    config.routes = {
        Route{.path = "/start", .builder = probe("start")},
        Route{.path = "/bounce",
              .builder = [&self](const RouteState &state) -> QWidget * {
                  self->go("/end");
                  return new ProbeScreen("bounce", state);
              }},
        Route{.path = "/end", .builder = probe("end")},
    };
    Router ownRouter(std::move(config));
    // The builder of /bounce needs this pointer, so it has to be set before going there. The
    // constructor builds only /start, which does not use it.
    self = &ownRouter;
    ownRouter.go("/bounce");
    // Still /bounce right after go() returns; waitUntil then lets events run until the held
    // request has been carried out.
    EXPECT_EQ(ownRouter.location(), "/bounce");
    EXPECT_TRUE(zumbel::test::waitUntil([&] { return ownRouter.location() == u"/end"; }));
}

// Reading with as<T>() or get<T>() compares types exactly: as gives an optional copy, get a
// pointer that is null on a mismatch.
TEST(Extra, ReadsOnlyTheTypeItHolds)
{
    const QDateTime when(QDate(2024, 5, 6), QTime(7, 8));
    const QVariantMap map{{"date", when}, {"childId", "k1"}};

    EXPECT_FALSE(Extra().hasValue());
    EXPECT_FALSE(Extra(std::nullopt).hasValue());
    EXPECT_FALSE(Extra(QVariant()).hasValue());

    EXPECT_EQ(Extra(when).as<QDateTime>(), when);
    EXPECT_EQ(Extra(when).as<QVariantMap>(), std::nullopt);
    EXPECT_EQ(Extra(map).as<QVariantMap>(), map);
    EXPECT_EQ(Extra(map).as<QDateTime>(), std::nullopt);
    // A string literal is stored as a QString, so both spellings read back alike.
    EXPECT_EQ(Extra("Anna").as<QString>(), "Anna");
    EXPECT_EQ(Extra(QStringLiteral("Anna")).as<QString>(), "Anna");

    // "Exactly true": no conversions from other types.
    EXPECT_EQ(Extra(true).as<bool>(), true);
    EXPECT_EQ(Extra(1).as<bool>(), std::nullopt);
    EXPECT_EQ(Extra("true").as<bool>(), std::nullopt);
    // A QVariant is unwrapped and judged by what it holds. Qt itself would convert this string to
    // true, which must not happen here.
    EXPECT_EQ(Extra(QVariant(QStringLiteral("true"))).as<bool>(), std::nullopt);
    EXPECT_EQ(Extra(QVariant(true)).as<bool>(), true);
    EXPECT_EQ(Extra(QVariant(map)).as<QVariantMap>(), map);

    struct Invoice {
        QString id;
    };
    // Kept in a named variable because get() returns a pointer into the Extra, which is
    // dereferenced below.
    const Extra invoice(Invoice{"i1"});
    ASSERT_NE(invoice.get<Invoice>(), nullptr);
    EXPECT_EQ(invoice.get<Invoice>()->id, "i1");
    EXPECT_EQ(invoice.get<QString>(), nullptr);
    EXPECT_EQ(Extra(QStringLiteral("i1")).get<Invoice>(), nullptr);
}

namespace {

// A table whose top-level routes name their sections: invoices under the
// billing hub, the hub under the admin branch; a child's incidents under the
// child; a loop of sections; a section that cannot be shown.
RouterConfig sectionedConfig()
{
    RouterConfig config;
    config.initialLocation = QStringLiteral("/home");
    // The path also serves as the probe's name. Each branch has a single route and leaves its
    // other setting at the default.
    const auto branch = [](const QString &path) {
        return ShellBranch{{Route{.path = path, .builder = probe(path)}}, {}};
    };
    // A section's pattern takes its parameters from the page that names it: /child/k1/incidents
    // leads to /child/k1. The edit route is nested instead, so its parent page comes from the
    // nesting and needs no section.
    config.routes = {
        Route{.path = "/login", .builder = probe("login")},
        Route{.path = "/billing", .builder = probe("billingHub"), .up = "/admin"},
        Route{.path = "/billing/generate", .builder = probe("generate"), .up = "/billing"},
        Route{.path = "/billing/invoices", .builder = probe("invoices"), .up = "/billing"},
        Route{.path = "/billing/invoices/:id",
              .builder = probe("invoiceDetail"),
              .routes = {Route{.path = "edit", .builder = probe("invoiceEdit")}},
              .up = "/billing/invoices"},
        Route{.path = "/child/:childId", .builder = probe("child"), .up = "/home"},
        Route{.path = "/child/:childId/incidents", .builder = probe("incidents"), .up = "/child/:childId"},
        Route{.path = "/loop/a", .builder = probe("a"), .up = "/loop/b"},
        Route{.path = "/loop/b", .builder = probe("b"), .up = "/loop/a"},
        Route{.path = "/lost", .builder = probe("lost"), .up = "/nowhere"},
        ShellRoute{.builder = [](NavigationShell *shell) -> QWidget * { return new ProbeShell(shell); },
                   .branches = {branch("/home"), branch("/admin")}},
    };
    return config;
}

// The locations the back steps show, from the top down to where pop() stops.
QStringList wayBack(Router &router)
{
    // This really pops the pages, so the router is left on the last location listed. The loop ends
    // because pop() returns false at the bottom of a stack.
    QStringList shown{router.location()};
    while (router.pop())
        shown << router.location();
    return shown;
}

} // namespace

// From a single location go() follows nesting and sections downwards, builds a page for each and
// chooses the shell branch the chain ends in.
TEST(RouterSections, AGoBuildsTheSectionsBelowDownToTheShell)
{
    Router router(sectionedConfig());
    router.go("/billing/invoices/7/edit");
    EXPECT_EQ(shownBranch(router), -1);
    EXPECT_EQ(router.depth(), 5); // the shell, the hub, the list, the line and its edit
    EXPECT_EQ(router.shell()->currentIndex(), 1);
    EXPECT_EQ(
        wayBack(router),
        (QStringList{"/billing/invoices/7/edit", "/billing/invoices/7", "/billing/invoices", "/billing", "/admin"}));
    // The pops ended inside the shell, on the branch of /admin, although the router had started on
    // /home.
    EXPECT_EQ(shownBranch(router), 1);

    // A path parameter of the page names its section.
    router.go("/child/k1/incidents");
    EXPECT_EQ(wayBack(router), (QStringList{"/child/k1/incidents", "/child/k1", "/home"}));
}

// Pages already on the stack are matched against the new chain and reused. Here hub and list stay,
// and only the invoice is added: shell, hub, list and invoice make depth 4.
TEST(RouterSections, AGoKeepsTheSectionPagesAlreadyShownAndTheOtherBranches)
{
    Router router(sectionedConfig());
    // Visiting /admin first gives that branch a stack. The hub and the list are then pushed above
    // /home, so the later go() also has to change the branch beneath them.
    router.go("/admin");
    router.goBranch(0);
    router.push("/billing");
    QPointer<QWidget> hub = router.currentScreen();
    router.push("/billing/invoices");
    QPointer<QWidget> list = router.currentScreen();
    router.go("/billing/invoices/7");
    flushDeletes();
    EXPECT_EQ(router.depth(), 4);
    EXPECT_FALSE(hub.isNull());
    EXPECT_FALSE(list.isNull());
    router.pop();
    EXPECT_EQ(router.currentScreen(), list.data());
    // The section's branch is the one shown below; home kept its stack.
    EXPECT_EQ(router.shell()->currentIndex(), 1);
    EXPECT_EQ(router.shell()->depth(0), 1);
}

// The way down stops at a section already on the chain or one that no route matches; the page
// asked for is shown regardless.
TEST(RouterSections, ASectionThatLoopsOrCannotBeShownEndsTheWayDown)
{
    Router router(sectionedConfig());
    router.go("/loop/a");
    // /loop/b names /loop/a, which is already there, so the chain is two pages long and never
    // reaches a shell.
    EXPECT_EQ(wayBack(router), (QStringList{"/loop/a", "/loop/b"}));
    EXPECT_EQ(router.shell(), nullptr);
    router.go("/lost");
    EXPECT_EQ(wayBack(router), QStringList{"/lost"});
    // A route without a section replaces everything, as before.
    router.go("/home");
    router.go("/login");
    EXPECT_EQ(router.depth(), 1);
    EXPECT_EQ(router.shell(), nullptr);
}

// replace() swaps only the top page and leaves the pages below as they are. The task of the
// replaced page ends without a value.
TEST(RouterSections, ReplaceShowsTheLocationInPlaceOfTheTopPage)
{
    Router router(sectionedConfig());
    router.push("/billing");
    auto awaited = router.pushForResult("/billing/generate");
    QPointer<QWidget> generate = router.currentScreen();
    router.replace("/billing/invoices");
    EXPECT_EQ(router.location(), "/billing/invoices");
    EXPECT_EQ(runTask(std::move(awaited)), std::nullopt);
    flushDeletes();
    EXPECT_TRUE(generate.isNull());
    // The bottom is /home, where the hub was pushed from. The replace did not rebuild the chain,
    // which would have ended at /admin.
    EXPECT_EQ(wayBack(router), (QStringList{"/billing/invoices", "/billing", "/home"}));

    // Nothing below the page shown: a go, its sections built below.
    router.replace("/billing/invoices");
    EXPECT_EQ(wayBack(router), (QStringList{"/billing/invoices", "/billing", "/admin"}));
}
