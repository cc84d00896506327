/*
 * Turns the platform's connectivity lists into two streams: the online state, and a counter that
 * rises when a connection returns. Both watch the same source provider and subscribe through
 * listenToChanges, which ties the subscription to the provider's life. The online stream also asks
 * for the current state, whereas the counter reacts to changes alone.
 */
#include "app/core/sync/connectivity_providers.h"

#include "platform/core/debug_log.h"
#include "platform/desktop/qt_connectivity_source.h"

#include <QObject>

namespace zumbel {

using namespace platform::state;
using platform::core::debugLog;
using platform::desktop::ConnectionType;
using platform::desktop::ConnectionTypes;
using platform::desktop::ConnectivitySource;

namespace {

// The source's change signal delivered to onTypes until the provider's build ends.
void listenToChanges(Ref ref, const std::shared_ptr<ConnectivitySource> &source,
                     std::function<void(const ConnectionTypes &)> onTypes)
{
    // The receiver of the connection. The dispose callback holds the last reference, so releasing
    // it destroys the object and Qt disconnects onTypes.
    auto context = std::make_shared<QObject>();
    QObject::connect(source.get(), &ConnectivitySource::connectivityChanged, context.get(), std::move(onTypes));
    ref.onDispose([context]() mutable { context.reset(); });
}

QCoro::Task<void> publishCurrent(std::shared_ptr<ConnectivitySource> source, StreamSink<bool> sink)
{
    try {
        const ConnectionTypes types = co_await source->checkConnectivity();
        sink.add(isOnline(types));
    } catch (...) {
        // A failed query becomes an error on the stream, as nobody awaits this task.
        sink.addError(std::current_exception());
    }
}

} // namespace

bool isOnline(const ConnectionTypes &types)
{
    // An empty list, or one holding just other types, is offline.
    return types.contains(ConnectionType::Wifi) || types.contains(ConnectionType::Mobile) ||
        types.contains(ConnectionType::Ethernet);
}

const Provider<std::shared_ptr<ConnectivitySource>>
    connectivitySourceProvider([](Ref) -> std::shared_ptr<ConnectivitySource> {
        return std::make_shared<platform::desktop::QtConnectivitySource>();
    });

const StreamProvider<int> connectivityRefreshProvider([](Ref ref, StreamSink<int> sink) {
    struct State {
        int tick = 0;
        // Empty until the first change arrives, and empty does not equal false, so a first list
        // that is online gives no tick.
        std::optional<bool> previous;
    };
    auto state = std::make_shared<State>();
    // The current list is not asked for: only a change from offline ticks.
    listenToChanges(ref, ref.watch(connectivitySourceProvider), [state, sink](const ConnectionTypes &types) {
        const bool online = isOnline(types);
        // For the lists online, offline, online, online, offline, online, the third gives 1 and
        // the last gives 2; the repeated online list gives nothing.
        if (state->previous == false && online) {
            ++state->tick;
            debugLog(QStringLiteral("[Connectivity] restored — tick=%1").arg(state->tick));
            sink.add(state->tick);
        }
        state->previous = online;
    });
});

const StreamProvider<bool> connectivityOnlineProvider([](Ref ref, StreamSink<bool> sink) {
    auto source = ref.watch(connectivitySourceProvider);
    // Subscribed before the current state is requested, so a change during that request is not
    // missed.
    listenToChanges(ref, source, [sink](const ConnectionTypes &types) { sink.add(isOnline(types)); });
    publishCurrent(source, sink);
});

} // namespace zumbel
