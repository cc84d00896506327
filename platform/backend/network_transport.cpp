/*
 * Sends one HTTP request through Qt's network manager and suspends the caller until the reply ends
 * or a time bound passes. A finished reply that carries an HTTP status is returned whatever that
 * status is, so judging success is the caller's part. Failures without a usable status are thrown
 * as a BackendError with status 0, marked "timeout" or "network".
 */
#include "platform/backend/network_transport.h"

#include "platform/core/errors.h"

#include <QCoroNetworkReply>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace zumbel::platform::backend {

NetworkTransport::NetworkTransport(std::chrono::milliseconds transferTimeout) : timeout_(transferTimeout)
{
    // send() reads the status, headers and body after the reply has finished, so its Release guard
    // decides when the reply is deleted.
    manager_.setAutoDeleteReplies(false);
}

QCoro::Task<HttpResponse> NetworkTransport::send(HttpRequest request)
{
    QNetworkRequest net(request.url);
    for (const auto &[name, value] : request.headers)
        net.setRawHeader(name, value);
    // With a timeout of 10000 ms a reply may stay silent for 10000 ms, and the whole exchange may
    // take 30000 ms.
    net.setTransferTimeout(static_cast<int>(timeout_.count()));
    net.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);

    QPointer<QNetworkReply> reply = manager_.sendCustomRequest(net, request.method, request.body);
    // The manager owns its replies; hand this one back when done with it.
    struct Release {
        QPointer<QNetworkReply> &reply;
        ~Release()
        {
            if (reply)
                reply->deleteLater();
        }
    } release{reply};
    // The transfer timeout covers silence; this bounds the whole exchange too,
    // with room for a slow but moving download.
    const bool finished = co_await qCoro(reply.data()).waitForFinished(timeout_ * 3);
    if (!reply)
        throw core::BackendError(0, QStringLiteral("network"), QStringLiteral("Request abandoned"));
    if (!finished)
        reply->abort();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // An aborted reply may already hold a status from its headers, so the missed deadline is
    // tested on its own.
    if (!finished || !status.isValid()) {
        const bool timedOut = !finished || reply->error() == QNetworkReply::OperationCanceledError ||
            reply->error() == QNetworkReply::TimeoutError;
        const QString message = timedOut ? QStringLiteral("Request timed out after %1 ms").arg(timeout_.count())
                                         : reply->errorString();
        throw core::BackendError(0, timedOut ? QStringLiteral("timeout") : QStringLiteral("network"), message);
    }

    HttpResponse response;
    response.status = status.toInt();
    for (const auto &[name, value] : reply->rawHeaderPairs())
        response.headers.append({name, value});
    response.body = reply->readAll();
    co_return response;
}

} // namespace zumbel::platform::backend
