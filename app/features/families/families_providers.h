// The families screens' reads: their own billing repository, the school's
// families, and a family's children, parents and invoice lines. Writes go
// through billingRepositoryProvider or the backend client; the screen that
// wrote invalidates what changed.
#pragma once

#include "app/data/repositories/billing_repository.h"
#include "platform/state/state.h"

#include <QList>
#include <QString>
#include <memory>

namespace zumbel::families {

// A second repository beside billingRepositoryProvider's, kept for the run.
extern const platform::state::Provider<std::shared_ptr<BillingRepository>> familiesRepositoryProvider;

// The families of the signed-in user's school; empty without a school. Held
// apart from billing::familiesProvider: invalidating one leaves the other.
extern const platform::state::FutureProvider<QList<Family>> familiesProvider;

// Keyed by family id, each dropped when nothing watches it.
extern const platform::state::FutureProviderFamily<QList<Child>, QString> familyChildrenProvider;
extern const platform::state::FutureProviderFamily<QList<ParentRecord>, QString> familyParentsProvider;
extern const platform::state::FutureProviderFamily<QList<FeeAssignmentWithDetails>, QString> familyAssignmentsProvider;

} // namespace zumbel::families
