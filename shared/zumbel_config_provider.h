// The configuration record in the provider scope; the start-up overrides it.
#pragma once

#include "platform/state/state.h"
#include "shared/zumbel_config.h"

namespace zumbel {

extern const platform::state::Provider<ZumbelConfig> zumbelConfigProvider;

} // namespace zumbel
