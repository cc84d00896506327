/*
 * Answers table and function requests: each is parsed, planned against the catalog, written as
 * SQL, run in one transaction begun for the caller and shaped into an HTTP response. The statement
 * itself delivers the JSON, so rows pass through here as bytes and are not rebuilt. Database
 * errors become ApiError in run, and ApiErrors end in handle, which turns them into responses.
 * Plans point into the catalog, so it has to outlive them.
 */
#include "backend/server/rest_service.h"

#include "backend/server/api_error.h"
#include "backend/server/http_server.h"
#include "backend/server/pg_connection.h"
#include "backend/server/rest_parse.h"
#include "backend/server/rest_plan.h"
#include "backend/server/rest_sql_builder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace zumbel::backend {

namespace {

// The single row a built statement returns: the row count, all rows as a JSON array, and the first
// row alone. A NULL in either JSON column is kept as empty bytes.
struct Outcome {
    int rows = 0;
    QByteArray array;
    QByteArray first;
};

Outcome run(WorkerContext &worker, const Caller &caller, const BuiltSql &sql, bool readOnly, bool singular)
{
    PgConnection &conn = worker.db();
    try {
        beginAs(conn, caller, readOnly);
        const PgResult r = conn.exec(sql.sql, sql.params);
        Outcome out{r.text(0, 0).toInt(), r.isNull(0, 1) ? QByteArray() : r.bytes(0, 1),
                    r.isNull(0, 2) ? QByteArray() : r.bytes(0, 2)};
        // Tested before the commit, so a write that hits 0 or 3 rows when one object was asked for
        // is undone, not just reported.
        if (singular && out.rows != 1) {
            conn.exec("rollback");
            throw ApiError::notSingular(out.rows);
        }
        conn.exec("commit");
        return out;
    } catch (const PgError &e) {
        // A failure of the rollback is swallowed so that the caller still gets the error that
        // caused it.
        try {
            conn.exec("rollback");
        } catch (...) {
        }
        throw ApiError::fromPg(e, caller.authenticated());
    }
}

HttpResponse rowsResponse(int status, const Outcome &out, bool singular)
{
    if (singular)
        return HttpResponse{status, {{"Content-Type", QByteArray(kObjectMediaType) + "; charset=utf-8"}}, out.first};
    HttpResponse response = HttpResponse::json(status, out.array.isEmpty() ? QByteArray("[]") : out.array);
    response.headers.append({"Content-Range", out.rows > 0 ? "0-" + QByteArray::number(out.rows - 1) + "/*" : "*/*"});
    return response;
}

[[noreturn]] void badBody(const QString &message)
{
    throw ApiError::badBody(message);
}

QJsonValue parseBody(const QByteArray &body)
{
    // A missing body counts as {}, so a function without arguments can be called with no body at
    // all.
    if (body.trimmed().isEmpty())
        return QJsonObject();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        badBody(QStringLiteral("Empty or invalid json"));
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

} // namespace

HttpResponse RestService::handle(const HttpRequest &request, const QString &path, WorkerContext &worker)
{
    try {
        const Caller caller = resolveCaller(request, context_);
        const RestRequest parsed = parseRestRequest(request.method, path, request.query, request.headers);
        // Held in a local until the response is built, because the table and the plans refer into
        // this object.
        const auto catalog = context_.catalog.get();
        if (parsed.target == RestRequest::Target::Function)
            return rpc(request, parsed, *catalog, caller, worker);
        return table(request, parsed, *catalog, caller, worker);
    } catch (const ApiError &e) {
        return e.response();
    }
}

HttpResponse RestService::table(const HttpRequest &request, const RestRequest &parsed, const Catalog &catalog,
                                const Caller &caller, WorkerContext &worker)
{
    const RestPlanner planner(catalog);
    const Table &table = planner.table(parsed.name);
    const bool singular = parsed.singular;
    const bool representation = parsed.representation;
    RestSqlBuilder builder;

    switch (parsed.method) {
    case RestMethod::Get:
    case RestMethod::Head: {
        const Outcome out = run(worker, caller, builder.read(planner.read(table, parsed)), true, singular);
        HttpResponse response = rowsResponse(200, out, singular);
        // HEAD runs the same query as GET, so status and headers agree; only the body is dropped.
        if (parsed.method == RestMethod::Head)
            response.body.clear();
        return response;
    }
    case RestMethod::Post: {
        const QJsonValue body = parseBody(request.body);
        const QJsonArray rows = body.isArray() ? body.toArray() : QJsonArray{body};
        QStringList columns;
        QSet<QString> seen;
        // Collects the union of keys over all rows: [{"b":1},{"a":2,"b":3}] gives b, a. The set
        // only keeps the test for repeats cheap; the list holds the order.
        for (const QJsonValue &row : rows) {
            if (!row.isObject())
                badBody(QStringLiteral("All elements of the array must be JSON objects"));
            for (const QString &key : row.toObject().keys()) {
                if (!seen.contains(key)) {
                    seen.insert(key);
                    columns << key;
                }
            }
        }
        // Planned before the test for an empty array, so a request the planner refuses fails even
        // when there is nothing to insert.
        const WritePlan plan = planner.insert(table, parsed, columns);
        if (rows.isEmpty())
            return representation ? rowsResponse(201, Outcome{}, false) : HttpResponse::empty(201);
        // A single object without columns may pass; several may not.
        if (plan.columns.isEmpty() && rows.size() > 1)
            badBody(QStringLiteral("Each object of a bulk insert needs at least one column"));
        // The builder gets an array either way: {"a":1} is wrapped as [{"a":1}]. The text goes on
        // as sent, without a round trip through QJsonValue.
        const QByteArray json = body.isArray() ? request.body : "[" + request.body + "]";
        // The one-row rule holds only if rows are answered; without representation a write of
        // several rows commits whatever Accept says.
        const Outcome out = run(worker, caller, builder.insert(plan, json), false, singular && representation);
        return representation ? rowsResponse(201, out, singular) : HttpResponse::empty(201);
    }
    case RestMethod::Patch: {
        const QJsonValue body = parseBody(request.body);
        if (!body.isObject())
            badBody(QStringLiteral("The body of an update must be a JSON object"));
        const WritePlan plan = planner.update(table, parsed, body.toObject().keys());
        // Nothing to set means no statement is run, but the plan above has already checked the
        // filters.
        if (plan.columns.isEmpty())
            return representation ? rowsResponse(200, Outcome{}, false) : HttpResponse::empty(204);
        const Outcome out = run(worker, caller, builder.update(plan, request.body), false, singular && representation);
        return representation ? rowsResponse(200, out, singular) : HttpResponse::empty(204);
    }
    case RestMethod::Delete: {
        const Outcome out = run(worker, caller, builder.remove(planner.remove(table, parsed)), false,
                                singular && representation);
        return representation ? rowsResponse(200, out, singular) : HttpResponse::empty(204);
    }
    }
    // Every RestMethod case above returns or throws, so this is reached only by a value outside
    // the enum.
    throw ApiError::unsupportedMethod(request.method);
}

HttpResponse RestService::rpc(const HttpRequest &request, const RestRequest &parsed, const Catalog &catalog,
                              const Caller &caller, WorkerContext &worker)
{
    const QJsonValue body = parseBody(request.body);
    if (!body.isObject())
        badBody(QStringLiteral("The arguments of a function call must be a JSON object"));
    const RpcPlan plan = RestPlanner(catalog).rpc(parsed.name, body.toObject().keys());
    RestSqlBuilder builder;
    // Not read-only, since a function may write, and without the one-row rule. The blank body is
    // replaced here too, because parseBody's {} does not change request.body.
    const Outcome out = run(worker, caller,
                            builder.rpc(plan, request.body.trimmed().isEmpty() ? QByteArray("{}") : request.body),
                            false, false);
    // Decided after the run: a void function is still executed and committed, and only its result
    // is left out.
    if (plan.function->returnsVoid)
        return HttpResponse::empty(204);
    return HttpResponse::json(200, out.array.isEmpty() ? QByteArray("null") : out.array);
}

} // namespace zumbel::backend
