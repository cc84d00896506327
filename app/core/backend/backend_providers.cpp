#include "app/core/backend/backend_providers.h"

namespace zumbel {

using platform::backend::BackendClient;

const platform::state::Provider<BackendClient *> backendClientProvider([](platform::state::Ref) {
    return &BackendClient::instance();
});

} // namespace zumbel
