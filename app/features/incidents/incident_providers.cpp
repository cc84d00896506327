#include "app/features/incidents/incident_providers.h"

#include "app/core/db/database_providers.h"
#include "app/features/auth/auth_providers.h"
#include "platform/core/uuid.h"

namespace zumbel {

using namespace platform::state;

const Provider<std::shared_ptr<IncidentsRepository>> incidentsRepositoryProvider([](Ref ref) {
    return std::make_shared<IncidentsRepository>(*ref.watch(backendClientProvider), ref.watch(appDatabaseProvider),
                                                 ref.watch(outboxServiceProvider), ref.watch(entityCacheServiceProvider),
                                                 &platform::core::newUuidV4);
});

} // namespace zumbel
