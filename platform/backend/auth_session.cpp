/*
 * Turns the auth service's JSON into users and sessions, and splits a session for storage.
 * publicJson() gives the part without tokens, and fromStored() joins it with the two tokens and
 * reads the whole through the same fromJson() as a fresh answer.
 */
#include "platform/backend/auth_session.h"

#include "platform/core/json_reader.h"

namespace zumbel::platform::backend {

AuthUser AuthUser::fromJson(const QJsonObject &object)
{
    const core::JsonReader reader(object, QStringLiteral("user"));
    AuthUser user;
    user.id = reader.string(QStringLiteral("id"));
    user.email = reader.optString(QStringLiteral("email"));
    // An empty address counts as none, so callers have one case to test.
    if (user.email && user.email->isEmpty())
        user.email.reset();
    user.userMetadata = reader.optObject(QStringLiteral("user_metadata")).value_or(QJsonObject{});
    // The whole object is kept because publicJson() writes it back, including fields not read
    // here.
    user.raw = object;
    return user;
}

AuthSession AuthSession::fromJson(const QJsonObject &object, qint64 nowMs)
{
    const core::JsonReader reader(object, QStringLiteral("session"));
    AuthSession session;
    session.accessToken = reader.string(QStringLiteral("access_token"));
    session.refreshToken = reader.string(QStringLiteral("refresh_token"));
    session.tokenType = reader.optString(QStringLiteral("token_type")).value_or(QStringLiteral("bearer"));
    session.expiresIn = reader.optInteger(QStringLiteral("expires_in")).value_or(0);
    // Counted on our own clock when the lifetime is given: a machine clock
    // that runs ahead of the service's must not make every new token look
    // expired (and refresh in a loop).
    const std::optional<qint64> stated = reader.optInteger(QStringLiteral("expires_at"));
    // At nowMs 5000 a lifetime of 3600 gives 3605, whatever expires_at says. Without a lifetime a
    // stated 9000 is taken as it is, and with neither the session expires at 5, at once.
    session.expiresAt = session.expiresIn > 0 || !stated ? nowMs / 1000 + session.expiresIn : *stated;
    session.user = AuthUser::fromJson(reader.objectAt(QStringLiteral("user")));
    return session;
}

QJsonObject AuthSession::publicJson() const
{
    return QJsonObject{
        {QStringLiteral("token_type"), tokenType},
        {QStringLiteral("expires_in"), expiresIn},
        {QStringLiteral("expires_at"), expiresAt},
        {QStringLiteral("user"), user.raw},
    };
}

AuthSession AuthSession::fromStored(const QJsonObject &publicPart, const QString &accessToken,
                                    const QString &refreshToken)
{
    QJsonObject whole = publicPart;
    whole.insert(QStringLiteral("access_token"), accessToken);
    whole.insert(QStringLiteral("refresh_token"), refreshToken);
    AuthSession session = fromJson(whole, 0);
    // With the clock given as 0, a lifetime of 3600 would have put the expiry at 3600, so the
    // stored absolute time replaces it.
    session.expiresAt = core::JsonReader(publicPart, QStringLiteral("session")).integer(QStringLiteral("expires_at"));
    return session;
}

} // namespace zumbel::platform::backend
