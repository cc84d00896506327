// The remote procedures the app calls, as the signed-in caller.
#include "tests/backend/schema/access_fixture.h"
#include "tests/backend/schema/schema_cluster.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>

namespace zumbel::backend::schema_test {
namespace {

using RemoteProcedures = FixtureTest;

// Each kind of code is redeemed in a transaction of its own. An accepted code must grant exactly
// its role, school and class and then be spent, and a refused one must answer with its reason as
// data, not as an SQL error.
TEST_F(RemoteProcedures, RedeemStaffInviteCodeAnswersEveryCase)
{
    // One code per outcome: open, used, expired a minute ago, bound to an address that fits apart
    // from capitals, bound to another address, and one of a second school without an expiry date.
    // Names in braces are written into SQL text, while bound values need AccessFixture::id.
    execOk("insert into public.staff_invite_codes (school_id, code, role, class_id, invited_email, expires_at, "
           "is_used) values "
           "('{S1}', 'OPEN-0001', 'teacher', '{C1a}', null, now() + interval '7 days', false), "
           "('{S1}', 'USED-0001', 'teacher', null, null, now() + interval '7 days', true), "
           "('{S1}', 'EXPD-0001', 'teacher', null, null, now() - interval '1 minute', false), "
           "('{S1}', 'MAIL-0001', 'headmaster', null, 'Nobody@Test.Zumbel.Local', now() + interval '1 day', false), "
           "('{S1}', 'MAIL-0002', 'teacher', null, 'someone.else@example.com', now() + interval '1 day', false), "
           "('{S2}', 'OTHR-0001', 'admin', null, null, null, false)");

    struct Case {
        const char *account;
        // An empty Param sends SQL null, which must be refused like an unknown code.
        Param code;
        bool success;
        const char *error; // expected "error" text when refused
        const char *grantedRole; // role row expected afterwards (school, role, class)
        const char *school;
        const char *klass;
    };
    // The second row shows that spaces around a code and its letter case do not matter: "
    // open-0001 " redeems OPEN-0001. Unknown, null and used codes share one answer, while an
    // expired code and a wrong address each have their own.
    const Case cases[] = {
        {"nobody", "OPEN-0001", true, nullptr, "teacher", "S1", "C1a"},
        {"nobody", " open-0001 ", true, nullptr, "teacher", "S1", "C1a"},
        {"nobody", "MAIL-0001", true, nullptr, "headmaster", "S1", nullptr},
        // a code of another school grants the role there, whatever the caller holds elsewhere
        {"t1a", "OTHR-0001", true, nullptr, "admin", "S2", nullptr},
        {"nobody", "NOPE-0000", false, "Invalid invite code", nullptr, nullptr, nullptr},
        {"nobody", Param{}, false, "Invalid invite code", nullptr, nullptr, nullptr},
        {"nobody", "USED-0001", false, "Invalid invite code", nullptr, nullptr, nullptr},
        {"nobody", "EXPD-0001", false, "This invite code has expired", nullptr, nullptr, nullptr},
        {"nobody", "MAIL-0002", false, "This invite code was issued for a different email address", nullptr, nullptr,
         nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.account) + " redeems " + c.code.value_or("null"));
        // The transaction stays open after redeeming, so the checks below run as the same caller
        // and see the role just granted.
        m_fixture->beginAs(c.account);
        const PgResult answer = exec(
            "select jsonb_typeof(r), r ->> 'success', r ->> 'error' from public.redeem_staff_invite_code($1) as r",
            {c.code});
        ASSERT_TRUE(answer.ok) << answer.message;
        EXPECT_EQ(answer.text(0, 0), "object");
        // ->> gives JSON text, hence "true" and "false" here, where an SQL boolean column reads
        // "t" or "f".
        EXPECT_EQ(answer.text(0, 1), c.success ? "true" : "false");
        if (c.success) {
            EXPECT_TRUE(answer.isNull(0, 2));
            // Either a quoted id or the bare word null. Together with "is not distinct from" this
            // lets a code without a class match a role row whose class is null, which "=" would
            // never do.
            const std::string klass = c.klass ? "'" + AccessFixture::id(c.klass) + "'" : std::string("null");
            const PgResult role = exec("select 1 from public.user_roles where user_id = auth.uid() and is_active "
                                       "and school_id = '{" +
                                           std::string(c.school) +
                                           "}' and role = $1 "
                                           "and class_id is not distinct from " +
                                           klass + "::uuid",
                                       {c.grantedRole});
            // For a select, affected is the number of rows returned.
            EXPECT_EQ(role.affected, 1) << "the granted role row is missing";
            // The code is spent: a second try is refused.
            const PgResult again = exec("select r ->> 'error' from public.redeem_staff_invite_code($1) as r", {c.code});
            // A spent code is answered like one that does not exist.
            EXPECT_EQ(again.text(), "Invalid invite code");
        } else {
            EXPECT_EQ(answer.text(0, 2), c.error);
            const PgResult roles = exec(
                "select 1 from public.user_roles where user_id = auth.uid() and school_id = '{S1}' "
                "and role <> 'teacher'");
            EXPECT_EQ(roles.affected, 0) << "a refused code granted a role";
        }
        // Undoes the redemption, so OPEN-0001 is unused again for the next case.
        m_fixture->rollback();
    }
}

TEST_F(RemoteProcedures, RedeemMarksTheCodeUsedAndCreatesAMissingProfile)
{
    // Gives no expiry date, maker or address, so the code relies on the column defaults and still
    // has to be redeemable.
    execOk(
        "insert into public.staff_invite_codes (school_id, code, role) values ('{S1}', 'OPEN-0002', 'temp_teacher')");
    // The name stored with the account is the one the new profile is expected to take, as checked
    // further down.
    execOk("update auth.users set raw_user_meta_data = $1::jsonb where id = '{nobody}'",
           {std::string(R"({"full_name": "Nora Newcomer"})")});
    // Redeeming now has no profile to build on and has to create one.
    execOk("delete from public.user_profiles where id = '{nobody}'");

    m_fixture->beginAs("nobody");
    const PgResult answer = exec("select r ->> 'success' from public.redeem_staff_invite_code('OPEN-0002') as r");
    EXPECT_EQ(answer.text(), "true");
    // Goes back to the connection's own role within the same transaction: the uncommitted changes
    // stay visible, and the reads below do not depend on what the new teacher may see.
    execOk("reset role");
    const PgResult code = execOk(
        "select is_used, used_by = '{nobody}' from public.staff_invite_codes where code = 'OPEN-0002'");
    EXPECT_EQ(code.text(0, 0), "t");
    EXPECT_EQ(code.text(0, 1), "t");
    const PgResult profile = execOk("select full_name from public.user_profiles where id = '{nobody}'");
    EXPECT_EQ(profile.text(), "Nora Newcomer");
    m_fixture->rollback();

    // Without an account in the claims the answer is a refusal, not an error.
    m_session->beginAs("authenticated", R"({"role":"authenticated"})");
    const PgResult signedOut = exec(
        "select r ->> 'success', r ->> 'error' from public.redeem_staff_invite_code('OPEN-0002') as r");
    EXPECT_EQ(signedOut.text(0, 0), "false");
    // Only the presence of a reason is checked, and its wording is left open.
    EXPECT_FALSE(signedOut.isNull(0, 1));
    m_session->rollback();
}

// Follows a code from the administrator who makes it to the person who redeems it, across two
// transactions.
TEST_F(RemoteProcedures, GenerateStaffInviteCodeMakesARedeemableCode)
{
    m_fixture->beginAs("adm1");
    // The address is passed with spaces and capitals and is expected back trimmed and in lower
    // case in the invited_email column below.
    const PgResult made = exec("select public.generate_staff_invite_code(p_school_id => $1, p_role => 'teacher', "
                               "p_class_id => $2, p_invited_email => '  Nobody@Test.Zumbel.Local ')",
                               {AccessFixture::id("S1"), AccessFixture::id("C1a")});
    ASSERT_TRUE(made.ok) << made.message;
    const std::string code = made.text();
    // regex_match compares the whole text, so the code must be exactly two groups of four capitals
    // or digits joined by a hyphen.
    EXPECT_TRUE(std::regex_match(code, std::regex("[A-Z0-9]{4}-[A-Z0-9]{4}"))) << code;
    // The invite list's query finds it.
    const PgResult listed = exec("select role, class_id = '{C1a}', invited_email, is_used, "
                                 "expires_at between now() + interval '7 days' - interval '1 minute' "
                                 "and now() + interval '7 days' + interval '1 minute', created_by = '{adm1}' "
                                 "from public.staff_invite_codes where school_id = '{S1}' and is_used = false "
                                 "and expires_at > localtimestamp and code = $1",
                                 {code});
    ASSERT_EQ(listed.rows.size(), 1u);
    EXPECT_EQ(listed.text(0, 0), "teacher");
    EXPECT_EQ(listed.text(0, 1), "t");
    EXPECT_EQ(listed.text(0, 2), "nobody@test.zumbel.local");
    EXPECT_EQ(listed.text(0, 3), "f");
    // The default lifetime is seven days. now() stands still within a transaction, and the minute
    // on either side leaves room for an expiry taken from another clock reading.
    EXPECT_EQ(listed.text(0, 4), "t");
    EXPECT_EQ(listed.text(0, 5), "t");
    // Optional arguments may be left out; every code is new.
    const PgResult second = exec("select public.generate_staff_invite_code(p_school_id => $1, p_role => 'headmaster')",
                                 {AccessFixture::id("S1")});
    ASSERT_TRUE(second.ok) << second.message;
    EXPECT_NE(second.text(), code);
    // An administrator makes administrators, by a code too.
    const PgResult rank = exec("select public.generate_staff_invite_code(p_school_id => $1, p_role => 'admin')",
                               {AccessFixture::id("S1")});
    EXPECT_TRUE(rank.ok) << rank.message;
    // Commits instead of rolling back, because the next transaction, run as another account, has
    // to find the code.
    execOk("commit");

    // The invited account itself redeems the code, so the stored address has to match its own.
    m_fixture->beginAs("nobody");
    const PgResult redeemed = exec("select r ->> 'success' from public.redeem_staff_invite_code($1) as r", {code});
    EXPECT_EQ(redeemed.text(), "true");
    m_fixture->rollback();
}

// Calls that must fail, each told apart by its SQLSTATE: 42501 is a missing privilege, 22023 an
// invalid parameter value and 22P02 text that cannot be read as the wanted type.
TEST_F(RemoteProcedures, GenerateStaffInviteCodeRefusals)
{
    struct Case {
        const char *account;
        const char *school;
        const char *role;
        Param klass;
        const char *sqlState;
    };
    // The 42501 rows are about who asks: the wrong account, the wrong school or a rank above the
    // caller's own. In the later rows adm1 may make codes for S1, so only the role or the class
    // can be the cause of the refusal.
    const Case cases[] = {
        {"t1a", "S1", "teacher", {}, "42501"},
        {"ex1", "S1", "teacher", {}, "42501"},
        {"par1", "S1", "teacher", {}, "42501"},
        {"adm1", "S2", "teacher", {}, "42501"},
        // a headmaster grants no administrator rank, by a code either
        {"head1", "S1", "admin", {}, "42501"},
        {"adm1", "S1", "super_admin", {}, "22023"},
        {"adm1", "S1", "parent", {}, "22023"},
        {"adm1", "S1", "teacher", AccessFixture::id("C2"), "22023"},
        {"adm1", "S1", "teacher", std::string("not-a-uuid"), "22P02"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.account) + " asks for a " + c.role + " code");
        const PgResult result = m_fixture->as(c.account, "select public.generate_staff_invite_code($1, $2, $3)",
                                              {AccessFixture::id(c.school), std::string(c.role), c.klass});
        // A call that succeeds has an empty sqlState, so it fails this check too.
        EXPECT_EQ(result.sqlState, c.sqlState) << result.message;
    }
    // This test inserts no codes, so the 2 are those the fixture starts with. The number has to
    // follow if the fixture gains or loses one.
    EXPECT_EQ(execOk("select 1 from public.staff_invite_codes").affected, 2) << "a refused call wrote a code";
}

// Pressed again under its id, a code is answered only to the same request: a
// code perhaps handed out already never changes its rank, class or address.
TEST_F(RemoteProcedures, AStoredStaffCodeNeverChangesItsRank)
{
    // One fixed id for all calls in this test: repeating it is what makes a call the same press of
    // the button and not a request for a new code.
    const std::string id = "0b000000-0000-4000-8000-00000000c0de";
    // The id is part of the statement, so the cases can vary only role, class and address.
    const std::string press = "select public.generate_staff_invite_code(p_school_id => '{S1}', p_role => $1, "
                              "p_class_id => $2, p_invited_email => $3, p_code_id => '" +
        id + "')";
    m_fixture->beginAs("adm1");
    const PgResult first = exec(press, {std::string("teacher"), AccessFixture::id("C1a"), std::string("a@x.test")});
    ASSERT_TRUE(first.ok) << first.message;
    // The code has to be stored for good, since the calls below are separate requests that must
    // meet it again.
    execOk("commit");
    const std::string code = first.text();

    struct Case {
        const char *what;
        const char *role;
        Param klass;
        Param email;
        const char *sqlState; // "" answers the stored code
    };
    // Each row after the first changes at least one of role, class and address and must be refused
    // with 22023. The first differs only in capitals and surrounding spaces, which still counts as
    // the same address.
    const Case cases[] = {
        {"the same request", "teacher", AccessFixture::id("C1a"), std::string(" A@X.test "), ""},
        {"another role", "headmaster", {}, std::string("a@x.test"), "22023"},
        {"another role, same class", "temp_teacher", AccessFixture::id("C1a"), std::string("a@x.test"), "22023"},
        {"another class", "teacher", AccessFixture::id("C1b"), std::string("a@x.test"), "22023"},
        {"no class", "teacher", {}, std::string("a@x.test"), "22023"},
        {"another address", "teacher", AccessFixture::id("C1a"), std::string("b@x.test"), "22023"},
        {"an administrator's rank", "admin", {}, {}, "22023"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const PgResult again = m_fixture->as("adm1", press, {std::string(c.role), c.klass, c.email});
        EXPECT_EQ(again.sqlState, c.sqlState) << again.message;
        // An empty expected state means the call succeeds, and it must return the code already
        // stored, not a fresh one.
        if (!*c.sqlState) {
            EXPECT_EQ(again.text(), code);
        }
        // Read again after every case, so a call that reports an error but still alters the row
        // would be caught, as would a repeat that rewrites it.
        const PgResult stored = execOk("select code, role, class_id = '{C1a}', invited_email "
                                       "from public.staff_invite_codes where id = '" +
                                       id + "'");
        ASSERT_EQ(stored.rows.size(), 1u);
        EXPECT_EQ(stored.text(0, 0), code);
        EXPECT_EQ(stored.text(0, 1), "teacher");
        EXPECT_EQ(stored.text(0, 2), "t");
        EXPECT_EQ(stored.text(0, 3), "a@x.test");
    }
    // Other values under a new id: a new code.
    const PgResult other = m_fixture->as(
        "adm1", "select public.generate_staff_invite_code(p_school_id => '{S1}', p_role => 'headmaster')");
    // Here p_code_id is left out, so the call does not refer to the stored code and must make
    // another.
    ASSERT_TRUE(other.ok) << other.message;
    EXPECT_NE(other.text(), code);
}

// A code grants its rank only while its maker may grant it: an administrator's
// code made by a headmaster (as before the procedure refused it), or by an
// administrator who is no longer one, is no code.
TEST_F(RemoteProcedures, RedeemingAsksWhetherTheMakerMayStillGrantTheRank)
{
    // The first part of each code names its maker and the second its rank: HEAD-ADM1 is an
    // administrator's code made by head1. The last one has no maker at all. The rows are inserted
    // directly because the procedure itself would refuse to make some of them.
    execOk("insert into public.staff_invite_codes (school_id, code, role, created_by) values "
           "('{S1}', 'HEAD-ADM1', 'admin', '{head1}'), ('{S1}', 'ADMN-ADM1', 'admin', '{adm1}'), "
           "('{S1}', 'ADMN-TCH1', 'teacher', '{adm1}'), ('{S1}', 'HEAD-HDM1', 'headmaster', '{head1}'), "
           "('{S1}', 'EXAD-TCH1', 'teacher', '{ex1}'), ('{S1}', 'TCHR-TCH1', 'teacher', '{t1a}'), "
           "('{S1}', 'SUPR-ADM1', 'admin', '{sa1}'), ('{S1}', 'SRVC-ADM1', 'admin', null)");
    struct Case {
        const char *code;
        bool demoted; // adm1 made headmaster before the code is redeemed
        const char *granted; // the role granted, null when refused
    };
    // ADMN-ADM1 appears twice: it grants "admin" while adm1 is an administrator and nothing once
    // adm1 is a headmaster. ADMN-TCH1 still works after that change, since a headmaster may grant
    // the teacher's rank. Makers ex1 and t1a may grant none, and a code without a maker is
    // accepted.
    const Case cases[] = {
        {"HEAD-ADM1", false, nullptr},  {"ADMN-ADM1", false, "admin"},      {"ADMN-ADM1", true, nullptr},
        {"ADMN-TCH1", true, "teacher"}, {"HEAD-HDM1", false, "headmaster"}, {"EXAD-TCH1", false, nullptr},
        {"TCHR-TCH1", false, nullptr},  {"SUPR-ADM1", false, "admin"},      {"SRVC-ADM1", false, "admin"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.code) + (c.demoted ? " after its maker became headmaster" : ""));
        // Runs before beginAs, outside the request's transaction, so the rollback below does not
        // undo it and it has to be reversed by hand.
        if (c.demoted)
            execOk("update public.user_roles set role = 'headmaster' where user_id = '{adm1}'");
        m_fixture->beginAs("nobody");
        const PgResult answer = exec(
            "select r ->> 'success', r ->> 'error' from public.redeem_staff_invite_code($1) as r", {c.code});
        ASSERT_TRUE(answer.ok) << answer.message;
        EXPECT_EQ(answer.text(0, 0), c.granted ? "true" : "false");
        // The account nobody starts without any role, so one row means the code granted it and no
        // row means nothing was granted.
        const PgResult roles = exec("select role from public.user_roles where user_id = auth.uid()");
        if (c.granted) {
            ASSERT_EQ(roles.rows.size(), 1u);
            EXPECT_EQ(roles.text(), c.granted);
        } else {
            // A code whose maker may not grant the rank reads like an unknown one, without telling
            // the reason.
            EXPECT_EQ(answer.text(0, 1), "Invalid invite code");
            EXPECT_EQ(roles.rows.size(), 0u) << "a refused code granted a role";
        }
        // Makes the code unused again, which the second ADMN-ADM1 case needs. It must come before
        // the update below, which would otherwise run as nobody inside this transaction.
        m_fixture->rollback();
        if (c.demoted)
            execOk("update public.user_roles set role = 'admin' where user_id = '{adm1}'");
    }
}

// The procedure only proposes a text: two calls give different codes, and the code is not found
// among the stored child invite codes.
TEST_F(RemoteProcedures, GenerateInviteCodeGivesAnUnusedParentCode)
{
    m_fixture->beginAs("t1a");
    const PgResult made = exec("select public.generate_invite_code()");
    ASSERT_TRUE(made.ok) << made.message;
    const std::string code = made.text();
    // Eight capitals or digits without a hyphen, unlike a staff code, and with 0 and 1 left out.
    EXPECT_TRUE(std::regex_match(code, std::regex("[A-Z2-9]{8}"))) << code;
    EXPECT_NE(exec("select public.generate_invite_code()").text(), code);
    // Looks the code up with the connection's own role, so a row hidden from the teacher would
    // still be found.
    execOk("reset role");
    EXPECT_EQ(execOk("select 1 from public.child_invite_codes where code = $1", {code}).affected, 0);
    m_fixture->rollback();

    for (const char *account : {"nobody", "par1", "ex1"}) {
        SCOPED_TRACE(account);
        EXPECT_EQ(m_fixture->as(account, "select public.generate_invite_code()").sqlState, "42501");
    }
}

// The new code must be both returned and stored, and a refused call must leave the old one in
// place.
TEST_F(RemoteProcedures, RegenerateFamilyCodeReplacesTheCode)
{
    // Kept for the whole test: each accepted call is rolled back, so every account starts from
    // this code and it must still be there at the end.
    const std::string before = execOk("select invite_code from public.families where id = '{F1}'").text();
    for (const char *account : {"adm1", "head1"}) {
        SCOPED_TRACE(account);
        m_fixture->beginAs(account);
        const PgResult answer = exec("select public.regenerate_family_code($1)", {AccessFixture::id("F1")});
        ASSERT_TRUE(answer.ok) << answer.message;
        // Read in the same transaction, before the rollback, and as the same caller, who must
        // therefore be able to see the family.
        const PgResult stored = exec("select invite_code from public.families where id = '{F1}'");
        EXPECT_EQ(stored.text(), answer.text());
        EXPECT_NE(stored.text(), before);
        m_fixture->rollback();
    }
    struct Case {
        const char *account;
        std::string family;
        const char *sqlState;
    };
    // The new1 id gets the same 42501 as a family the caller may not touch. The bare text "F1" is
    // sent as it stands and fails as a uuid with 22P02, before any question of rights.
    const Case refusals[] = {
        {"t1a", AccessFixture::id("F1"), "42501"},
        {"adm2", AccessFixture::id("F1"), "42501"},
        {"adm1", AccessFixture::id("new1"), "42501"},
        {"adm1", "F1", "22P02"},
    };
    for (const Case &c : refusals) {
        SCOPED_TRACE(std::string(c.account) + " regenerates " + c.family);
        EXPECT_EQ(m_fixture->as(c.account, "select public.regenerate_family_code($1)", {c.family}).sqlState,
                  c.sqlState);
    }
    EXPECT_EQ(execOk("select invite_code from public.families where id = '{F1}'").text(), before);
}

// Removing a parent record also ends the account's access to that family's children, but leaves
// links that do not come from the family.
TEST_F(RemoteProcedures, DeleteParentAndUnlinkRevokesTheAccountsAccess)
{
    // A second link for par1, to child k1b, which must survive when the record pr1 is removed.
    execOk("insert into public.child_guardian_links (child_id, user_id) values ('{k1b}', '{par1}')");
    execOk("insert into public.parent_records (id, school_id, family_id, full_name) values "
           "('{new2}', '{S1}', '{F1}', 'No account'), ('{new3}', '{S1}', '{F1}', 'Stays')");

    // All three removals share one transaction, so the second call for pr1 meets a record that is
    // already gone.
    m_fixture->beginAs("adm1");
    ASSERT_TRUE(exec("select public.delete_parent_and_unlink($1)", {AccessFixture::id("pr1")}).ok);
    // Removing a record without an account leaves every link alone.
    ASSERT_TRUE(exec("select public.delete_parent_and_unlink($1)", {AccessFixture::id("new2")}).ok);
    // A record that is already gone is not an error.
    EXPECT_TRUE(exec("select public.delete_parent_and_unlink($1)", {AccessFixture::id("pr1")}).ok);
    // The checks that follow use the connection's own role, so an absent row is really deleted and
    // not merely hidden from the administrator.
    execOk("reset role");
    EXPECT_EQ(execOk("select 1 from public.parent_records where id in ('{pr1}', '{new2}')").affected, 0);
    EXPECT_EQ(execOk("select 1 from public.child_guardian_links where id = '{g1}'").affected, 0) << "family link kept";
    EXPECT_EQ(
        execOk("select 1 from public.child_guardian_links where child_id = '{k1b}' and user_id = '{par1}'").affected, 1)
        << "a link outside the family was removed";
    // The link g2 must remain as it was through all three calls.
    EXPECT_EQ(execOk("select 1 from public.child_guardian_links where id = '{g2}'").affected, 1);
    // Makes the removal last, so that the request as par1 below runs against it.
    execOk("commit");
    // The effect as the parent meets it: with the link gone, the access rules no longer show the
    // child k1a.
    EXPECT_EQ(m_fixture->as("par1", "select 1 from public.children where id = '{k1a}'").affected, 0);

    for (const char *account : {"head1", "t1a", "adm2"}) {
        SCOPED_TRACE(account);
        // Aimed at new3, which still exists, so the refusal comes from the caller's rights and not
        // from a missing record.
        const PgResult refused = m_fixture->as(account, "select public.delete_parent_and_unlink($1)",
                                               {AccessFixture::id("new3")});
        EXPECT_EQ(refused.sqlState, "42501") << refused.message;
    }
    // The record is still there after all three refusals.
    EXPECT_EQ(execOk("select 1 from public.parent_records where id = '{new3}'").affected, 1);
}

} // namespace
} // namespace zumbel::backend::schema_test
