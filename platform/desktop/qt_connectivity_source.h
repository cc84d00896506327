// Connectivity from QNetworkInformation. Any backend that reports
// reachability will do; without one the machine is taken to be on Ethernet,
// so the application never thinks itself offline for want of a backend.
#pragma once

#include "platform/desktop/connectivity_source.h"

#include <QNetworkInformation>
#include <functional>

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

    explicit QtConnectivitySource(QObject *parent = nullptr);
    // Reads the state through read instead of QNetworkInformation; changes are
    // told with platformChanged().
    explicit QtConnectivitySource(StateReader read, QObject *parent = nullptr);

    QCoro::Task<ConnectionTypes> checkConnectivity() override;

    // Reports the list as it stands now (unless equal to the last report).
    void platformChanged();

    // Online, Site and Local give the medium's type (an unknown or Bluetooth
    // medium counting as Ethernet); Disconnected gives None; no backend or an
    // unknown reachability gives Ethernet.
    static ConnectionTypes typesFor(bool haveBackend, QNetworkInformation::Reachability reachability,
                                    QNetworkInformation::TransportMedium medium);

private:
    void reportFirstList();
    ConnectionTypes current();

    StateReader read_;
    bool loggedUnknown_ = false;
};

} // namespace zumbel::platform::desktop
