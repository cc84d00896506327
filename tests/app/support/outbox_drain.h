// The sync worker of a test scope, for tests that send its outbox themselves.
#pragma once

#include "app/core/sync/sync_worker.h"
#include "tests/app/support/app_test_scope.h"

#include <memory>

namespace zumbel::test {

// A worker over the scope's database, outbox and client, not started; its
// connectivity is never changed.
std::shared_ptr<SyncWorker> idleWorker(AppTestScope &scope);

// Sends what the scope's outbox holds, in one drain.
void drainOnce(AppTestScope &scope);

} // namespace zumbel::test
