/*
 * Declares the router provider with a body that throws, so a scope must override it before
 * anything reads it.
 */
#include "app/core/router/router_providers.h"

#include "shared/unimplemented_error.h"

namespace zumbel {

const platform::state::Provider<std::shared_ptr<platform::router::Router>> routerProvider(
    [](platform::state::Ref) -> std::shared_ptr<platform::router::Router> {
        throw UnimplementedError(QStringLiteral("routerProvider not overridden"));
    },
    platform::state::Lifetime::KeepAlive, QStringLiteral("routerProvider"));

} // namespace zumbel
