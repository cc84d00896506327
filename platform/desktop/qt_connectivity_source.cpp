#include "platform/desktop/qt_connectivity_source.h"

#include "platform/core/debug_log.h"

namespace zumbel::platform::desktop {

using core::debugLog;

QtConnectivitySource::QtConnectivitySource(QObject *parent) : ConnectivitySource(parent)
{
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        info_ = QNetworkInformation::instance();
    if (!info_) {
        debugLog(QStringLiteral("[Connectivity] no network information backend — assuming Ethernet"));
        return;
    }
    connect(info_, &QNetworkInformation::reachabilityChanged, this, [this] { publish(current()); });
    connect(info_, &QNetworkInformation::transportMediumChanged, this, [this] { publish(current()); });
}

QCoro::Task<ConnectionTypes> QtConnectivitySource::checkConnectivity()
{
    co_return current();
}

ConnectionTypes QtConnectivitySource::current()
{
    if (!info_)
        return typesFor(false, QNetworkInformation::Reachability::Unknown, QNetworkInformation::TransportMedium::Unknown);
    const auto reachability = info_->reachability();
    const bool unknown = reachability == QNetworkInformation::Reachability::Unknown;
    if (unknown && !loggedUnknown_)
        debugLog(QStringLiteral("[Connectivity] reachability unknown — assuming Ethernet"));
    loggedUnknown_ = unknown;
    return typesFor(true, reachability, info_->transportMedium());
}

ConnectionTypes QtConnectivitySource::typesFor(bool haveBackend, QNetworkInformation::Reachability reachability,
                                               QNetworkInformation::TransportMedium medium)
{
    using R = QNetworkInformation::Reachability;
    using M = QNetworkInformation::TransportMedium;
    if (!haveBackend)
        return {ConnectionType::Ethernet};
    switch (reachability) {
    case R::Disconnected: return {ConnectionType::None};
    case R::Unknown: return {ConnectionType::Ethernet};
    case R::Online:
    case R::Site:
    case R::Local: break;
    }
    switch (medium) {
    case M::WiFi: return {ConnectionType::Wifi};
    case M::Cellular: return {ConnectionType::Mobile};
    case M::Ethernet:
    case M::Bluetooth:
    case M::Unknown: break;
    }
    return {ConnectionType::Ethernet};
}

} // namespace zumbel::platform::desktop
