// The day's figures of the home screen, for the signed-in user's school or,
// for a class-scoped user, the class.
#pragma once

#include "app/data/models/billing_summary.h"
#include "app/data/repositories/dashboard_repository.h"
#include "app/features/billing/billing_providers.h"
#include "platform/state/state.h"

#include <memory>

namespace zumbel {

// Kept for the run, on the process-wide backend client and the app's clock.
extern const platform::state::Provider<std::shared_ptr<DashboardRepository>> dashboardRepositoryProvider;

// Each is dropped when nothing watches it and recomputed on every
// authentication event; without a user or role it is zero without a query.
extern const platform::state::FutureProvider<int> dashboardChildrenCountProvider;
extern const platform::state::FutureProvider<int> dashboardUnreadProvider;
extern const platform::state::FutureProvider<int> dashboardIncidentCountProvider;
extern const platform::state::FutureProvider<AttendanceSummary> dashboardAttendanceProvider;

// `dashboardBillingSummaryProvider`, the billing summary itself (one object,
// one computation with the billing hub), comes with the billing providers.

} // namespace zumbel
