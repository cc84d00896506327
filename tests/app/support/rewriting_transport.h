// A transport over Qt's network that lets a test answer some requests itself
// or change what the backend answered.
#pragma once

#include "platform/backend/http_transport.h"
#include "platform/backend/network_transport.h"

#include <chrono>
#include <functional>
#include <optional>

namespace zumbel::test {

class RewritingTransport final : public platform::backend::HttpTransport {
public:
    // Answers the request instead of the backend, or none to send it on.
    using Answer =
        std::function<std::optional<platform::backend::HttpResponse>(const platform::backend::HttpRequest &)>;
    // Changes the backend's response to a request that was sent on.
    using Rewrite = std::function<void(const platform::backend::HttpRequest &, platform::backend::HttpResponse &)>;

    // transferTimeout: how long a request may stay silent before the
    // application gives up on it.
    explicit RewritingTransport(std::chrono::milliseconds transferTimeout = std::chrono::seconds(5));

    Answer answer;
    Rewrite rewrite;
    // Told of a request that was sent on and got no answer.
    std::function<void(const platform::backend::HttpRequest &)> failed;

    QCoro::Task<platform::backend::HttpResponse> send(platform::backend::HttpRequest request) override;
    // Requests sent on whose answer has not come back yet.
    int inFlight() const { return inFlight_; }

    // True for a request of method on the REST table (e.g. "POST", "milk_entries").
    static bool isTable(const platform::backend::HttpRequest &request, const QByteArray &method, const QString &table);
    // True for a write of children's days (the backend's change_days).
    static bool isDayChange(const platform::backend::HttpRequest &request);
    static platform::backend::HttpResponse jsonResponse(int status, const QByteArray &body);

private:
    platform::backend::NetworkTransport network_;
    int inFlight_ = 0;
};

} // namespace zumbel::test
