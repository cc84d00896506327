// The HTTP transport over Qt's network stack, with a transfer timeout on
// every request so an unreachable backend fails promptly.
#pragma once

#include "platform/backend/http_transport.h"

#include <QNetworkAccessManager>
#include <chrono>

namespace zumbel::platform::backend {

class NetworkTransport final : public HttpTransport {
public:
    explicit NetworkTransport(std::chrono::milliseconds transferTimeout);
    QCoro::Task<HttpResponse> send(HttpRequest request) override;

private:
    QNetworkAccessManager manager_;
    std::chrono::milliseconds timeout_;
};

} // namespace zumbel::platform::backend
