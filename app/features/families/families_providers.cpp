/*
 * Offers a family's children, parent records and fee assignments as asynchronous providers, each
 * keyed by the family's id. All three follow one path: read the billing repository, start the
 * query, await it and return the list. A failed query passes its exception on to the provider.
 */
#include "app/features/families/families_providers.h"

#include "app/features/billing/billing_providers.h"

namespace zumbel::families {

using namespace platform::state;

namespace {

// Each read holds its repository in the frame: the frame may run on after an
// invalidation or disposal has dropped the provider.
QCoro::Task<QList<Child>> readChildren(Ref ref, QString familyId)
{
    // ref is used only here, before the first suspension; afterwards the frame relies on its own
    // repository and its own copy of familyId.
    const auto repository = ref.read(billingRepositoryProvider);
    auto reading = repository->getChildrenForFamily(familyId);
    co_return co_await std::move(reading);
}

QCoro::Task<QList<ParentRecord>> readParents(Ref ref, QString familyId)
{
    const auto repository = ref.read(billingRepositoryProvider);
    auto reading = repository->getParentRecords(familyId);
    co_return co_await std::move(reading);
}

QCoro::Task<QList<FeeAssignmentWithDetails>> readAssignments(Ref ref, QString familyId)
{
    const auto repository = ref.read(billingRepositoryProvider);
    auto reading = repository->getAssignmentsForFamily(familyId);
    co_return co_await std::move(reading);
}

} // namespace

// Each id has its own entry, so two families never share a result.
const FutureProviderFamily<QList<Child>, QString> familyChildrenProvider(&readChildren, Lifetime::AutoDispose);
const FutureProviderFamily<QList<ParentRecord>, QString> familyParentsProvider(&readParents, Lifetime::AutoDispose);
const FutureProviderFamily<QList<FeeAssignmentWithDetails>, QString> familyAssignmentsProvider(&readAssignments,
                                                                                               Lifetime::AutoDispose);

} // namespace zumbel::families
