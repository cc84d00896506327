// The billing repository and the billing screens' reads. Every read below is
// dropped when nothing watches it, finds the school of the signed-in user
// without waiting for it, and answers its empty value without a school.
#pragma once

#include "app/data/repositories/billing_repository.h"
#include "platform/state/state.h"

#include <memory>
#include <optional>

namespace zumbel {

// One repository for the run, on the process-wide backend client and the entity cache.
extern const platform::state::Provider<std::shared_ptr<BillingRepository>> billingRepositoryProvider;

// The school's billing figures; fails when the backend cannot be reached.
extern const platform::state::FutureProvider<BillingSummary> billingSummaryProvider;
// The dashboard reads the same summary under its own name.
inline const platform::state::FutureProvider<BillingSummary> &dashboardBillingSummaryProvider = billingSummaryProvider;

// Open lines past their due date, earliest due date first.
extern const platform::state::FutureProvider<QList<FeeAssignmentWithDetails>> overdueAssignmentsProvider;

// The school's lines newest first, of one status or (none) every status.
extern const platform::state::FutureProviderFamily<QList<FeeAssignmentWithDetails>, std::optional<FeeAssignmentStatus>>
    feeAssignmentsProvider;

// Keyed by line id, latest payment first; needs no school and fails when the backend cannot be reached.
extern const platform::state::FutureProviderFamily<QList<Payment>, QString> paymentsForAssignmentProvider;

// One line as it is stored now, keyed by its id; none when out of reach.
// Fails when the backend cannot be reached.
extern const platform::state::FutureProviderFamily<std::optional<FeeAssignmentWithDetails>, QString>
    feeAssignmentProvider;

// Highest rank first.
extern const platform::state::FutureProvider<QList<SiblingDiscountRule>> siblingDiscountRulesProvider;

// The school's settings or their defaults.
extern const platform::state::FutureProvider<BillingSettings> billingSettingsProvider;

// Active first, then by name Z to A.
extern const platform::state::FutureProvider<QList<FeeTemplate>> feeTemplatesProvider;

namespace billing {

// The school of the signed-in user's first role, read (not watched) from the
// signed-in state; none while it loads, after it failed, or without a user.
std::optional<QString> currentSchoolId(platform::state::Ref ref);
// The same, for the save actions of screens.
std::optional<QString> currentSchoolId(platform::state::ProviderContainer &container);

// The school's families with their counts; empty without a school. Dropped
// when nothing watches it. The families screens read this one too.
extern const platform::state::FutureProvider<QList<Family>> familiesProvider;

} // namespace billing

} // namespace zumbel
