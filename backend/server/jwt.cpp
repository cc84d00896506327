/*
 * Signs and checks HS256 tokens made of three base64url parts, header, payload and signature,
 * joined by dots. signJwt and verifyJwt both run hmac over the first two parts in their encoded
 * form, so the bytes signed are the bytes checked. verifyJwt judges form first, then signature,
 * then expiry, and hands out claims only once the signature has matched.
 */
#include "backend/server/jwt.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>

namespace zumbel::backend {

namespace {

constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray hmac(const QByteArray &data, const QByteArray &secret)
{
    return QMessageAuthenticationCode::hash(data, secret, QCryptographicHash::Sha256);
}

std::optional<QByteArray> decodePart(const QByteArray &part)
{
    // Strict decoding: a character outside the alphabet fails the part instead of being skipped.
    auto result = QByteArray::fromBase64Encoding(
        part, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

} // namespace

bool sameSecret(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    // Each differing byte leaves bits set in diff, and the loop has no early exit.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

QByteArray signJwt(const QJsonObject &claims, const QByteArray &secret)
{
    const QByteArray header = QByteArrayLiteral(R"({"alg":"HS256","typ":"JWT"})").toBase64(kBase64Url);
    const QByteArray payload = QJsonDocument(claims).toJson(QJsonDocument::Compact).toBase64(kBase64Url);
    const QByteArray input = header + '.' + payload;
    return input + '.' + hmac(input, secret).toBase64(kBase64Url);
}

JwtCheck verifyJwt(const QByteArray &token, const QByteArray &secret, qint64 nowSeconds)
{
    // Starts as Malformed without claims, so a bare return below reports just that.
    JwtCheck check;
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 3 || token.size() > 16384)
        return check;
    const auto header = decodePart(parts[0]);
    const auto payload = decodePart(parts[1]);
    const auto signature = decodePart(parts[2]);
    if (!header || !payload || !signature)
        return check;
    QJsonParseError error;
    const QJsonDocument headerDoc = QJsonDocument::fromJson(*header, &error);
    if (error.error != QJsonParseError::NoError || !headerDoc.isObject() ||
        headerDoc.object().value(QStringLiteral("alg")).toString() != QLatin1String("HS256"))
        return check;
    const QJsonDocument payloadDoc = QJsonDocument::fromJson(*payload, &error);
    if (error.error != QJsonParseError::NoError || !payloadDoc.isObject())
        return check;
    if (!sameSecret(hmac(parts[0] + '.' + parts[1], secret), *signature)) {
        check.problem = JwtProblem::BadSignature;
        return check;
    }
    // Claims are filled even when the token turns out Expired or has no numeric exp, so callers
    // must look at problem first.
    check.claims = payloadDoc.object();
    const QJsonValue exp = check.claims.value(QStringLiteral("exp"));
    if (!exp.isDouble()) {
        check.problem = JwtProblem::Malformed;
        return check;
    }
    // With exp 1000 the token passes at 999 and is Expired at 1000.
    check.problem = exp.toDouble() <= double(nowSeconds) ? JwtProblem::Expired : JwtProblem::None;
    return check;
}

} // namespace zumbel::backend
