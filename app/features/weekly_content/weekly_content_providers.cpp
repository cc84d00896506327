/*
 * Reads and writes one class's weekly plan and publishes it as the state the planner renders.
 * Reads start in build() or loadWeek() and come back as a WeekPlan labelled with its week; a
 * finished save replaces that state through saved(). Answers may arrive out of order, so loads_
 * settles which loadWeek() read may still set the state, and the numbers from nextSave() settle
 * which save may.
 */
#include "app/features/weekly_content/weekly_content_providers.h"

#include "app/core/db/database_providers.h"
#include "app/features/auth/auth_providers.h"

namespace zumbel {

using namespace platform::state;

QCoro::Task<WeekPlan> WeeklyContentNotifier::build()
{
    // A build after loadWeek() keeps the week asked for; today's week is only the start value.
    if (!week_.isValid())
        week_ = WeeklyContentRepository::weekStart(QDate::currentDate());
    // Copied because week_ may change during the await, and the plan must carry the week it was
    // read for.
    const QDate week = week_;
    auto repository = ref().read(weeklyContentRepositoryProvider);
    auto read = repository->getWeeklyContent(classId_, week);
    std::optional<WeeklyContent> plan = co_await std::move(read);
    co_return WeekPlan{week, std::move(plan)};
}

QCoro::Task<void> WeeklyContentNotifier::loadWeek(QString classId, QDate date)
{
    auto self = shared_from_this(); // outlives a planner closed meanwhile
    // Two quick calls take 1 and 2; when the first answers, 1 no longer equals loads_ and its
    // result is dropped.
    const quint64 load = ++loads_;
    const QDate week = WeeklyContentRepository::weekStart(date);
    week_ = week;
    setState(AsyncValue<WeekPlan>::loading());
    auto repository = ref().read(weeklyContentRepositoryProvider);
    AsyncValue<WeekPlan> next;
    try {
        auto read = repository->getWeeklyContent(classId, date);
        std::optional<WeeklyContent> plan = co_await std::move(read);
        next = AsyncValue<WeekPlan>::data(WeekPlan{week, std::move(plan)});
    } catch (...) {
        next = AsyncValue<WeekPlan>::error(std::current_exception());
    }
    if (mounted() && load == loads_)
        setState(std::move(next));
}

quint64 WeeklyContentNotifier::nextSave()
{
    // Numbers start at 1, above the 0 that newest() sees for a week with no save taken.
    static quint64 sent = 0;
    return ++sent;
}

QCoro::Task<WeeklyContent> WeeklyContentNotifier::save(WeeklyContent content, quint64 order)
{
    auto self = shared_from_this();
    // Read before content is moved into the write.
    const QDate week = content.weekStart();
    auto repository = ref().read(weeklyContentRepositoryProvider);
    auto write = repository->saveWeeklyContent(std::move(content));
    WeeklyContent stored = co_await std::move(write);
    saved(week, stored, order);
    co_return stored;
}

void WeeklyContentNotifier::saved(const QDate &week, const WeeklyContent &stored, quint64 order)
{
    // Another week asked for since keeps its own plan; this week's read
    // still running may have been made before the write.
    if (mounted() && week == week_ && newest(week, order)) {
        taken_[week] = order;
        // Makes a loadWeek() read still running fail its check, so it cannot overwrite the stored
        // plan.
        ++loads_;
        setState(AsyncValue<WeekPlan>::data(WeekPlan{week, stored}));
    }
}

const Provider<std::shared_ptr<WeeklyContentRepository>> weeklyContentRepositoryProvider([](Ref ref) {
    return std::make_shared<WeeklyContentRepository>(
        *ref.watch(backendClientProvider), ref.watch(entityCacheServiceProvider), ref.read(dataWritesProvider));
});

const AsyncNotifierProviderFamily<WeeklyContentNotifier, QString> weeklyContentNotifierProvider(
    [](QString classId) { return std::make_shared<WeeklyContentNotifier>(std::move(classId)); }, Lifetime::AutoDispose);

} // namespace zumbel
