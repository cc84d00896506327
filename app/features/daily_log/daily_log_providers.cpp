/*
 * Wires the daily log's repositories, the open class's list and the per-day reads into the
 * provider container. The log repository gets two callbacks that look up the sync worker when they
 * are called, not when the repository is made, and await one of its two drains. The class's list
 * and classLogsProvider hold logs separately: refreshClassDailyLog() reaches the first alone,
 * while the second reads through the repository for each key.
 */
#include "app/features/daily_log/daily_log_providers.h"

#include "app/core/backend/backend_providers.h"
#include "app/core/db/database_providers.h"
#include "app/core/sync/offline_watch.h"
#include "app/core/sync/own_day_writes.h"
#include "app/core/sync/sync_worker.h"
#include "platform/core/uuid.h"

#include <QPointer>

namespace zumbel {

using namespace platform::state;

namespace {

QCoro::Task<void> drainThroughWorker(QPointer<ProviderContainer> container)
{
    // The callback may outlive the container; the QPointer is then null and the drain ends at once
    // without a worker.
    if (!container)
        co_return;
    auto worker = container->read(syncWorkerProvider);
    auto draining = worker->drainBeforeWrite();
    co_await std::move(draining);
}

QCoro::Task<void> drainBehindThroughWorker(QPointer<ProviderContainer> container)
{
    if (!container)
        co_return;
    auto worker = container->read(syncWorkerProvider);
    auto draining = worker->drainBehindPassedOver();
    co_await std::move(draining);
}

} // namespace

const Provider<std::shared_ptr<DailyLogRepository>> dailyLogRepositoryProvider([](Ref ref) {
    QPointer<ProviderContainer> container(&ref.container());
    return std::make_shared<DailyLogRepository>(
        *ref.watch(backendClientProvider), ref.watch(appDatabaseProvider), ref.watch(outboxServiceProvider),
        &platform::core::newUuidV4, [container] { return drainThroughWorker(container); }, ref.read(dataWritesProvider),
        ref.watch(offlineWatchProvider), ref.watch(ownDayWritesProvider),
        [container] { return drainBehindThroughWorker(container); });
});

const Provider<std::shared_ptr<SupplyRequestsRepository>> supplyRequestsRepositoryProvider([](Ref ref) {
    return std::make_shared<SupplyRequestsRepository>(*ref.watch(backendClientProvider), ref.read(dataWritesProvider));
});

const AsyncNotifierProvider<ClassDailyLogNotifier> classDailyLogNotifierProvider;

void refreshClassDailyLog(ProviderContainer &container)
{
    if (container.exists(classDailyLogNotifierProvider))
        classDailyLogNotifierProvider.notifier(container)->refresh();
}

// The read uses the calendar day, but the key compares the whole date-time: 08:00 and 09:00 of one
// day are two members. Callers that mean to share a read must pass the same time.
const FutureProviderFamily<QList<DailyLog>, ClassLogsKey>
    classLogsProvider([](Ref ref, ClassLogsKey key) -> QCoro::Task<QList<DailyLog>> {
        auto repository = ref.read(dailyLogRepositoryProvider);
        auto reading = repository->getLogsForClass(key.classId, key.date.date());
        QList<DailyLog> logs = co_await std::move(reading);
        co_return logs;
    });

} // namespace zumbel
