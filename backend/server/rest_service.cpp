#include "backend/server/rest_service.h"

#include "backend/server/api_error.h"
#include "backend/server/http_server.h"
#include "backend/server/pg_connection.h"
#include "backend/server/rest_query_parser.h"
#include "backend/server/rest_sql_builder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace zumbel::backend {

namespace {

constexpr auto kObjectType = "application/vnd.pgrst.object+json";

struct Prefer {
    bool representation = false;
    Conflict conflict = Conflict::None;
};

Prefer parsePrefer(const HttpRequest &request)
{
    Prefer p;
    for (const QByteArray &raw : request.header("prefer").split(',')) {
        const QByteArray token = raw.trimmed();
        if (token == "return=representation")
            p.representation = true;
        else if (token == "resolution=merge-duplicates")
            p.conflict = Conflict::Merge;
        else if (token == "resolution=ignore-duplicates")
            p.conflict = Conflict::Ignore;
    }
    return p;
}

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
        if (singular && out.rows != 1) {
            conn.exec("rollback");
            throw ApiError(406, QStringLiteral("PGRST116"),
                           QStringLiteral("Cannot coerce the result to a single JSON object"),
                           QStringLiteral("The result contains %1 rows").arg(out.rows));
        }
        conn.exec("commit");
        return out;
    } catch (const PgError &e) {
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
        return HttpResponse{status, {{"Content-Type", QByteArray(kObjectType) + "; charset=utf-8"}}, out.first};
    HttpResponse response = HttpResponse::json(status, out.array.isEmpty() ? QByteArray("[]") : out.array);
    response.headers.append({"Content-Range", out.rows > 0 ? "0-" + QByteArray::number(out.rows - 1) + "/*" : "*/*"});
    return response;
}

[[noreturn]] void badBody(const QString &message)
{
    throw ApiError(400, QStringLiteral("PGRST102"), message);
}

QJsonValue parseBody(const QByteArray &body)
{
    if (body.trimmed().isEmpty())
        return QJsonObject();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        badBody(QStringLiteral("Empty or invalid json"));
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

void checkProfile(const HttpRequest &request)
{
    for (const char *name : {"accept-profile", "content-profile"}) {
        const QByteArray value = request.header(name);
        if (!value.isEmpty() && value != "public")
            throw ApiError(406, QStringLiteral("PGRST106"),
                           QStringLiteral("The schema must be one of the following: public"));
    }
}

} // namespace

HttpResponse RestService::handle(const HttpRequest &request, const QString &path, WorkerContext &worker)
{
    try {
        const Caller caller = resolveCaller(request, context_);
        checkProfile(request);
        const auto catalog = context_.catalog.get();
        if (path.startsWith(QLatin1String("rpc/")))
            return rpc(request, *catalog, path.mid(4), caller, worker);
        if (path.isEmpty() || path.contains(u'/'))
            throw ApiError(404, QStringLiteral("PGRST125"), QStringLiteral("Invalid path specified in request URL"));
        return table(request, *catalog, path, caller, worker);
    } catch (const ApiError &e) {
        return e.response();
    }
}

HttpResponse RestService::table(const HttpRequest &request, const Catalog &catalog, const QString &name,
                                const Caller &caller, WorkerContext &worker)
{
    const Table *table = catalog.table(name);
    if (!table)
        throw ApiError(404, QStringLiteral("PGRST205"),
                       QStringLiteral("Could not find the table 'public.%1' in the schema cache").arg(name));
    const bool singular = request.header("accept").contains(kObjectType);
    const Prefer prefer = parsePrefer(request);
    RestSqlBuilder builder(catalog);

    if (request.method == "GET" || request.method == "HEAD") {
        const ReadQuery query = RestQueryParser::parseRead(request.query, true);
        const Outcome out = run(worker, caller, builder.read(*table, query), true, singular);
        HttpResponse response = rowsResponse(200, out, singular);
        if (request.method == "HEAD")
            response.body.clear();
        return response;
    }

    ReadQuery query = RestQueryParser::parseRead(request.query, prefer.representation);
    const QList<SelectItem> *returning = prefer.representation ? &query.select : nullptr;

    if (request.method == "POST") {
        if (!query.filters.isEmpty() || !query.order.isEmpty() || query.limit)
            throw ApiError(400, QStringLiteral("PGRST100"), QStringLiteral("\"failed to parse filter\""),
                           QStringLiteral("filters, order and limit do not apply to an insert"));
        const QJsonValue body = parseBody(request.body);
        QJsonArray rows;
        if (body.isArray()) {
            rows = body.toArray();
        } else {
            rows.append(body);
        }
        QStringList columns;
        if (request.hasQuery(QStringLiteral("columns"))) {
            columns = RestQueryParser::parseColumnList(QStringLiteral("columns"),
                                                       request.queryValue(QStringLiteral("columns")));
        } else {
            QSet<QString> seen;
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
        }
        for (const QJsonValue &row : rows) {
            if (!row.isObject())
                badBody(QStringLiteral("All elements of the array must be JSON objects"));
        }
        for (const QString &c : columns) {
            if (!table->column(c))
                throw ApiError(
                    400, QStringLiteral("PGRST204"),
                    QStringLiteral("Could not find the '%1' column of '%2' in the schema cache").arg(c, name));
        }
        if (rows.isEmpty())
            return prefer.representation ? rowsResponse(201, Outcome{}, false) : HttpResponse::empty(201);
        if (columns.isEmpty() && rows.size() > 1)
            badBody(QStringLiteral("Each object of a bulk insert needs at least one column"));
        QStringList conflictColumns;
        if (prefer.conflict != Conflict::None) {
            conflictColumns = request.hasQuery(QStringLiteral("on_conflict"))
                ? RestQueryParser::parseColumnList(QStringLiteral("on_conflict"),
                                                   request.queryValue(QStringLiteral("on_conflict")))
                : table->primaryKey;
        }
        const QByteArray json = body.isArray() ? request.body : "[" + request.body + "]";
        const Outcome out = run(worker, caller,
                                builder.insert(*table, columns, json, prefer.conflict, conflictColumns, returning),
                                false, singular && prefer.representation);
        return prefer.representation ? rowsResponse(201, out, singular) : HttpResponse::empty(201);
    }

    if (request.method == "PATCH") {
        const QJsonValue body = parseBody(request.body);
        if (!body.isObject())
            badBody(QStringLiteral("The body of an update must be a JSON object"));
        const QStringList columns = body.toObject().keys();
        for (const QString &c : columns) {
            if (!table->column(c))
                throw ApiError(
                    400, QStringLiteral("PGRST204"),
                    QStringLiteral("Could not find the '%1' column of '%2' in the schema cache").arg(c, name));
        }
        if (columns.isEmpty())
            return prefer.representation ? rowsResponse(200, Outcome{}, false) : HttpResponse::empty(204);
        const Outcome out = run(worker, caller, builder.update(*table, columns, request.body, query.filters, returning),
                                false, singular && prefer.representation);
        return prefer.representation ? rowsResponse(200, out, singular) : HttpResponse::empty(204);
    }

    if (request.method == "DELETE") {
        const Outcome out = run(worker, caller, builder.remove(*table, query.filters, returning), false,
                                singular && prefer.representation);
        return prefer.representation ? rowsResponse(200, out, singular) : HttpResponse::empty(204);
    }
    throw ApiError(405, QStringLiteral("PGRST117"),
                   QStringLiteral("Unsupported HTTP method: %1").arg(QString::fromLatin1(request.method)));
}

HttpResponse RestService::rpc(const HttpRequest &request, const Catalog &catalog, const QString &name,
                              const Caller &caller, WorkerContext &worker)
{
    if (request.method != "POST")
        throw ApiError(405, QStringLiteral("PGRST117"),
                       QStringLiteral("Unsupported HTTP method: %1").arg(QString::fromLatin1(request.method)));
    const QJsonValue body = parseBody(request.body);
    if (!body.isObject())
        badBody(QStringLiteral("The arguments of a function call must be a JSON object"));
    const QStringList keys = body.toObject().keys();
    QList<const Function *> candidates;
    for (const Function *f : catalog.functions(name)) {
        QStringList names;
        for (const FunctionArg &a : f->args)
            names << a.name;
        bool fits = std::all_of(keys.begin(), keys.end(), [&](const QString &k) { return names.contains(k); });
        for (qsizetype i = 0; fits && i < f->args.size() - f->defaults; ++i)
            fits = keys.contains(f->args[i].name);
        if (fits)
            candidates << f;
    }
    if (candidates.isEmpty())
        throw ApiError(404, QStringLiteral("PGRST202"),
                       QStringLiteral("Could not find the function public.%1(%2) in the schema cache")
                           .arg(name, keys.join(QStringLiteral(", "))));
    if (candidates.size() > 1)
        throw ApiError(
            300, QStringLiteral("PGRST203"),
            QStringLiteral("Could not choose the best candidate function between several overloads of public.%1")
                .arg(name));
    RestSqlBuilder builder(catalog);
    const Function &fn = *candidates.first();
    const Outcome out = run(worker, caller,
                            builder.rpc(fn, keys, request.body.trimmed().isEmpty() ? QByteArray("{}") : request.body),
                            false, false);
    if (fn.returnsVoid)
        return HttpResponse::empty(204);
    return HttpResponse::json(200, out.array.isEmpty() ? QByteArray("null") : out.array);
}

} // namespace zumbel::backend
