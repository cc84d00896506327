// The billing repository and the families list of the add-child screen's
// link-to-family sheet.
#pragma once

#include "app/data/repositories/billing_repository.h"
#include "platform/state/state.h"

#include <memory>
#include <optional>

namespace zumbel {

// One repository for the run, on the process-wide backend client and the entity cache.
extern const platform::state::Provider<std::shared_ptr<BillingRepository>> billingRepositoryProvider;

// The school's billing summary; all zeros without a school. Failures reach
// the watcher. Dropped when nothing watches it.
extern const platform::state::FutureProvider<BillingSummary> billingSummaryProvider;

namespace billing {

// The school of the signed-in user's first role, read (not watched) from the
// signed-in state; none while it loads, after it failed, or without a user.
std::optional<QString> currentSchoolId(platform::state::Ref ref);

// The school's families with their counts; empty without a school. Dropped
// when nothing watches it. (The families screens keep a provider of their own
// under the same name in their own namespace.)
extern const platform::state::FutureProvider<QList<Family>> familiesProvider;

} // namespace billing

} // namespace zumbel
