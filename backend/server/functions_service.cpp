/*
 * Hands "photos" to its own object and runs account deletion and staff invites each as a
 * transaction on the worker's connection. Both demand POST and a signed-in caller first, then give
 * the transaction the caller's claims and a database role. Failures travel as exceptions: handle()
 * turns ApiError and FunctionError into responses, the two functions translate database errors
 * into FunctionError, and a lost session passes through to the code that called handle().
 */
#include "backend/server/functions_service.h"

#include "backend/server/api_error.h"
#include "backend/server/http_server.h"
#include "backend/server/pg_connection.h"

#include <QJsonObject>

namespace zumbel::backend {

namespace {

// The roles' guard refuses with this message (backend/sql).
constexpr char kLastAdministrator[] = "The last administrator of a school cannot be removed";

// Wording for the mail text; a role without an entry here, an empty one included, reads "teacher".
const char *roleLabel(const QString &role)
{
    if (role == QLatin1String("admin"))
        return "administrator";
    if (role == QLatin1String("headmaster"))
        return "headmaster";
    if (role == QLatin1String("temp_teacher"))
        return "relief teacher";
    if (role == QLatin1String("super_admin"))
        return "owner";
    return "teacher";
}

} // namespace

HttpResponse FunctionsService::handle(const HttpRequest &request, const QString &name, WorkerContext &worker)
{
    try {
        // Comes before the name is compared, so a call refused here does not learn whether the
        // function exists.
        requireApiKey(request, context_);
        if (name == QLatin1String("photos"))
            return photos_.handle(request, worker);
        if (name == QLatin1String("delete-account"))
            return deleteAccount(request, worker);
        if (name == QLatin1String("send-staff-invite"))
            return sendStaffInvite(request, worker);
        return HttpResponse::json(404,
                                  QByteArray(R"({"code":"NOT_FOUND","message":"Requested function was not found"})"));
    } catch (const ApiError &e) {
        return e.response();
    } catch (const FunctionError &e) {
        return e.response();
    }
}

Caller FunctionsService::signedInCaller(const HttpRequest &request)
{
    Caller caller;
    try {
        caller = resolveCaller(request, context_);
    } catch (const ApiError &) {
        // Rethrown as a FunctionError so that the answer has the functions' own {"error": ...}
        // shape.
        throw FunctionError(401, QStringLiteral("Invalid access token"));
    }
    // A caller that resolved but names no account stops here, before its empty id could reach a
    // statement.
    if (caller.userId().isEmpty())
        throw FunctionError(401, QStringLiteral("Sign in first"));
    return caller;
}

HttpResponse FunctionsService::deleteAccount(const HttpRequest &request, WorkerContext &worker)
{
    if (request.method != "POST")
        throw FunctionError(405, QStringLiteral("Method not allowed"));
    const Caller caller = signedInCaller(request);
    PgConnection &conn = worker.db();
    // The deletion takes its locks in the order every other path takes them;
    // should the database still abort it for a lock another session holds,
    // it is tried once more, then left to the caller to try again.
    for (int attempt = 1;; ++attempt) {
        try {
            // The last argument of set_config limits role and claims to this transaction: the
            // worker's connection does not carry them into the next request, and a second attempt
            // has to set them again.
            inTransaction(conn, [&] {
                // Profile, roles, sessions and guardian links go with the account
                // (foreign keys); records it authored keep their author ids. The
                // roles' delete guard refuses the school's last administrator,
                // and then nothing of the account goes.
                conn.exec("select set_config('request.jwt.claims', $1, true), set_config('role', 'auth_admin', true)",
                          {PgParam::text(caller.claimsJson)});
                // No row matches when the account is already gone. The FunctionError is not a
                // PgError, so it passes the handler below and is not retried.
                if (conn.exec("delete from auth.users where id = $1", {PgParam::text(caller.userId())}).affected() != 1)
                    throw FunctionError(404, QStringLiteral("Account not found"));
            });
            break;
        } catch (const PgError &e) {
            // A retry would use the same dead conn; worker.db() replaces it the next time it is
            // called.
            if (e.sessionLost())
                throw; // answered try_again by the router
            // 42501 is PostgreSQL's general code for insufficient privilege, so the message has to
            // tell this refusal apart. If the SQL text and the constant ever differ, the client
            // gets the plain 500 instead of the 409.
            if (e.sqlState() == QLatin1String("42501") && e.message() == QLatin1String(kLastAdministrator))
                throw FunctionError(409, e.message(), QStringLiteral("last_administrator"));
            // 40P01 is a deadlock, 40001 a serialization failure; PostgreSQL undoes the whole
            // transaction in both cases, so it can be run again from its start. The first such
            // error repeats the loop, the second answers 503.
            const bool concurrent = e.sqlState() == QLatin1String("40P01") || e.sqlState() == QLatin1String("40001");
            qWarning("delete-account: database error %s: %s", qPrintable(e.sqlState()), qPrintable(e.message()));
            if (concurrent && attempt == 1)
                continue;
            if (concurrent)
                throw FunctionError(503,
                                    QStringLiteral("Your account is being changed at this moment. Try again shortly."),
                                    QStringLiteral("try_again"));
            throw FunctionError(500, QStringLiteral("Database error"));
        }
    }
    qInfo("account deleted: %s", qPrintable(caller.userId()));
    return HttpResponse::json(200, QJsonObject{{QStringLiteral("success"), true}});
}

HttpResponse FunctionsService::sendStaffInvite(const HttpRequest &request, WorkerContext &worker)
{
    if (request.method != "POST")
        throw FunctionError(405, QStringLiteral("Method not allowed"));
    const Caller caller = signedInCaller(request);
    const QJsonObject body = functionBody(request);
    const StaffInvite invite = readStaffInvite(body);
    const QString &email = invite.email;
    const QString &code = invite.code;
    const QString &role = invite.role;
    const QString &inviter = invite.inviterName;

    PgConnection &conn = worker.db();
    try {
        inTransaction(conn, [&] {
            conn.exec("select set_config('role', 'authenticated', true), set_config('request.jwt.claims', $1, true)",
                      {PgParam::text(caller.claimsJson)});
            // Only an administrator who can see the open code may have it mailed.
            const PgResult r = conn.exec(
                "select s.name, c.role from public.staff_invite_codes c"
                " join public.schools s on s.id = c.school_id"
                " where c.code = $1 and not c.is_used and (c.expires_at is null or c.expires_at > now())",
                {PgParam::text(code)});
            // Unknown, used, expired and invisible codes share one answer, so the caller cannot
            // tell which it was.
            if (r.rows() != 1)
                throw FunctionError(403, QStringLiteral("No open invite code of yours matches"));
            const QString school = r.text(0, 0);
            // The role stored with the code wins over the one in the body: stored "headmaster" and
            // sent "admin" gives a mail that says "headmaster".
            const QString grantedRole = r.text(0, 1);
            const QString by = inviter.isEmpty() ? QStringLiteral("Your school") : inviter;
            const QString subject = QStringLiteral("You're invited to join %1 on Zumbel").arg(school);
            // One arg() call with several texts fills the places in a single pass, so an inviter
            // named "%4" stays as typed and is not replaced by the code.
            const QString text = QStringLiteral(
                                     "%1 has invited you to join %2 on Zumbel as %3.\n\n"
                                     "Your invite code: %4\n\n"
                                     "Install the Zumbel Staff app, choose Sign up, and enter this code with your "
                                     "e-mail address. The code is valid for 7 days.\n")
                                     .arg(by, school,
                                          QLatin1String(roleLabel(grantedRole.isEmpty() ? role : grantedRole)), code);
            // The role changes only after the lookup has passed; any earlier, the select would run
            // with auth_admin's rights instead of the caller's. The insert then queues the mail in
            // the same transaction as the check.
            conn.exec("select set_config('role', 'auth_admin', true)");
            conn.exec(
                "insert into private.mail_outbox (kind, recipient, subject, body) values ('staff_invite', $1, $2, $3)",
                {PgParam::text(email), PgParam::text(subject), PgParam::text(text)});
        });
    } catch (const PgError &e) {
        if (e.sessionLost())
            throw; // answered try_again by the router
        qWarning("send-staff-invite: database error %s: %s", qPrintable(e.sqlState()), qPrintable(e.message()));
        throw FunctionError(500, QStringLiteral("Database error"));
    }
    qInfo("mail outbox: staff_invite mail to %s", qPrintable(email));
    return HttpResponse::json(200, QJsonObject());
}

} // namespace zumbel::backend
