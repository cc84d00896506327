// A connectivity source driven by tests.
#pragma once

#include "platform/desktop/connectivity_source.h"

namespace zumbel::platform::desktop {

class FakeConnectivitySource : public ConnectivitySource {
    Q_OBJECT

public:
    explicit FakeConnectivitySource(ConnectionTypes initial = {ConnectionType::Wifi}, QObject *parent = nullptr);

    QCoro::Task<ConnectionTypes> checkConnectivity() override;

    // Makes types current and reports them (unless equal to the last report).
    void setTypes(const ConnectionTypes &types);
    int checks() const { return checks_; }

private:
    ConnectionTypes current_;
    int checks_ = 0;
};

} // namespace zumbel::platform::desktop
