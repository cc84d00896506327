/*
 * Wraps libpq: opens sessions, runs statements and turns failures into PgError. open and openUrl
 * both go through connect, which masks the passwords found in secretSource before an error message
 * leaves it. exec, execPipeline and execScript pass failures to throwFrom, which copies the error
 * fields, frees the result and throws. Successful results of exec and execPipeline are owned by a
 * PgResult. isBroken joins broken_ with libpq's own status and tells the catcher of an error
 * whether the session is lost.
 */
#include "backend/server/pg_connection.h"

#include <QList>
#include <QRegularExpression>
#include <cstring>
#include <libpq-fe.h>
#include <poll.h>

namespace zumbel::backend {

PgError::PgError(QString sqlState, QString message, QString detail, QString hint, bool sessionLost)
    : std::runtime_error(message.toStdString()), sqlState_(std::move(sqlState)), message_(std::move(message)),
      detail_(std::move(detail)), hint_(std::move(hint)), sessionLost_(sessionLost)
{
}

// Takes ownership of result; the destructor clears it unless it has been moved on.
PgResult::PgResult(PGresult *result) : result_(result) { }
PgResult::~PgResult()
{
    if (result_)
        PQclear(result_);
}
// The source is left with null, so the result is cleared once; a moved-from PgResult reports zero
// rows and columns.
PgResult::PgResult(PgResult &&other) noexcept : result_(std::exchange(other.result_, nullptr)) { }
PgResult &PgResult::operator=(PgResult &&other) noexcept
{
    if (this != &other) {
        if (result_)
            PQclear(result_);
        result_ = std::exchange(other.result_, nullptr);
    }
    return *this;
}
int PgResult::rows() const
{
    return result_ ? PQntuples(result_) : 0;
}
int PgResult::columns() const
{
    return result_ ? PQnfields(result_) : 0;
}
bool PgResult::isNull(int row, int column) const
{
    return PQgetisnull(result_, row, column);
}
// SQL NULL comes out as empty bytes, just like an empty string; isNull tells them apart.
QByteArray PgResult::bytes(int row, int column) const
{
    return QByteArray(PQgetvalue(result_, row, column), PQgetlength(result_, row, column));
}
QString PgResult::text(int row, int column) const
{
    return QString::fromUtf8(bytes(row, column));
}
int PgResult::affected() const
{
    // The count arrives as text and is empty for statements such as CREATE TABLE, which then
    // report 0.
    const char *n = PQcmdTuples(result_);
    return n && *n ? atoi(n) : 0;
}

namespace {

// libpq gives up on an unreachable server after this many seconds, unless the
// connection string says otherwise.
constexpr auto kConnectTimeout = "10";

// The password a connection string carries, in every spelling libpq's
// messages may quote: as parsed, as written, and percent-decoded.
QList<QByteArray> passwordsIn(const QByteArray &conninfo)
{
    QList<QByteArray> out;
    char *error = nullptr;
    if (PQconninfoOption *options = PQconninfoParse(conninfo.constData(), &error)) {
        // The array ends with an entry whose keyword is null.
        for (PQconninfoOption *o = options; o->keyword; ++o) {
            if (!strcmp(o->keyword, "password") && o->val && *o->val)
                out << QByteArray(o->val);
        }
        PQconninfoFree(options);
    }
    PQfreemem(error);
    // Malformed strings are not parsed: find the password by its place.
    static const QRegularExpression keyValue(QStringLiteral(R"(password\s*=\s*('(?:[^'\\]|\\.)*'|\S+))"));
    static const QRegularExpression url(QStringLiteral(R"(^[a-z]+://[^:@/]*:([^/]*)@)"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QString text = QString::fromUtf8(conninfo);
    for (const auto &pattern : {keyValue, url}) {
        auto it = pattern.globalMatch(text);
        while (it.hasNext()) {
            const QByteArray raw = it.next().captured(1).toUtf8();
            out << raw << QByteArray::fromPercentEncoding(raw);
            // For password='a b' the list gains the text both with and without its quotes, as a
            // message may show either.
            if (raw.startsWith('\'') && raw.size() > 2)
                out << raw.mid(1, raw.size() - 2);
        }
    }
    return out;
}

QString withoutPasswords(QString message, const QByteArray &conninfo)
{
    for (const QByteArray &password : passwordsIn(conninfo)) {
        // Replacing an empty text would put the mask around each character of the message.
        if (!password.isEmpty())
            message.replace(QString::fromUtf8(password), QStringLiteral("********"));
    }
    return message;
}

} // namespace

std::unique_ptr<PgConnection> PgConnection::connect(const ConnParams &params, bool expand,
                                                    const QByteArray &secretSource)
{
    std::vector<const char *> keys;
    std::vector<const char *> values;
    for (const auto &[k, v] : params) {
        keys.push_back(k.constData());
        values.push_back(v.constData());
    }
    // libpq takes two parallel arrays, each ended by a null. Their pointers lead into params,
    // which must stay unchanged until the call returns.
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PGconn *conn = PQconnectdbParams(keys.data(), values.data(), expand ? 1 : 0);
    // Null comes only from a lack of memory. Other failures still return an object, which has to
    // be freed with PQfinish.
    if (!conn)
        throw PgError(QStringLiteral("08000"), QStringLiteral("out of memory"), {}, {}, true);
    if (PQstatus(conn) != CONNECTION_OK) {
        // The message text belongs to conn, so it is copied before PQfinish frees it.
        QString message = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        PQfinish(conn);
        throw PgError(QStringLiteral("08001"), withoutPasswords(message, secretSource), {}, {}, true);
    }
    // Notices ("already exists, skipping") are not worth a line on stderr.
    PQsetNoticeProcessor(
        conn, [](void *, const char *) {}, nullptr);
    return std::unique_ptr<PgConnection>(new PgConnection(conn));
}

std::unique_ptr<PgConnection> PgConnection::open(const ConnParams &params)
{
    // Without expansion a dbname is taken literally, even when it looks like a connection string.
    return connect(params, false, {});
}

std::unique_ptr<PgConnection> PgConnection::openUrl(const QByteArray &url)
{
    // The first dbname is expanded when it is a connection string; what it
    // sets overrides the timeout given before it.
    return connect({{"connect_timeout", kConnectTimeout}, {"dbname", url}}, true, url);
}

// Takes the string apart because open() does not expand dbname. User and password are left out, so
// whoever opens a session with the result adds a login or gets libpq's defaults.
ConnParams PgConnection::serverParams(const QByteArray &url)
{
    // No '=' and no URL scheme means a bare database name, which is how libpq tells the two apart
    // as well.
    if (!url.contains('=') && !url.startsWith("postgresql://") && !url.startsWith("postgres://"))
        return {{"connect_timeout", kConnectTimeout}, {"dbname", url}};
    char *error = nullptr;
    PQconninfoOption *options = PQconninfoParse(url.constData(), &error);
    if (!options) {
        const QString message = error ? QString::fromUtf8(error).trimmed() : QStringLiteral("out of memory");
        PQfreemem(error);
        throw PgError(QStringLiteral("08001"), withoutPasswords(message, url));
    }
    // A connect_timeout in the string is appended after this one and wins, as libpq uses the last
    // of repeated keywords.
    ConnParams params{{"connect_timeout", kConnectTimeout}};
    for (PQconninfoOption *o = options; o->keyword; ++o) {
        if (o->val && strcmp(o->keyword, "user") != 0 && strcmp(o->keyword, "password") != 0)
            params.push_back({QByteArray(o->keyword), QByteArray(o->val)});
    }
    PQconninfoFree(options);
    return params;
}

PgConnection::~PgConnection()
{
    if (conn_)
        PQfinish(conn_);
}

// Takes over result, which may be null, and does not return. The fields are copied out before
// PQclear, since they point into the result.
void PgConnection::throwFrom(PGresult *result)
{
    auto field = [&](int code) {
        const char *v = result ? PQresultErrorField(result, code) : nullptr;
        return v ? QString::fromUtf8(v) : QString();
    };
    QString state = field(PG_DIAG_SQLSTATE);
    QString message = field(PG_DIAG_MESSAGE_PRIMARY);
    QString detail = field(PG_DIAG_MESSAGE_DETAIL);
    QString hint = field(PG_DIAG_MESSAGE_HINT);
    // Without a result, or when libpq itself found the failure, the fields are empty: the text
    // then comes from the connection and the state becomes 08006, connection_failure.
    if (message.isEmpty())
        message = QString::fromUtf8(PQerrorMessage(conn_)).trimmed();
    if (state.isEmpty())
        state = QStringLiteral("08006");
    if (result)
        PQclear(result);
    throw PgError(state, message, detail, hint, isBroken());
}

namespace {

// Parameters as libpq takes them, all in text form.
struct ParamArrays {
    // Copies pointers, not bytes, so params must live until libpq's call has returned. A parameter
    // without a value becomes a null pointer, which is sent as SQL NULL.
    explicit ParamArrays(const std::vector<PgParam> &params)
    {
        for (const auto &p : params) {
            types.push_back(p.type);
            values.push_back(p.value ? p.value->constData() : nullptr);
            lengths.push_back(p.value ? int(p.value->size()) : 0);
            formats.push_back(0);
        }
    }
    int count() const { return int(types.size()); }
    std::vector<Oid> types;
    std::vector<const char *> values;
    std::vector<int> lengths;
    std::vector<int> formats;
};

bool succeeded(PGresult *result)
{
    const auto status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

} // namespace

// Takes a single statement, as PQexecParams refuses several in one string; execScript runs those.
PgResult PgConnection::exec(const QByteArray &sql, const std::vector<PgParam> &params)
{
    const ParamArrays p(params);
    PGresult *result = PQexecParams(conn_, sql.constData(), p.count(), p.types.data(), p.values.data(),
                                    p.lengths.data(), p.formats.data(), 0);
    if (!succeeded(result))
        throwFrom(result);
    return PgResult(result);
}

// Sends all statements before reading an answer, which saves a round trip for each. After a
// failure the server skips the rest up to the sync: if the second of three fails, the answers are
// a result, an error and PGRES_PIPELINE_ABORTED, and the second's error is thrown.
std::vector<PgResult> PgConnection::execPipeline(const std::vector<PgStatement> &statements)
{
    if (PQenterPipelineMode(conn_) != 1)
        throwFrom(nullptr);
    size_t sent = 0;
    for (const PgStatement &s : statements) {
        const ParamArrays p(s.params);
        if (PQsendQueryParams(conn_, s.sql.constData(), p.count(), p.types.data(), p.values.data(), p.lengths.data(),
                              p.formats.data(), 0) != 1)
            break;
        ++sent;
    }
    // Sent even when the loop above broke off, so that the statements already queued get their
    // answers and pipeline mode can be left.
    const bool synced = PQpipelineSync(conn_) == 1;
    std::vector<PgResult> results;
    PGresult *failure = nullptr;
    bool lost = !synced;
    // Each statement's result is followed by a null; the sync answers last.
    for (size_t i = 0; i < sent && !lost; ++i) {
        PGresult *result = PQgetResult(conn_);
        if (!result) {
            lost = true; // the connection broke
            break;
        }
        while (PGresult *more = PQgetResult(conn_)) // none for the statements sent here
            PQclear(more);
        if (succeeded(result))
            results.emplace_back(result);
        else if (!failure && PQresultStatus(result) != PGRES_PIPELINE_ABORTED)
            failure = result;
        else
            PQclear(result);
    }
    if (!lost)
        PQclear(PQgetResult(conn_)); // PGRES_PIPELINE_SYNC
    // Results left unread keep the connection in pipeline mode, where every
    // later statement fails. It is not reset here: a new session would lack
    // what its owner set up in this one (role, listen, time zone).
    if (!PQexitPipelineMode(conn_))
        broken_ = true;
    // Thrown only now, with the answers read and pipeline mode left where possible; throwing
    // inside the loop would leave unread results behind.
    if (failure)
        throwFrom(failure);
    if (lost || sent < statements.size())
        throwFrom(nullptr);
    return results;
}

// PQexec runs all statements of the text and returns the last result; an error ends the run, so it
// is the result seen here. A text with only blanks or comments gives PGRES_EMPTY_QUERY, which
// counts as success.
void PgConnection::execScript(const QByteArray &sql)
{
    PGresult *result = PQexec(conn_, sql.constData());
    const auto status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY)
        throwFrom(result);
    PQclear(result);
}

bool PgConnection::isBroken() const
{
    // PQstatus still says OK for a connection stuck in pipeline mode; broken_ covers that case.
    return broken_ || PQstatus(conn_) != CONNECTION_OK;
}

bool PgConnection::checkBroken()
{
    // An ended session leaves its reason, then the end of the stream, on the
    // socket; each read takes in one of them.
    pollfd socket{PQsocket(conn_), POLLIN, 0};
    // The zero timeout keeps poll from waiting, so a quiet connection costs one call. The limit of
    // four reads ends the loop even if data keeps coming.
    for (int reads = 0; reads < 4 && !isBroken() && ::poll(&socket, 1, 0) > 0; ++reads) {
        if (!PQconsumeInput(conn_))
            break;
    }
    return isBroken();
}

// Answers for host, port and dbname; other keywords give empty bytes.
QByteArray PgConnection::info(const char *keyword) const
{
    if (!strcmp(keyword, "host"))
        return PQhost(conn_);
    if (!strcmp(keyword, "port"))
        return PQport(conn_);
    if (!strcmp(keyword, "dbname"))
        return PQdb(conn_);
    return {};
}

} // namespace zumbel::backend
