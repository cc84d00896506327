/*
 * Supplies the gallery with its repository and its photo rows. The rows depend on the current
 * user, who is awaited first and whose roles and class then decide which repository query runs.
 */
#include "app/features/photos/photo_providers.h"

#include "app/features/auth/auth_providers.h"

namespace zumbel {

using namespace platform::state;

const Provider<std::shared_ptr<PhotoRepository>> photoRepositoryProvider([](Ref ref) {
    return std::make_shared<PhotoRepository>(*ref.watch(backendClientProvider), ref.read(dataWritesProvider));
});

namespace {

QCoro::Task<QList<QJsonObject>> readSchoolPhotos(Ref ref)
{
    const std::optional<AppUser> user = co_await ref.future(currentUserProvider);
    // The school query below takes the first role, so an empty role list has to end here.
    if (!user || user->roles().isEmpty())
        co_return QList<QJsonObject>();
    const auto repository = ref.read(photoRepositoryProvider);
    // A class-scoped user without a class id falls through to the school's photos.
    if (user->isClassScopedOnly() && user->classId()) {
        auto reading = repository->getRecentPhotosForClass(*user->classId());
        co_return co_await std::move(reading);
    }
    auto reading = repository->getRecentPhotos(user->roles().first().schoolId());
    co_return co_await std::move(reading);
}

} // namespace

const FutureProvider<QList<QJsonObject>> schoolPhotosProvider(&readSchoolPhotos, Lifetime::AutoDispose);

} // namespace zumbel
