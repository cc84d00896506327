// The providers of the local database and the services over it.
#pragma once

#include "app/core/db/app_database.h"
#include "app/core/sync/entity_cache_service.h"
#include "app/core/sync/outbox_service.h"
#include "platform/desktop/app_directories.h"
#include "platform/state/state.h"

#include <memory>

namespace zumbel {

// Where the database and preferences live; the platform's folders unless
// overridden (tests point it at a temporary directory).
extern const platform::state::Provider<platform::desktop::AppDirectories> appDirectoriesProvider;

// The one database of the scope, opened on first use and closed with the scope.
extern const platform::state::Provider<std::shared_ptr<AppDatabase>> appDatabaseProvider;
extern const platform::state::Provider<std::shared_ptr<EntityCacheService>> entityCacheServiceProvider;
extern const platform::state::Provider<std::shared_ptr<OutboxService>> outboxServiceProvider;
// The signed-in account's operations waiting to be sent (those set aside not counted).
extern const platform::state::StreamProvider<qint64> outboxPendingCountProvider;
// The signed-in account's operations set aside for good, oldest first.
extern const platform::state::StreamProvider<QList<PendingOperation>> outboxSetAsideProvider;

// How many of the pending operations are of no account: queued before the
// update, with nobody signed in since.
extern const platform::state::StreamProvider<qint64> outboxOfNoAccountCountProvider;

} // namespace zumbel
