// The backend client as the whole application reaches it.
#pragma once

#include "platform/backend/backend_client.h"
#include "platform/state/state.h"

namespace zumbel {

// The process-wide backend client (tests may point it at their own client).
extern const platform::state::Provider<platform::backend::BackendClient *> backendClientProvider;

} // namespace zumbel
