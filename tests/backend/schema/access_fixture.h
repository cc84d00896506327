// A small two-school world for the access tests (access_fixture.sql). Rows and
// accounts are named ("S1", "k1a", "t1a", ...) and SQL text refers to them
// as {name}; expand() turns the names into their fixed ids.
#pragma once

#include "tests/backend/schema/pg_session.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace zumbel::backend::schema_test {

class AccessFixture {
public:
    // Loads the fixture into the (fresh) database of `session`.
    explicit AccessFixture(PgSession &session);

    static std::string id(const std::string &name);
    static std::string email(const std::string &account);
    static std::string expand(const std::string &sql);
    // Request claims of a signed-in account.
    static std::string claims(const std::string &account);

    // One statement as `account` ("anon" for a request without a user).
    PgResult as(const std::string &account, const std::string &sql, const std::vector<Param> &params = {});
    // A transaction as `account` for several statements; end it with rollback().
    void beginAs(const std::string &account);
    void rollback();

private:
    PgSession &m_session;
};

// A fresh migrated database holding the fixture, for each test.
class FixtureTest : public ::testing::Test {
protected:
    void SetUp() override;

    // SQL with {name} references expanded.
    PgResult exec(const std::string &sql, const std::vector<Param> &params = {});
    PgResult execOk(const std::string &sql, const std::vector<Param> &params = {});

    std::unique_ptr<PgSession> m_session;
    std::unique_ptr<AccessFixture> m_fixture;
};

} // namespace zumbel::backend::schema_test
