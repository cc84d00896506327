/*
 * Defines the configuration provider with a factory that throws, so reading it without the
 * start-up override fails at once instead of yielding blank settings.
 */
#include "shared/zumbel_config_provider.h"

#include "shared/unimplemented_error.h"

namespace zumbel {

const platform::state::Provider<ZumbelConfig> zumbelConfigProvider(
    [](platform::state::Ref) -> ZumbelConfig {
        throw UnimplementedError(
            QStringLiteral("zumbelConfigProvider not overridden — each app must provide a ZumbelConfig at startup"));
    },
    platform::state::Lifetime::KeepAlive, QStringLiteral("zumbelConfigProvider"));

} // namespace zumbel
