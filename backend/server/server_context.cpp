#include "backend/server/server_context.h"

#include "backend/server/api_error.h"
#include "backend/server/http_types.h"
#include "backend/server/jwt.h"
#include "backend/server/pg_connection.h"

#include <QDateTime>
#include <QJsonDocument>

namespace zumbel::backend {

namespace {

qint64 now()
{
    return QDateTime::currentSecsSinceEpoch();
}

// A service-role token passed as apikey, as the hosted service accepts.
bool isServiceToken(const QByteArray &key, const ServerContext &context)
{
    const JwtCheck check = verifyJwt(key, context.jwtSecret, now());
    return check.problem == JwtProblem::None &&
        check.claims.value(QStringLiteral("role")).toString() == QLatin1String("service_role");
}

ApiError jwtError(JwtProblem problem)
{
    if (problem == JwtProblem::Expired)
        return ApiError::tokenExpired();
    return ApiError::badToken(problem == JwtProblem::BadSignature
                                  ? QStringLiteral("JWSError JWSInvalidSignature")
                                  : QStringLiteral("JWSError (CompactDecodeError Invalid number of parts)"));
}

} // namespace

void requireApiKey(const HttpRequest &request, const ServerContext &context)
{
    const QByteArray key = request.header("apikey");
    if (key.isEmpty())
        throw ApiError::noApiKey();
    if (!sameSecret(key, context.publishableKey) && !isServiceToken(key, context))
        throw ApiError::badApiKey();
}

Caller resolveCaller(const HttpRequest &request, const ServerContext &context)
{
    requireApiKey(request, context);
    QByteArray token;
    const QByteArray authorization = request.header("authorization");
    if (!authorization.isEmpty()) {
        if (!authorization.startsWith("Bearer ") && !authorization.startsWith("bearer "))
            throw ApiError::badToken(QStringLiteral("Authorization header is not a bearer token"));
        token = authorization.mid(7).trimmed();
    } else {
        token = request.header("apikey");
    }
    return callerForToken(token, context);
}

Caller callerForToken(const QByteArray &token, const ServerContext &context, qint64 graceSeconds)
{
    Caller caller;
    if (sameSecret(token, context.publishableKey)) {
        caller.role = QStringLiteral("anon");
        caller.claims = QJsonObject{{QStringLiteral("role"), QStringLiteral("anon")}};
    } else {
        const JwtCheck check = verifyJwt(token, context.jwtSecret, now() - graceSeconds);
        if (check.problem != JwtProblem::None)
            throw jwtError(check.problem);
        const QString role = check.claims.value(QStringLiteral("role")).toString();
        if (role != QLatin1String("anon") && role != QLatin1String("authenticated") &&
            role != QLatin1String("service_role"))
            throw ApiError::badToken(QStringLiteral("JWT role is not allowed"));
        caller.role = role;
        caller.claims = check.claims;
    }
    caller.claimsJson = QJsonDocument(caller.claims).toJson(QJsonDocument::Compact);
    return caller;
}

QString Caller::userId() const
{
    if (role != QLatin1String("authenticated"))
        return {};
    return claims.value(QStringLiteral("sub")).toString();
}

void beginAs(PgConnection &conn, const Caller &caller, bool readOnly)
{
    for (const PgStatement &s : beginAsStatements(caller, readOnly))
        conn.exec(s.sql, s.params);
}

std::vector<PgStatement> beginAsStatements(const Caller &caller, bool readOnly)
{
    return {{readOnly ? "begin read only" : "begin", {}},
            {"select set_config('role', $1, true), set_config('request.jwt.claims', $2, true), "
             "set_config('statement_timeout', '30s', true)",
             {PgParam::text(caller.role), PgParam::text(caller.claimsJson)}}};
}

} // namespace zumbel::backend
