// The families screens' reads: the school's families, and a family's
// children, parents and invoice lines, all through billingRepositoryProvider,
// the one owner of families and parents. Its writes report themselves, and
// the write table reloads what they change.
#pragma once

#include "app/data/repositories/billing_repository.h"
#include "app/features/billing/billing_providers.h"
#include "platform/state/state.h"

#include <QList>
#include <QString>
#include <memory>

namespace zumbel::families {

// The families of the signed-in user's school: one list for every screen
// that shows them.
using billing::familiesProvider;

// Keyed by family id, each dropped when nothing watches it.
extern const platform::state::FutureProviderFamily<QList<Child>, QString> familyChildrenProvider;
extern const platform::state::FutureProviderFamily<QList<ParentRecord>, QString> familyParentsProvider;
extern const platform::state::FutureProviderFamily<QList<FeeAssignmentWithDetails>, QString> familyAssignmentsProvider;

} // namespace zumbel::families
