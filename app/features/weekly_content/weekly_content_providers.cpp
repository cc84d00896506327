#include "app/features/weekly_content/weekly_content_providers.h"

#include "app/core/db/database_providers.h"
#include "app/features/auth/auth_providers.h"

namespace zumbel {

using namespace platform::state;

QCoro::Task<std::optional<WeeklyContent>> WeeklyContentNotifier::build()
{
    auto repository = ref().read(weeklyContentRepositoryProvider);
    auto read = repository->getWeeklyContent(classId_, QDate::currentDate());
    std::optional<WeeklyContent> week = co_await std::move(read);
    co_return week;
}

QCoro::Task<void> WeeklyContentNotifier::loadWeek(QString classId, QDate date)
{
    auto self = shared_from_this(); // outlives a planner closed meanwhile
    const quint64 load = ++loads_;
    setState(AsyncValue<std::optional<WeeklyContent>>::loading());
    auto repository = ref().read(weeklyContentRepositoryProvider);
    auto outcome = guard([repository, classId, date] { return repository->getWeeklyContent(classId, date); });
    AsyncValue<std::optional<WeeklyContent>> next = co_await std::move(outcome);
    if (mounted() && load == loads_)
        setState(std::move(next));
}

QCoro::Task<WeeklyContent> WeeklyContentNotifier::save(WeeklyContent content)
{
    auto self = shared_from_this();
    const quint64 loadsBefore = loads_;
    auto repository = ref().read(weeklyContentRepositoryProvider);
    auto write = repository->saveWeeklyContent(std::move(content));
    WeeklyContent stored = co_await std::move(write);
    // A week asked for since would show this week's plan under its label.
    if (mounted() && loads_ == loadsBefore)
        setState(AsyncValue<std::optional<WeeklyContent>>::data(stored));
    co_return stored;
}

const Provider<std::shared_ptr<WeeklyContentRepository>> weeklyContentRepositoryProvider([](Ref ref) {
    return std::make_shared<WeeklyContentRepository>(
        *ref.watch(backendClientProvider), ref.watch(entityCacheServiceProvider), ref.read(dataWritesProvider));
});

const AsyncNotifierProviderFamily<WeeklyContentNotifier, QString> weeklyContentNotifierProvider(
    [](QString classId) { return std::make_shared<WeeklyContentNotifier>(std::move(classId)); }, Lifetime::AutoDispose);

} // namespace zumbel
