// HS256 JSON Web Tokens: the access tokens of the auth service.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace zumbel::backend {

enum class JwtProblem { None, Malformed, BadSignature, Expired };

struct JwtCheck {
    JwtProblem problem = JwtProblem::Malformed;
    QJsonObject claims;
};

// Compares secrets in time that does not depend on where they differ.
bool sameSecret(const QByteArray &a, const QByteArray &b);

QByteArray signJwt(const QJsonObject &claims, const QByteArray &secret);
// Checks form, algorithm (HS256 only), signature and "exp" against now.
JwtCheck verifyJwt(const QByteArray &token, const QByteArray &secret, qint64 nowSeconds);

} // namespace zumbel::backend
