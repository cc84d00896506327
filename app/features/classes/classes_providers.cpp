/*
 * Answers which classes there are and which one is the user's own, resolving the signed-in user
 * first where the answer depends on it. The school's list and single classes come through one
 * shared repository; the own class is read off the user alone.
 */
#include "app/features/classes/classes_providers.h"

#include "app/core/backend/backend_providers.h"
#include "app/core/db/database_providers.h"
#include "app/features/auth/auth_providers.h"

namespace zumbel {

using namespace platform::state;

namespace {

QCoro::Task<QList<SchoolClass>> readSchoolClasses(Ref ref)
{
    // Waits for the user to load, so that a user not loaded yet is not mistaken for none.
    auto waitForUser = ref.future(currentUserProvider);
    const std::optional<AppUser> user = co_await std::move(waitForUser);
    if (!user || !user->schoolId())
        co_return QList<SchoolClass>();
    auto repository = ref.read(classesRepositoryProvider);
    auto read = repository->getClassesForSchool(*user->schoolId());
    QList<SchoolClass> classes = co_await std::move(read);
    co_return classes;
}

QCoro::Task<SchoolClass> readClass(Ref ref, QString classId)
{
    // This shared pointer stays in the coroutine and keeps the repository alive until the read is
    // done.
    auto repository = ref.read(classesRepositoryProvider);
    auto read = repository->getClass(classId);
    SchoolClass schoolClass = co_await std::move(read);
    co_return schoolClass;
}

QCoro::Task<std::optional<QString>> readMyClassId(Ref ref)
{
    auto waitForUser = ref.future(currentUserProvider);
    const std::optional<AppUser> user = co_await std::move(waitForUser);
    if (!user)
        co_return std::nullopt;
    // Stays empty for a user without a class.
    co_return user->classId();
}

} // namespace

const Provider<std::shared_ptr<ClassesRepository>> classesRepositoryProvider([](Ref ref) {
    return std::make_shared<ClassesRepository>(*ref.watch(backendClientProvider), ref.watch(entityCacheServiceProvider),
                                               ref.read(dataWritesProvider));
});

const FutureProvider<QList<SchoolClass>> schoolClassesProvider(&readSchoolClasses);
const FutureProviderFamily<SchoolClass, QString> classDetailProvider(&readClass);
const FutureProvider<std::optional<QString>> myClassIdProvider(&readMyClassId);

} // namespace zumbel
