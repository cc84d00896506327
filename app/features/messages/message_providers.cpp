#include "app/features/messages/message_providers.h"

#include "app/core/db/database_providers.h"
#include "app/features/auth/auth_providers.h"

namespace zumbel {

using namespace platform::state;

const Provider<std::shared_ptr<MessageRepository>> messageRepositoryProvider([](Ref ref) {
    return std::make_shared<MessageRepository>(*ref.watch(backendClientProvider),
                                               ref.watch(entityCacheServiceProvider));
});

} // namespace zumbel
