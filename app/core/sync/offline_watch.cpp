/*
 * Races each backend request against the loss of the connection, so that a caller fails as soon as
 * the device reports itself offline. send starts the request through run and parks in sends_; the
 * end of a request and the change to offline both wake that list, and each sender then checks its
 * own Race. A write abandoned this way is counted in unsettled_ until its request ends, which is
 * what settled waits for.
 */
#include "app/core/sync/offline_watch.h"

#include "app/core/sync/connectivity_providers.h"
#include "platform/core/debug_log.h"
#include "platform/core/errors.h"

#include <optional>
#include <utility>

namespace zumbel {

using platform::desktop::ConnectionTypes;
using platform::desktop::ConnectivitySource;

// Shared by send and run, since either may finish first. run fills answer or failure and then sets
// done; send sets givenUp when it leaves early.
struct OfflineWatch::Race {
    bool write = false;
    bool done = false;
    bool givenUp = false;
    std::optional<QJsonValue> answer;
    std::exception_ptr failure;
};

namespace {

// The list as it stands when the watch starts, unless a change came first.
QCoro::Task<void> learnFirst(QPointer<OfflineWatch> watch, std::shared_ptr<ConnectivitySource> source,
                             std::function<void(const ConnectionTypes &)> take)
{
    ConnectionTypes types;
    try {
        auto checking = source->checkConnectivity();
        types = co_await std::move(checking);
    } catch (...) {
        co_return; // unknown: not offline
    }
    if (watch)
        take(types);
}

} // namespace

OfflineWatch::OfflineWatch(std::shared_ptr<ConnectivitySource> source)
{
    if (!source)
        return;
    connect(source.get(), &ConnectivitySource::connectivityChanged, this,
            [this](const ConnectionTypes &types) { take(types); });
    QPointer<OfflineWatch> self(this);
    learnFirst(self, source, [self](const ConnectionTypes &types) {
        if (self && !self->reported_)
            self->take(types);
    });
}

void OfflineWatch::take(const ConnectionTypes &types)
{
    const bool was = offline_;
    reported_ = true;
    offline_ = !isOnline(types);
    // Only the step from online to offline wakes senders. offline_ is already set by then, as they
    // resume inside wake and test it at once.
    if (offline_ && !was) {
        platform::core::debugLog(QStringLiteral("[Connectivity] offline — writes queue and lists read their copy"));
        wake(sends_);
    }
}

void OfflineWatch::wake(std::vector<std::coroutine_handle<>> &waiting)
{
    // Each may wait again, or end and take the watch with it.
    const std::vector<std::coroutine_handle<>> woken = std::exchange(waiting, {});
    for (const std::coroutine_handle<> &caller : woken)
        caller.resume();
}

std::exception_ptr OfflineWatch::offlineFailure()
{
    return std::make_exception_ptr(platform::core::BackendError(
        0, QStringLiteral("offline"), QStringLiteral("The device reports no network connection")));
}

QCoro::Task<QJsonValue> OfflineWatch::send(std::function<QCoro::Task<QJsonValue>()> start, Use use)
{
    if (offline_)
        std::rethrow_exception(offlineFailure());
    auto race = std::make_shared<Race>();
    race->write = use == Use::write;
    run(QPointer<OfflineWatch>(this), race, start());
    // One wake resumes every sender: with three requests under way, the end of one sends the other
    // two back to waiting. A request that ended before this line never parks.
    while (!race->done && !offline_)
        co_await Park{&sends_};
    // done is tested before offline_, so an answer that came in before this sender resumed is
    // still returned.
    if (!race->done) {
        // It may still reach the backend: its queued copy waits for its end.
        race->givenUp = true;
        if (race->write)
            ++unsettled_;
        std::rethrow_exception(offlineFailure());
    }
    if (race->failure)
        std::rethrow_exception(race->failure);
    co_return *race->answer;
}

QCoro::Task<void> OfflineWatch::run(QPointer<OfflineWatch> watch, std::shared_ptr<Race> race,
                                    QCoro::Task<QJsonValue> request)
{
    try {
        race->answer = co_await std::move(request);
    } catch (...) {
        race->failure = std::current_exception();
    }
    race->done = true;
    if (!watch)
        co_return;
    // Only an abandoned write was counted, so only that is taken off. With two of them, the first
    // to end leaves 1 and wakes nobody; the second reaches 0.
    if (race->givenUp && race->write && --watch->unsettled_ == 0)
        wake(watch->settling_);
    else if (!race->givenUp)
        wake(watch->sends_);
}

QCoro::Task<void> OfflineWatch::settled()
{
    // Tested again after each wake, because another write may have been abandoned before this
    // caller resumes.
    while (unsettled_ > 0)
        co_await Park{&settling_};
}

QCoro::Task<QJsonValue> sendThrough(OfflineWatch *watch, platform::backend::QueryBuilder query, OfflineWatch::Use use)
{
    if (!watch) {
        auto request = query.execute();
        co_return co_await std::move(request);
    }
    auto sending = watch->send([query] { return query.execute(); }, use);
    co_return co_await std::move(sending);
}

const platform::state::Provider<std::shared_ptr<OfflineWatch>> offlineWatchProvider([](platform::state::Ref ref) {
    return std::make_shared<OfflineWatch>(ref.watch(connectivitySourceProvider));
});

} // namespace zumbel

#include "moc_offline_watch.cpp"
