// What each kind of write makes stale, in one table. The repositories report
// their writes to dataWritesProvider, which the application connects here, so
// no screen invalidates providers after a write itself; the shell's
// reconnection refresh is one of the rows.
#pragma once

#include "app/data/repositories/data_write.h"
#include "platform/state/provider_container.h"

namespace zumbel {

// Invalidates every provider the write makes stale: watched ones read again
// at once, the rest on their next read.
void reloadAfter(platform::state::ProviderContainer &container, DataWrite write);
// dataWritesProvider reporting to reloadAfter in the container it lives in;
// the application's scope holds it.
platform::state::Override writeReloadsOverride();

} // namespace zumbel
