/*
 * Wraps one libpq connection and turns each raw server answer into a PgResult that owns its text,
 * so no PGresult outlives the call that received it. Statements go through exec, or through send
 * and receive when the test must not wait, and both ways end in toResult. A request is a
 * transaction opened by beginAs, which sets the role and the claims for that transaction alone,
 * and closed by rollback. An SQL error is returned as data, and only execOk turns it into a test
 * failure.
 */
#include "tests/backend/schema/pg_session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

namespace zumbel::backend::schema_test {

std::string PgResult::text(std::size_t row, std::size_t column) const
{
    if (row >= rows.size() || column >= rows[row].size()) {
        ADD_FAILURE() << "no cell " << row << "," << column << " in a result of " << rows.size() << " rows";
        return {};
    }
    return rows[row][column].value_or("<null>");
}

bool PgResult::isNull(std::size_t row, std::size_t column) const
{
    // False for a cell that does not exist, so a missing row is not mistaken for an SQL null.
    return row < rows.size() && column < rows[row].size() && !rows[row][column].has_value();
}

PgSession::PgSession(const std::string &conninfo) : m_conn(PQconnectdb(conninfo.c_str()))
{
    if (PQstatus(m_conn) != CONNECTION_OK) {
        // The message belongs to the connection, so it is copied before PQfinish frees it. The
        // connection is closed here because the destructor does not run when the constructor
        // throws.
        const std::string error = PQerrorMessage(m_conn);
        PQfinish(m_conn);
        m_conn = nullptr;
        throw std::runtime_error("cannot connect to the test database: " + error);
    }
    // Drops the server's notices, which libpq would otherwise print to stderr.
    PQsetNoticeProcessor(
        m_conn, [](void *, const char *) {}, nullptr);
}

PgSession::~PgSession()
{
    if (m_conn)
        PQfinish(m_conn);
}

PgSession::PgSession(PgSession &&other) noexcept : m_conn(other.m_conn)
{
    // Leaves the source without a connection, so only one of the two destructors closes it.
    other.m_conn = nullptr;
}

namespace {

// Takes over raw (null counts as a failure).
PgResult toResult(PGresult *raw)
{
    PgResult result;
    const ExecStatusType status = PQresultStatus(raw);
    result.ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (!result.ok) {
        const char *state = PQresultErrorField(raw, PG_DIAG_SQLSTATE);
        result.sqlState = state ? state : "?????";
        result.message = PQresultErrorMessage(raw);
    } else {
        const int rowCount = PQntuples(raw);
        const int columnCount = PQnfields(raw);
        for (int r = 0; r < rowCount; ++r) {
            std::vector<Param> row;
            for (int c = 0; c < columnCount; ++c)
                row.push_back(PQgetisnull(raw, r, c) ? Param{} : Param{PQgetvalue(raw, r, c)});
            result.rows.push_back(std::move(row));
        }
        const char *tuples = PQcmdTuples(raw);
        // The count arrives as text and is empty for commands such as BEGIN, where the number of
        // returned rows, 0, is used.
        result.affected = (tuples && *tuples) ? std::strtol(tuples, nullptr, 10) : rowCount;
    }
    PQclear(raw);
    return result;
}

// Quotes a value for a connection string, where a backslash escapes quotes and backslashes: it's
// becomes 'it\'s'. A null pointer becomes ''.
std::string quoted(const char *value)
{
    std::string out = "'";
    for (const char *c = value ? value : ""; *c; ++c) {
        if (*c == '\\' || *c == '\'')
            out += '\\';
        out += *c;
    }
    return out + "'";
}

} // namespace

PgResult PgSession::exec(const std::string &sql, const std::vector<Param> &params)
{
    // The pointers borrow from params, which outlives the call. An empty Param becomes a null
    // pointer, which libpq sends as SQL null, while an empty string stays an empty string.
    std::vector<const char *> values;
    values.reserve(params.size());
    for (const Param &param : params)
        values.push_back(param ? param->c_str() : nullptr);
    // Without parameters the text may hold several statements, and the result is that of the last
    // one run. With parameters the server accepts a single statement. Parameter types are left to
    // the server, and values travel as text both ways.
    return toResult(params.empty() ? PQexec(m_conn, sql.c_str())
                                   : PQexecParams(m_conn, sql.c_str(), static_cast<int>(values.size()), nullptr,
                                                  values.data(), nullptr, nullptr, 0));
}

PgResult PgSession::execOk(const std::string &sql, const std::vector<Param> &params)
{
    PgResult result = exec(sql, params);
    // The failure does not stop the test, so callers still get the failed result and may read it.
    EXPECT_TRUE(result.ok) << result.sqlState << " " << result.message << "\nin: " << sql;
    return result;
}

void PgSession::beginAs(const std::string &role, const std::string &claimsJson)
{
    // SET ROLE takes no bound parameter, so the name is joined into the statement and only these
    // four are let through. The check comes before "begin", so a wrong name leaves no transaction
    // open.
    if (role != "anon" && role != "authenticated" && role != "service_role" && role != "auth_admin")
        throw std::invalid_argument("not a request role: " + role);
    execOk("begin");
    execOk("set local role " + role);
    execOk("select set_config('request.jwt.claims', $1, true)", {claimsJson});
}

void PgSession::rollback()
{
    execOk("rollback");
}

PgResult PgSession::asRequest(const std::string &role, const std::string &claimsJson, const std::string &sql,
                              const std::vector<Param> &params)
{
    beginAs(role, claimsJson);
    // Uses exec so that a test can expect a refusal and read its sqlState. The rollback also
    // clears the aborted transaction that a failed statement leaves behind.
    PgResult result = exec(sql, params);
    rollback();
    return result;
}

PgSession PgSession::another() const
{
    return PgSession("host=" + quoted(PQhost(m_conn)) + " port=" + quoted(PQport(m_conn)) +
                     " dbname=" + quoted(PQdb(m_conn)) + " user=" + quoted(PQuser(m_conn)));
}

void PgSession::send(const std::string &sql)
{
    if (!PQsendQuery(m_conn, sql.c_str()))
        ADD_FAILURE() << "cannot send: " << PQerrorMessage(m_conn);
}

bool PgSession::finished()
{
    // Also true when reading from the connection fails, so a polling loop ends and receive() can
    // collect the error.
    return !PQconsumeInput(m_conn) || !PQisBusy(m_conn);
}

PgResult PgSession::receive()
{
    PGresult *last = nullptr;
    // libpq takes no new command until PQgetResult has returned null, so the answers are read to
    // the end and only the last is kept.
    while (PGresult *next = PQgetResult(m_conn)) {
        PQclear(last);
        last = next;
    }
    return toResult(last);
}

int PgSession::backendPid() const
{
    return PQbackendPID(m_conn);
}

} // namespace zumbel::backend::schema_test
