// One libpq connection for the schema tests: statements with bound
// parameters, and statements run the way the server runs a request (a role
// switch and the request's claims inside a transaction that is rolled back).
#pragma once

#include <libpq-fe.h>

#include <optional>
#include <string>
#include <vector>

namespace zumbel::backend::schema_test {

using Param = std::optional<std::string>;

struct PgResult {
    bool ok = false;
    std::string sqlState; // empty when ok
    std::string message;
    long affected = 0; // rows written (INSERT/UPDATE/DELETE) or returned
    std::vector<std::vector<Param>> rows;

    // The text of one cell; "<null>" for SQL null. Fails the test when absent.
    std::string text(std::size_t row = 0, std::size_t column = 0) const;
    bool isNull(std::size_t row = 0, std::size_t column = 0) const;
};

class PgSession {
public:
    explicit PgSession(const std::string &conninfo);
    ~PgSession();
    PgSession(PgSession &&other) noexcept;
    PgSession(const PgSession &) = delete;
    PgSession &operator=(const PgSession &) = delete;
    PgSession &operator=(PgSession &&) = delete;

    PgResult exec(const std::string &sql, const std::vector<Param> &params = {});
    // The same, adding a test failure (with the statement) when it fails.
    PgResult execOk(const std::string &sql, const std::vector<Param> &params = {});

    // Opens a transaction as `role` ("anon", "authenticated", "service_role",
    // or "auth_admin" as the server deletes an account) with the given
    // request claims; rollback() ends it.
    void beginAs(const std::string &role, const std::string &claimsJson);
    void rollback();
    // One statement as a request: beginAs, the statement, rollback.
    PgResult asRequest(const std::string &role, const std::string &claimsJson, const std::string &sql,
                       const std::vector<Param> &params = {});

    // A second connection to the same database, as the same user.
    PgSession another() const;
    // A statement sent without waiting for it: finished() tells when its
    // answer is there, receive() waits for it.
    void send(const std::string &sql);
    bool finished();
    PgResult receive();
    // The server process of this connection, as pg_stat_activity names it.
    int backendPid() const;

private:
    PGconn *m_conn = nullptr;
};

} // namespace zumbel::backend::schema_test
