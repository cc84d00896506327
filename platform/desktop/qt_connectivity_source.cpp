#include "platform/desktop/qt_connectivity_source.h"

#include "platform/core/debug_log.h"

namespace zumbel::platform::desktop {

using core::debugLog;

QtConnectivitySource::QtConnectivitySource(QObject *parent) : ConnectivitySource(parent)
{
    QNetworkInformation *info = nullptr;
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        info = QNetworkInformation::instance();
    if (!info) {
        debugLog(QStringLiteral("[Connectivity] no network information backend — assuming Ethernet"));
        read_ = [] { return PlatformState{}; };
        reportFirstList();
        return;
    }
    read_ = [info] { return PlatformState{true, info->reachability(), info->transportMedium()}; };
    connect(info, &QNetworkInformation::reachabilityChanged, this, [this] { platformChanged(); });
    connect(info, &QNetworkInformation::transportMediumChanged, this, [this] { platformChanged(); });
    reportFirstList();
}

QtConnectivitySource::QtConnectivitySource(StateReader read, QObject *parent)
    : ConnectivitySource(parent), read_(std::move(read))
{
    reportFirstList();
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
    const bool unknown = state.haveBackend && state.reachability == QNetworkInformation::Reachability::Unknown;
    if (unknown && !loggedUnknown_)
        debugLog(QStringLiteral("[Connectivity] reachability unknown — assuming Ethernet"));
    loggedUnknown_ = unknown;
    return typesFor(state.haveBackend, state.reachability, state.medium);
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
