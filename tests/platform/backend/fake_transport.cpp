/*
 * Gives client code an HTTP layer that lives in memory: each request is noted and then passed to
 * the handler the test installed, whose answer or exception becomes the result. The helpers build
 * the JSON answers and the offline error that handlers use.
 */
#include "tests/platform/backend/fake_transport.h"

#include "platform/core/errors.h"
#include "platform/core/json_reader.h"

#include <QJsonObject>

namespace zumbel::test {

using platform::backend::HttpRequest;
using platform::backend::HttpResponse;

QCoro::Task<HttpResponse> FakeTransport::send(HttpRequest request)
{
    // Noted before the handler runs, so a request that then fails still counts.
    requests.append(request);
    if (!handler)
        throwOffline();
    co_return handler(request);
}

HttpResponse jsonAnswer(int status, const QJsonValue &body, QByteArray contentType)
{
    HttpResponse response;
    response.status = status;
    response.headers.append({"Content-Type", contentType});
    // An undefined value leaves the body empty, as a 204 needs.
    if (!body.isUndefined())
        response.body = platform::core::toJsonText(body);
    return response;
}

void throwOffline()
{
    // Status 0, since no HTTP answer arrived.
    throw platform::core::BackendError(0, QStringLiteral("network"), QStringLiteral("Connection refused"));
}

QJsonObject sessionJson(const QString &userId, const QString &access, const QString &refresh, qint64 expiresAt,
                        const QString &email)
{
    return QJsonObject{
        {QStringLiteral("access_token"), access},
        {QStringLiteral("refresh_token"), refresh},
        {QStringLiteral("token_type"), QStringLiteral("bearer")},
        {QStringLiteral("expires_in"), 3600},
        {QStringLiteral("expires_at"), expiresAt},
        {QStringLiteral("user"),
         QJsonObject{
             {QStringLiteral("id"), userId},
             {QStringLiteral("email"), email},
             {QStringLiteral("user_metadata"), QJsonObject{{QStringLiteral("full_name"), QStringLiteral("Ann Lee")}}}}},
    };
}

} // namespace zumbel::test
