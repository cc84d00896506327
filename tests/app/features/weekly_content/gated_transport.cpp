/*
 * Passes requests on to the network and can pause one at a gate, either before it is sent or once
 * its response is in. hold sets up a gate, send claims the first unclaimed gate in name order
 * whose match accepts the request, and release opens it. A gate catches one request, so later ones
 * pass unless hold is called again. The gate's object name is both its open flag and its wake-up
 * signal.
 */
#include "tests/app/features/weekly_content/gated_transport.h"

#include <QCoroSignal>
#include <QUrlQuery>
#include <chrono>

namespace zumbel::test {

using platform::backend::HttpRequest;
using platform::backend::HttpResponse;

namespace {

bool onTable(const HttpRequest &request, const QByteArray &method, const QString &table)
{
    return request.method == method && request.url.path().endsWith(QStringLiteral("/rest/v1/") + table);
}

} // namespace

GatedTransport::GatedTransport() : network_(std::chrono::seconds(5)) { }

void GatedTransport::hold(const QString &name, Stage stage, Match match)
{
    auto gate = std::make_shared<Gate>();
    gate->stage = stage;
    gate->match = std::move(match);
    gates_[name] = std::move(gate);
}

bool GatedTransport::holding(const QString &name) const
{
    const auto it = gates_.find(name);
    return it != gates_.end() && it->second->waiting;
}

void GatedTransport::release(const QString &name)
{
    if (const auto it = gates_.find(name); it != gates_.end())
        it->second->opened.setObjectName(QStringLiteral("released"));
}

QCoro::Task<void> GatedTransport::wait(std::shared_ptr<Gate> gate)
{
    // A release that came first has already named the object; waiting for the signal now would
    // never end.
    if (!gate->opened.objectName().isEmpty())
        co_return;
    gate->waiting = true;
    co_await qCoro(&gate->opened, &QObject::objectNameChanged);
    gate->waiting = false;
}

QCoro::Task<HttpResponse> GatedTransport::send(HttpRequest request)
{
    // This shared pointer keeps the gate alive while send is paused, even if hold puts another
    // under the same name.
    std::shared_ptr<Gate> gate;
    for (const auto &[name, candidate] : gates_) {
        if (!candidate->taken && candidate->match(request)) {
            // Claimed before the first suspension, so a second matching request cannot take the
            // same gate.
            candidate->taken = true;
            gate = candidate;
            break;
        }
    }
    if (gate && gate->stage == Stage::BeforeSending)
        co_await wait(gate);
    auto sent = network_.send(std::move(request));
    HttpResponse response = co_await std::move(sent);
    if (gate && gate->stage == Stage::AfterAnswer)
        co_await wait(gate);
    co_return response;
}

GatedTransport::Match GatedTransport::readOfWeek(const QDate &monday)
{
    return [monday](const HttpRequest &request) {
        return onTable(request, "GET", QStringLiteral("weekly_content")) &&
            QUrlQuery(request.url).queryItemValue(QStringLiteral("week_start")) ==
            QStringLiteral("eq.") + monday.toString(Qt::ISODate);
    };
}

GatedTransport::Match GatedTransport::saveOfWeek()
{
    return [](const HttpRequest &request) { return onTable(request, "POST", QStringLiteral("weekly_content")); };
}

GatedTransport::Match GatedTransport::readOfProfile()
{
    return [](const HttpRequest &request) { return onTable(request, "GET", QStringLiteral("user_profiles")); };
}

} // namespace zumbel::test
