// A transport over Qt's network that holds the backend's answer to the first
// request a test names until the test releases it: the request has reached
// the backend, its answer has not reached the application (or, held before
// sending, the request has not reached the backend yet).
#pragma once

#include "platform/backend/http_transport.h"
#include "platform/backend/network_transport.h"

#include <QObject>
#include <functional>

namespace zumbel::test {

class HoldingTransport final : public platform::backend::HttpTransport {
public:
    using Match = std::function<bool(const platform::backend::HttpRequest &)>;
    // beforeSending: the request is held before it reaches the backend.
    explicit HoldingTransport(Match holds, bool beforeSending = false);

    QCoro::Task<platform::backend::HttpResponse> send(platform::backend::HttpRequest request) override;
    // True once the held request has been answered by the backend.
    bool holding() const { return holding_; }
    void release();

private:
    QCoro::Task<void> waitForRelease();

    platform::backend::NetworkTransport network_;
    Match holds_;
    bool beforeSending_ = false;
    QObject gate_;
    bool matched_ = false;
    bool holding_ = false;
};

} // namespace zumbel::test
