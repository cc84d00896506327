// /auth/v1: accounts, password sign-in, rotating refresh tokens, recovery mails
// (written to the mail outbox, never sent), the current user and sign-out.
// Answers and errors are shaped as the hosted auth service's.
#pragma once

#include "backend/server/http_types.h"
#include "backend/server/server_context.h"

#include <QJsonObject>

namespace zumbel::backend {

struct WorkerContext;
class PgConnection;

class AuthService {
public:
    explicit AuthService(ServerContext &context) : context_(context) { }
    // path: the part after "/auth/v1/".
    HttpResponse handle(const HttpRequest &request, const QString &path, WorkerContext &worker);

    // Creates a confirmed account unless the e-mail exists; returns its id.
    // Used by the demo seeding as well.
    static QString createUser(PgConnection &conn, const QString &email, const QByteArray &password,
                              const QJsonObject &metadata, bool *created);

private:
    HttpResponse signup(const HttpRequest &request, PgConnection &conn);
    HttpResponse token(const HttpRequest &request, PgConnection &conn);
    HttpResponse user(const HttpRequest &request, PgConnection &conn);
    HttpResponse logout(const HttpRequest &request, PgConnection &conn);
    HttpResponse recover(const HttpRequest &request, PgConnection &conn);

    // A new session (or a rotated token for session_id) and its answer.
    QJsonObject issueSession(PgConnection &conn, const QString &userId, const QString &sessionId);
    QJsonObject userJson(PgConnection &conn, const QString &userId);
    // The account and session of the bearer access token; throws 401/403.
    std::pair<QString, QString> bearer(const HttpRequest &request, PgConnection &conn);

    ServerContext &context_;
};

} // namespace zumbel::backend
