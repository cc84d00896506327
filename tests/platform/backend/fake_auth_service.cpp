/*
 * Plays the auth service by routing on path and grant type. Both password and refresh grants end
 * in issue(), which numbers the session, remembers its refresh token as live and dates the expiry
 * from the clock shared with the test. A refresh spends its token, and the switches set by the
 * test decide whether a request is answered, refused or thrown as offline.
 */
#include "tests/platform/backend/fake_auth_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace zumbel::test {

using platform::backend::HttpRequest;
using platform::backend::HttpResponse;

FakeAuthService::FakeAuthService(std::shared_ptr<qint64> nowMs) : now_(std::move(nowMs)) { }

HttpResponse FakeAuthService::issue()
{
    ++issued;
    const QString refresh = QStringLiteral("refresh-%1").arg(issued);
    liveRefreshTokens.insert(refresh);
    QJsonObject session = sessionJson(QStringLiteral("user-1"), QStringLiteral("access-%1").arg(issued), refresh,
                                      *now_ / 1000 + lifetimeSeconds);
    // Overwrites the fixed 3600 from sessionJson(), so that it agrees with expires_at when a test
    // shortens the lifetime.
    session.insert(QStringLiteral("expires_in"), lifetimeSeconds);
    return jsonAnswer(200, session);
}

HttpResponse FakeAuthService::handle(const HttpRequest &request)
{
    if (offline)
        throwOffline();
    const QString path = request.url.path();
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const QString grant = QUrlQuery(request.url).queryItemValue(QStringLiteral("grant_type"));
    if (path == "/auth/v1/token" && grant == "password") {
        // The password alone is compared; the email is not looked at.
        if (body.value("password").toString() != password)
            return jsonAnswer(
                400, QJsonObject{{"error", "invalid_grant"}, {"error_description", "Invalid login credentials"}});
        return issue();
    }
    if (path == "/auth/v1/token" && grant == "refresh_token") {
        if (refreshMode == RefreshMode::Offline)
            throwOffline();
        const QString token = body.value("refresh_token").toString();
        // In Refuse mode the token is not removed and stays live. Otherwise remove() spends it,
        // and a second use is refused.
        if (refreshMode == RefreshMode::Refuse || !liveRefreshTokens.remove(token))
            return jsonAnswer(400,
                              QJsonObject{{"code", 400},
                                          {"error_code", "refresh_token_not_found"},
                                          {"msg", "Invalid Refresh Token: Refresh Token Not Found"}});
        return issue();
    }
    if (path == "/auth/v1/logout")
        return jsonAnswer(204, QJsonValue::Undefined);
    if (path == "/auth/v1/recover")
        return jsonAnswer(200, QJsonObject{});
    // The bare user object, cut out of a token answer whose empty tokens are thrown away.
    if (path == "/auth/v1/user" && request.method == "PUT")
        return jsonAnswer(200, sessionJson("user-1", "", "", 0).value("user"));
    // Anything else: an empty table.
    return jsonAnswer(200, QJsonArray{});
}

} // namespace zumbel::test
