/*
 * Checks how the network state becomes a list of connection types, and when a change of it is
 * signalled. The static functions are tested alone first: one maps Qt's state to types, one looks
 * for a default route in the kernel's tables, and one merges the two. The Qt source is then driven
 * by injected readers, whose captured variables the tests alter to imitate a network going and
 * coming. The fake source is held to the rule of signalling changes only.
 */
#include "platform/desktop/fake_connectivity_source.h"
#include "platform/desktop/qt_connectivity_source.h"

#include "tests/support/log_capture.h"
#include "tests/support/run_task.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace zumbel::platform::desktop;
using zumbel::test::runTask;
using R = QNetworkInformation::Reachability;
using M = QNetworkInformation::TransportMedium;

TEST(Connectivity, PlatformStatesMapToConnectionTypes)
{
    struct Case {
        bool backend;
        R reachability;
        M medium;
        ConnectionTypes expected;
    };
    // Only Disconnected with a working backend gives None. An unknown or unlisted medium, an
    // unknown reachability or a missing backend falls back to Ethernet, so that doubt counts as
    // connected.
    const std::vector<Case> cases = {
        {true, R::Online, M::WiFi, {ConnectionType::Wifi}},
        {true, R::Site, M::Cellular, {ConnectionType::Mobile}},
        {true, R::Local, M::Ethernet, {ConnectionType::Ethernet}},
        {true, R::Online, M::Unknown, {ConnectionType::Ethernet}},
        {true, R::Online, M::Bluetooth, {ConnectionType::Ethernet}},
        {true, R::Disconnected, M::WiFi, {ConnectionType::None}},
        {true, R::Unknown, M::WiFi, {ConnectionType::Ethernet}},
        {false, R::Disconnected, M::Unknown, {ConnectionType::Ethernet}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        // Adds the row's index to a failure message, since these rows have no name.
        SCOPED_TRACE(i);
        const Case &c = cases[i];
        EXPECT_EQ(QtConnectivitySource::typesFor(c.backend, c.reachability, c.medium), c.expected);
    }
}

TEST(Connectivity, TheRoutingTableDecidesReachability)
{
    const QByteArray v4Header = "Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\tMTU\tWindow\tIRTT\n";
    const QByteArray v4Default = v4Header +
        "eth0\t00000000\t0100A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
        "eth0\t0000A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n";
    // Has a route, but to a subnet and not a default one, so it must not count as being online.
    const QByteArray v4Subnet = v4Header + "eth0\t0000A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n";
    // Differs from the default row above only in its flags, 0002 instead of 0003: the lowest bit,
    // which marks a route as up, is missing.
    const QByteArray v4Down = v4Header + "eth0\t00000000\t0100A8C0\t0002\t0\t0\t100\t00000000\t0\t0\t0\n";
    const QByteArray zeros(32, '0');
    const QByteArray v6Default = zeros + " 00 " + zeros +
        " 00 fe800000000000000000000000000001 00000400 00000001 "
        "00000000 00000003     eth0\n";
    // The kernel's "unreachable" default on the loopback device.
    const QByteArray v6Reject = zeros + " 00 " + zeros + " 00 " + zeros +
        " ffffffff 00000001 00000000 00200200       lo\n";
    struct Case {
        const char *name;
        std::optional<QByteArray> v4;
        std::optional<QByteArray> v6;
        // Three answers are possible: a route, no route, and nullopt when neither table could be
        // read. An empty table was read, so it gives false and not nullopt.
        std::optional<bool> expected;
    };
    const std::vector<Case> cases = {
        {"ipv4 default", v4Default, v6Reject, true},
        {"only a subnet", v4Subnet, v6Reject, false},
        {"default not up", v4Down, std::nullopt, false},
        {"ipv6 default", v4Subnet, v6Default, true},
        {"no tables", std::nullopt, std::nullopt, std::nullopt},
        {"empty table", v4Header, std::nullopt, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QtConnectivitySource::defaultRouteIn(c.v4, c.v6), c.expected) << c.name;

    const ConnectionTypes none{ConnectionType::None}, wifi{ConnectionType::Wifi}, ethernet{ConnectionType::Ethernet};
    // A known route answer overrules the platform. A route turns None into Ethernet but keeps a
    // more exact type such as Wifi, no route turns everything here into None, and nullopt leaves
    // the types alone.
    EXPECT_EQ(QtConnectivitySource::withRoute(none, true), ethernet);
    EXPECT_EQ(QtConnectivitySource::withRoute(wifi, true), wifi);
    EXPECT_EQ(QtConnectivitySource::withRoute(wifi, false), none);
    EXPECT_EQ(QtConnectivitySource::withRoute(none, std::nullopt), none);
}

// A platform that never notices: the route appearing and going is still told.
TEST(Connectivity, ARouteThePlatformMissedIsReportedByTheRouteCheck)
{
    // Captured by reference below, so assigning to it changes what the source's next route check
    // finds.
    bool route = false;
    QtConnectivitySource source(
        [] {
            return QtConnectivitySource::PlatformState{true, R::Disconnected, M::Unknown};
        },
        [&] { return std::optional<bool>(route); });
    QSignalSpy changes(&source, &ConnectivitySource::connectivityChanged);
    // The first report comes from the event loop and not from the constructor; otherwise the spy,
    // attached afterwards, would miss it.
    ASSERT_TRUE(changes.wait(5000));
    // takeFirst also empties the spy, so the next wait and check concern a new signal.
    EXPECT_EQ(changes.takeFirst().at(0).value<ConnectionTypes>(), ConnectionTypes{ConnectionType::None});
    route = true;
    // Nothing tells the source about the new route, so the test waits for its periodic check.
    // Three periods and five seconds allow for a slow machine, and wait returns as soon as the
    // signal comes.
    ASSERT_TRUE(changes.wait(3 * QtConnectivitySource::kRouteCheckMs + 5000));
    EXPECT_EQ(changes.takeFirst().at(0).value<ConnectionTypes>(), ConnectionTypes{ConnectionType::Ethernet});
    route = false;
    ASSERT_TRUE(changes.wait(3 * QtConnectivitySource::kRouteCheckMs + 5000));
    EXPECT_EQ(changes.takeFirst().at(0).value<ConnectionTypes>(), ConnectionTypes{ConnectionType::None});
}

// Windows: no routing table is read (under wine /proc is the Linux host's), so
// the backend's reachability alone says whether the network went or came.
TEST(Connectivity, OffLinuxTheBackendsReachabilityIsFollowed)
{
    EXPECT_TRUE(QtConnectivitySource::routeReaderFor(QStringLiteral("linux")));
    R reachability = R::Online;
    QtConnectivitySource source(
        [&] {
            return QtConnectivitySource::PlatformState{true, reachability, M::WiFi};
        },
        QtConnectivitySource::routeReaderFor(QStringLiteral("winnt")));
    QSignalSpy changes(&source, &ConnectivitySource::connectivityChanged);
    ASSERT_TRUE(changes.wait(5000));
    EXPECT_EQ(changes.takeFirst().at(0).value<ConnectionTypes>(), ConnectionTypes{ConnectionType::Wifi});
    reachability = R::Disconnected;
    // The signal must be sent within this call, because the count is checked straight after it
    // without running the event loop.
    source.platformChanged();
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.takeFirst().at(0).value<ConnectionTypes>(), ConnectionTypes{ConnectionType::None});
    // Local reachability is enough to count as connected again, and the medium, still WiFi,
    // decides the type.
    reachability = R::Local;
    source.platformChanged();
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.takeFirst().at(0).value<ConnectionTypes>(), ConnectionTypes{ConnectionType::Wifi});
}

TEST(Connectivity, TheQtSourceAlwaysAnswersOneConnection)
{
    QtConnectivitySource source;
    const ConnectionTypes types = runTask(source.checkConnectivity());
    // The real network of the machine is asked here, so only the number of types can be expected
    // and not which one.
    ASSERT_EQ(types.size(), 1);
}

TEST(Connectivity, FakeReportsChangesAndDropsRepeats)
{
    FakeConnectivitySource source({ConnectionType::None});
    std::vector<ConnectionTypes> seen;
    // The lambda runs directly inside setTypes, so seen is complete without an event loop.
    QObject::connect(&source, &ConnectivitySource::connectivityChanged,
                     [&](const ConnectionTypes &types) { seen.push_back(types); });
    // Each call is compared with the value just before it: of the six, the second and fifth repeat
    // it and are dropped. The last Wifi is reported again because None came between.
    source.setTypes({ConnectionType::Wifi});
    source.setTypes({ConnectionType::Wifi});
    source.setTypes({ConnectionType::Wifi, ConnectionType::Ethernet});
    source.setTypes({ConnectionType::None});
    source.setTypes({ConnectionType::None});
    source.setTypes({ConnectionType::Wifi});
    const std::vector<ConnectionTypes> expected = {
        {ConnectionType::Wifi},
        {ConnectionType::Wifi, ConnectionType::Ethernet},
        {ConnectionType::None},
        {ConnectionType::Wifi},
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(runTask(source.checkConnectivity()), ConnectionTypes({ConnectionType::Wifi}));
    // Only the explicit query counts as a check; the setTypes calls add nothing.
    EXPECT_EQ(source.checks(), 1);
}
