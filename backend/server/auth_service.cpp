/*
 * Signs users up and in, renews and ends their sessions, changes their data and queues recovery
 * mails, all against the auth tables in PostgreSQL. handle() checks the API key, picks the handler
 * by path and method, then commits if the handler returns and rolls back if it throws. The
 * handlers open the transaction themselves, through beginAuth or bearer(). Sign-up of a new
 * address, sign-in and refresh end in issueSession, which stores the hash of a refresh token and
 * signs an access token; bearer() later checks such an access token against its session row.
 */
#include "backend/server/auth_service.h"

#include "backend/server/api_error.h"
#include "backend/server/data_dir_secrets.h"
#include "backend/server/http_server.h"
#include "backend/server/jwt.h"
#include "backend/server/pg_connection.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUuid>

namespace zumbel::backend {

namespace {

constexpr int kMinPasswordLength = 6;

// An auth error in the hosted service's form.
class AuthError : public std::runtime_error {
public:
    // The base class copies text before it is moved into message, as bases are initialised first.
    AuthError(int httpStatus, QString errorCode, QString text, QJsonObject more = {})
        : std::runtime_error(text.toStdString()), status(httpStatus), code(std::move(errorCode)),
          message(std::move(text)), extra(std::move(more))
    {
    }
    HttpResponse response() const
    {
        // The extra fields go in first, so the three standard ones win if a key is the same. Here
        // code is the numeric status and error_code the name: a short password sends code 422,
        // error_code weak_password and an object weak_password with the reasons.
        QJsonObject body = extra;
        body.insert(QStringLiteral("code"), status);
        body.insert(QStringLiteral("error_code"), code);
        body.insert(QStringLiteral("msg"), message);
        return HttpResponse::json(status, body);
    }
    int status;
    QString code;
    QString message;
    QJsonObject extra;
};

// An empty body counts as an empty object, so a missing field is reported by the check for that
// field and not as bad JSON. A valid document that is an array is refused like broken text,
// because the handlers look fields up by name.
QJsonObject bodyObject(const HttpRequest &request)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(request.body.isEmpty() ? QByteArray("{}") : request.body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw AuthError(400, QStringLiteral("bad_json"), QStringLiteral("Could not parse request body as JSON"));
    return doc.object();
}

// Trims and lowercases the address, so that spellings differing only in case meet the same row;
// the queries compare by plain equality. A field that is missing or not a string reads as empty
// and gets the first error. The pattern wants one @ with no white space around it and a dot inside
// the domain, so a bare host name after the @ is refused.
QString normalEmail(const QJsonObject &body)
{
    const QString email = body.value(QStringLiteral("email")).toString().trimmed().toLower();
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    if (email.isEmpty())
        throw AuthError(400, QStringLiteral("validation_failed"), QStringLiteral("Anonymous sign-ins are disabled"));
    if (email.size() > 255 || !pattern.match(email).hasMatch())
        throw AuthError(400, QStringLiteral("validation_failed"),
                        QStringLiteral("Unable to validate email address: invalid format"));
    return email;
}

// The lower limit counts QString's UTF-16 units and the upper one UTF-8 bytes, because bcrypt
// takes in no more than 72 bytes. Thirty-six letters é make 72 bytes and pass; thirty-seven make
// 74 and are refused.
void checkPassword(const QString &password)
{
    if (password.size() < kMinPasswordLength)
        throw AuthError(422, QStringLiteral("weak_password"),
                        QStringLiteral("Password should be at least %1 characters.").arg(kMinPasswordLength),
                        QJsonObject{{QStringLiteral("weak_password"),
                                     QJsonObject{{QStringLiteral("reasons"), QJsonArray{QStringLiteral("length")}}}}});
    if (password.toUtf8().size() > 72)
        throw AuthError(422, QStringLiteral("weak_password"),
                        QStringLiteral("Password cannot be longer than 72 characters"));
}

// Gives the SHA-256 of a token as 64 hex digits. The tables hold this form in place of the token,
// and as there is no salt, hashing a presented token again finds its row by equality. Storing and
// looking up must therefore both go through here.
QByteArray tokenHash(const QByteArray &token)
{
    return QCryptographicHash::hash(token, QCryptographicHash::Sha256).toHex();
}

// Opens the transaction that handle() later commits or rolls back. The last argument of set_config
// makes the role local to the transaction, so it has to follow begin, and the connection drops the
// role when the transaction ends.
void beginAuth(PgConnection &conn)
{
    conn.exec("begin");
    conn.exec("select set_config('role', 'auth_admin', true)");
}

// Parses a column that holds JSON text. The value is wrapped in brackets and taken out again as
// element 0, since a document parsed by itself may have to be an object or array: {"a":1} becomes
// [{"a":1}] and comes back as the object. SQL null becomes JSON null.
QJsonValue jsonField(const PgResult &r, int row, int col)
{
    if (r.isNull(row, col))
        return QJsonValue();
    return QJsonDocument::fromJson("[" + r.bytes(row, col) + "]").array().at(0);
}

} // namespace

// Inserts the user unless the address exists, and tells the caller which it was through created,
// which must not be null. The unique address in the table decides, not a query beforehand, so two
// sign-ups at the same moment cannot both insert. The address should come in normalised, as signup
// does with normalEmail, because the conflict and the lookup compare it as it stands.
QString AuthService::createUser(PgConnection &conn, const QString &email, const QByteArray &password,
                                const QJsonObject &metadata, bool *created)
{
    const PgResult r = conn.exec(
        "insert into auth.users (email, encrypted_password, raw_user_meta_data, email_confirmed_at) "
        "values ($1, extensions.crypt($2, extensions.gen_salt('bf', 10)), $3::jsonb, now()) "
        "on conflict (email) do nothing returning id",
        {PgParam::text(email), PgParam::text(password),
         PgParam::text(QJsonDocument(metadata).toJson(QJsonDocument::Compact))});
    *created = r.rows() == 1;
    // With "on conflict do nothing" a taken address returns no row, so its id needs the second
    // query. The existing user's password and metadata are left as they were.
    if (*created)
        return r.text(0, 0);
    return conn.exec("select id from auth.users where email = $1", {PgParam::text(email)}).text(0, 0);
}

HttpResponse AuthService::handle(const HttpRequest &request, const QString &path, WorkerContext &worker)
{
    PgConnection &conn = worker.db();
    try {
        // Runs before the inner try, so a refused key reaches the outer handlers without a
        // rollback; no transaction has been opened yet.
        requireApiKey(request, context_);
        HttpResponse response;
        try {
            if (path == QLatin1String("signup") && request.method == "POST")
                response = signup(request, conn);
            else if (path == QLatin1String("token") && request.method == "POST")
                response = token(request, conn);
            else if (path == QLatin1String("user") && (request.method == "GET" || request.method == "PUT"))
                response = user(request, conn);
            else if (path == QLatin1String("logout") && request.method == "POST")
                response = logout(request, conn);
            else if (path == QLatin1String("recover") && request.method == "POST")
                response = recover(request, conn);
            else
                throw AuthError(404, QStringLiteral("not_found"), QStringLiteral("Not Found"));
            // The commit comes before the response is returned, so a client is not told of success
            // for work that the database then fails to keep. A failing commit takes the same path
            // as a failing handler.
            conn.exec("commit");
        } catch (...) {
            // An error in the rollback is swallowed so that the throw below passes on the first
            // error, which is the one to answer. If the handler failed before its begin,
            // PostgreSQL only warns that there is no transaction.
            try {
                conn.exec("rollback");
            } catch (...) {
            }
            throw;
        }
        return response;
    } catch (const AuthError &e) {
        return e.response();
    } catch (const ApiError &e) {
        // ApiError has a different body layout, so its text is put into this service's form, under
        // 401 whatever status it carried.
        return AuthError(401, QStringLiteral("no_authorization"), QString::fromUtf8(e.what())).response();
    } catch (const PgError &e) {
        if (e.sessionLost())
            throw; // answered try_again by the router
        qWarning("auth: database error %s: %s", qPrintable(e.sqlState()), qPrintable(e.message()));
        return AuthError(500, QStringLiteral("unexpected_failure"), QStringLiteral("Database error")).response();
    }
}

HttpResponse AuthService::signup(const HttpRequest &request, PgConnection &conn)
{
    const QJsonObject body = bodyObject(request);
    const QString email = normalEmail(body);
    const QString password = body.value(QStringLiteral("password")).toString();
    // Length is checked before beginAuth, so a refused password costs neither a transaction nor a
    // bcrypt run.
    checkPassword(password);
    const QJsonObject metadata = body.value(QStringLiteral("data")).toObject();
    beginAuth(conn);
    bool created = false;
    const QString id = createUser(conn, email, password.toUtf8(), metadata, &created);
    if (!created) {
        // The address is taken: answer as for an unconfirmed new account, with
        // an unrelated id and no session, so the address's owner is not revealed.
        const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
        QJsonObject fake{{QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
                         {QStringLiteral("aud"), QStringLiteral("authenticated")},
                         {QStringLiteral("role"), QStringLiteral("authenticated")},
                         {QStringLiteral("email"), email},
                         {QStringLiteral("phone"), QString()},
                         {QStringLiteral("confirmation_sent_at"), now},
                         {QStringLiteral("app_metadata"),
                          QJsonObject{{QStringLiteral("provider"), QStringLiteral("email")},
                                      {QStringLiteral("providers"), QJsonArray{QStringLiteral("email")}}}},
                         {QStringLiteral("user_metadata"), QJsonObject()},
                         {QStringLiteral("identities"), QJsonArray()},
                         {QStringLiteral("created_at"), now},
                         {QStringLiteral("updated_at"), now},
                         {QStringLiteral("is_anonymous"), false}};
        return HttpResponse::json(200, fake);
    }
    // Done before issueSession, which reads the user back in the same transaction, so the returned
    // user already carries this sign-in time.
    conn.exec("update auth.users set last_sign_in_at = now() where id = $1", {PgParam::text(id)});
    return HttpResponse::json(200, issueSession(conn, id, {}));
}

HttpResponse AuthService::token(const HttpRequest &request, PgConnection &conn)
{
    const QString grant = request.queryValue(QStringLiteral("grant_type"));
    const QJsonObject body = bodyObject(request);
    if (grant == QLatin1String("password")) {
        // Normalised as in normalEmail but without its format check: a malformed address simply
        // finds no row and ends as invalid credentials.
        const QString email = body.value(QStringLiteral("email")).toString().trimmed().toLower();
        const QByteArray password = body.value(QStringLiteral("password")).toString().toUtf8();
        beginAuth(conn);
        // crypt takes the salt and cost from the stored hash, so the result equals that hash only
        // for the right password. A user without a stored password would yield null, which
        // coalesce turns into false.
        const PgResult r = conn.exec(
            "select id, coalesce(encrypted_password = extensions.crypt($2, encrypted_password), false) "
            "from auth.users where email = $1",
            {PgParam::text(email), PgParam::text(password)});
        if (r.rows() == 0) {
            // Same work as for a known address, so timing does not tell them apart.
            conn.exec("select extensions.crypt($1, extensions.gen_salt('bf', 10))", {PgParam::text(password)});
        }
        // The row count is tested first, so column 1 is not read from an empty result. PostgreSQL
        // writes a true boolean as t. Both cases give the same error.
        if (r.rows() == 0 || r.text(0, 1) != QLatin1String("t"))
            throw AuthError(400, QStringLiteral("invalid_credentials"), QStringLiteral("Invalid login credentials"));
        const QString id = r.text(0, 0);
        conn.exec("update auth.users set last_sign_in_at = now() where id = $1", {PgParam::text(id)});
        return HttpResponse::json(200, issueSession(conn, id, {}));
    }
    if (grant == QLatin1String("refresh_token")) {
        const QByteArray token = body.value(QStringLiteral("refresh_token")).toString().toUtf8();
        if (token.isEmpty())
            throw AuthError(400, QStringLiteral("validation_failed"), QStringLiteral("Refresh token is required"));
        beginAuth(conn);
        // "for update" locks the token's row, so two refreshes with one token run in turn. Under
        // PostgreSQL's default isolation the second waits, then reads revoked as true and is
        // treated as a reuse.
        const PgResult r = conn.exec(
            "select id, revoked, session_id, user_id from auth.refresh_tokens where token_hash = $1 for update",
            {PgParam::text(tokenHash(token))});
        if (r.rows() == 0)
            throw AuthError(400, QStringLiteral("refresh_token_not_found"),
                            QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"));
        if (r.text(0, 1) == QLatin1String("t")) {
            // A used token came back: whoever holds it may not be the owner, so
            // the whole session ends.
            conn.exec("delete from auth.sessions where id = $1", {PgParam::text(r.text(0, 2))});
            // The exception below makes handle() roll back, which would undo the delete, so it is
            // committed here. The new begin gives that rollback a transaction to end.
            conn.exec("commit");
            conn.exec("begin");
            throw AuthError(400, QStringLiteral("refresh_token_already_used"),
                            QStringLiteral("Invalid Refresh Token: Already Used"));
        }
        // Each refresh token works once. Token A is revoked here and issueSession stores B for the
        // same session; if A is presented again, the branch above deletes the session. Revoking
        // and issuing share one transaction, so a failure in between leaves A usable.
        conn.exec("update auth.refresh_tokens set revoked = true, updated_at = now() where id = $1",
                  {PgParam::text(r.text(0, 0))});
        conn.exec("update auth.sessions set updated_at = now() where id = $1", {PgParam::text(r.text(0, 2))});
        return HttpResponse::json(200, issueSession(conn, r.text(0, 3), r.text(0, 2)));
    }
    // Reached for a missing grant_type too, but only after the body has parsed as an object. No
    // transaction is open at this point.
    throw AuthError(400, QStringLiteral("validation_failed"), QStringLiteral("unsupported_grant_type"));
}

// Needs the transaction opened by beginAuth. An empty existingSession starts a new session row, as
// for a sign-up or a password sign-in; a refresh passes the old id, so the session keeps its
// identity while its tokens change.
QJsonObject AuthService::issueSession(PgConnection &conn, const QString &userId, const QString &existingSession)
{
    QString sessionId = existingSession;
    if (sessionId.isEmpty())
        sessionId = conn.exec("insert into auth.sessions (user_id) values ($1) returning id", {PgParam::text(userId)})
                        .text(0, 0);
    // The plain token leaves only in the answer below; the table gets its hash, so it cannot be
    // read back later.
    const QByteArray refresh = randomToken(24);
    conn.exec("insert into auth.refresh_tokens (token_hash, user_id, session_id) values ($1, $2, $3)",
              {PgParam::text(tokenHash(refresh)), PgParam::text(userId), PgParam::text(sessionId)});
    const QJsonObject user = userJson(conn, userId);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // One clock reading serves the claims and the answer, so exp and expires_at agree. With now at
    // 1000 and a lifetime of 3600 seconds both are 4600, and expires_in is 3600.
    const qint64 expiresAt = now + context_.jwtExpirySeconds;
    // bearer() depends on sub and session_id from this list: it refuses a token that lacks either.
    // The email and the metadata are copies from this moment, so a later change of the user shows
    // in the claims only after the next refresh or sign-in.
    const QJsonObject claims{{QStringLiteral("iss"), context_.apiUrl + QStringLiteral("/auth/v1")},
                             {QStringLiteral("sub"), userId},
                             {QStringLiteral("aud"), QStringLiteral("authenticated")},
                             {QStringLiteral("exp"), expiresAt},
                             {QStringLiteral("iat"), now},
                             {QStringLiteral("email"), user.value(QStringLiteral("email"))},
                             {QStringLiteral("phone"), QString()},
                             {QStringLiteral("app_metadata"), user.value(QStringLiteral("app_metadata"))},
                             {QStringLiteral("user_metadata"), user.value(QStringLiteral("user_metadata"))},
                             {QStringLiteral("role"), QStringLiteral("authenticated")},
                             {QStringLiteral("aal"), QStringLiteral("aal1")},
                             {QStringLiteral("amr"),
                              QJsonArray{QJsonObject{{QStringLiteral("method"), QStringLiteral("password")},
                                                     {QStringLiteral("timestamp"), now}}}},
                             {QStringLiteral("session_id"), sessionId},
                             {QStringLiteral("is_anonymous"), false}};
    return QJsonObject{{QStringLiteral("access_token"), QString::fromLatin1(signJwt(claims, context_.jwtSecret))},
                       {QStringLiteral("token_type"), QStringLiteral("bearer")},
                       {QStringLiteral("expires_in"), context_.jwtExpirySeconds},
                       {QStringLiteral("expires_at"), expiresAt},
                       {QStringLiteral("refresh_token"), QString::fromLatin1(refresh)},
                       {QStringLiteral("user"), user}};
}

QJsonObject AuthService::userJson(PgConnection &conn, const QString &userId)
{
    // The numbers used below are positions in this select list, so a column added in the middle
    // shifts them all. to_json writes a timestamp in ISO 8601 form, and #>>'{}' takes it out as
    // text without the JSON quotes.
    const PgResult r = conn.exec(
        "select id, aud, role, email, raw_app_meta_data::text, raw_user_meta_data::text, "
        "to_json(email_confirmed_at)#>>'{}', to_json(last_sign_in_at)#>>'{}', to_json(created_at)#>>'{}', "
        "to_json(updated_at)#>>'{}' from auth.users where id = $1",
        {PgParam::text(userId)});
    if (r.rows() == 0)
        throw AuthError(404, QStringLiteral("user_not_found"),
                        QStringLiteral("User from sub claim in JWT does not exist"));
    // Keeps SQL null apart from an empty string, so a date that is not set goes out as JSON null.
    auto text = [&](int c) { return r.isNull(0, c) ? QJsonValue() : QJsonValue(r.text(0, c)); };
    // Put together from the user's own row: the identity, its id and its owner all carry the
    // user's id, and the provider is fixed as email.
    const QJsonObject identity{
        {QStringLiteral("identity_id"), r.text(0, 0)},
        {QStringLiteral("id"), r.text(0, 0)},
        {QStringLiteral("user_id"), r.text(0, 0)},
        {QStringLiteral("identity_data"),
         QJsonObject{{QStringLiteral("email"), r.text(0, 3)}, {QStringLiteral("sub"), r.text(0, 0)}}},
        {QStringLiteral("provider"), QStringLiteral("email")},
        {QStringLiteral("email"), r.text(0, 3)},
        {QStringLiteral("created_at"), text(8)},
        {QStringLiteral("updated_at"), text(9)}};
    return QJsonObject{{QStringLiteral("id"), r.text(0, 0)},
                       {QStringLiteral("aud"), r.text(0, 1)},
                       {QStringLiteral("role"), r.text(0, 2)},
                       {QStringLiteral("email"), r.text(0, 3)},
                       {QStringLiteral("email_confirmed_at"), text(6)},
                       {QStringLiteral("confirmed_at"), text(6)},
                       {QStringLiteral("phone"), QString()},
                       {QStringLiteral("last_sign_in_at"), text(7)},
                       {QStringLiteral("app_metadata"), jsonField(r, 0, 4)},
                       {QStringLiteral("user_metadata"), jsonField(r, 0, 5)},
                       {QStringLiteral("identities"), QJsonArray{identity}},
                       {QStringLiteral("created_at"), text(8)},
                       {QStringLiteral("updated_at"), text(9)},
                       {QStringLiteral("is_anonymous"), false}};
}

// Returns the user id and session id of the caller. The token is checked before the database is
// touched; then beginAuth opens the transaction, so the calling handler goes on inside it and must
// not begin another.
std::pair<QString, QString> AuthService::bearer(const HttpRequest &request, PgConnection &conn)
{
    const QByteArray authorization = request.header("authorization");
    if (!authorization.startsWith("Bearer ") && !authorization.startsWith("bearer "))
        throw AuthError(401, QStringLiteral("no_authorization"),
                        QStringLiteral("This endpoint requires a valid Bearer token"));
    // Both accepted spellings of the scheme, with their space, are 7 characters long. Further
    // blanks are trimmed.
    const JwtCheck check = verifyJwt(authorization.mid(7).trimmed(), context_.jwtSecret,
                                     QDateTime::currentSecsSinceEpoch());
    if (check.problem == JwtProblem::Expired)
        throw AuthError(
            403, QStringLiteral("bad_jwt"),
            QStringLiteral(
                "invalid JWT: unable to parse or verify signature, token has invalid claims: token is expired"));
    if (check.problem != JwtProblem::None)
        throw AuthError(403, QStringLiteral("bad_jwt"),
                        QStringLiteral("invalid JWT: unable to parse or verify signature"));
    const QString userId = check.claims.value(QStringLiteral("sub")).toString();
    const QString sessionId = check.claims.value(QStringLiteral("session_id")).toString();
    // A missing claim reads as an empty string, which parses to the null UUID, so this catches
    // absent and malformed ids before they reach a query.
    if (QUuid::fromString(userId).isNull() || QUuid::fromString(sessionId).isNull())
        throw AuthError(403, QStringLiteral("bad_jwt"),
                        QStringLiteral("invalid claim: missing sub or session_id claim"));
    beginAuth(conn);
    // The signature alone is not enough: once logout or a reused refresh token has deleted the
    // session row, an access token that has not yet expired is refused here. Matching user_id as
    // well ties the two claims to each other.
    if (conn.exec("select 1 from auth.sessions where id = $1 and user_id = $2",
                  {PgParam::text(sessionId), PgParam::text(userId)})
            .rows() == 0)
        throw AuthError(403, QStringLiteral("session_not_found"),
                        QStringLiteral("Session from session_id claim in JWT does not exist"));
    return {userId, sessionId};
}

HttpResponse AuthService::user(const HttpRequest &request, PgConnection &conn)
{
    const auto [userId, sessionId] = bearer(request, conn);
    if (request.method == "PUT") {
        const QJsonObject body = bodyObject(request);
        // Tested by presence, so a password that is null or not a string reads as empty and fails
        // the length check instead of being ignored.
        if (body.contains(QStringLiteral("password"))) {
            const QString password = body.value(QStringLiteral("password")).toString();
            checkPassword(password);
            const PgResult same = conn.exec(
                "select encrypted_password = extensions.crypt($2, encrypted_password) from auth.users where id = $1",
                {PgParam::text(userId), PgParam::text(password)});
            if (same.rows() == 1 && same.text(0, 0) == QLatin1String("t"))
                throw AuthError(422, QStringLiteral("same_password"),
                                QStringLiteral("New password should be different from the old password."));
            // Clearing recovery_token_hash drops a recovery request that was still open when the
            // password changed.
            conn.exec("update auth.users set encrypted_password = extensions.crypt($2, extensions.gen_salt('bf', 10)), "
                      "recovery_token_hash = null, updated_at = now() where id = $1",
                      {PgParam::text(userId), PgParam::text(password)});
        }
        if (body.value(QStringLiteral("data")).isObject()) {
            // The || operator merges at the top level only: stored {"a":1,"b":2} with sent {"b":3}
            // gives {"a":1,"b":3}. A nested object is replaced whole, and keys that were not sent
            // stay.
            conn.exec(
                "update auth.users set raw_user_meta_data = raw_user_meta_data || $2::jsonb, updated_at = now() where "
                "id = $1",
                {PgParam::text(userId),
                 PgParam::text(
                     QJsonDocument(body.value(QStringLiteral("data")).toObject()).toJson(QJsonDocument::Compact))});
        }
    }
    // Read after the updates in the same transaction, so a PUT answers with the new values. A PUT
    // with neither field changes nothing and answers like GET.
    return HttpResponse::json(200, userJson(conn, userId));
}

HttpResponse AuthService::logout(const HttpRequest &request, PgConnection &conn)
{
    std::pair<QString, QString> who;
    try {
        who = bearer(request, conn);
    } catch (const AuthError &e) {
        // Signing out twice succeeds both times. bearer() has already begun its transaction when
        // it throws this error, and because the handler returns normally, handle() ends it with a
        // commit.
        if (e.code == QLatin1String("session_not_found"))
            return HttpResponse::empty(204); // already signed out
        throw;
    }
    const QString scope = request.queryValue(QStringLiteral("scope"));
    // local ends the caller's session and others ends the rest. Anything else, a missing scope
    // included, ends every session of the user, the caller's among them.
    if (scope == QLatin1String("local"))
        conn.exec("delete from auth.sessions where id = $1", {PgParam::text(who.second)});
    else if (scope == QLatin1String("others"))
        conn.exec("delete from auth.sessions where user_id = $1 and id <> $2",
                  {PgParam::text(who.first), PgParam::text(who.second)});
    else
        conn.exec("delete from auth.sessions where user_id = $1", {PgParam::text(who.first)});
    return HttpResponse::empty(204);
}

HttpResponse AuthService::recover(const HttpRequest &request, PgConnection &conn)
{
    const QJsonObject body = bodyObject(request);
    const QString email = normalEmail(body);
    beginAuth(conn);
    const QByteArray token = randomToken(24);
    // Each request overwrites the stored hash, so after a second one the first token no longer
    // matches. No row comes back for an unknown address; then no mail is queued, yet the answer is
    // the same empty object.
    const PgResult r = conn.exec(
        "update auth.users set recovery_token_hash = $2, recovery_sent_at = now() where email = $1 returning id",
        {PgParam::text(email), PgParam::text(tokenHash(token))});
    if (r.rows() == 1) {
        const QString link = context_.apiUrl + QStringLiteral("/auth/v1/verify?token=") + QString::fromLatin1(token) +
            QStringLiteral("&type=recovery");
        // The mail is queued in the same transaction as the hash, so a failure leaves neither a
        // mail without a stored hash nor a hash without its mail.
        conn.exec("insert into private.mail_outbox (kind, recipient, subject, body) values ('recovery', $1, $2, $3)",
                  {PgParam::text(email), PgParam::text(QStringLiteral("Reset Your Password")),
                   PgParam::text(QStringLiteral("Follow this link to reset the password for your account:\n") + link +
                                 u'\n')});
        qInfo("mail outbox: recovery mail to %s", qPrintable(email));
    }
    return HttpResponse::json(200, QByteArray("{}"));
}

} // namespace zumbel::backend
