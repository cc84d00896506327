/*
 * Forwards each request to the network and parks the first matching one on a gate object, whose
 * single name change both wakes the waiter and stays as the record that release was called.
 */
#include "tests/app/support/holding_transport.h"

#include <QCoroSignal>
#include <chrono>

namespace zumbel::test {

using platform::backend::HttpRequest;
using platform::backend::HttpResponse;

HoldingTransport::HoldingTransport(Match holds, bool beforeSending)
    : network_(std::chrono::seconds(5)), holds_(std::move(holds)), beforeSending_(beforeSending)
{
}

QCoro::Task<HttpResponse> HoldingTransport::send(HttpRequest request)
{
    // Once matched_ is set the predicate is not asked again, so a second matching request passes
    // straight through.
    const bool hold = !matched_ && holds_(request);
    matched_ = matched_ || hold;
    if (hold && beforeSending_) {
        auto waiting = waitForRelease();
        co_await std::move(waiting);
    }
    auto sent = network_.send(std::move(request));
    HttpResponse response = co_await std::move(sent);
    if (hold && !beforeSending_) {
        auto waiting = waitForRelease();
        co_await std::move(waiting);
    }
    co_return response;
}

QCoro::Task<void> HoldingTransport::waitForRelease()
{
    // A release that came before the hold has already fired its signal, and waiting for it now
    // would never end.
    if (!gate_.objectName().isEmpty())
        co_return;
    holding_ = true;
    co_await qCoro(&gate_, &QObject::objectNameChanged);
    holding_ = false;
}

void HoldingTransport::release()
{
    gate_.setObjectName(QStringLiteral("released"));
}

} // namespace zumbel::test
