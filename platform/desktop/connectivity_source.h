// The platform's view of the network: the current list of connection types,
// and a signal with each new list (a list equal to the one before is dropped).
#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <optional>

namespace zumbel::platform::desktop {

enum class ConnectionType { Wifi, Mobile, Ethernet, Vpn, Bluetooth, Satellite, Other, None };

using ConnectionTypes = QList<ConnectionType>;

class ConnectivitySource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The list as it stands now.
    virtual QCoro::Task<ConnectionTypes> checkConnectivity() = 0;

signals:
    void connectivityChanged(const zumbel::platform::desktop::ConnectionTypes &types);

protected:
    // Emits types unless they equal the last list emitted.
    void publish(const ConnectionTypes &types);

private:
    std::optional<ConnectionTypes> last_;
};

} // namespace zumbel::platform::desktop
