// The route table: routes with nested routes and redirects, the shell of
// branches, and the router's settings.
#pragma once

#include "platform/router/route_state.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace zumbel::platform::router {

class NavigationShell;

// Builds the screen of a matched route; the router owns the widget from then on.
using ScreenBuilder = std::function<QWidget *(const RouteState &state)>;
// Builds a screen pushed without a path.
using ScreenFactory = std::function<QWidget *()>;
// Answers another location to go to instead, or none to stay.
using Redirect = std::function<std::optional<QString>(const RouteState &state)>;
// Builds the frame around the branches; it places shell->navigator() in itself.
using ShellBuilder = std::function<QWidget *(NavigationShell *shell)>;

struct Route {
    // Top-level routes start with "/"; nested ones are relative ("edit", ":id").
    // ":name" is a path parameter.
    QString path;
    ScreenBuilder builder = {};
    // Checked when this route or one below it matches.
    Redirect redirect = {};
    // Nested routes: going to one shows this route's screen below it.
    std::vector<Route> routes = {};
    // A top-level route's section: the location a go to it builds below its
    // screen, so that going back leads there ("/billing" below
    // "/billing/invoices"), its own section below it in turn. ":name" takes
    // the path parameter of the same name. Empty: nothing is built below.
    QString up = {};
};

struct ShellBranch {
    std::vector<Route> routes = {};
    // Where the branch starts; the first route's path when empty.
    QString initialLocation = {};
};

// Branches shown inside one frame, each with its own navigation stack.
struct ShellRoute {
    ShellBuilder builder = {};
    std::vector<ShellBranch> branches = {};
};

using RouteEntry = std::variant<Route, ShellRoute>;

struct RouterConfig {
    // Matched in this order; the first match wins.
    std::vector<RouteEntry> routes = {};
    QString initialLocation = QStringLiteral("/");
    // Runs before every navigation and on refresh(), before the routes' own redirects.
    Redirect redirect = {};
    // Builds the page for a location that cannot be shown; the router's own when unset.
    ScreenBuilder notFoundBuilder = {};
    // Redirects followed for one navigation before it fails.
    int redirectLimit = 5;
};

} // namespace zumbel::platform::router
