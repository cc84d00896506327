#include "tests/app/support/outbox_drain.h"

#include "app/core/db/database_providers.h"
#include "platform/desktop/fake_connectivity_source.h"
#include "tests/support/run_task.h"

namespace zumbel::test {

std::shared_ptr<SyncWorker> idleWorker(AppTestScope &scope)
{
    auto &container = scope.container();
    return std::make_shared<SyncWorker>(container.read(appDatabaseProvider), container.read(outboxServiceProvider),
                                        scope.client(), std::make_shared<platform::desktop::FakeConnectivitySource>());
}

void drainOnce(AppTestScope &scope)
{
    runTask(idleWorker(scope)->drain());
}

} // namespace zumbel::test
