// The real connectivity source in a network namespace of its own, where the
// test adds and removes the default route while the source runs.
#include "platform/desktop/qt_connectivity_source.h"

#include "tests/support/run_task.h"

#include <QProcess>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <sched.h>

using namespace zumbel::platform::desktop;
using zumbel::test::waitUntil;

namespace {

bool ip(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral("ip"), args);
    return process.waitForFinished() && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

TEST(NetworkNamespace, ARouteAddedOrRemovedWhileRunningIsNoticed)
{
    if (QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty())
        GTEST_SKIP() << "iproute2 is not installed";
    // Only this thread moves; the commands it starts inherit its namespace.
    if (unshare(CLONE_NEWNET) != 0)
        GTEST_SKIP() << "no network namespace for this user: " << std::strerror(errno);
    ASSERT_TRUE(ip({"link", "set", "lo", "up"}));

    QtConnectivitySource source;
    std::vector<ConnectionTypes> seen;
    QObject::connect(&source, &ConnectivitySource::connectivityChanged,
                     [&](const ConnectionTypes &types) { seen.push_back(types); });
    const ConnectionTypes offline{ConnectionType::None};
    ASSERT_TRUE(waitUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen.back(), offline);

    // A veth pair gives a default route that leads nowhere outside.
    ASSERT_TRUE(ip({"link", "add", "zv0", "type", "veth", "peer", "name", "zv1"}));
    ASSERT_TRUE(ip({"link", "set", "zv0", "up"}));
    ASSERT_TRUE(ip({"link", "set", "zv1", "up"}));
    ASSERT_TRUE(ip({"addr", "add", "10.77.0.2/24", "dev", "zv0"}));
    ASSERT_TRUE(ip({"route", "add", "default", "via", "10.77.0.1", "dev", "zv0"}));
    EXPECT_TRUE(waitUntil([&] { return seen.back() != offline; }));

    ASSERT_TRUE(ip({"route", "del", "default"}));
    EXPECT_TRUE(waitUntil([&] { return seen.back() == offline; }));
}
