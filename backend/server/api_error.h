// A request failure with its HTTP status and the REST error body
// {"code","message","details","hint"}. Each kind of failure has one named
// constructor, so a code and its status are spelled in one place only.
#pragma once

#include "backend/server/http_types.h"

#include <QString>
#include <stdexcept>

namespace zumbel::backend {

class PgError;

class ApiError : public std::runtime_error {
public:
    int status() const { return status_; }
    const QString &code() const { return code_; }
    const QString &message() const { return message_; }
    const QString &details() const { return details_; }
    HttpResponse response() const;

    // 400 PGRST100: the query string does not parse; what names the part.
    static ApiError badSyntax(const QString &what, const QString &details);
    // 400 PGRST102: the body is not the JSON the request needs.
    static ApiError badBody(const QString &message);
    // 406 PGRST106: a profile header names a schema other than public.
    static ApiError unknownSchema();
    // 406 PGRST116: an object was asked for and rows rows came back.
    static ApiError notSingular(qint64 rows);
    // 405 PGRST117.
    static ApiError unsupportedMethod(const QByteArray &method);
    // 404 PGRST125.
    static ApiError invalidPath();
    // 400 PGRST200: no foreign key joins parent and child (with the hint, if any).
    static ApiError noRelationship(const QString &parent, const QString &child, const QString &hint);
    // 400 PGRST108: a filter names embedded rows the select does not embed.
    static ApiError notEmbedded(const QString &name);
    // 300 PGRST201: more than one foreign key joins parent and child.
    static ApiError ambiguousRelationship(const QString &parent, const QString &child);
    // 404 PGRST202: no function of that name takes these arguments.
    static ApiError unknownFunction(const QString &name, const QStringList &argNames);
    // 300 PGRST203: several overloads take these arguments.
    static ApiError ambiguousFunction(const QString &name);
    // 400 PGRST204: a body names a column the table does not have.
    static ApiError unknownBodyColumn(const QString &table, const QString &column);
    // 404 PGRST205.
    static ApiError unknownTable(const QString &table);
    // 400 42703: the query names a column the table does not have.
    static ApiError unknownColumn(const QString &table, const QString &column);
    // 401 PGRST301: the token is malformed, wrongly signed or names a role it may not.
    static ApiError badToken(const QString &message);
    // 401 PGRST303.
    static ApiError tokenExpired();
    // 401 without a code: the apikey is missing or not ours.
    static ApiError noApiKey();
    static ApiError badApiKey();
    // 401 without a code, for the realtime socket's own checks.
    static ApiError unauthorized(const QString &message);
    // 413 PGRST413.
    static ApiError payloadTooLarge(qint64 limit);
    // 503 try_again: the database session was lost; a new one serves the next request.
    static ApiError tryAgain();

    // The status a PostgreSQL error maps to; anon callers get 401 for 42501,
    // and a lost session is tryAgain().
    static ApiError fromPg(const PgError &error, bool authenticated);

private:
    ApiError(int status, QString code, QString message, QString details = {}, QString hint = {});

    int status_;
    QString code_;
    QString message_;
    QString details_;
    QString hint_;
};

} // namespace zumbel::backend
