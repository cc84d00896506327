#include "platform/desktop/fake_connectivity_source.h"
#include "platform/desktop/qt_connectivity_source.h"

#include "tests/support/log_capture.h"
#include "tests/support/run_task.h"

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
        SCOPED_TRACE(i);
        const Case &c = cases[i];
        EXPECT_EQ(QtConnectivitySource::typesFor(c.backend, c.reachability, c.medium), c.expected);
    }
}

TEST(Connectivity, TheQtSourceAlwaysAnswersOneConnection)
{
    QtConnectivitySource source;
    const ConnectionTypes types = runTask(source.checkConnectivity());
    ASSERT_EQ(types.size(), 1);
}

TEST(Connectivity, FakeReportsChangesAndDropsRepeats)
{
    FakeConnectivitySource source({ConnectionType::None});
    std::vector<ConnectionTypes> seen;
    QObject::connect(&source, &ConnectivitySource::connectivityChanged,
                     [&](const ConnectionTypes &types) { seen.push_back(types); });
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
    EXPECT_EQ(source.checks(), 1);
}
