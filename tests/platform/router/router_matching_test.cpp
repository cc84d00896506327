// Which screen a location ends on: matching, parameters, redirects, failures.
#include "app_like_routes.h"
#include "platform/router/router_error.h"
#include "tests/support/log_capture.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace zumbel::platform::router;
using namespace zumbel::platform::router::test;

namespace {

// One row of the table: where to go, and what must be shown once redirects are done. The last two
// members default to empty so that rows can leave them out, but they are compared all the same; a
// stray parameter fails the row.
struct Case {
    SignIn signIn;
    QString location;
    QString expectedLocation;
    // Branch roots are named by their path ("/home"), the other screens by a plain word ("login").
    QString expectedScreen;
    int expectedBranch; // -1: shown above the shell
    int expectedDepth; // of the stack shown
    QHash<QString, QString> expectedPathParameters = {};
    QMap<QString, QString> expectedQuery = {};
};

} // namespace

TEST(Router, LocationAndSignInStateDecideTheScreen)
{
    // Rows worth knowing when the rules change: signed out, even an unknown place leads to /login,
    // so the global redirect comes before the not-found page. "/profile/" loses its last slash.
    // "/families/a%20b" keeps its encoding in the location while the parameter is decoded to "a
    // b". "/billing/invoices/i7" has depth 3: hub, invoices, detail.
    const std::vector<Case> cases = {
        {SignIn::Loading, "/splash", "/splash", "splash", -1, 1},
        {SignIn::Loading, "/home", "/home", "/home", 0, 1},
        {SignIn::SignedOut, "/home", "/login", "login", -1, 1},
        {SignIn::SignedOut, "/login", "/login", "login", -1, 1},
        {SignIn::SignedOut, "/no/such/place", "/login", "login", -1, 1},
        {SignIn::SignedOut, "/billing/families/abc", "/login", "login", -1, 1},
        {SignIn::NoRole, "/home", "/waiting", "waiting", -1, 1},
        {SignIn::NoRole, "/login", "/waiting", "waiting", -1, 1},
        {SignIn::WithRole, "/login", "/home", "/home", 0, 1},
        {SignIn::WithRole, "/splash", "/home", "/home", 0, 1},
        {SignIn::WithRole, "/waiting", "/home", "/home", 0, 1},
        // The global redirect compares the path alone.
        {SignIn::WithRole, "/login?from=profile", "/home", "/home", 0, 1},
        {SignIn::WithRole, "/billing/families/abc", "/families/abc", "familyDetail", -1, 1, {{"familyId", "abc"}}},
        {SignIn::WithRole, "/billing/families", "/families", "/families", 3, 1},
        {SignIn::WithRole, "/billing/invoices/i7", "/billing/invoices/i7", "invoiceDetail", -1, 3, {{"id", "i7"}}},
        {SignIn::WithRole, "/classes/c1", "/classes/c1", "classDetail", 1, 2, {{"classId", "c1"}}},
        {SignIn::WithRole, "/admin/classes/c9", "/admin/classes/c9", "adminClassDetail", -1, 2, {{"classId", "c9"}}},
        {SignIn::WithRole, "/admin", "/admin", "/admin", 7, 1},
        {SignIn::WithRole, "/profile/", "/profile", "/profile", 8, 1},
        {SignIn::WithRole, "/child/k1", "/child/k1", "childProfile", -1, 1, {{"childId", "k1"}}},
        {SignIn::WithRole, "/child/k1/incidents", "/child/k1/incidents", "childIncidents", -1, 1, {{"childId", "k1"}}},
        {SignIn::WithRole, "/families/a%20b", "/families/a%20b", "familyDetail", -1, 1, {{"familyId", "a b"}}},
        {SignIn::WithRole,
         "/incident/new?childId=k1",
         "/incident/new?childId=k1",
         "incidentReport",
         -1,
         1,
         {},
         {{"childId", "k1"}}},
        {SignIn::WithRole, "/add-child", "/add-child", "addChild", -1, 1},
        {SignIn::WithRole, "/messages/thread/t1", "/messages/thread/t1", "thread", -1, 1, {{"threadId", "t1"}}},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.location.toStdString());
        // Fresh routes and a fresh router for each row, so no stack or branch carries over from
        // the row before.
        AppLikeRoutes routes;
        // Set before the router is built, because construction already runs the redirect for the
        // initial location.
        routes.signIn = c.signIn;
        Router router(routes.config());
        router.go(c.location);

        EXPECT_EQ(router.location(), c.expectedLocation);
        auto *screen = asProbe(router.currentScreen());
        // The built-in not-found page is no ProbeScreen and gives null here. The assertion ends
        // the whole test, so later rows are not run.
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->name, c.expectedScreen);
        EXPECT_EQ(shownBranch(router), c.expectedBranch);
        EXPECT_EQ(shownDepth(router), c.expectedDepth);
        EXPECT_EQ(screen->state.pathParameters, c.expectedPathParameters);
        EXPECT_EQ(screen->state.queryParameters, c.expectedQuery);
        EXPECT_TRUE(screen->state.error.isEmpty());
    }
}

// No go() is called: the constructor alone must reach the location. /splash stays while loading
// and turns into /login when signed out.
TEST(Router, StartsAtTheInitialLocationThroughTheRedirect)
{
    AppLikeRoutes routes;
    routes.signIn = SignIn::Loading;
    Router splash(routes.config());
    EXPECT_EQ(splash.location(), "/splash");

    // Both routers read this same object, so the first one's location is checked before the
    // change.
    routes.signIn = SignIn::SignedOut;
    Router login(routes.config());
    EXPECT_EQ(login.location(), "/login");
}

TEST(Router, QueryParametersAreDecodedAndOptional)
{
    AppLikeRoutes routes;
    Router router(routes.config());

    // Covers four rules at once: "%20" and "+" both decode to a space, the first of two equal keys
    // wins ("k 1", not "second"), "empty=" is an empty string, and a missing key is nullopt. The
    // location itself keeps the raw text.
    router.go("/incident/new?childId=k%201&note=a+b&childId=second&empty=");
    const RouteState state = router.currentState();
    EXPECT_EQ(state.path, "/incident/new");
    EXPECT_EQ(state.location, "/incident/new?childId=k%201&note=a+b&childId=second&empty=");
    EXPECT_EQ(state.queryParameter("childId"), "k 1");
    EXPECT_EQ(state.queryParameter("note"), "a b");
    EXPECT_EQ(state.queryParameter("empty"), "");
    EXPECT_EQ(state.queryParameter("classId"), std::nullopt);

    // Same route state query without any parameters: nothing may linger from the location before.
    router.go("/add-child");
    EXPECT_EQ(router.currentState().queryParameter("classId"), std::nullopt);
    // The fragment is dropped from the value as well as from the location.
    router.go("/add-child?classId=c3#ignored");
    EXPECT_EQ(router.currentState().queryParameter("classId"), "c3");
    EXPECT_EQ(router.location(), "/add-child?classId=c3");
}

TEST(Router, UnknownLocationShowsTheNotFoundPage)
{
    zumbel::test::LogCapture log;
    AppLikeRoutes routes;
    // The default sign-in state has a role, so the global redirect lets these locations through
    // and matching alone decides.
    Router router(routes.config());

    // A prefix of a route with a parameter is no match, nor is a longer path.
    for (const QString location : {"/nowhere", "/child", "/billing/invoices/i1/extra"}) {
        SCOPED_TRACE(location.toStdString());
        router.go(location);
        EXPECT_EQ(router.currentScreen()->objectName(), "notFoundScreen");
        EXPECT_EQ(router.location(), location);
        EXPECT_EQ(router.currentState().error, "No route for " + location);
        // The router started on /home, inside the shell; an unknown location must take the shell
        // away, not cover it.
        EXPECT_EQ(router.shell(), nullptr);
    }
    // The other two locations log their own text, so one visit to /nowhere means one line.
    EXPECT_EQ(log.linesStartingWith("[Router] No route for /nowhere").size(), 1);
}

TEST(Router, NotFoundBuilderReplacesTheOwnPage)
{
    AppLikeRoutes routes;
    RouterConfig config = routes.config();
    // Has to be set before the config is moved into the router. Using probe() makes the page
    // readable through asProbe, which the built-in page is not.
    config.notFoundBuilder = probe("custom404");
    Router router(std::move(config));

    router.go("/nowhere?x=1");
    auto *screen = asProbe(router.currentScreen());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->name, "custom404");
    EXPECT_EQ(screen->state.path, "/nowhere");
    EXPECT_EQ(screen->state.queryParameter("x"), "1");
    // The builder gets the failure through the state, so a custom page can show it.
    EXPECT_FALSE(screen->state.error.isEmpty());
}

TEST(Router, RedirectLoopsAndLongChainsFailWithAClearError)
{
    struct LoopCase {
        const char *start;
        const char *error;
    };
    // The error lists each location visited, the repeated one included: the global rule sends /a
    // to /b, the route /b sends it back to /a, and the loop is found. The /r chain never repeats,
    // so it tests the limit instead: six redirects, from /r1 to /r7, and then it gives up.
    const std::vector<LoopCase> cases = {
        // global → route-level → global again
        {"/a", "Redirect loop: /a → /b → /a"},
        {"/self-query", "Redirect loop: /self-query → /self-query?again=1 → /self-query"},
        {"/r1", "Too many redirects: /r1 → /r2 → /r3 → /r4 → /r5 → /r6 → /r7"},
    };
    for (const LoopCase &c : cases) {
        SCOPED_TRACE(c.start);
        zumbel::test::LogCapture log;
        RouterConfig config;
        // No redirect applies to this location, so building the router succeeds and the failure
        // comes from go().
        config.initialLocation = "/start";
        config.redirect = [](const RouteState &state) -> std::optional<QString> {
            if (state.path == u"/a")
                return QStringLiteral("/b");
            if (state.path.startsWith(u"/r")) {
                // Drops the "/r" and reads the number, so /r1 gives 1 and leads to /r2. The chain
                // would end at /r20, far beyond the limit.
                const int n = state.path.mid(2).toInt();
                if (n < 20)
                    return QStringLiteral("/r%1").arg(n + 1);
            }
            // Compares the whole location, not the path: /self-query?again=1 must pass here so
            // that the route's own redirect can send it back and close the loop.
            if (state.location == u"/self-query")
                return QStringLiteral("/self-query?again=1");
            return std::nullopt;
        };
        config.routes = {
            Route{.path = "/start", .builder = probe("start")},
            Route{.path = "/b", .redirect = [](const RouteState &) { return std::optional<QString>("/a"); }},
            Route{.path = "/self-query",
                  .builder = probe("selfQuery"),
                  .redirect = [](const RouteState &state) -> std::optional<QString> {
                      if (state.queryParameter("again"))
                          return QStringLiteral("/self-query");
                      return std::nullopt;
                  }},
        };
        Router router(std::move(config));

        router.go(c.start);
        // After a failed chain the location is the one asked for, not the last hop.
        EXPECT_EQ(router.location(), c.start);
        EXPECT_EQ(router.currentScreen()->objectName(), "notFoundScreen");
        EXPECT_EQ(router.currentState().error, QString::fromUtf8(c.error));
        EXPECT_EQ(log.linesStartingWith(QStringLiteral("[Router] ") + QString::fromUtf8(c.error)).size(), 1);
    }
}

TEST(Router, AThrowingRedirectOrBuilderShowsTheErrorInsteadOfCrashing)
{
    RouterConfig config;
    // A plain route, so that construction works and each failure below belongs to its own go().
    config.initialLocation = "/ok";
    config.routes = {
        Route{.path = "/ok", .builder = probe("ok")},
        Route{.path = "/bad-redirect",
              .builder = probe("never"),
              .redirect = [](const RouteState &) -> std::optional<QString> { throw std::runtime_error("boom"); }},
        Route{.path = "/bad-screen",
              .builder = [](const RouteState &) -> QWidget * { throw std::runtime_error("no screen"); }},
    };
    Router router(std::move(config));

    router.go("/bad-redirect");
    // The message names the location and carries the exception's own text.
    EXPECT_EQ(router.currentState().error, "Redirect failed at /bad-redirect: boom");

    router.go("/bad-screen");
    // A builder that throws still leaves the location asked for, with the not-found page in place
    // of the screen.
    EXPECT_EQ(router.location(), "/bad-screen");
    EXPECT_EQ(router.currentScreen()->objectName(), "notFoundScreen");
}

TEST(Router, RouteTablesItCannotWorkWithAreRefused)
{
    // The Router constructor is what must throw; the config's routes are checked before any go().
    const auto make = [](std::vector<RouteEntry> routes) {
        RouterConfig config;
        config.routes = std::move(routes);
        config.initialLocation = "/x";
        return Router(std::move(config));
    };
    const auto shell = [](std::vector<ShellBranch> branches) {
        return ShellRoute{.builder = [](NavigationShell *) { return new QWidget; }, .branches = std::move(branches)};
    };
    // The top-level path lacks its leading slash.
    EXPECT_THROW(make({Route{.path = "x", .builder = probe("x")}}), RouterError);
    // Neither a screen nor a redirect, so there is nothing to do on a match.
    EXPECT_THROW(make({Route{.path = "/x"}}), RouterError);
    // The reverse of the first case: a nested path must not start with a slash.
    EXPECT_THROW(
        make({Route{.path = "/x", .builder = probe("x"), .routes = {Route{.path = "/y", .builder = probe("y")}}}}),
        RouterError);
    // The branch's one route needs a parameter, and nothing here supplies a value for it.
    EXPECT_THROW(make({shell({ShellBranch{{Route{.path = "/a/:id", .builder = probe("a")}}, {}}})}), RouterError);
    // "/elsewhere" is not a location inside the branch.
    EXPECT_THROW(make({shell({ShellBranch{{Route{.path = "/a", .builder = probe("a")}}, "/elsewhere"}})}), RouterError);
    // A branch without routes has no screen to show.
    EXPECT_THROW(make({shell({ShellBranch{}})}), RouterError);
    // The counterpart that must be accepted: a parameterless branch root beside a plain route for
    // the initial location.
    EXPECT_NO_THROW(make({shell({ShellBranch{{Route{.path = "/a", .builder = probe("a")}}, {}}}),
                          Route{.path = "/x", .builder = probe("x")}}));
}
