/*
 * Supplies the day's figures as auto-disposed async providers. Each read function hands a
 * repository call to figure, which first waits for figureScope to settle the school, class and
 * user and then runs the call with them. Without a scope the call is skipped and the given empty
 * value is returned. An error thrown on the way is not caught here, so it reaches the provider.
 */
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
    // Ref is taken by value because a coroutine keeps its parameters in its own frame; a reference
    // could dangle once the co_await suspends.
    auto waitForUser = ref.future(currentUserProvider);
    const std::optional<AppUser> user = co_await std::move(waitForUser);
    if (!user || !user->schoolId())
        co_return std::nullopt;
    // The class is filled in only for a user limited to class scope. For others it stays empty,
    // even if their role has a class.
    co_return FigureScope{*user->schoolId(), user->isClassScopedOnly() ? user->classId() : std::nullopt, user->id()};
}

// A figure of the user's scope, or none without a user or role (no query).
template<typename T, typename Operation>
QCoro::Task<T> figure(Ref ref, T none, Operation operation)
{
    const std::optional<FigureScope> scope = co_await figureScope(ref);
    if (!scope)
        co_return none;
    // repository and scope are locals of this coroutine, and the operation receives references to
    // them. Awaiting it here, instead of returning its task, keeps both alive until the query has
    // finished.
    const std::shared_ptr<DashboardRepository> repository = ref.read(dashboardRepositoryProvider);
    co_return co_await operation(*repository, *scope);
}

QCoro::Task<int> readChildrenCount(Ref ref)
{
    // The second argument is the result without a scope and also sets T: a plain 0 makes this a
    // Task<int>.
    return figure(
        ref, 0, [](DashboardRepository &r, const FigureScope &s) { return r.getChildrenCount(s.schoolId, s.classId); });
}

// School-wide even for a class-scoped user.
QCoro::Task<int> readUnread(Ref ref)
{
    return figure(ref, 0, [](DashboardRepository &r, const FigureScope &s) {
        return r.getUnreadMessageCount(s.schoolId, s.userId);
    });
}

QCoro::Task<int> readIncidentCount(Ref ref)
{
    return figure(ref, 0, [](DashboardRepository &r, const FigureScope &s) {
        return r.getTodayIncidentCount(s.schoolId, s.classId);
    });
}

QCoro::Task<AttendanceSummary> readAttendance(Ref ref)
{
    return figure(ref, AttendanceSummary::zero(), [](DashboardRepository &r, const FigureScope &s) {
        return r.getTodayAttendance(s.schoolId, s.classId);
    });
}

} // namespace

const FutureProvider<int> dashboardChildrenCountProvider(&readChildrenCount, Lifetime::AutoDispose);
const FutureProvider<int> dashboardUnreadProvider(&readUnread, Lifetime::AutoDispose);
const FutureProvider<int> dashboardIncidentCountProvider(&readIncidentCount, Lifetime::AutoDispose);
const FutureProvider<AttendanceSummary> dashboardAttendanceProvider(&readAttendance, Lifetime::AutoDispose);

} // namespace zumbel
