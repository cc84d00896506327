/*
 * Looks parameters up so that a missing one differs from an empty one: "?q=" gives an empty string
 * for "q", a location without it gives none.
 */
#include "platform/router/route_state.h"

namespace zumbel::platform::router {

std::optional<QString> RouteState::pathParameter(const QString &name) const
{
    const auto it = pathParameters.constFind(name);
    if (it == pathParameters.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<QString> RouteState::queryParameter(const QString &name) const
{
    const auto it = queryParameters.constFind(name);
    if (it == queryParameters.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace zumbel::platform::router
