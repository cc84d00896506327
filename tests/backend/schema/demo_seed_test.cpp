// The demo school: it loads on top of the migrations once its accounts exist,
// loading it again changes nothing, and it gives every screen something to show.
#include "tests/backend/schema/pg_session.h"
#include "tests/backend/schema/schema_cluster.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace zumbel::backend::schema_test {
namespace {

// Must match the school id the seed files use: the role and log queries filter on it, so a
// different id would find no rows.
constexpr const char *kDemoSchool = "d1000000-0000-4000-8000-000000000001";

// Maps each ordinary table of the public schema to its row count, kept as text. The names come
// from the catalogue (relkind 'r' leaves out views), so a table added by a later migration is
// covered without a change here. Comparing two of these maps compares table names and totals.
std::map<std::string, std::string> rowCounts(PgSession &session)
{
    std::map<std::string, std::string> counts;
    const PgResult tables = session.execOk(
        "select c.relname from pg_class c join pg_namespace n on n.oid = c.relnamespace "
        "where n.nspname = 'public' and c.relkind = 'r'");
    for (const auto &row : tables.rows) {
        const std::string table = row.at(0).value();
        // The quotes keep a table name with capitals or a reserved word valid in the statement.
        counts[table] = session.execOk("select count(*) from public.\"" + table + "\"").text();
    }
    return counts;
}

// Loads the seed folder twice into one database and expects equal row counts, then checks the
// loaded data itself: no empty table, the right role for each account, recent logs and usable
// codes.
TEST(DemoSeed, LoadsOnceAndRepeatsAsANoOp)
{
    PgSession session = SchemaCluster::shared().freshDatabase();
    const QJsonArray accounts = QJsonDocument::fromJson(QByteArray::fromStdString(SchemaCluster::sourceFile(
                                                            "backend/seed/demo_accounts.json")))
                                    .array();
    // An unreadable or empty account list would let the loops below pass without checking
    // anything.
    ASSERT_FALSE(accounts.isEmpty());
    for (const QJsonValue &value : accounts) {
        const QJsonObject account = value.toObject();
        // The work factor 4 is the lowest that bcrypt salts accept, which keeps hashing quick. The
        // cast on $3 is needed because jsonb_build_object takes arguments of any type, so the
        // server could not infer one for a bare parameter.
        session.execOk("insert into auth.users (email, encrypted_password, raw_user_meta_data) "
                       "values ($1, extensions.crypt($2, extensions.gen_salt('bf', 4)), "
                       "jsonb_build_object('full_name', $3::text))",
                       {account.value("email").toString().toStdString(),
                        account.value("password").toString().toStdString(),
                        account.value("full_name").toString().toStdString()});
    }

    SchemaCluster::runSqlFolder(session, "backend/seed");
    // Taken between the two loads, so a row that the second load adds or removes shows up as a
    // difference.
    const auto first = rowCounts(session);
    SchemaCluster::runSqlFolder(session, "backend/seed");
    EXPECT_EQ(rowCounts(session), first);

    // Every table has rows.
    for (const auto &[table, count] : first)
        EXPECT_NE(count, "0") << table << " is empty";

    // Each account holds the role it is listed with, active, at the demo school.
    for (const QJsonValue &value : accounts) {
        const QJsonObject account = value.toObject();
        SCOPED_TRACE(account.value("email").toString().toStdString());
        // The name is read from the profile, not from the metadata inserted above, so this also
        // checks that the profile carries the listed name.
        const PgResult role = session.execOk(
            "select r.role, p.full_name from public.user_roles r join auth.users u on u.id = r.user_id "
            "join public.user_profiles p on p.id = u.id where u.email = $1 and r.is_active and r.school_id = $2",
            {account.value("email").toString().toStdString(), std::string(kDemoSchool)});
        // Exactly one row: a missing role fails, and so does a second active role at the school.
        // Stopping here keeps the cell reads below from failing as well.
        ASSERT_EQ(role.rows.size(), 1u);
        EXPECT_EQ(role.text(0, 0), account.value("role").toString().toStdString());
        EXPECT_EQ(role.text(0, 1), account.value("full_name").toString().toStdString());
    }

    // A month of daily logs up to yesterday for every active child.
    const PgResult logs = session.execOk(
        "select count(distinct l.log_date), count(distinct l.child_id), "
        "(select count(*) from public.children where school_id = $1 and is_active) "
        "from public.daily_logs l where l.school_id = $1 and l.log_date between current_date - 30 and current_date - 1",
        {std::string(kDemoSchool)});
    // The window holds 30 days, from 30 days ago to yesterday. Any 30 days in a row contain 20 to
    // 22 weekdays, so 15 distinct dates can be reached without weekend logs, whatever day the test
    // runs.
    EXPECT_GE(std::stoi(logs.text(0, 0)), 15);
    // Distinct children with a log in the window against the school's active children.
    EXPECT_EQ(logs.text(0, 1), logs.text(0, 2));

    // Codes the backend makes were made; the open staff codes can be redeemed.
    EXPECT_EQ(
        session.execOk("select count(*) from public.families where invite_code is null or debtor_code is null").text(),
        "0");
    // A code without an expiry date is not counted, as null > now() is not true. Adding or
    // removing an open code in the seed means changing this number.
    EXPECT_EQ(session.execOk("select count(*) from public.staff_invite_codes where not is_used and expires_at > now()")
                  .text(),
              "3");
}

// A code's text is a rank waiting to be taken: the demo administrator's code
// is drawn when the school is seeded, never a text anyone can read in the
// seed files (whoever signs up with its address would be an administrator).
TEST(DemoSeed, NoAdministratorCodeIsReadInTheSeedFiles)
{
    PgSession session = SchemaCluster::shared().freshDatabase();
    const QJsonArray accounts = QJsonDocument::fromJson(QByteArray::fromStdString(SchemaCluster::sourceFile(
                                                            "backend/seed/demo_accounts.json")))
                                    .array();
    for (const QJsonValue &value : accounts)
        session.execOk("insert into auth.users (email, encrypted_password) values ($1, 'x')",
                       {value.toObject().value("email").toString().toStdString()});
    SchemaCluster::runSqlFolder(session, "backend/seed");

    // The same conditions as for the open codes in the first test, limited to the administrator
    // role: unused and not yet expired.
    const PgResult codes = session.execOk(
        "select code from public.staff_invite_codes where role = 'admin' and not is_used and expires_at > now()");
    // Without a code to look for, the loop below would pass having checked nothing.
    ASSERT_FALSE(codes.rows.empty());
    const std::string seed = SchemaCluster::sourceFile("backend/seed/0700_invite_codes.sql");
    for (std::size_t i = 0; i < codes.rows.size(); ++i)
        EXPECT_EQ(seed.find(codes.text(i, 0)), std::string::npos) << codes.text(i, 0) << " is written in the seed";
}

// Runs the same counts as different demo accounts and expects each to get only its own share of
// the rows.
TEST(DemoSeed, DemoAccountsSeeTheirShareThroughTheAccessRules)
{
    PgSession session = SchemaCluster::shared().freshDatabase();
    const QJsonArray accounts = QJsonDocument::fromJson(QByteArray::fromStdString(SchemaCluster::sourceFile(
                                                            "backend/seed/demo_accounts.json")))
                                    .array();
    for (const QJsonValue &value : accounts)
        session.execOk("insert into auth.users (email) values ($1)",
                       {value.toObject().value("email").toString().toStdString()});
    SchemaCluster::runSqlFolder(session, "backend/seed");

    // Counts as one account: the id is looked up with the connection's own role, then sent as the
    // "sub" claim of an authenticated request. Each request is rolled back, so the calls do not
    // affect each other. An unknown address or a refused statement yields no cell, and text()
    // reports that as a failure.
    auto countAs = [&session](const std::string &email, const std::string &sql) {
        const std::string id = session.execOk("select id from auth.users where email = $1", {email}).text();
        return session.asRequest("authenticated", R"({"role":"authenticated","sub":")" + id + R"("})", sql).text();
    };
    const std::string logClasses = "select count(distinct class_id) from public.daily_logs";
    // The administrator sees logs of two classes, while the teacher and the relief account see one
    // class each.
    EXPECT_EQ(countAs("admin@demo.zumbel.local", logClasses), "2");
    EXPECT_EQ(countAs("teacher.ladybirds@demo.zumbel.local", logClasses), "1");
    EXPECT_EQ(countAs("relief@demo.zumbel.local", logClasses), "1");
    // The expected value is what the connection's own role counts, so the seed can gain fee
    // assignments without a change here.
    EXPECT_EQ(countAs("headmaster@demo.zumbel.local", "select count(*) from public.fee_assignments"),
              session.execOk("select count(*) from public.fee_assignments").text());
    // The "0" has to come from a statement that succeeds: rows are filtered out for the teacher,
    // and a permission error would fail the test instead.
    EXPECT_EQ(countAs("teacher.sunflowers@demo.zumbel.local", "select count(*) from public.fee_assignments"), "0");
    EXPECT_EQ(countAs("parent.smith@demo.zumbel.local", "select count(*) from public.children"), "1");
}

} // namespace
} // namespace zumbel::backend::schema_test
