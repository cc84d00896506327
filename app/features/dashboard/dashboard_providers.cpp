#include "app/features/dashboard/dashboard_providers.h"

#include "app/core/backend/backend_providers.h"
#include "app/core/clock/clock_providers.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/billing/billing_providers.h"

namespace zumbel {

using namespace platform::state;

const Provider<std::shared_ptr<DashboardRepository>> dashboardRepositoryProvider([](Ref ref) {
    return std::make_shared<DashboardRepository>(*ref.watch(backendClientProvider), ref.watch(clockProvider));
});

namespace {

// Where the figures of one user come from: the first role's school and, for a
// class-scoped user whose role has a class, that class.
struct FigureScope {
    QString schoolId;
    std::optional<QString> classId;
    QString userId;
};

QCoro::Task<std::optional<FigureScope>> figureScope(Ref ref)
{
    auto waitForUser = ref.future(currentUserProvider);
    const std::optional<AppUser> user = co_await std::move(waitForUser);
    if (!user || !user->schoolId())
        co_return std::nullopt;
    co_return FigureScope{*user->schoolId(), user->isClassScopedOnly() ? user->classId() : std::nullopt, user->id()};
}

QCoro::Task<int> readChildrenCount(Ref ref)
{
    const std::optional<FigureScope> scope = co_await figureScope(ref);
    if (!scope)
        co_return 0;
    auto read = ref.read(dashboardRepositoryProvider)->getChildrenCount(scope->schoolId, scope->classId);
    co_return co_await std::move(read);
}

QCoro::Task<int> readUnread(Ref ref)
{
    const std::optional<FigureScope> scope = co_await figureScope(ref);
    if (!scope)
        co_return 0;
    // School-wide even for a class-scoped user.
    auto read = ref.read(dashboardRepositoryProvider)->getUnreadMessageCount(scope->schoolId, scope->userId);
    co_return co_await std::move(read);
}

QCoro::Task<int> readIncidentCount(Ref ref)
{
    const std::optional<FigureScope> scope = co_await figureScope(ref);
    if (!scope)
        co_return 0;
    auto read = ref.read(dashboardRepositoryProvider)->getTodayIncidentCount(scope->schoolId, scope->classId);
    co_return co_await std::move(read);
}

QCoro::Task<AttendanceSummary> readAttendance(Ref ref)
{
    const std::optional<FigureScope> scope = co_await figureScope(ref);
    if (!scope)
        co_return AttendanceSummary::zero();
    auto read = ref.read(dashboardRepositoryProvider)->getTodayAttendance(scope->schoolId, scope->classId);
    co_return co_await std::move(read);
}

} // namespace

const FutureProvider<int> dashboardChildrenCountProvider(&readChildrenCount, Lifetime::AutoDispose);
const FutureProvider<int> dashboardUnreadProvider(&readUnread, Lifetime::AutoDispose);
const FutureProvider<int> dashboardIncidentCountProvider(&readIncidentCount, Lifetime::AutoDispose);
const FutureProvider<AttendanceSummary> dashboardAttendanceProvider(&readAttendance, Lifetime::AutoDispose);

const FutureProvider<BillingSummary> &dashboardBillingSummaryProvider = billingSummaryProvider;

} // namespace zumbel
