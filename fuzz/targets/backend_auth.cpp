// The stand-in's access checks over any token and headers: the apikey, the
// bearer token and the JWT itself. Input: "<apikey>\n<authorization>".
#include "backend/server/api_error.h"
#include "backend/server/http_types.h"
#include "backend/server/jwt.h"
#include "backend/server/server_context.h"
#include "fuzz/targets/fuzz_input.h"

#include <QJsonDocument>

using namespace zumbel::backend;
using zumbel::fuzz::require;

namespace {

// Shared by signJwt() in checkSigned() and by the context, so a token signed here also passes the
// signature check behind callerForToken().
const QByteArray kSecret("fuzz-secret-fuzz-secret-fuzz-secret-0123");
// Passed to verifyJwt() in place of the real time, so its verdict on a saved input does not change
// with the day of the run.
constexpr qint64 kNow = 1800000000;

ServerContext &context()
{
    // Built on the first input and reused for all later ones.
    static ServerContext c;
    c.publishableKey = "sb_publishable_fuzzKey00000000000000000000000";
    c.jwtSecret = kSecret;
    return c;
}

void checkHeaders(const QByteArray &apikey, const QByteArray &authorization)
{
    HttpRequest request;
    // An empty part is left out, so a request without the header is covered too.
    if (!apikey.isEmpty())
        request.headers.insert("apikey", apikey);
    if (!authorization.isEmpty())
        request.headers.insert("authorization", authorization);
    try {
        const Caller caller = resolveCaller(request, context());
        require(caller.role == QLatin1String("anon") || caller.role == QLatin1String("authenticated") ||
                    caller.role == QLatin1String("service_role"),
                "a caller has one of the three roles");
    } catch (const ApiError &e) {
        require(e.status() == 401, "a refused caller is a 401");
    }
}

// The signature cannot be guessed, so the claims are also signed here to
// reach what is checked after it.
void checkSigned(const QByteArray &token)
{
    // Only the payload is taken from the input; its header and signature are dropped, so "a.b" is
    // already enough.
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() < 2)
        return;
    // With the abort flag a stray character fails the decoding instead of being skipped, and the
    // result then tests false.
    const auto payload = QByteArray::fromBase64Encoding(
        parts[1], QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!payload)
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(payload.decoded);
    if (!doc.isObject())
        return;
    const QByteArray signedToken = signJwt(doc.object(), kSecret);
    const JwtCheck check = verifyJwt(signedToken, kSecret, kNow);
    require(check.problem != JwtProblem::BadSignature, "a token signed with the secret verifies");
    // Other problems are possible for arbitrary claims, and for those the returned claims are not
    // compared.
    if (check.problem == JwtProblem::None || check.problem == JwtProblem::Expired)
        require(check.claims == doc.object(), "the claims come back as signed");
    try {
        // The caller itself is not looked at: an ApiError must be a 401, and an exception of
        // another type ends the run.
        callerForToken(signedToken, context());
    } catch (const ApiError &e) {
        require(e.status() == 401, "a refused token is a 401");
    }
    require(verifyJwt(signedToken, kSecret + "x", kNow).problem != JwtProblem::None, "another secret never verifies");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input = zumbel::fuzz::bytesOf(data, size);
    const qsizetype newline = input.indexOf('\n');
    // "k\nBearer t" gives the apikey "k" and the authorization "Bearer t"; without a newline the
    // whole input is the apikey.
    const QByteArray apikey = newline < 0 ? input : input.left(newline);
    const QByteArray authorization = newline < 0 ? QByteArray() : input.mid(newline + 1);

    const JwtCheck check = verifyJwt(apikey, kSecret, kNow);
    // A missing exp reads as 0 here, so a token without one must not verify either.
    if (check.problem == JwtProblem::None)
        require(check.claims.value(QStringLiteral("exp")).toDouble() > double(kNow), "a verified token is not expired");
    checkHeaders(apikey, authorization);
    checkSigned(apikey);
    if (authorization.startsWith("Bearer "))
        checkSigned(authorization.mid(7).trimmed());
    return 0;
}
