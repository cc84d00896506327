/*
 * Connects the billing screens to one BillingRepository through lazily run reads. A read that
 * depends on the school goes through forSchool, which takes the school from the signed-in state,
 * answers the given empty value if there is none, and otherwise awaits one repository call. Reads
 * keyed by a line id skip that step and ask the repository directly. Errors are not caught here,
 * so they reach whoever watches the provider.
 */
#include "app/features/billing/billing_providers.h"

#include "app/core/db/database_providers.h"
#include "app/features/auth/auth_providers.h"

namespace zumbel {

using namespace platform::state;

const Provider<std::shared_ptr<BillingRepository>> billingRepositoryProvider([](Ref ref) {
    // The backend client is dereferenced straight away, so its provider must hold one by the time
    // the first billing read runs.
    return std::make_shared<BillingRepository>(*ref.watch(backendClientProvider), ref.watch(entityCacheServiceProvider),
                                               ref.read(dataWritesProvider));
});

namespace billing {

namespace {

std::optional<QString> schoolOf(const AsyncValue<std::optional<AppUser>> &state)
{
    // The form is tested before value() is touched, so a state still loading or failed gives no
    // school, just as a finished state without a user does.
    if (state.form() != AsyncValue<std::optional<AppUser>>::Form::Data || !state.value())
        return std::nullopt;
    return state.value()->schoolId();
}

} // namespace

std::optional<QString> currentSchoolId(Ref ref)
{
    return schoolOf(ref.read(authNotifierProvider));
}

std::optional<QString> currentSchoolId(ProviderContainer &container)
{
    return schoolOf(container.read(authNotifierProvider));
}

} // namespace billing

namespace {

// The repository's answer for the signed-in user's school, or empty without one.
template<typename T, typename Read>
QCoro::Task<T> forSchool(Ref ref, T empty, Read read)
{
    // The parameters are taken by value because this is a coroutine: the plain functions that call
    // it return its task at once, and the lambda and the empty value have to live on in its frame.
    const std::optional<QString> schoolId = billing::currentSchoolId(ref);
    if (!schoolId)
        co_return empty;
    // Held as a shared_ptr across the await, so the repository outlives the call even if its
    // provider lets go of it meanwhile. The school id is passed as a reference into this same
    // frame and stays valid for as long.
    std::shared_ptr<BillingRepository> repository = ref.read(billingRepositoryProvider);
    auto reading = read(*repository, *schoolId);
    T value = co_await std::move(reading);
    co_return value;
}

QCoro::Task<BillingSummary> readSummary(Ref ref)
{
    return forSchool(ref, BillingSummary::zero(),
                     [](BillingRepository &r, const QString &school) { return r.getBillingSummary(school); });
}

QCoro::Task<QList<FeeAssignmentWithDetails>> readOverdue(Ref ref)
{
    return forSchool(ref, QList<FeeAssignmentWithDetails>(),
                     [](BillingRepository &r, const QString &school) { return r.getOverdueAssignments(school); });
}

QCoro::Task<QList<FeeAssignmentWithDetails>> readAssignments(Ref ref, std::optional<FeeAssignmentStatus> status)
{
    // The status is captured by value, since the lambda outlives this function's own parameter. No
    // status is passed on as it is and means every status.
    return forSchool(ref, QList<FeeAssignmentWithDetails>(), [status](BillingRepository &r, const QString &school) {
        return r.getFeeAssignments(school, status);
    });
}

QCoro::Task<QList<Payment>> readPayments(Ref ref, QString assignmentId)
{
    // Needs no school because the line id alone selects the payments; a signed-out state therefore
    // does not turn into an empty list here.
    std::shared_ptr<BillingRepository> repository = ref.read(billingRepositoryProvider);
    auto reading = repository->getPaymentsForAssignment(assignmentId);
    QList<Payment> payments = co_await std::move(reading);
    co_return payments;
}

QCoro::Task<std::optional<FeeAssignmentWithDetails>> readLine(Ref ref, QString assignmentId)
{
    std::shared_ptr<BillingRepository> repository = ref.read(billingRepositoryProvider);
    auto reading = repository->getFeeAssignment(assignmentId);
    std::optional<FeeAssignmentWithDetails> line = co_await std::move(reading);
    co_return line;
}

// Both fail when the backend does: the settings form must never take
// defaults for the stored values, nor generation bill with them.
QCoro::Task<QList<SiblingDiscountRule>> readRules(Ref ref)
{
    return forSchool(ref, QList<SiblingDiscountRule>(),
                     [](BillingRepository &r, const QString &school) { return r.readSiblingDiscountRules(school); });
}

QCoro::Task<BillingSettings> readSettings(Ref ref)
{
    return forSchool(ref, BillingSettings::defaultFor(QString()),
                     [](BillingRepository &r, const QString &school) { return r.readBillingSettings(school); });
}

QCoro::Task<QList<FeeTemplate>> readTemplates(Ref ref)
{
    return forSchool(ref, QList<FeeTemplate>(),
                     [](BillingRepository &r, const QString &school) { return r.getFeeTemplates(school); });
}

QCoro::Task<QList<Family>> readFamilies(Ref ref)
{
    return forSchool(ref, QList<Family>(),
                     [](BillingRepository &r, const QString &school) { return r.getFamilies(school); });
}

} // namespace

const FutureProvider<BillingSummary> billingSummaryProvider(&readSummary, Lifetime::AutoDispose);
const FutureProvider<QList<FeeAssignmentWithDetails>> overdueAssignmentsProvider(&readOverdue, Lifetime::AutoDispose);
// The key is the optional status itself, so the unfiltered list and each status are separate
// entries, loaded and dropped independently.
const FutureProviderFamily<QList<FeeAssignmentWithDetails>, std::optional<FeeAssignmentStatus>>
    feeAssignmentsProvider(&readAssignments, Lifetime::AutoDispose);
const FutureProviderFamily<QList<Payment>, QString> paymentsForAssignmentProvider(&readPayments, Lifetime::AutoDispose);
const FutureProviderFamily<std::optional<FeeAssignmentWithDetails>, QString>
    feeAssignmentProvider(&readLine, Lifetime::AutoDispose);
const FutureProvider<QList<SiblingDiscountRule>> siblingDiscountRulesProvider(&readRules, Lifetime::AutoDispose);
const FutureProvider<BillingSettings> billingSettingsProvider(&readSettings, Lifetime::AutoDispose);
const FutureProvider<QList<FeeTemplate>> feeTemplatesProvider(&readTemplates, Lifetime::AutoDispose);

namespace billing {

const FutureProvider<QList<Family>> familiesProvider(&readFamilies, Lifetime::AutoDispose);

} // namespace billing

} // namespace zumbel
