/*
 * Turns the platform's network state into a list of connection types and publishes it. Backend
 * signals, the route timer and one queued first call all end in platformChanged(), which publishes
 * what current() works out; checkConnectivity() returns the same result without publishing.
 * current() maps the state with typesFor() and, where there is a route reader, corrects it with
 * withRoute(). Both constructors set read_ before control returns to the event loop, because
 * current() calls it unchecked.
 */
#include "platform/desktop/qt_connectivity_source.h"

#include "platform/core/debug_log.h"

#include <QFile>
#include <QSysInfo>

namespace zumbel::platform::desktop {

using core::debugLog;

QtConnectivitySource::QtConnectivitySource(QObject *parent) : ConnectivitySource(parent)
{
    QNetworkInformation *info = nullptr;
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        info = QNetworkInformation::instance();
    routes_ = routeReaderFor(QSysInfo::kernelType());
    // Comes before the test for a backend, so the routing table is followed even without one.
    startRouteChecks();
    if (!info) {
        debugLog(QStringLiteral("[Connectivity] no network information backend — assuming Ethernet"));
        // The default state has haveBackend false, which typesFor() maps to Ethernet; withRoute()
        // can still turn that into None.
        read_ = [] { return PlatformState{}; };
        reportFirstList();
        return;
    }
    debugLog(QStringLiteral("[Connectivity] network information backend: ") + info->backendName());
    read_ = [info] { return PlatformState{true, info->reachability(), info->transportMedium()}; };
    connect(info, &QNetworkInformation::reachabilityChanged, this, [this] { platformChanged(); });
    connect(info, &QNetworkInformation::transportMediumChanged, this, [this] { platformChanged(); });
    reportFirstList();
}

QtConnectivitySource::QtConnectivitySource(StateReader read, RouteReader routes, QObject *parent)
    : ConnectivitySource(parent), read_(std::move(read)), routes_(std::move(routes))
{
    startRouteChecks();
    reportFirstList();
}

void QtConnectivitySource::startRouteChecks()
{
    // One trial read decides whether to poll. The second test asks whether there is an answer, not
    // what it is: a readable table without a default route still starts the timer, so a route that
    // appears later is noticed.
    if (!routes_ || !routes_())
        return;
    routeCheck_.setInterval(kRouteCheckMs);
    connect(&routeCheck_, &QTimer::timeout, this, &QtConnectivitySource::platformChanged);
    routeCheck_.start();
}

void QtConnectivitySource::reportFirstList()
{
    // A backend may settle its first state while loading and never signal it,
    // so the list the source starts with is its first report. Queued: the
    // listeners connect once the source is made.
    QMetaObject::invokeMethod(
        this, [this] { platformChanged(); }, Qt::QueuedConnection);
}

void QtConnectivitySource::platformChanged()
{
    publish(current());
}

QCoro::Task<ConnectionTypes> QtConnectivitySource::checkConnectivity()
{
    co_return current();
}

ConnectionTypes QtConnectivitySource::current()
{
    const PlatformState state = read_();
    // Without a backend the reachability is Unknown as well, so haveBackend keeps that case out of
    // the message.
    const bool unknown = state.haveBackend && state.reachability == QNetworkInformation::Reachability::Unknown;
    if (unknown && !loggedUnknown_)
        debugLog(QStringLiteral("[Connectivity] reachability unknown — assuming Ethernet"));
    // Logs once per run of unknown states instead of at each timer tick; a known state in between
    // lets the message appear again.
    loggedUnknown_ = unknown;
    const ConnectionTypes platform = typesFor(state.haveBackend, state.reachability, state.medium);
    return routes_ ? withRoute(platform, routes_()) : platform;
}

ConnectionTypes QtConnectivitySource::withRoute(const ConnectionTypes &platform, std::optional<bool> defaultRoute)
{
    if (!defaultRoute)
        return platform;
    if (!*defaultRoute)
        return {ConnectionType::None};
    // The route outweighs the platform here. None with a default route becomes Ethernet, as no
    // medium is known, while Wifi with a default route passes unchanged.
    if (platform == ConnectionTypes{ConnectionType::None})
        return {ConnectionType::Ethernet};
    return platform;
}

std::optional<bool> QtConnectivitySource::defaultRouteIn(const std::optional<QByteArray> &ipv4,
                                                         const std::optional<QByteArray> &ipv6)
{
    // One table is enough for an answer: IPv4 alone without a match gives false, not nothing.
    if (!ipv4 && !ipv6)
        return std::nullopt;
    constexpr unsigned kUp = 0x0001;
    constexpr unsigned kReject = 0x0200;
    const auto usable = [](const QByteArray &iface, const QByteArray &flags) {
        bool ok = false;
        const unsigned f = flags.toUInt(&ok, 16);
        // Flags are hexadecimal text. "0003" has kUp without kReject and passes; "0201" has both
        // and fails, as does text that is not a number.
        return ok && iface != "lo" && (f & kUp) && !(f & kReject);
    };
    // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
    if (ipv4)
        for (const QByteArray &line : ipv4->split('\n')) {
            // simplified() folds tabs and runs of spaces into single spaces, giving one field per
            // column. The header line and an empty last line then fail the checks below.
            const QList<QByteArray> f = line.simplified().split(' ');
            if (f.size() >= 8 && f[1] == "00000000" && f[7] == "00000000" && usable(f[0], f[3]))
                return true;
        }
    // Destination PrefixLength Source SourceLength NextHop Metric RefCnt Use Flags Iface
    if (ipv6)
        for (const QByteArray &line : ipv6->split('\n')) {
            const QList<QByteArray> f = line.simplified().split(' ');
            if (f.size() >= 10 && f[0] == QByteArray(32, '0') && f[1] == "00" && usable(f[9], f[8]))
                return true;
        }
    return false;
}

QtConnectivitySource::RouteReader QtConnectivitySource::routeReaderFor(const QString &kernelType)
{
    // Elsewhere /proc is not the kernel's: a Windows program under wine would
    // read the Linux host's routes.
    if (kernelType == QLatin1String("linux"))
        return &QtConnectivitySource::kernelDefaultRoute;
    // An empty function tests as false, so no timer starts and current() uses the platform's list
    // alone.
    return {};
}

std::optional<bool> QtConnectivitySource::kernelDefaultRoute()
{
    const auto read = [](const char *path) -> std::optional<QByteArray> {
        QFile file(QString::fromLatin1(path));
        // Files under /proc report no size; read until the end.
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    };
    // A table that cannot be opened is passed as nothing, so without an IPv6 table the IPv4 one
    // decides alone.
    return defaultRouteIn(read("/proc/net/route"), read("/proc/net/ipv6_route"));
}

ConnectionTypes QtConnectivitySource::typesFor(bool haveBackend, QNetworkInformation::Reachability reachability,
                                               QNetworkInformation::TransportMedium medium)
{
    using R = QNetworkInformation::Reachability;
    using M = QNetworkInformation::TransportMedium;
    if (!haveBackend)
        return {ConnectionType::Ethernet};
    switch (reachability) {
    case R::Disconnected:
        return {ConnectionType::None};
    case R::Unknown:
        return {ConnectionType::Ethernet};
    case R::Online:
    case R::Site:
    case R::Local:
        break;
    }
    switch (medium) {
    case M::WiFi:
        return {ConnectionType::Wifi};
    case M::Cellular:
        return {ConnectionType::Mobile};
    case M::Ethernet:
    case M::Bluetooth:
    case M::Unknown:
        break;
    }
    return {ConnectionType::Ethernet};
}

} // namespace zumbel::platform::desktop

#include "moc_qt_connectivity_source.cpp"
