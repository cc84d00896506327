/*
 * Builds the failures a request can be answered with: each factory fixes a status, a code and a
 * wording, and response() turns the stored fields into the JSON body. The constructor is private,
 * so other code gets its errors through the factories. As a std::runtime_error the object can be
 * thrown from deep inside a request and answered where it is caught, or it can be answered on the
 * spot without a throw.
 */
#include "backend/server/api_error.h"

#include <QJsonObject>

namespace zumbel::backend {

// The base class copies message before it is moved into message_, since bases are initialised
// before members, so what() and message() hold the same text.
ApiError::ApiError(int status, QString code, QString message, QString details, QString hint)
    : std::runtime_error(message.toStdString()), status_(status), code_(std::move(code)), message_(std::move(message)),
      details_(std::move(details)), hint_(std::move(hint))
{
}

HttpResponse ApiError::response() const
{
    // Empty details or an empty hint go out as JSON null. The code and the message stay strings,
    // so an error without a code sends an empty string there.
    auto orNull = [](const QString &s) { return s.isEmpty() ? QJsonValue() : QJsonValue(s); };
    return HttpResponse::json(status_,
                              QJsonObject{{QStringLiteral("code"), code_},
                                          {QStringLiteral("message"), message_},
                                          {QStringLiteral("details"), orNull(details_)},
                                          {QStringLiteral("hint"), orNull(hint_)}});
}

ApiError ApiError::badSyntax(const QString &what, const QString &details)
{
    // The escaped quotation marks are part of the message itself, so the client receives the
    // phrase inside its own pair of quotes.
    return ApiError(400, QStringLiteral("PGRST100"), QStringLiteral("\"failed to parse %1\"").arg(what), details);
}

ApiError ApiError::badBody(const QString &message)
{
    return ApiError(400, QStringLiteral("PGRST102"), message);
}

ApiError ApiError::unknownSchema()
{
    return ApiError(406, QStringLiteral("PGRST106"), QStringLiteral("The schema must be one of the following: public"));
}

ApiError ApiError::notSingular(qint64 rows)
{
    // The wording serves an empty result as well as several rows: with rows at 0 the details read
    // "The result contains 0 rows".
    return ApiError(406, QStringLiteral("PGRST116"), QStringLiteral("Cannot coerce the result to a single JSON object"),
                    QStringLiteral("The result contains %1 rows").arg(rows));
}

ApiError ApiError::unsupportedMethod(const QByteArray &method)
{
    return ApiError(405, QStringLiteral("PGRST117"),
                    QStringLiteral("Unsupported HTTP method: %1").arg(QString::fromLatin1(method)));
}

ApiError ApiError::invalidPath()
{
    return ApiError(404, QStringLiteral("PGRST125"), QStringLiteral("Invalid path specified in request URL"));
}

ApiError ApiError::notEmbedded(const QString &name)
{
    return ApiError(400, QStringLiteral("PGRST108"),
                    QStringLiteral("'%1' is not an embedded resource in this request").arg(name),
                    QStringLiteral("Verify that '%1' is included in the 'select' query parameter.").arg(name));
}

ApiError ApiError::noRelationship(const QString &parent, const QString &child, const QString &hint)
{
    // The arg call with several values fills all places in one pass, so a percent sign inside a
    // name is not taken for a place. With orders, items and the hint items_fk the details end in
    // "and 'items' using the hint 'items_fk'."; an empty hint leaves only the full stop after the
    // name.
    return ApiError(
        400, QStringLiteral("PGRST200"),
        QStringLiteral("Could not find a relationship between '%1' and '%2' in the schema cache").arg(parent, child),
        QStringLiteral("Searched for a foreign key relationship between '%1' and '%2'%3.")
            .arg(parent, child, hint.isEmpty() ? QString() : QStringLiteral(" using the hint '%1'").arg(hint)));
}

ApiError ApiError::ambiguousRelationship(const QString &parent, const QString &child)
{
    // The empty braces stand for details, so that the last text lands in hint. There %1 occurs
    // twice and both become the child's name.
    return ApiError(
        300, QStringLiteral("PGRST201"),
        QStringLiteral("Could not embed because more than one relationship was found for '%1' and '%2'")
            .arg(parent, child),
        {},
        QStringLiteral("Try changing '%1' to one of the foreign key names, for example '%1!<constraint name>'")
            .arg(child));
}

ApiError ApiError::unknownFunction(const QString &name, const QStringList &argNames)
{
    // The argument names are joined in the order given: close_day with day and shop reads
    // public.close_day(day, shop), and an empty list leaves empty parentheses.
    return ApiError(404, QStringLiteral("PGRST202"),
                    QStringLiteral("Could not find the function public.%1(%2) in the schema cache")
                        .arg(name, argNames.join(QStringLiteral(", "))));
}

ApiError ApiError::ambiguousFunction(const QString &name)
{
    return ApiError(
        300, QStringLiteral("PGRST203"),
        QStringLiteral("Could not choose the best candidate function between several overloads of public.%1")
            .arg(name));
}

ApiError ApiError::unknownBodyColumn(const QString &table, const QString &column)
{
    // The sentence names the column first, so the values are passed in the reverse of the
    // parameter order.
    return ApiError(400, QStringLiteral("PGRST204"),
                    QStringLiteral("Could not find the '%1' column of '%2' in the schema cache").arg(column, table));
}

ApiError ApiError::unknownTable(const QString &table)
{
    return ApiError(404, QStringLiteral("PGRST205"),
                    QStringLiteral("Could not find the table 'public.%1' in the schema cache").arg(table));
}

ApiError ApiError::unknownColumn(const QString &table, const QString &column)
{
    // 42703 is PostgreSQL's own state for an undefined column, and fromPg leaves it at 400, so
    // code and status are the same whether this check or the database finds the column missing.
    return ApiError(400, QStringLiteral("42703"), QStringLiteral("column %1.%2 does not exist").arg(table, column));
}

ApiError ApiError::badToken(const QString &message)
{
    return ApiError(401, QStringLiteral("PGRST301"), message);
}

ApiError ApiError::tokenExpired()
{
    return ApiError(401, QStringLiteral("PGRST303"), QStringLiteral("JWT expired"));
}

ApiError ApiError::noApiKey()
{
    return ApiError(401, QString(), QStringLiteral("No API key found in request"), {},
                    QStringLiteral("No `apikey` request header or url param was found."));
}

ApiError ApiError::badApiKey()
{
    return ApiError(401, QString(), QStringLiteral("Invalid API key"), {},
                    QStringLiteral("Double check your `apikey` value."));
}

ApiError ApiError::unauthorized(const QString &message)
{
    return ApiError(401, QString(), message);
}

ApiError ApiError::payloadTooLarge(qint64 limit)
{
    return ApiError(413, QStringLiteral("PGRST413"), QStringLiteral("Payload Too Large"),
                    QStringLiteral("The request body is larger than %1 bytes").arg(limit));
}

ApiError ApiError::tryAgain()
{
    // fromPg and ApiRouter::handle both use this for a lost session, which keeps the two answers
    // identical.
    return ApiError(503, QStringLiteral("try_again"),
                    QStringLiteral("The connection to the database was lost; try again in a moment"));
}

} // namespace zumbel::backend
