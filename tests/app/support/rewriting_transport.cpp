/*
 * Puts three optional hooks around a network send: answer may reply in the backend's place,
 * rewrite edits a response that came back, and failed hears of a send that threw.
 */
#include "tests/app/support/rewriting_transport.h"

#include <chrono>

namespace zumbel::test {

using platform::backend::HttpRequest;
using platform::backend::HttpResponse;

RewritingTransport::RewritingTransport(std::chrono::milliseconds transferTimeout) : network_(transferTimeout) { }

QCoro::Task<HttpResponse> RewritingTransport::send(HttpRequest request)
{
    if (answer) {
        if (std::optional<HttpResponse> own = answer(request))
            co_return *own;
    }
    ++inFlight_;
    HttpResponse response;
    try {
        // The request is copied, not moved, because the failed and rewrite hooks still need it
        // afterwards.
        auto sent = network_.send(request);
        response = co_await std::move(sent);
    } catch (...) {
        // Both exits lower the count before calling a hook, so a hook that reads inFlight does not
        // count its own request.
        --inFlight_;
        if (failed)
            failed(request);
        throw;
    }
    --inFlight_;
    if (rewrite)
        rewrite(request, response);
    co_return response;
}

bool RewritingTransport::isTable(const HttpRequest &request, const QByteArray &method, const QString &table)
{
    // path() leaves out the query, so /rest/v1/milk_entries?select=id still matches
    // "milk_entries".
    return request.method == method && request.url.path().endsWith(QStringLiteral("/rest/v1/") + table);
}

bool RewritingTransport::isDayChange(const HttpRequest &request)
{
    return request.method == "POST" && request.url.path().endsWith(QStringLiteral("/rest/v1/rpc/change_days"));
}

HttpResponse RewritingTransport::jsonResponse(int status, const QByteArray &body)
{
    HttpResponse response;
    response.status = status;
    response.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    response.body = body;
    return response;
}

} // namespace zumbel::test
