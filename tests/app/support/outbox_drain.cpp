/*
 * Builds a sync worker from the objects in the scope's own container and runs single drains to
 * completion, so that a test decides when the outbox is sent.
 */
#include "tests/app/support/outbox_drain.h"

#include "app/core/db/database_providers.h"
#include "app/core/sync/own_day_writes.h"
#include "platform/desktop/fake_connectivity_source.h"
#include "tests/support/run_task.h"

namespace zumbel::test {

std::shared_ptr<SyncWorker> idleWorker(AppTestScope &scope)
{
    auto &container = scope.container();
    auto worker = std::make_shared<SyncWorker>(container.read(appDatabaseProvider),
                                               container.read(outboxServiceProvider), scope.client(),
                                               std::make_shared<platform::desktop::FakeConnectivitySource>());
    worker->forgetUnlandedIn(container.read(ownDayWritesProvider));
    return worker;
}

void drainOnce(AppTestScope &scope)
{
    // The temporary shared pointer lives until the whole expression ends, which keeps the worker
    // alive while runTask runs its drain.
    runTask(idleWorker(scope)->drain());
}

} // namespace zumbel::test
