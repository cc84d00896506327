#include "app/features/photos/photo_providers.h"

#include "app/features/auth/auth_providers.h"

namespace zumbel {

using namespace platform::state;

const Provider<std::shared_ptr<PhotoRepository>> photoRepositoryProvider(
    [](Ref ref) { return std::make_shared<PhotoRepository>(*ref.watch(backendClientProvider)); });

} // namespace zumbel
