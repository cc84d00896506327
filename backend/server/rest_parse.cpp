/*
 * Turns the raw parts of a REST request into a RestRequest, or throws at the first thing it can't
 * accept. The schema headers are checked first, for function calls as well; then a path under
 * "rpc/" takes a short way out, and a table path goes on to the verb, the headers and the query.
 * Names are not checked against any table here.
 */
#include "backend/server/rest_parse.h"

#include "backend/server/api_error.h"
#include "backend/server/rest_query_parser.h"

namespace zumbel::backend {

namespace {

std::optional<RestMethod> restMethod(const QByteArray &method)
{
    // The comparison is case-sensitive, and a verb such as PUT gives nullopt, which the caller
    // turns into an error.
    if (method == "GET")
        return RestMethod::Get;
    if (method == "HEAD")
        return RestMethod::Head;
    if (method == "POST")
        return RestMethod::Post;
    if (method == "PATCH")
        return RestMethod::Patch;
    if (method == "DELETE")
        return RestMethod::Delete;
    return std::nullopt;
}

void readPrefer(const QByteArray &header, RestRequest *request)
{
    // Preferences that are not known are passed over without an error. When both resolutions are
    // sent, the later one wins.
    for (const QByteArray &raw : header.split(',')) {
        const QByteArray token = raw.trimmed();
        if (token == "return=representation")
            request->representation = true;
        else if (token == "resolution=merge-duplicates")
            request->conflict = Conflict::Merge;
        else if (token == "resolution=ignore-duplicates")
            request->conflict = Conflict::Ignore;
    }
}

// Returns the first value for the key, or null when the key is absent, so an empty value can be
// told from none. The pointer leads into the caller's list and lasts only as long as that list.
const QString *queryValue(const QList<std::pair<QString, QString>> &query, const QString &key)
{
    for (const auto &[k, v] : query) {
        if (k == key)
            return &v;
    }
    return nullptr;
}

} // namespace

RestRequest parseRestRequest(const QByteArray &method, const QString &path,
                             const QList<std::pair<QString, QString>> &query,
                             const QHash<QByteArray, QByteArray> &headers)
{
    for (const char *name : {"accept-profile", "content-profile"}) {
        const QByteArray value = headers.value(name);
        if (!value.isEmpty() && value != "public")
            throw ApiError::unknownSchema();
    }
    RestRequest request;
    // "rpc/add" gives the name "add". This returns before the query and the Prefer and Accept
    // headers are read, so they have no effect on what a function call's request holds.
    if (path.startsWith(QLatin1String("rpc/"))) {
        if (method != "POST")
            throw ApiError::unsupportedMethod(method);
        request.target = RestRequest::Target::Function;
        request.name = path.mid(4);
        request.method = RestMethod::Post;
        return request;
    }
    if (path.isEmpty() || path.contains(u'/'))
        throw ApiError::invalidPath();
    const std::optional<RestMethod> verb = restMethod(method);
    if (!verb)
        throw ApiError::unsupportedMethod(method);
    request.name = path;
    request.method = *verb;
    readPrefer(headers.value("prefer"), &request);
    // A substring search, so the media type is found among several and with parameters after it.
    request.singular = headers.value("accept").contains(kObjectMediaType);

    // The verb and the preferences are already set at this point, as answersRows() is asked of the
    // request itself.
    request.query = RestQueryParser::parseRead(query, request.answersRows());
    if (request.method == RestMethod::Post) {
        if (!request.query.filters.isEmpty() || !request.query.order.isEmpty() || request.query.limit)
            throw ApiError::badSyntax(QStringLiteral("filter"),
                                      QStringLiteral("filters, order and limit do not apply to an insert"));
        // Left unset when the parameter is absent, which later lets the body's own keys decide the
        // columns.
        if (const QString *columns = queryValue(query, QStringLiteral("columns")))
            request.columns = RestQueryParser::parseColumnList(QStringLiteral("columns"), *columns);
        if (const QString *onConflict = queryValue(query, QStringLiteral("on_conflict")))
            request.onConflict = RestQueryParser::parseColumnList(QStringLiteral("on_conflict"), *onConflict);
    }
    return request;
}

} // namespace zumbel::backend
