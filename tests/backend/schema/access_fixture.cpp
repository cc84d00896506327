/*
 * Fills a fresh database with fixed accounts and rows and lets tests address them by short names.
 * A name's position in kNames decides its UUID, so {name} gives the same id in the loading script,
 * in later statements and in request claims. The constructor inserts the accounts first and then
 * runs the expanded script. After that, as() runs one statement under an account's claims and
 * rolls it back, while beginAs() and rollback() bracket several. FixtureTest repeats all of this
 * before each test and offers exec() and execOk(), which expand names without switching account.
 */
#include "tests/backend/schema/access_fixture.h"

#include "tests/backend/schema/schema_cluster.h"

#include <cstdio>
#include <stdexcept>
#include <string_view>

namespace zumbel::backend::schema_test {

namespace {

// Every name the fixture knows; its position gives its id.
constexpr std::string_view kNames[] = {
    // accounts
    "sa1",
    "adm1",
    "head1",
    "t1a",
    "t1b",
    "tt1",
    "tnc",
    "par1",
    "par2",
    "ex1",
    "adm2",
    "nobody",
    // schools, classes, role rows
    "S1",
    "S2",
    "C1a",
    "C1b",
    "C2",
    "r_sa1",
    "r_adm1",
    "r_head1",
    "r_t1a",
    "r_t1b",
    "r_tt1",
    "r_tnc",
    "r_par1",
    "r_par2",
    "r_ex1",
    "r_adm2",
    // families, children and what hangs off them
    "F1",
    "F2",
    "k1a",
    "k1b",
    "k2",
    "al1a",
    "cond1b",
    "pr1",
    "pr2",
    "g1",
    "g2",
    "L1a",
    "L1b",
    "L2",
    "sl1a",
    "sl1b",
    "sl2",
    "cfg1a",
    "sr1a",
    "sr1b",
    "I1",
    "I2",
    "ic1",
    "A1",
    "A1b",
    "A2",
    "T1",
    "T1b",
    "T2",
    "tp1",
    "tp1t",
    "M1",
    "M1p",
    "M2",
    "P1",
    "P2",
    "tag1",
    "E1",
    "E2",
    "W1a",
    "FT1",
    "FT2",
    "FE1",
    "FE2",
    "FA1",
    "FA2",
    "PA1",
    "SR1",
    "SC1",
    "SC2",
    "CC1",
    // spare ids for rows a test creates
    "new1",
    "new2",
    "new3",
};

// Each entry must also stand in kNames, because the constructor asks id() for it.
constexpr std::string_view kAccounts[] = {"sa1", "adm1", "head1", "t1a", "t1b",  "tt1",
                                          "tnc", "par1", "par2",  "ex1", "adm2", "nobody"};

} // namespace

AccessFixture::AccessFixture(PgSession &session) : m_session(session)
{
    std::string accounts = "insert into auth.users (id, email) values ";
    bool first = true;
    for (std::string_view account : kAccounts) {
        accounts += (first ? "" : ", ") +
            ("('" + id(std::string(account)) + "', '" + email(std::string(account)) + "')");
        first = false;
    }
    m_session.execOk(accounts);
    // The script comes after the accounts so that its rows can refer to them. A failure here
    // throws, which stops a test from running against a half-filled database.
    const PgResult loaded = m_session.exec(
        expand(SchemaCluster::sourceFile("tests/backend/schema/access_fixture.sql")));
    if (!loaded.ok)
        throw std::runtime_error("access fixture: " + loaded.message);
}

// The position counts from one and is written as twelve hex digits: sa1 ends in 000000000001,
// nobody (twelfth) in 00000000000c, S1 in 00000000000d. A name inserted in the middle moves the
// ids after it, so tests should never write these ids out. An unknown name throws, which turns a
// typo into a failure instead of a row that is not found.
std::string AccessFixture::id(const std::string &name)
{
    for (std::size_t i = 0; i < std::size(kNames); ++i) {
        if (kNames[i] == name) {
            // A UUID takes 36 characters and the terminator one more.
            char text[40];
            std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012zx", i + 1);
            return text;
        }
    }
    throw std::invalid_argument("unknown fixture name: " + name);
}

std::string AccessFixture::email(const std::string &account)
{
    return account + "@test.zumbel.local";
}

// Quotes belong to the SQL, not to the name: '{S1}' becomes a quoted id. Every brace is taken as
// the start of a name, so JSON cannot stand in the text and has to go in as a parameter.
std::string AccessFixture::expand(const std::string &sql)
{
    std::string out;
    std::size_t pos = 0;
    while (pos < sql.size()) {
        const std::size_t open = sql.find('{', pos);
        if (open == std::string::npos) {
            out.append(sql, pos);
            break;
        }
        const std::size_t close = sql.find('}', open);
        if (close == std::string::npos)
            throw std::invalid_argument("unclosed {name} in: " + sql);
        out.append(sql, pos, open - pos);
        out += id(sql.substr(open + 1, close - open - 1));
        pos = close + 1;
    }
    return out;
}

// Joined without escaping, which works because the names in kNames hold only letters, digits and
// underscores.
std::string AccessFixture::claims(const std::string &account)
{
    return R"({"sub":")" + id(account) + R"(","role":"authenticated","email":")" + email(account) + R"("})";
}

void AccessFixture::beginAs(const std::string &account)
{
    // "anon" is not in kNames, so it must be picked out before claims() would throw on it.
    if (account == "anon")
        m_session.beginAs("anon", R"({"role":"anon"})");
    else
        m_session.beginAs("authenticated", claims(account));
}

void AccessFixture::rollback()
{
    m_session.rollback();
}

PgResult AccessFixture::as(const std::string &account, const std::string &sql, const std::vector<Param> &params)
{
    // The result is kept before the rollback, so a write can be judged and still leave nothing
    // behind for the next statement.
    beginAs(account);
    PgResult result = m_session.exec(expand(sql), params);
    rollback();
    return result;
}

void FixtureTest::SetUp()
{
    m_session = std::make_unique<PgSession>(SchemaCluster::shared().freshDatabase());
    // The fixture keeps a reference to the session, so the session has to exist first and outlive
    // it.
    m_fixture = std::make_unique<AccessFixture>(*m_session);
}

PgResult FixtureTest::exec(const std::string &sql, const std::vector<Param> &params)
{
    return m_session->exec(AccessFixture::expand(sql), params);
}

PgResult FixtureTest::execOk(const std::string &sql, const std::vector<Param> &params)
{
    return m_session->execOk(AccessFixture::expand(sql), params);
}

} // namespace zumbel::backend::schema_test
