/*
 * Checks the route table once, at construction, and then matches paths against it by depth-first
 * search in table order. matchRoute() consumes the segments of one route's pattern and hands the
 * rest to matchRoutes() for its nested routes. The chain and parameters are shared through the
 * whole search, so a branch of it that fails has to undo its additions.
 */
#include "platform/router/route_matcher.h"

#include "platform/router/router_error.h"

#include <QUrl>

namespace zumbel::platform::router {

namespace {

QStringList patternSegments(const QString &path)
{
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// Joins by segments, so stray slashes do not matter: "/families" and ":id" give "/families/:id",
// and two empty paths give "/".
QString joinPath(const QString &parent, const QString &child)
{
    const QStringList segments = patternSegments(parent) + patternSegments(child);
    return QLatin1Char('/') + segments.join(QLatin1Char('/'));
}

// Walks the table recursively and throws at the first bad route. The full pattern is built before
// the checks so that messages about nested routes can name their parents too.
void checkRoutes(const std::vector<Route> &routes, bool topLevel, const QString &parentPattern)
{
    for (const Route &route : routes) {
        const QString pattern = joinPath(parentPattern, route.path);
        if (topLevel && !route.path.startsWith(QLatin1Char('/')))
            throw RouterError(QStringLiteral("Top-level route must start with \"/\": ") + route.path);
        if (!topLevel && (route.path.startsWith(QLatin1Char('/')) || route.path.isEmpty()))
            throw RouterError(QStringLiteral("Nested route must be a relative path: ") + pattern);
        // A route with a redirect but no screen is allowed; it can still guard or forward the
        // routes below it.
        if (!route.builder && !route.redirect)
            throw RouterError(QStringLiteral("Route has neither a screen nor a redirect: ") + pattern);
        for (const QString &segment : patternSegments(route.path)) {
            if (segment == QStringLiteral(":"))
                throw RouterError(QStringLiteral("Route has an unnamed parameter: ") + pattern);
        }
        checkRoutes(route.routes, false, pattern);
    }
}

// Declared ahead because matchRoute() and matchRoutes() call each other.
bool matchRoutes(const std::vector<Route> &routes, const QStringList &segments, qsizetype offset,
                 const QString &parentPath, const QString &parentPattern, std::vector<MatchedRoute> &chain,
                 QHash<QString, QString> &parameters);

// Matches route (and, for a longer path, one of its nested routes) against
// segments[offset..]; on success the chain and parameters hold the match.
bool matchRoute(const Route &route, const QStringList &segments, qsizetype offset, const QString &parentPath,
                const QString &parentPattern, std::vector<MatchedRoute> &chain, QHash<QString, QString> &parameters)
{
    // The pattern "/" has no segments: it matches the empty path and, consuming nothing, passes a
    // longer path on to its nested routes.
    const QStringList pattern = patternSegments(route.path);
    if (offset + pattern.size() > segments.size())
        return false;
    // Collected apart from the shared parameters, so the early returns below leave those
    // untouched.
    QHash<QString, QString> found;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QString &part = pattern[i];
        const QString &segment = segments[offset + i];
        if (part.startsWith(QLatin1Char(':'))) {
            // Decoding comes after the path was split, so "a%2Fb" is one segment with the value
            // "a/b". Literal parts are compared below as written, without decoding and with regard
            // to case.
            const QString value = QUrl::fromPercentEncoding(segment.toUtf8());
            if (value.isEmpty())
                return false;
            found.insert(part.mid(1), value);
        } else if (part != segment) {
            return false;
        }
    }

    const qsizetype next = offset + pattern.size();
    QStringList matchedSegments = patternSegments(parentPath);
    matchedSegments += segments.mid(offset, pattern.size());
    // For "/families/7/edit" and a route "/families/:id", path becomes "/families/7" and routePath
    // "/families/:id"; the nested call extends both.
    const MatchedRoute matched{&route, QLatin1Char('/') + matchedSegments.join(QLatin1Char('/')),
                               joinPath(parentPattern, route.path)};
    chain.push_back(matched);
    // A full copy is kept because a nested parameter may overwrite a parent's of the same name;
    // removing the added names would not bring the old value back.
    const QHash<QString, QString> saved = parameters;
    parameters.insert(found);
    if (next == segments.size())
        return true;
    if (matchRoutes(route.routes, segments, next, matched.path, matched.routePath, chain, parameters))
        return true;
    // No nested route took the remaining segments, so this route's entry and parameters are
    // withdrawn before the next sibling is tried.
    chain.pop_back();
    parameters = saved;
    return false;
}

bool matchRoutes(const std::vector<Route> &routes, const QStringList &segments, qsizetype offset,
                 const QString &parentPath, const QString &parentPattern, std::vector<MatchedRoute> &chain,
                 QHash<QString, QString> &parameters)
{
    for (const Route &route : routes) {
        if (matchRoute(route, segments, offset, parentPath, parentPattern, chain, parameters))
            return true;
    }
    return false;
}

} // namespace

// Keeps a reference to the table, and shell_ and match results point into it, so the table must
// outlive the matcher and stay unchanged.
RouteMatcher::RouteMatcher(const std::vector<RouteEntry> &routes) : routes_(routes)
{
    for (const RouteEntry &entry : routes_) {
        if (const Route *route = std::get_if<Route>(&entry)) {
            // The one-element copy is for checking alone; no pointer into it is kept.
            checkRoutes({*route}, true, {});
            continue;
        }
        const ShellRoute &shell = std::get<ShellRoute>(entry);
        if (shell_)
            throw RouterError(QStringLiteral("The route table has more than one shell"));
        if (!shell.builder)
            throw RouterError(QStringLiteral("The shell has no builder"));
        if (shell.branches.empty())
            throw RouterError(QStringLiteral("The shell has no branches"));
        for (const ShellBranch &branch : shell.branches) {
            if (branch.routes.empty())
                throw RouterError(QStringLiteral("A shell branch has no routes"));
            checkRoutes(branch.routes, true, {});
        }
        shell_ = &shell;
    }
}

// A failed attempt leaves the chain and parameters as they were, so one result can be passed
// through all entries. Branch stays -1 both for a top-level match and for no match; matched()
// tells these apart.
RouteMatch RouteMatcher::match(const QStringList &segments) const
{
    RouteMatch result;
    for (const RouteEntry &entry : routes_) {
        if (const Route *route = std::get_if<Route>(&entry)) {
            if (matchRoute(*route, segments, 0, {}, {}, result.chain, result.pathParameters))
                return result;
            continue;
        }
        const ShellRoute &shell = std::get<ShellRoute>(entry);
        for (size_t i = 0; i < shell.branches.size(); ++i) {
            if (matchRoutes(shell.branches[i].routes, segments, 0, {}, {}, result.chain, result.pathParameters)) {
                result.branch = int(i);
                return result;
            }
        }
    }
    return result;
}

} // namespace zumbel::platform::router
