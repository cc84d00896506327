// Finds the route chain of a path in the route table, and checks the table.
#pragma once

#include "platform/router/route.h"

#include <QHash>
#include <QStringList>
#include <vector>

namespace zumbel::platform::router {

struct MatchedRoute {
    const Route *route = nullptr;
    // The part of the path this route (with its parents) matched.
    QString path;
    // Its full pattern, e.g. "/admin/classes/:classId".
    QString routePath;
};

struct RouteMatch {
    // Outermost route first; empty when nothing matched.
    std::vector<MatchedRoute> chain;
    QHash<QString, QString> pathParameters;
    // Index of the shell branch the chain lies in, or -1 for a top-level route.
    int branch = -1;

    bool matched() const { return !chain.empty(); }
};

class RouteMatcher {
public:
    // Throws RouterError for a table that cannot be matched.
    explicit RouteMatcher(const std::vector<RouteEntry> &routes);

    RouteMatch match(const QStringList &segments) const;
    const ShellRoute *shell() const { return shell_; }

private:
    const std::vector<RouteEntry> &routes_;
    const ShellRoute *shell_ = nullptr;
};

} // namespace zumbel::platform::router
