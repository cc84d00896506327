// Connectivity from QNetworkInformation. Any backend that reports
// reachability will do; without one the machine is taken to be on Ethernet,
// so the application never thinks itself offline for want of a backend.
// On Linux, a default route in the kernel's routing table decides
// reachability and is checked every few seconds: the platform's backends can
// miss a route that appears or goes while the program runs. Elsewhere the
// backend's reachability changes alone are followed.
#pragma once

#include "platform/desktop/connectivity_source.h"

#include <QNetworkInformation>
#include <QTimer>
#include <functional>
#include <optional>

namespace zumbel::platform::desktop {

class QtConnectivitySource : public ConnectivitySource {
    Q_OBJECT

public:
    // What the platform says about the network.
    struct PlatformState {
        bool haveBackend = false;
        QNetworkInformation::Reachability reachability = QNetworkInformation::Reachability::Unknown;
        QNetworkInformation::TransportMedium medium = QNetworkInformation::TransportMedium::Unknown;
    };
    using StateReader = std::function<PlatformState()>;
    // Whether there is a default route; nothing where that cannot be read.
    using RouteReader = std::function<std::optional<bool>()>;

    explicit QtConnectivitySource(QObject *parent = nullptr);
    // Reads the state through read instead of QNetworkInformation; changes are
    // told with platformChanged(). Routes are read through routes (none: the
    // platform's state alone).
    explicit QtConnectivitySource(StateReader read, RouteReader routes = {}, QObject *parent = nullptr);

    QCoro::Task<ConnectionTypes> checkConnectivity() override;

    // Reports the list as it stands now (unless equal to the last report).
    void platformChanged();

    // Online, Site and Local give the medium's type (an unknown or Bluetooth
    // medium counting as Ethernet); Disconnected gives None; no backend or an
    // unknown reachability gives Ethernet.
    static ConnectionTypes typesFor(bool haveBackend, QNetworkInformation::Reachability reachability,
                                    QNetworkInformation::TransportMedium medium);

    // The platform's list corrected by the routing table: a default route means
    // reachable (the platform's medium, or Ethernet), none means offline.
    static ConnectionTypes withRoute(const ConnectionTypes &platform, std::optional<bool> defaultRoute);
    // Whether /proc/net/route or /proc/net/ipv6_route (as given) hold a usable
    // default route; nothing when neither table was given.
    static std::optional<bool> defaultRouteIn(const std::optional<QByteArray> &ipv4,
                                              const std::optional<QByteArray> &ipv6);
    // The routing table read on the given kernel (QSysInfo::kernelType()):
    // kernelDefaultRoute on Linux, nothing elsewhere.
    static RouteReader routeReaderFor(const QString &kernelType);
    // The tables of this process's network namespace.
    static std::optional<bool> kernelDefaultRoute();

    // How often the routing table is read again.
    static constexpr int kRouteCheckMs = 2000;

private:
    void reportFirstList();
    void startRouteChecks();
    ConnectionTypes current();

    StateReader read_;
    RouteReader routes_;
    QTimer routeCheck_;
    bool loggedUnknown_ = false;
};

} // namespace zumbel::platform::desktop
