#include "tests/app/support/holding_transport.h"

#include <QCoroSignal>
#include <chrono>

namespace zumbel::test {

using platform::backend::HttpRequest;
using platform::backend::HttpResponse;

HoldingTransport::HoldingTransport(Match holds) : network_(std::chrono::seconds(5)), holds_(std::move(holds)) { }

QCoro::Task<HttpResponse> HoldingTransport::send(HttpRequest request)
{
    const bool hold = !matched_ && holds_(request);
    matched_ = matched_ || hold;
    auto sent = network_.send(std::move(request));
    HttpResponse response = co_await std::move(sent);
    if (hold && gate_.objectName().isEmpty()) {
        holding_ = true;
        co_await qCoro(&gate_, &QObject::objectNameChanged);
        holding_ = false;
    }
    co_return response;
}

void HoldingTransport::release()
{
    gate_.setObjectName(QStringLiteral("released"));
}

} // namespace zumbel::test
