#include "app/features/billing/billing_providers.h"

#include "app/core/db/database_providers.h"
#include "app/features/auth/auth_providers.h"

namespace zumbel {

using namespace platform::state;

const Provider<std::shared_ptr<BillingRepository>> billingRepositoryProvider([](Ref ref) {
    return std::make_shared<BillingRepository>(*ref.watch(backendClientProvider),
                                               ref.watch(entityCacheServiceProvider));
});

namespace billing {

std::optional<QString> currentSchoolId(Ref ref)
{
    const AsyncValue<std::optional<AppUser>> state = ref.read(authNotifierProvider);
    if (state.form() != AsyncValue<std::optional<AppUser>>::Form::Data || !state.value())
        return std::nullopt;
    return state.value()->schoolId();
}

namespace {

QCoro::Task<QList<Family>> readFamilies(Ref ref)
{
    const std::optional<QString> schoolId = currentSchoolId(ref);
    if (!schoolId)
        co_return QList<Family>();
    auto repository = ref.read(billingRepositoryProvider);
    auto read = repository->getFamilies(*schoolId);
    QList<Family> families = co_await std::move(read);
    co_return families;
}

} // namespace

const FutureProvider<QList<Family>> familiesProvider(&readFamilies, Lifetime::AutoDispose);

namespace {

QCoro::Task<BillingSummary> readBillingSummary(Ref ref)
{
    const std::optional<QString> schoolId = currentSchoolId(ref);
    if (!schoolId)
        co_return BillingSummary::zero();
    auto read = ref.read(billingRepositoryProvider)->getBillingSummary(*schoolId);
    co_return co_await std::move(read);
}

} // namespace

} // namespace billing

const FutureProvider<BillingSummary> billingSummaryProvider(&billing::readBillingSummary, Lifetime::AutoDispose);

} // namespace zumbel
