// The photo repository of the gallery and upload screens.
#pragma once

#include "app/data/repositories/photo_repository.h"
#include "platform/state/state.h"

#include <memory>

namespace zumbel {

extern const platform::state::Provider<std::shared_ptr<PhotoRepository>> photoRepositoryProvider;

} // namespace zumbel
