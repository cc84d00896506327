/*
 * Defines the providers of the announcements repository, the announcement list and the cleared
 * ids.
 */
#include "app/features/announcements/announcement_providers.h"

#include "app/core/db/database_providers.h"
#include "app/features/auth/auth_providers.h"

namespace zumbel {

using namespace platform::state;

// The client and the cache are watched, so the repository is built again when either provider
// changes.
const Provider<std::shared_ptr<AnnouncementsRepository>> announcementsRepositoryProvider([](Ref ref) {
    return std::make_shared<AnnouncementsRepository>(
        *ref.watch(backendClientProvider), ref.watch(entityCacheServiceProvider), ref.read(dataWritesProvider));
});

const AsyncNotifierProvider<AnnouncementsNotifier> announcementsNotifierProvider;
const NotifierProvider<StaffClearedNotifier> staffClearedAnnouncementIdsProvider;

} // namespace zumbel
