// A route table shaped like the application's: top-level routes, nested
// routes, redirect-only routes, a shell of nine branches and a sign-in style
// global redirect driven by a plain state value.
#pragma once

#include "platform/router/router.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace zumbel::platform::router::test {

// What the global redirect in config() goes by: Loading lets each location through, SignedOut and
// NoRole hold the user on one page, and WithRole keeps the user off /login, /splash and /waiting.
enum class SignIn { Loading, SignedOut, NoRole, WithRole };

// A screen that remembers what it was built with.
class ProbeScreen : public QLabel {
public:
    // The base class is initialised first, so QLabel gets the text before it is moved into `name`.
    // The body must therefore use `name`, as `screenName` is empty-handed by then.
    ProbeScreen(QString screenName, RouteState routeState)
        : QLabel(screenName), name(std::move(screenName)), state(std::move(routeState))
    {
        setObjectName(name);
    }
    QString name;
    RouteState state;
};

// The name is captured by copy, since the builder runs long after the reference passed in here may
// be gone.
inline ScreenBuilder probe(const QString &name)
{
    return [name](const RouteState &state) { return new ProbeScreen(name, state); };
}

// Gives null for a null widget and for a screen that probe() did not make. ProbeScreen has no
// Q_OBJECT, which qobject_cast would need.
inline ProbeScreen *asProbe(QWidget *widget)
{
    return dynamic_cast<ProbeScreen *>(widget);
}

// The frame around the branches; counts how often it is built.
class ProbeShell : public QWidget {
public:
    // `builtIndex` keeps the branch that was current at construction; later switches are added to
    // `indexChanges` instead.
    explicit ProbeShell(NavigationShell *navigationShell)
        : shell(navigationShell), builtIndex(navigationShell->currentIndex())
    {
        setObjectName(QStringLiteral("shell"));
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(shell->navigator());
        QObject::connect(shell, &NavigationShell::currentIndexChanged, this,
                         [this](int index) { indexChanges.push_back(index); });
    }
    NavigationShell *shell;
    int builtIndex;
    std::vector<int> indexChanges;
};

// The lambdas from config() hold `this`, so the object must stay in place and outlive the router.
// In return, a test can change `signIn` later and the next redirect follows it.
struct AppLikeRoutes {
    SignIn signIn = SignIn::WithRole;
    int shellBuilds = 0;
    // Not owned, and not reset when the widget is deleted: use it only while that shell lives.
    ProbeShell *lastShell = nullptr;

    RouterConfig config()
    {
        RouterConfig config;
        config.initialLocation = QStringLiteral("/splash");
        config.redirect = [this](const RouteState &state) -> std::optional<QString> {
            const QString &path = state.path;
            switch (signIn) {
            case SignIn::Loading:
                return std::nullopt;
            case SignIn::SignedOut:
                // The target page must be let through, or /login would redirect to itself.
                return path == u"/login" ? std::nullopt : std::optional<QString>(QStringLiteral("/login"));
            case SignIn::NoRole:
                return path == u"/waiting" ? std::nullopt : std::optional<QString>(QStringLiteral("/waiting"));
            case SignIn::WithRole:
                if (path == u"/login" || path == u"/splash" || path == u"/waiting")
                    return QStringLiteral("/home");
                return std::nullopt;
            }
            return std::nullopt;
        };

        auto shellBuilder = [this](NavigationShell *shell) -> QWidget * {
            ++shellBuilds;
            lastShell = new ProbeShell(shell);
            return lastShell;
        };
        // The screen is named after the full path, so the /home branch shows a screen called
        // "/home", slash included.
        auto branch = [](const QString &path, std::vector<Route> nested = {}) {
            return ShellBranch{{Route{.path = path, .builder = probe(path), .routes = std::move(nested)}}, {}};
        };

        // Branches are numbered by their place in the list: /home is 0, /classes 1, /families 3,
        // /admin 7 and /profile 8, and tests rely on these numbers. /families/:familyId is a
        // top-level route and not nested in its branch, so a family opens above the shell.
        config.routes = {
            Route{.path = "/splash", .builder = probe("splash")},
            Route{.path = "/login", .builder = probe("login")},
            Route{.path = "/waiting", .builder = probe("waiting")},
            Route{.path = "/families/:familyId", .builder = probe("familyDetail")},
            Route{.path = "/billing",
                  .builder = probe("billingHub"),
                  .routes =
                      {
                          Route{.path = "families",
                                .redirect = [](const RouteState &) { return std::optional<QString>("/families"); }},
                          Route{.path = "families/:familyId",
                                .redirect =
                                    [](const RouteState &state) {
                                        // The parameter is part of this route's own path, so it is
                                        // present here: /billing/families/abc goes to
                                        // /families/abc.
                                        return std::optional<QString>("/families/" +
                                                                      state.pathParameter("familyId").value());
                                    }},
                          Route{.path = "invoices",
                                .builder = probe("invoices"),
                                .routes = {Route{.path = ":id", .builder = probe("invoiceDetail")}}},
                      }},
            Route{.path = "/child/:childId", .builder = probe("childProfile")},
            Route{.path = "/child/:childId/incidents", .builder = probe("childIncidents")},
            Route{.path = "/daily-log/:classId", .builder = probe("dailyLog")},
            Route{.path = "/incident/new", .builder = probe("incidentReport")},
            Route{.path = "/add-child", .builder = probe("addChild")},
            Route{.path = "/admin/staff", .builder = probe("staffInvite")},
            Route{.path = "/admin/classes",
                  .builder = probe("manageClasses"),
                  .routes = {Route{.path = ":classId", .builder = probe("adminClassDetail")}}},
            Route{.path = "/messages/thread/:threadId", .builder = probe("thread")},
            ShellRoute{.builder = shellBuilder,
                       .branches = {branch("/home"),
                                    branch("/classes", {Route{.path = ":classId", .builder = probe("classDetail")}}),
                                    branch("/calendar"), branch("/families"), branch("/announcements"),
                                    branch("/messages"), branch("/gallery"), branch("/admin"), branch("/profile")}},
        };
        return config;
    }
};

// Current branch index while the shell is on top, else -1.
inline int shownBranch(const Router &router)
{
    // A shell can exist while another screen covers it, so the screen on top is compared with the
    // current branch's.
    const NavigationShell *shell = router.shell();
    if (!shell || router.currentScreen() != shell->branchScreen(shell->currentIndex()))
        return -1;
    return shell->currentIndex();
}

// Depth of the stack that is shown: the current branch's or the root's.
inline int shownDepth(const Router &router)
{
    // /classes/c1 counts in branch 1 and gives 2; /billing/invoices/i7 is above the shell and
    // gives 3 from the root stack.
    const int branch = shownBranch(router);
    return branch >= 0 ? router.shell()->depth(branch) : router.depth();
}

// deleteLater() only posts an event, which a test without a running event loop would not see
// handled. This delivers those events at once, for all objects.
inline void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace zumbel::platform::router::test
