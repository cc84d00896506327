// The application's one URL router as screens reach it. Its route table lives
// with the application (app/app_router.h), which installs it in every scope.
#pragma once

#include "platform/router/router.h"
#include "platform/state/state.h"

#include <memory>

namespace zumbel {

extern const platform::state::Provider<std::shared_ptr<platform::router::Router>> routerProvider;

} // namespace zumbel
