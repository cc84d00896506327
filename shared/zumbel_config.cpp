/*
 * Returns the configuration from two string macros fixed at build time.
 */
#include "shared/zumbel_config.h"

namespace zumbel {

ZumbelConfig ZumbelConfig::compiledIn()
{
    return ZumbelConfig{QStringLiteral(ZUMBEL_BACKEND_URL), QStringLiteral(ZUMBEL_PUBLISHABLE_KEY)};
}

} // namespace zumbel
