/*
 * Defines the providers through which the app gets children. Each list or single child is read by
 * a small coroutine that takes the repository from childrenRepositoryProvider and awaits one
 * query. None of them catches, so a failed query leaves the coroutine as an exception. The
 * families are keyed by an id, while the visible list has no key and derives its query from the
 * signed-in user.
 */
#include "app/features/children/children_providers.h"

#include "app/core/backend/backend_providers.h"
#include "app/core/db/database_providers.h"
#include "app/features/auth/auth_providers.h"

namespace zumbel {

using namespace platform::state;

namespace {

QCoro::Task<QList<Child>> readSchoolChildren(Ref ref, QString schoolId)
{
    auto repository = ref.read(childrenRepositoryProvider);
    auto read = repository->getChildrenForSchool(schoolId);
    QList<Child> children = co_await std::move(read);
    co_return children;
}

QCoro::Task<QList<Child>> readClassChildren(Ref ref, QString classId)
{
    auto repository = ref.read(childrenRepositoryProvider);
    auto read = repository->getChildrenForClass(classId);
    QList<Child> children = co_await std::move(read);
    co_return children;
}

QCoro::Task<Child> readChild(Ref ref, QString childId)
{
    auto repository = ref.read(childrenRepositoryProvider);
    auto read = repository->getChild(childId);
    Child child = co_await std::move(read);
    co_return child;
}

QCoro::Task<QList<Child>> readVisibleChildren(Ref ref)
{
    // The user is awaited first, as the choice of query depends on it. With no user, or one
    // without a role, the list is empty and the repository is not asked.
    auto waitForUser = ref.future(currentUserProvider);
    const std::optional<AppUser> user = co_await std::move(waitForUser);
    if (!user || !user->hasRole())
        co_return QList<Child>();
    auto repository = ref.read(childrenRepositoryProvider);
    // Both conditions must hold: a class-scoped user without a class id goes on to the school
    // query below.
    if (user->isClassScopedOnly() && user->classId()) {
        auto read = repository->getChildrenForClass(*user->classId());
        QList<Child> children = co_await std::move(read);
        co_return children;
    }
    auto read = repository->getChildrenForSchool(user->schoolId().value_or(QString()));
    QList<Child> children = co_await std::move(read);
    co_return children;
}

} // namespace

const Provider<std::shared_ptr<ChildrenRepository>> childrenRepositoryProvider([](Ref ref) {
    return std::make_shared<ChildrenRepository>(*ref.watch(backendClientProvider),
                                                ref.watch(entityCacheServiceProvider), ref.read(dataWritesProvider));
});

const FutureProviderFamily<QList<Child>, QString> schoolChildrenProvider(&readSchoolChildren);
const FutureProviderFamily<QList<Child>, QString> classChildrenProvider(&readClassChildren);
const FutureProviderFamily<Child, QString> childDetailProvider(&readChild);
const FutureProvider<QList<Child>> visibleChildrenProvider(&readVisibleChildren);

} // namespace zumbel
