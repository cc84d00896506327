// Connectivity from QNetworkInformation. Any backend that reports
// reachability will do; without one the machine is taken to be on Ethernet,
// so the application never thinks itself offline for want of a backend.
#pragma once

#include "platform/desktop/connectivity_source.h"

#include <QNetworkInformation>

namespace zumbel::platform::desktop {

class QtConnectivitySource : public ConnectivitySource {
    Q_OBJECT

public:
    explicit QtConnectivitySource(QObject *parent = nullptr);

    QCoro::Task<ConnectionTypes> checkConnectivity() override;

    // Online, Site and Local give the medium's type (an unknown or Bluetooth
    // medium counting as Ethernet); Disconnected gives None; no backend or an
    // unknown reachability gives Ethernet.
    static ConnectionTypes typesFor(bool haveBackend, QNetworkInformation::Reachability reachability,
                                    QNetworkInformation::TransportMedium medium);

private:
    ConnectionTypes current();

    QNetworkInformation *info_ = nullptr;
    bool loggedUnknown_ = false;
};

} // namespace zumbel::platform::desktop
