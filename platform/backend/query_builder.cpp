/*
 * Collects a table query as a method, an optional JSON body and a list of URL parameters, then
 * turns them into one REST request in PostgREST's style. The chained calls only change the
 * builder's fields; request() reads them without sending anything, and execute() passes the result
 * to the client and maps the answer to JSON or an exception. Filters pile up as separate
 * parameters, a repeated select or limit replaces the earlier one, and order extends a single
 * value.
 */
#include "platform/backend/query_builder.h"

#include "platform/backend/backend_client.h"
#include "platform/backend/response_error.h"
#include "platform/core/errors.h"
#include "platform/core/json_reader.h"

#include <QJsonArray>

namespace zumbel::platform::backend {
namespace {

// Each double quote flips the quoted state and is kept, so id, "full name" becomes id,"full name"
// with the space inside the quotes intact.
QString stripUnquotedWhitespace(const QString &columns)
{
    QString out;
    bool quoted = false;
    for (QChar c : columns) {
        if (c.isSpace() && !quoted)
            continue;
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        out += c;
    }
    return out;
}

} // namespace

// Keys and values are encoded before they are joined: key name with value eq.a&b gives
// name=eq.a%26b, which still reads as one parameter.
QString encodeQuery(const QList<QPair<QString, QString>> &params)
{
    QStringList parts;
    for (const auto &[key, value] : params)
        parts << QString::fromLatin1(QUrl::toPercentEncoding(key, ",()*:") + '=' +
                                     QUrl::toPercentEncoding(value, ",()*:"));
    return parts.join(QLatin1Char('&'));
}

// A body of nothing but whitespace is null before any parsing is tried. When parsing fails, the
// content type decides who is to blame: a JSON type rethrows the decode error, while anything
// else, a missing type included, is reported as a page answer.
QJsonValue restBody(const HttpResponse &response)
{
    if (response.body.trimmed().isEmpty())
        return QJsonValue::Null;
    try {
        return core::parseJsonText(response.body, QStringLiteral("backend answer"));
    } catch (const core::DecodeError &) {
        const QByteArray type = response.header("Content-Type").value_or(QByteArray());
        if (type.contains("json"))
            throw;
        // Not written by the backend (a captive portal's page, its redirect
        // followed): no word on the request, as any answer without the
        // backend's error body.
        throw pageAnswerError(response);
    }
}

// The client is kept as a plain pointer that request() and execute() use, so it must outlive them.
QueryBuilder::QueryBuilder(BackendClient *client, QString table) : client_(client), table_(std::move(table)) { }

// Replaces the value in place when the key is present, so the parameter keeps its position and
// appears once. Filters bypass this and append directly.
void QueryBuilder::setParam(const QString &key, const QString &value)
{
    for (auto &param : params_) {
        if (param.first == key) {
            param.second = value;
            return;
        }
    }
    params_.append({key, value});
}

QueryBuilder &QueryBuilder::select(const QString &columns)
{
    setParam(QStringLiteral("select"), stripUnquotedWhitespace(columns));
    selected_ = true;
    return *this;
}

// An Undefined body clears one set earlier, which is how remove() ends up sending none. A JSON
// null is not Undefined and is kept as a body.
void QueryBuilder::write(const QByteArray &method, const QJsonValue &body)
{
    method_ = method;
    if (body.isUndefined())
        body_.reset();
    else
        body_ = body;
}

QueryBuilder &QueryBuilder::insert(const QJsonValue &rowOrRows)
{
    write("POST", rowOrRows);
    return *this;
}

// An upsert is a POST like insert(); the flag makes request() add the Prefer header that tells
// them apart. With an empty onConflict the on_conflict parameter is left out.
QueryBuilder &QueryBuilder::upsert(const QJsonValue &rowOrRows, const QString &onConflict)
{
    write("POST", rowOrRows);
    upsert_ = true;
    if (!onConflict.isEmpty())
        setParam(QStringLiteral("on_conflict"), stripUnquotedWhitespace(onConflict));
    return *this;
}

QueryBuilder &QueryBuilder::insertUnlessStored(const QJsonValue &rowOrRows, const QString &onConflict)
{
    upsert(rowOrRows, onConflict);
    // Read only together with upsert_, which the call above has set; it switches the preference
    // from merging duplicates to ignoring them.
    keepStored_ = true;
    return *this;
}

QueryBuilder &QueryBuilder::update(const QJsonObject &changes)
{
    write("PATCH", changes);
    return *this;
}

QueryBuilder &QueryBuilder::remove()
{
    write("DELETE", QJsonValue::Undefined);
    return *this;
}

// Appends even when the column already has a condition, so gte and lt on the same column give two
// parameters and bound a range.
QueryBuilder &QueryBuilder::where(const Condition &condition)
{
    params_.append({condition.column(), condition.parameterValue()});
    return *this;
}

QueryBuilder &QueryBuilder::eq(const QString &c, const QJsonValue &v)
{
    return where(Condition::eq(c, v));
}
QueryBuilder &QueryBuilder::neq(const QString &c, const QJsonValue &v)
{
    return where(Condition::neq(c, v));
}
QueryBuilder &QueryBuilder::gt(const QString &c, const QJsonValue &v)
{
    return where(Condition::gt(c, v));
}
QueryBuilder &QueryBuilder::gte(const QString &c, const QJsonValue &v)
{
    return where(Condition::gte(c, v));
}
QueryBuilder &QueryBuilder::lt(const QString &c, const QJsonValue &v)
{
    return where(Condition::lt(c, v));
}
QueryBuilder &QueryBuilder::lte(const QString &c, const QJsonValue &v)
{
    return where(Condition::lte(c, v));
}
QueryBuilder &QueryBuilder::in(const QString &c, const QJsonArray &v)
{
    return where(Condition::in(c, v));
}
QueryBuilder &QueryBuilder::in(const QString &c, const QStringList &v)
{
    return where(Condition::in(c, v));
}
QueryBuilder &QueryBuilder::is(const QString &c, const QJsonValue &v)
{
    return where(Condition::is(c, v));
}

QueryBuilder &QueryBuilder::not_(const QString &column, const QString &op, const QJsonValue &value)
{
    return where(Condition::not_(column, op, value));
}

// Conditions use their nested text here because the column has to stand inside the value: parts a
// and b give or=(a,b). Each call appends a group of its own.
QueryBuilder &QueryBuilder::or_(const QList<Condition> &conditions)
{
    QStringList parts;
    for (const Condition &condition : conditions)
        parts << condition.nestedText();
    params_.append({QStringLiteral("or"), QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')')});
    return *this;
}

// Sorting by day with the defaults and then by name ascending gives
// order=day.desc.nullslast,name.asc.nullslast. The keys share one parameter, and the earlier key
// takes precedence.
QueryBuilder &QueryBuilder::order(const QString &column, OrderOptions options)
{
    const QString key = column + (options.ascending ? QStringLiteral(".asc") : QStringLiteral(".desc")) +
        (options.nullsFirst ? QStringLiteral(".nullsfirst") : QStringLiteral(".nullslast"));
    for (auto &param : params_) {
        if (param.first == QLatin1String("order")) {
            param.second += QLatin1Char(',') + key;
            return *this;
        }
    }
    params_.append({QStringLiteral("order"), key});
    return *this;
}

QueryBuilder &QueryBuilder::limit(int count)
{
    setParam(QStringLiteral("limit"), QString::number(count));
    return *this;
}

// The one-row rule is left to the server: request() asks for the object media type, and a refusal
// reaches run() as an answer that is not ok. This shares a field with maybeSingle(), so the later
// call wins.
QueryBuilder &QueryBuilder::single()
{
    cardinality_ = Cardinality::Single;
    return *this;
}

// The server is asked for an ordinary array, and run() counts the rows itself.
QueryBuilder &QueryBuilder::maybeSingle()
{
    cardinality_ = Cardinality::MaybeSingle;
    return *this;
}

HttpRequest QueryBuilder::request() const
{
    HttpRequest request;
    request.method = method_;
    // The table name is percent-encoded so that a slash in it cannot start another path segment.
    QUrl url(client_->endpoints().rest + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(table_)));
    if (!params_.isEmpty())
        url.setQuery(encodeQuery(params_), QUrl::StrictMode);
    request.url = url;

    // PostgREST takes the schema from Accept-Profile on reads and from Content-Profile on writes.
    const bool isRead = method_ == "GET";
    if (isRead)
        setHeader(request.headers, "Accept-Profile", "public");
    else
        setHeader(request.headers, "Content-Profile", "public");
    if (cardinality_ == Cardinality::Single)
        setHeader(request.headers, "Accept", "application/vnd.pgrst.object+json");
    else
        setHeader(request.headers, "Accept", "application/json");

    // Preferences share one header: an upsert followed by select() sends
    // resolution=merge-duplicates,return=representation. A read needs no return preference, since
    // its rows are the answer anyway.
    QByteArrayList prefer;
    if (upsert_)
        prefer << (keepStored_ ? "resolution=ignore-duplicates" : "resolution=merge-duplicates");
    if (!isRead && selected_)
        prefer << "return=representation";
    if (!prefer.isEmpty())
        setHeader(request.headers, "Prefer", prefer.join(','));

    if (body_) {
        setHeader(request.headers, "Content-Type", "application/json");
        request.body = core::toJsonText(*body_);
    }
    return request;
}

QCoro::Task<QJsonValue> QueryBuilder::execute() const
{
    return run(client_, request(), cardinality_);
}

// Static, with its arguments taken by value, so the suspended coroutine never touches the builder,
// which is often a temporary at the end of a call chain.
QCoro::Task<QJsonValue> QueryBuilder::run(BackendClient *client, HttpRequest request, Cardinality cardinality)
{
    const HttpResponse response = co_await client->sendAuthorized(std::move(request));
    if (!response.ok())
        throw responseError(response);
    QJsonValue value = restBody(response);
    // An empty array becomes null, one row becomes that row, and two rows throw with PostgREST's
    // own code for this case. A value that is not an array, such as null from an empty body,
    // passes through unchanged.
    if (cardinality == Cardinality::MaybeSingle && value.isArray()) {
        const QJsonArray rows = value.toArray();
        if (rows.size() > 1)
            throw core::BackendError(406, QStringLiteral("PGRST116"),
                                     QStringLiteral("JSON object requested, multiple (or no) rows returned"),
                                     QStringLiteral("Results contain %1 rows, application/vnd.pgrst.object+json "
                                                    "requires 1 row")
                                         .arg(rows.size()));
        co_return rows.isEmpty() ? QJsonValue(QJsonValue::Null) : rows.first();
    }
    co_return value;
}

} // namespace zumbel::platform::backend
