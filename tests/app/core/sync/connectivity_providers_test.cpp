/*
 * Checks how a changing list of connection types becomes two provider values: whether the program
 * is online, and a tick that counts returns from offline to online. The tests override the source
 * provider with a fake or a Qt-backed source, listen to a provider through a container, then push
 * lists into the source and compare what was published. Listening comes before the pushes, because
 * the refresh provider learns about lists only as they arrive. The online provider also asks the
 * source once for its current list.
 */
#include "app/core/sync/connectivity_providers.h"
#include "platform/desktop/fake_connectivity_source.h"
#include "platform/desktop/qt_connectivity_source.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_task.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;
using platform::desktop::ConnectionType;
using platform::desktop::ConnectionTypes;
using platform::desktop::FakeConnectivitySource;
using platform::desktop::QtConnectivitySource;
using platform::state::AsyncValue;
using platform::state::ProviderContainer;

namespace {

using C = ConnectionType;

// Pairs a fake source with a container whose source provider is overridden to return it. The
// member order matters: the container's initialiser reads the source, so the source must be
// declared first.
struct Fixture {
    explicit Fixture(ConnectionTypes initial = {C::Wifi})
        : source(std::make_shared<FakeConnectivitySource>(std::move(initial))),
          container({connectivitySourceProvider.overrideWithValue(source)})
    {
    }
    std::shared_ptr<FakeConnectivitySource> source;
    ProviderContainer container;
};

// Every data value the provider publishes while it lives.
template<typename P, typename T>
platform::state::ProviderSubscription collect(ProviderContainer &container, const P &provider, std::vector<T> &out)
{
    // Loading and error states are dropped, so a test compares published data only. The callback
    // keeps a reference to the caller's vector, which must therefore outlive the returned
    // subscription; the tests declare the vector first.
    return container.listen(provider, [&out](const AsyncValue<T> *, const AsyncValue<T> &next) {
        if (!next.isLoading() && next.hasValue() && !next.hasError())
            out.push_back(next.value());
    });
}

} // namespace

// One Wi-Fi, mobile or Ethernet entry makes a list online whatever stands beside it, so VPN with
// Ethernet is online while VPN alone is not. An empty list is offline.
TEST(Connectivity, OnlineMeansWifiMobileOrEthernet)
{
    struct Case {
        ConnectionTypes types;
        bool online;
    };
    const Case cases[] = {
        {{C::Wifi}, true},
        {{C::Mobile}, true},
        {{C::Ethernet}, true},
        {{C::Vpn, C::Ethernet}, true},
        {{C::Vpn}, false},
        {{C::Bluetooth}, false},
        {{C::Satellite}, false},
        {{C::Other}, false},
        {{C::None}, false},
        {{}, false},
        {{C::Vpn, C::Bluetooth, C::Satellite, C::Other}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isOnline(c.types), c.online) << c.types.size();
}

// A tick needs a remembered offline list followed by an online one. In the last case None is
// remembered, Wifi gives 1, Other is offline, Mobile gives 2, the next Wifi changes nothing, None
// is offline and Ethernet gives 3.
TEST(Connectivity, RefreshTicksOnlyWhenAnOfflineListTurnsOnline)
{
    struct Case {
        const char *what;
        std::vector<ConnectionTypes> lists;
        std::vector<int> ticks;
    };
    const Case cases[] = {
        {"starts offline, connection returns", {{C::None}, {C::Wifi}}, {1}},
        {"starts online: the first list never ticks", {{C::Wifi}}, {}},
        {"starts online, lost, back", {{C::Ethernet}, {C::None}, {C::Mobile}}, {1}},
        {"only a VPN is offline", {{C::Vpn}, {C::Vpn, C::Ethernet}}, {1}},
        {"between online lists", {{C::Wifi}, {C::Wifi, C::Ethernet}, {C::Ethernet}}, {}},
        {"between offline lists", {{C::None}, {C::Bluetooth}, {C::Satellite}, {}}, {}},
        {"every return counts",
         {{C::None}, {C::Wifi}, {C::Other}, {C::Mobile}, {C::Wifi}, {C::None}, {C::Ethernet}},
         {1, 2, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        LogCapture log;
        std::vector<int> ticks;
        auto subscription = collect(f.container, connectivityRefreshProvider, ticks);
        // Nothing is published before the first tick, so the provider is still loading although it
        // is being listened to.
        EXPECT_TRUE(f.container.read(connectivityRefreshProvider).isLoading());
        for (const ConnectionTypes &types : c.lists)
            f.source->setTypes(types);
        EXPECT_EQ(ticks, c.ticks);
        // The whole captured log is compared, so each tick must write exactly one line with its
        // number, and a case without ticks must write none.
        QStringList expected;
        for (int tick : c.ticks)
            expected << QStringLiteral("[Connectivity] restored — tick=%1").arg(tick);
        EXPECT_EQ(log.lines(), expected);
        EXPECT_EQ(f.source->checks(), 0) << "the current list is not asked for";
    }
}

// The platform's source reports the list it starts with before any change, so
// a program started offline refreshes when the network first comes.
TEST(Connectivity, TheQtSourceStartsWithItsCurrentListSoAnOfflineStartTicks)
{
    using R = QNetworkInformation::Reachability;
    using M = QNetworkInformation::TransportMedium;
    struct Case {
        const char *what;
        std::vector<R> states; // the first is the state at start
        std::vector<int> ticks;
        bool onlineAtStart;
    };
    const Case cases[] = {
        {"started offline, network comes", {R::Disconnected, R::Online}, {1}, false},
        {"started offline, stays offline", {R::Disconnected}, {}, false},
        {"started online", {R::Online, R::Site}, {}, true},
        {"started online, lost, back", {R::Online, R::Disconnected, R::Online}, {1}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QtConnectivitySource::PlatformState state{true, c.states.front(), M::WiFi};
        // The source reads the state through a reference, so the loop below can change it in
        // place; the state is declared first and so outlives the source.
        auto source = std::make_shared<QtConnectivitySource>([&state] { return state; });
        ProviderContainer container({connectivitySourceProvider.overrideWithValue(source)});
        std::vector<int> ticks;
        std::vector<bool> online;
        auto refresh = collect(container, connectivityRefreshProvider, ticks);
        auto onlineNow = container.listen(connectivityOnlineProvider,
                                          [&online](const AsyncValue<bool> *, const AsyncValue<bool> &next) {
                                              if (next.hasValue() && !next.isLoading())
                                                  online.push_back(next.value());
                                          });
        // Lets pending events run, so that the starting answer has been published and the starting
        // list taken in before any change is made.
        QCoreApplication::processEvents();
        ASSERT_FALSE(online.empty());
        EXPECT_EQ(online.back(), c.onlineAtStart);
        // Starts at 1 because the first state was already used to build the source. Each step
        // changes the reachability and then tells the source, which reads the state again.
        for (size_t i = 1; i < c.states.size(); ++i) {
            state.reachability = c.states[i];
            source->platformChanged();
        }
        EXPECT_EQ(ticks, c.ticks);
    }
}

// Invalidating drops both the count and the remembered list. The second run therefore ticks 1
// again instead of 2, and both runs write into the same vector, giving 1, 1.
TEST(Connectivity, RefreshStartsAfreshWhenRebuilt)
{
    Fixture f;
    std::vector<int> ticks;
    {
        auto subscription = collect(f.container, connectivityRefreshProvider, ticks);
        f.source->setTypes({C::None});
        f.source->setTypes({C::Wifi});
    }
    f.container.invalidate(connectivityRefreshProvider);
    auto subscription = collect(f.container, connectivityRefreshProvider, ticks);
    f.source->setTypes({C::None}); // the first list after the rebuild: remembered, no tick
    f.source->setTypes({C::Wifi});
    EXPECT_EQ(ticks, (std::vector<int>{1, 1}));
}

TEST(Connectivity, OnlineFollowsTheCurrentListAndEveryChange)
{
    Fixture f({C::Vpn});
    std::vector<bool> values;
    auto subscription = collect(f.container, connectivityOnlineProvider, values);
    // The answer to the first question (given before the listener joined).
    EXPECT_EQ(runTask(f.container.future(connectivityOnlineProvider)), false);
    EXPECT_EQ(f.source->checks(), 1);
    f.source->setTypes({C::Wifi});
    f.source->setTypes({C::Wifi, C::Ethernet}); // online again: published again
    f.source->setTypes({C::None});
    f.source->setTypes({C::Mobile});
    // Four pushed lists give four values, including the repeated true: equal answers are not
    // merged. The starting false is absent, and the count of checks stays at 1 because later
    // values come from the pushed lists.
    EXPECT_EQ(values, (std::vector<bool>{true, true, false, true}));
    EXPECT_EQ(f.source->checks(), 1);
}

TEST(Connectivity, RefreshStopsListeningWhenDisposed)
{
    auto source = std::make_shared<FakeConnectivitySource>();
    {
        ProviderContainer container({connectivitySourceProvider.overrideWithValue(source)});
        container.read(connectivityRefreshProvider);
        // Leaves an offline list remembered, so the Wifi list sent after the container is gone
        // would tick and log if the provider were still listening.
        source->setTypes({C::None});
    }
    LogCapture log;
    source->setTypes({C::Wifi});
    EXPECT_TRUE(log.lines().isEmpty());
}
