// Row access as the server runs requests: (account, statement) -> allowed or
// denied. An allowed statement reads or writes exactly one row; a denied
// read sees nothing, a denied insert fails with 42501, a denied update or
// delete matches no row (or is refused outright by the column rights).
#include "tests/backend/schema/access_fixture.h"
#include "tests/backend/schema/schema_cluster.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace zumbel::backend::schema_test {
namespace {

enum class Expect { Allow, Deny };

// The statement must start with its verb in lower case, since check() tells an insert by its first
// characters and judges it differently from an update or a delete. Names in braces stay as they
// are here and are expanded when the case runs.
struct AccessCase {
    const char *account;
    const char *sql;
    Expect expect;
};

// Short forms for the tables below, because an enum class would otherwise need its own name in
// front of the value on each row.
constexpr Expect Allow = Expect::Allow;
constexpr Expect Deny = Expect::Deny;

// Whether session's statement waits for a lock, as observer sees it.
bool waitsForALock(PgSession &observer, PgSession &session)
{
    // The view has one row per backend, so the count is "1" or "0". The observer has to be a
    // different session, since a blocked one cannot answer. It must also be outside a transaction,
    // because PostgreSQL keeps one copy of the activity view for as long as a transaction lasts.
    // The wait type 'Lock' covers waits for another transaction's row as well as advisory locks,
    // and the tests below use both.
    return observer
               .execOk("select count(*) from pg_stat_activity where pid = " + std::to_string(session.backendPid()) +
                       " and wait_event_type = 'Lock'")
               .text() == "1";
}

// Waits, ten seconds at most, until session's statement has ended or waits for a lock.
void letItRunOrBlock(PgSession &observer, PgSession &session)
{
    // 2000 rounds of 5 ms make the ten seconds. The loop gives no verdict: running out of rounds
    // looks the same as the other two endings, so callers check finished() or waitsForALock()
    // again afterwards. finished() is asked first, which saves the query once the statement has
    // ended.
    for (int i = 0; i < 2000 && !session.finished() && !waitsForALock(observer, session); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// The fixture is loaded once per test and each case is rolled back, so the rows of a table do not
// see each other's writes and can be reordered freely. That is why one case may delete {FT1} and a
// later one still bill a fee under it.
class AccessRules : public FixtureTest {
protected:
    // The expectations are of the kind that lets the test go on, so a single run reports each row
    // of the table that is wrong. A new case needs a filter that matches one row at most, because
    // an allowed statement is expected to touch exactly one.
    void check(const std::vector<AccessCase> &cases)
    {
        for (const AccessCase &c : cases) {
            std::string sql = c.sql;
            // Searching backwards from position 0 can only match at the very start, so this is a
            // prefix test. An "insert" further inside a statement does not count.
            const bool isInsert = sql.rfind("insert", 0) == 0;
            // Written rows are asked back, as the app often does: an allowed
            // write must also be readable by its writer.
            if (isInsert && sql.find("returning") == std::string::npos)
                sql += " returning *";
            // Set after the returning clause is added and before the names are expanded, so a
            // failure shows the account and the statement in its readable form.
            SCOPED_TRACE(std::string(c.account) + ": " + sql);
            const PgResult result = m_fixture->as(c.account, sql);
            if (c.expect == Allow) {
                EXPECT_TRUE(result.ok) << result.sqlState << " " << result.message;
                // For a select this is the number of rows seen, for a write the number changed.
                // The audit log cases carry "limit 1" because they filter by school, which can
                // match more than one entry, while the other reads filter by a key.
                EXPECT_EQ(result.affected, 1);
            } else if (isInsert) {
                // Row security raises 42501 for a new row it does not accept. Insisting on that
                // code keeps an insert that fails for another reason, such as a missing column or
                // a broken foreign key, from passing as a denial.
                EXPECT_EQ(result.sqlState, "42501") << result.message;
            } else if (result.ok) {
                // For reads, updates and deletes row security hides rows instead of raising an
                // error, so a denied statement succeeds and finds nothing to work on.
                EXPECT_EQ(result.affected, 0);
            } else {
                // A missing right on a table or column ends in an error instead. Any other state,
                // a syntax error for instance, fails the case.
                EXPECT_EQ(result.sqlState, "42501") << result.message;
            }
        }
    }
};

// The signed-in administrator belongs to {S1} and reaches for rows of {S2}. A few allowed cases
// act as controls: the first read shows that the same query does return a row for the own school,
// and adm2 reading the audit log of {S2} shows that the log is not simply empty when the read of
// {S1} is denied.
TEST_F(AccessRules, OtherSchoolIsInvisibleAndUnwritable)
{
    // The last group matters most when a rule is edited. These rows carry {S1} as their own school
    // but name a class or a child of {S2}, so a rule that compared only the school_id column would
    // accept them. The fee assignment names no school at all: there the fee {FE1} and the child
    // {k2} have to be compared with each other.
    check({
        {"adm1", "select 1 from public.schools where id = '{S1}'", Allow},
        {"adm1", "select 1 from public.schools where id = '{S2}'", Deny},
        {"adm1", "select 1 from public.classes where id = '{C2}'", Deny},
        {"adm1", "select 1 from public.children where id = '{k2}'", Deny},
        {"adm1", "select 1 from public.families where id = '{F2}'", Deny},
        {"adm1", "select 1 from public.parent_records where id = '{pr2}'", Deny},
        {"adm1", "select 1 from public.daily_logs where id = '{L2}'", Deny},
        {"adm1", "select 1 from public.sleep_entries where id = '{sl2}'", Deny},
        {"adm1", "select 1 from public.incidents where id = '{I2}'", Deny},
        {"adm1", "select 1 from public.announcements where id = '{A2}'", Deny},
        {"adm1", "select 1 from public.message_threads where id = '{T2}'", Deny},
        {"adm1", "select 1 from public.messages where id = '{M2}'", Deny},
        {"adm1", "select 1 from public.photos where id = '{P2}'", Deny},
        {"adm1", "select 1 from public.calendar_events where id = '{E2}'", Deny},
        {"adm1", "select 1 from public.fee_assignments where id = '{FA2}'", Deny},
        {"adm1", "select 1 from public.billing_settings where school_id = '{S2}'", Deny},
        {"adm1", "select 1 from public.staff_invite_codes where id = '{SC2}'", Deny},
        {"adm1", "select 1 from public.user_roles where id = '{r_adm2}'", Deny},
        {"adm1", "select 1 from public.user_profiles where id = '{adm2}'", Deny},
        {"adm2", "select 1 from public.audit_log where school_id = '{S1}' limit 1", Deny},
        {"adm2", "select 1 from public.audit_log where school_id = '{S2}' limit 1", Allow},
        {"adm1", "update public.schools set name = 'x' where id = '{S2}'", Deny},
        {"adm1", "update public.children set first_name = 'x' where id = '{k2}'", Deny},
        {"adm1", "delete from public.calendar_events where id = '{E2}'", Deny},
        {"adm1", "insert into public.classes (school_id, name) values ('{S2}', 'Intruder')", Deny},
        {"adm1", "insert into public.families (school_id, display_name) values ('{S2}', 'Intruder')", Deny},
        // Rows of my school that point into another school are refused too.
        {"adm1",
         "insert into public.children (school_id, class_id, first_name, last_name, date_of_birth) "
         "values ('{S1}', '{C2}', 'X', 'Y', '2021-01-01')",
         Deny},
        {"adm1",
         "insert into public.daily_logs (child_id, school_id, class_id, log_date) "
         "values ('{k2}', '{S1}', null, current_date - 1)",
         Deny},
        {"adm1",
         "insert into public.incidents (child_id, school_id, occurred_at, description, action_taken, "
         "reported_by) values ('{k2}', '{S1}', now(), 'd', 'a', '{adm1}')",
         Deny},
        {"adm1",
         "insert into public.fee_assignments (fee_id, child_id, base_amount, final_amount) "
         "values ('{FE1}', '{k2}', 1, 1)",
         Deny},
        {"adm1", "update public.user_roles set class_id = '{C2}' where id = '{r_t1a}'", Deny},
    });
}

// Most rules are probed from both sides, with an account that just has the right and one that just
// lacks it. Writing a fee template is tried as sa1 (allowed) and adm1 (denied), reading it as
// head1 (allowed) and t1a (denied). Moving a right up or down the ladder therefore means changing
// the expectation of at least one neighbour as well.
TEST_F(AccessRules, AdministratorLadderWithinTheSchool)
{
    // Some pairs differ in a single value. adm1 may record a payment with recorded_by {adm1} but
    // not with {sa1}, and the same holds for created_by of a child's invite code: a writer cannot
    // sign for somebody else. The columns the backend owns are denied even on rows the account may
    // otherwise change, such as the avatar of its own profile. Those updates may end in 42501 or
    // in no matched row, and check() accepts either.
    check({
        // fee templates, billing settings and discount rules: super_admin writes, admin-like reads
        {"sa1", "insert into public.fee_templates (school_id, name, base_amount) values ('{S1}', 'Extra', 10)", Allow},
        {"adm1", "insert into public.fee_templates (school_id, name, base_amount) values ('{S1}', 'Extra', 10)", Deny},
        {"head1", "select 1 from public.fee_templates where id = '{FT1}'", Allow},
        {"t1a", "select 1 from public.fee_templates where id = '{FT1}'", Deny},
        {"sa1", "update public.billing_settings set due_day = 5 where school_id = '{S1}'", Allow},
        {"adm1", "update public.billing_settings set due_day = 5 where school_id = '{S1}'", Deny},
        {"sa1", "delete from public.sibling_discount_rules where id = '{SR1}'", Allow},
        {"adm1", "delete from public.sibling_discount_rules where id = '{SR1}'", Deny},
        {"sa1", "delete from public.fee_templates where id = '{FT1}'", Allow},
        // invoices and payments: super_admin and admin write, headmaster reads
        {"adm1",
         "insert into public.fees (school_id, template_id, name, due_date) "
         "values ('{S1}', '{FT1}', 'Tuition', current_date)",
         Allow},
        {"head1",
         "insert into public.fees (school_id, template_id, name, due_date) "
         "values ('{S1}', '{FT1}', 'Tuition', current_date)",
         Deny},
        {"head1", "select 1 from public.payments where id = '{PA1}'", Allow},
        {"t1a", "select 1 from public.payments where id = '{PA1}'", Deny},
        {"adm1",
         "insert into public.payments (fee_assignment_id, amount, method, recorded_by) "
         "values ('{FA1}', 10, 'cash', '{adm1}')",
         Allow},
        {"adm1",
         "insert into public.payments (fee_assignment_id, amount, method, recorded_by) "
         "values ('{FA1}', 10, 'cash', '{sa1}')",
         Deny},
        {"head1",
         "insert into public.payments (fee_assignment_id, amount, method, recorded_by) "
         "values ('{FA1}', 10, 'cash', '{head1}')",
         Deny},
        // FA1 has a payment: money received is never cancelled away.
        {"adm1", "update public.fee_assignments set status = 'cancelled' where id = '{FA1}'", Deny},
        {"head1", "update public.fee_assignments set status = 'cancelled' where id = '{FA1}'", Deny},
        {"adm1", "update public.fee_assignments set final_amount = 1 where id = '{FA1}'", Deny},
        // calendar: super_admin and admin
        {"adm1", "insert into public.calendar_events (school_id, title) values ('{S1}', 'Play')", Allow},
        {"head1", "insert into public.calendar_events (school_id, title) values ('{S1}', 'Play')", Deny},
        {"head1", "update public.calendar_events set title = 'x' where id = '{E1}'", Deny},
        {"t1a", "select 1 from public.calendar_events where id = '{E1}'", Allow},
        // families and parents
        {"head1", "insert into public.families (school_id, display_name) values ('{S1}', 'New')", Allow},
        {"t1a", "insert into public.families (school_id, display_name) values ('{S1}', 'New')", Deny},
        {"t1a", "select 1 from public.families where id = '{F1}'", Deny},
        {"head1", "select 1 from public.parent_records where id = '{pr1}'", Allow},
        {"adm1", "insert into public.parent_records (school_id, family_id, full_name) values ('{S1}', '{F1}', 'P')",
         Allow},
        {"head1", "insert into public.parent_records (school_id, family_id, full_name) values ('{S1}', '{F1}', 'P')",
         Deny},
        {"head1", "update public.parent_records set phone = '1' where id = '{pr1}'", Deny},
        {"adm1", "delete from public.child_guardian_links where id = '{g1}'", Allow},
        {"head1", "delete from public.child_guardian_links where id = '{g1}'", Deny},
        // school, classes, children
        {"head1", "update public.schools set name = 'Renamed' where id = '{S1}'", Allow},
        {"t1a", "update public.schools set name = 'Renamed' where id = '{S1}'", Deny},
        {"head1", "insert into public.classes (school_id, name) values ('{S1}', 'New')", Allow},
        {"t1a", "insert into public.classes (school_id, name) values ('{S1}', 'New')", Deny},
        {"head1", "update public.children set family_id = '{F1}' where id = '{k1b}'", Allow},
        {"t1a", "update public.children set family_id = '{F1}' where id = '{k1a}'", Deny},
        {"head1", "update public.class_daily_log_config set track_milk = true where id = '{cfg1a}'", Allow},
        {"t1a", "update public.class_daily_log_config set track_milk = true where id = '{cfg1a}'", Deny},
        // columns the backend owns
        {"adm1", "update public.children set photo_url = 'x' where id = '{k1a}'", Deny},
        {"adm1", "update public.families set invite_code = 'CHOSEN12' where id = '{F1}'", Deny},
        {"adm1", "update public.user_profiles set avatar_url = 'x' where id = '{adm1}'", Deny},
        // staff roles: admin-like edit role, class and activity, never of or into super_admin
        {"head1", "update public.user_roles set role = 'temp_teacher', class_id = null where id = '{r_t1a}'", Allow},
        {"adm1", "update public.user_roles set is_active = false where id = '{r_t1b}'", Allow},
        {"adm1", "update public.user_roles set is_active = false where id = '{r_sa1}'", Deny},
        // nobody removes their own access, though another administrator would remain
        {"adm1", "update public.user_roles set is_active = false where id = '{r_adm1}'", Deny},
        {"head1", "update public.user_roles set is_active = false where id = '{r_head1}'", Deny},
        {"adm1", "update public.user_roles set role = 'super_admin' where id = '{r_t1a}'", Deny},
        {"adm1", "update public.user_roles set user_id = '{adm1}' where id = '{r_t1a}'", Deny},
        {"t1a", "update public.user_roles set role = 'admin' where id = '{r_t1a}'", Deny},
        {"adm1", "insert into public.user_roles (user_id, school_id, role) values ('{nobody}', '{S1}', 'admin')", Deny},
        // deleting: announcements by super_admin/admin, photos by admin-like
        {"adm1", "delete from public.announcements where id = '{A1}'", Allow},
        {"head1", "delete from public.announcements where id = '{A1}'", Deny},
        {"head1", "delete from public.photos where id = '{P1}'", Allow},
        {"t1a", "delete from public.photos where id = '{P1}'", Deny},
        {"t1a", "delete from public.photo_child_tags where id = '{tag1}'", Deny},
        {"adm1", "insert into public.photos (school_id, r2_key) values ('{S1}', 'k')", Deny},
        // invitations and audit
        {"head1", "select 1 from public.staff_invite_codes where id = '{SC1}'", Allow},
        {"t1a", "select 1 from public.staff_invite_codes where id = '{SC1}'", Deny},
        {"head1", "update public.staff_invite_codes set is_used = true where code = 'AAAA-1111'", Allow},
        {"t1a", "update public.staff_invite_codes set is_used = true where code = 'AAAA-1111'", Deny},
        {"adm1", "insert into public.staff_invite_codes (school_id, code, role) values ('{S1}', 'ZZZZ-9999', 'admin')",
         Deny},
        {"adm1",
         "insert into public.child_invite_codes (school_id, child_id, code, created_by) "
         "values ('{S1}', '{k1a}', 'NEWCODE1', '{adm1}')",
         Allow},
        {"adm1",
         "insert into public.child_invite_codes (school_id, child_id, code, created_by) "
         "values ('{S1}', '{k1a}', 'NEWCODE1', '{sa1}')",
         Deny},
        {"t1a",
         "insert into public.child_invite_codes (school_id, child_id, code, created_by) "
         "values ('{S1}', '{k1a}', 'NEWCODE1', '{t1a}')",
         Deny},
        {"head1", "select 1 from public.audit_log where school_id = '{S1}' limit 1", Allow},
        {"t1a", "select 1 from public.audit_log where school_id = '{S1}' limit 1", Deny},
        {"adm1", "insert into public.audit_log (school_id, table_name, action) values ('{S1}', 'x', 'INSERT')", Deny},
        {"adm1", "delete from public.audit_log where school_id = '{S1}'", Deny},
    });
}

// Three kinds of teacher are compared. t1a and tt1 reach {C1a} and are turned away from {C1b},
// while tnc, who is not held to one class, reads the log {L1b} and adds children to {C1b}. Reads
// of children, conditions, incidents and threads cross the class border, so a denial in this table
// says something about that one kind of row, not about the class in general.
TEST_F(AccessRules, ClassBoundTeachersReachTheirClass)
{
    // The daily log inserts change one value at a time. Child {k1a} with class {C1a} is accepted,
    // but the same child with {C1b} or with no class is refused, so child and class must both fit
    // the teacher. An upsert has to pass the insert rule and, where the row already exists, the
    // update rule too. For messages the column decides: t1a may set read_at on {M1p} but may not
    // change the body of that same row.
    check({
        // staff who may see a child of the family see its parents; only managers write
        {"t1a", "select 1 from public.parent_records where id = '{pr1}'", Allow},
        {"tt1", "select 1 from public.parent_records where id = '{pr1}'", Allow},
        {"t1b", "select 1 from public.parent_records where id = '{pr1}'", Deny},
        {"tnc", "select 1 from public.parent_records where id = '{pr1}'", Allow},
        {"t1a", "select 1 from public.parent_records where id = '{pr2}'", Deny},
        {"t1a", "update public.parent_records set phone = '1' where id = '{pr1}'", Deny},
        {"t1a", "insert into public.parent_records (school_id, family_id, full_name) values ('{S1}', '{F1}', 'P')",
         Deny},
        // daily logs and entries: own class only, for teacher and relief teacher alike
        {"t1a", "select 1 from public.daily_logs where id = '{L1a}'", Allow},
        {"t1a", "select 1 from public.daily_logs where id = '{L1b}'", Deny},
        {"tt1", "select 1 from public.daily_logs where id = '{L1a}'", Allow},
        {"tt1", "select 1 from public.daily_logs where id = '{L1b}'", Deny},
        {"tnc", "select 1 from public.daily_logs where id = '{L1b}'", Allow},
        {"t1a",
         "insert into public.daily_logs (child_id, school_id, class_id, log_date) "
         "values ('{k1a}', '{S1}', '{C1a}', current_date - 1)",
         Allow},
        {"t1a",
         "insert into public.daily_logs (child_id, school_id, class_id, log_date) "
         "values ('{k1b}', '{S1}', '{C1b}', current_date - 1)",
         Deny},
        {"t1a",
         "insert into public.daily_logs (child_id, school_id, class_id, log_date) "
         "values ('{k1a}', '{S1}', '{C1b}', current_date - 1)",
         Deny},
        {"t1a",
         "insert into public.daily_logs (child_id, school_id, class_id, log_date) "
         "values ('{k1a}', '{S1}', null, current_date - 1)",
         Deny},
        {"tnc",
         "insert into public.daily_logs (child_id, school_id, class_id, log_date) "
         "values ('{k1b}', '{S1}', '{C1b}', current_date - 1)",
         Allow},
        {"tt1",
         "insert into public.daily_logs (child_id, school_id, class_id, log_date, is_present) "
         "values ('{k1a}', '{S1}', '{C1a}', current_date, false) "
         "on conflict (child_id, log_date) do update set is_present = excluded.is_present",
         Allow},
        {"t1a",
         "insert into public.daily_logs (child_id, school_id, class_id, log_date, is_present) "
         "values ('{k1b}', '{S1}', '{C1b}', current_date, false) "
         "on conflict (child_id, log_date) do update set is_present = excluded.is_present",
         Deny},
        {"t1a", "update public.daily_logs set teacher_note = 'x' where id = '{L1b}'", Deny},
        {"t1a", "select 1 from public.sleep_entries where id = '{sl1b}'", Deny},
        {"tt1",
         "insert into public.sleep_entries (child_id, daily_log_id, sleep_start) values ('{k1a}', '{L1a}', now())",
         Allow},
        {"t1a",
         "insert into public.sleep_entries (child_id, daily_log_id, sleep_start) values ('{k1b}', '{L1b}', now())",
         Deny},
        {"adm1",
         "insert into public.nappy_entries (child_id, daily_log_id, entry_time, nappy_type) "
         "values ('{k1b}', '{L1a}', now(), 'wet')",
         Deny},
        {"t1a", "delete from public.sleep_entries where id = '{sl1a}'", Allow},
        {"t1a", "delete from public.sleep_entries where id = '{sl1b}'", Deny},
        // children: everyone on the staff reads the school, class-bound staff add to their class
        {"t1a", "select 1 from public.children where id = '{k1b}'", Allow},
        {"t1a", "select 1 from public.child_conditions where id = '{cond1b}'", Allow},
        {"t1a",
         "insert into public.children (school_id, class_id, first_name, last_name, date_of_birth) "
         "values ('{S1}', '{C1a}', 'New', 'Kid', '2022-01-01')",
         Allow},
        {"t1a",
         "insert into public.children (school_id, class_id, first_name, last_name, date_of_birth) "
         "values ('{S1}', '{C1b}', 'New', 'Kid', '2022-01-01')",
         Deny},
        {"tt1",
         "insert into public.children (school_id, class_id, first_name, last_name, date_of_birth) "
         "values ('{S1}', null, 'New', 'Kid', '2022-01-01')",
         Deny},
        {"tnc",
         "insert into public.children (school_id, class_id, first_name, last_name, date_of_birth) "
         "values ('{S1}', '{C1b}', 'New', 'Kid', '2022-01-01')",
         Allow},
        // supply requests: children of the class
        {"t1a", "select 1 from public.supply_requests where id = '{sr1b}'", Deny},
        {"t1a", "insert into public.supply_requests (school_id, child_id, item) values ('{S1}', '{k1a}', 'food')",
         Allow},
        {"t1a", "insert into public.supply_requests (school_id, child_id, item) values ('{S1}', '{k1b}', 'food')",
         Deny},
        {"tt1", "update public.supply_requests set is_fulfilled = true where id = '{sr1a}'", Allow},
        {"t1a", "update public.supply_requests set is_fulfilled = true where id = '{sr1b}'", Deny},
        // announcements: a class-bound teacher posts to the own class only
        {"t1a",
         "insert into public.announcements (school_id, class_id, title, body, created_by) "
         "values ('{S1}', '{C1a}', 't', 'b', '{t1a}')",
         Allow},
        {"t1a",
         "insert into public.announcements (school_id, class_id, title, body, created_by) "
         "values ('{S1}', null, 't', 'b', '{t1a}')",
         Deny},
        {"tt1",
         "insert into public.announcements (school_id, class_id, title, body, created_by) "
         "values ('{S1}', '{C1b}', 't', 'b', '{tt1}')",
         Deny},
        {"head1",
         "insert into public.announcements (school_id, class_id, title, body, created_by) "
         "values ('{S1}', null, 't', 'b', '{head1}')",
         Allow},
        {"head1",
         "insert into public.announcements (school_id, class_id, title, body, created_by) "
         "values ('{S1}', null, 't', 'b', '{adm1}')",
         Deny},
        {"t1a", "select 1 from public.announcements where id = '{A1b}'", Allow},
        // weekly plans: own class
        {"t1a",
         "insert into public.weekly_content (class_id, school_id, week_start, created_by) "
         "values ('{C1a}', '{S1}', date_trunc('week', current_date)::date + 7, '{t1a}')",
         Allow},
        {"t1a",
         "insert into public.weekly_content (class_id, school_id, week_start, created_by) "
         "values ('{C1b}', '{S1}', date_trunc('week', current_date)::date + 7, '{t1a}')",
         Deny},
        {"tt1", "update public.weekly_content set theme = 'Sea' where id = '{W1a}'", Allow},
        {"t1b", "update public.weekly_content set theme = 'Sea' where id = '{W1a}'", Deny},
        // incidents and threads stay school-wide
        {"t1a", "select 1 from public.incidents where id = '{I1}'", Allow},
        {"t1a", "select 1 from public.incident_children where id = '{ic1}'", Allow},
        {"t1a",
         "insert into public.incidents (child_id, school_id, occurred_at, description, action_taken, reported_by) "
         "values ('{k1b}', '{S1}', now(), 'd', 'a', '{t1a}')",
         Allow},
        {"t1a",
         "insert into public.incidents (child_id, school_id, occurred_at, description, action_taken, reported_by) "
         "values ('{k1b}', '{S1}', now(), 'd', 'a', '{t1b}')",
         Deny},
        {"t1a", "update public.incidents set description = 'x' where id = '{I1}'", Deny},
        {"t1a", "select 1 from public.message_threads where id = '{T1b}'", Allow},
        {"t1a", "update public.message_threads set is_closed = true where id = '{T1b}'", Allow},
        {"t1a", "insert into public.message_threads (school_id, subject, child_id) values ('{S1}', 's', '{k1b}')",
         Allow},
        {"t1a", "insert into public.messages (thread_id, sender_id, body) values ('{T1b}', '{t1a}', 'b')", Allow},
        {"t1a", "insert into public.messages (thread_id, sender_id, body) values ('{T1b}', '{t1b}', 'b')", Deny},
        {"t1a", "update public.messages set read_at = now() where id = '{M1p}'", Allow},
        {"t1a", "update public.messages set read_at = now() where id = '{M1}'", Deny},
        {"t1a", "update public.messages set body = 'edited' where id = '{M1p}'", Deny},
        {"t1a", "select 1 from public.user_profiles where id = '{par1}'", Allow},
    });
}

// Denials come in two sorts here. {k1b}, {A1b} and {T1b} are refused beside a counterpart that
// par1 may read ({k1a}, {A1}, {T1}), which shows where the border between children runs. The
// parent record, the daily log, the calendar event, the supply request and the fee assignment have
// no allowed counterpart: par1 gets none of the rows tried from those tables.
TEST_F(AccessRules, ParentsSeeTheirOwnChildrenOnly)
{
    // Only two writes are allowed in this table, a message in {T1} sent under the parent's own id
    // and the read mark on {M1}. The read marks mirror those of the teacher: par1 may mark {M1}
    // and not {M1p}, while t1a may mark {M1p} and not {M1}.
    check({
        {"par1", "select 1 from public.children where id = '{k1a}'", Allow},
        {"par1", "select 1 from public.children where id = '{k1b}'", Deny},
        {"par1", "select 1 from public.child_allergies where id = '{al1a}'", Allow},
        {"par1", "select 1 from public.families where id = '{F1}'", Allow},
        {"par1", "select 1 from public.parent_records where id = '{pr1}'", Deny},
        {"par1", "select 1 from public.daily_logs where id = '{L1a}'", Deny},
        {"par1", "select 1 from public.schools where id = '{S1}'", Allow},
        {"par1", "select 1 from public.classes where id = '{C1a}'", Allow},
        {"par1", "select 1 from public.user_roles where id = '{r_par1}'", Allow},
        {"par1", "select 1 from public.user_roles where id = '{r_t1a}'", Deny},
        // an incident about another child that theirs was involved in, and only their child's line
        {"par1", "select 1 from public.incidents where id = '{I1}'", Allow},
        {"par1", "select 1 from public.incident_children where id = '{ic1}'", Allow},
        {"par1", "select 1 from public.announcements where id = '{A1}'", Allow},
        {"par1", "select 1 from public.announcements where id = '{A1b}'", Deny},
        {"par1", "select 1 from public.photos where id = '{P1}'", Allow},
        {"par1", "select 1 from public.message_threads where id = '{T1}'", Allow},
        {"par1", "select 1 from public.message_threads where id = '{T1b}'", Deny},
        {"par1", "select 1 from public.messages where id = '{M1}'", Allow},
        {"par1", "select 1 from public.user_profiles where id = '{t1a}'", Allow},
        {"par1", "select 1 from public.user_profiles where id = '{head1}'", Deny},
        {"par1", "select 1 from public.calendar_events where id = '{E1}'", Deny},
        {"par1", "select 1 from public.supply_requests where id = '{sr1a}'", Deny},
        {"par1", "select 1 from public.fee_assignments where id = '{FA1}'", Deny},
        {"par1", "insert into public.messages (thread_id, sender_id, body) values ('{T1}', '{par1}', 'Thanks')", Allow},
        {"par1", "insert into public.messages (thread_id, sender_id, body) values ('{T1b}', '{par1}', 'Hi')", Deny},
        {"par1", "update public.messages set read_at = now() where id = '{M1}'", Allow},
        {"par1", "update public.messages set read_at = now() where id = '{M1p}'", Deny},
        {"par1", "update public.message_threads set is_closed = true where id = '{T1}'", Deny},
        {"par1", "insert into public.message_threads (school_id, subject) values ('{S1}', 's')", Deny},
        {"par1",
         "insert into public.children (school_id, class_id, first_name, last_name, date_of_birth) "
         "values ('{S1}', null, 'X', 'Y', '2022-01-01')",
         Deny},
        {"par1",
         "insert into public.daily_logs (child_id, school_id, class_id, log_date) "
         "values ('{k1a}', '{S1}', '{C1a}', current_date - 1)",
         Deny},
        {"par1",
         "insert into public.incidents (child_id, school_id, occurred_at, description, action_taken, reported_by) "
         "values ('{k1a}', '{S1}', now(), 'd', 'a', '{par1}')",
         Deny},
        {"par1", "update public.children set first_name = 'x' where id = '{k1a}'", Deny},
    });
}

// Three different states must all lead to no access: no user in the claims (anon), a role row that
// is switched off (ex1, par2) and no role row at all (nobody). The allowed cases prove that ex1
// and nobody really are signed in, since each still reads a row of its own. Without them, broken
// claims would pass as a correct denial.
TEST_F(AccessRules, AnonymousAndInactiveRowsGetNothing)
{
    // The anonymous update and delete may be refused outright or match no row. The anonymous
    // inserts are held to 42501, as in the other tables.
    check({
        {"anon", "select 1 from public.schools where id = '{S1}'", Deny},
        {"anon", "select 1 from public.children where id = '{k1a}'", Deny},
        {"anon", "select 1 from public.user_profiles where id = '{adm1}'", Deny},
        {"anon", "insert into public.classes (school_id, name) values ('{S1}', 'x')", Deny},
        {"anon", "insert into public.user_profiles (id, full_name) values ('{nobody}', 'x')", Deny},
        {"anon", "update public.schools set name = 'x' where id = '{S1}'", Deny},
        {"anon", "delete from public.calendar_events where id = '{E1}'", Deny},
        // an administrator whose only role row is inactive
        {"ex1", "select 1 from public.children where id = '{k1a}'", Deny},
        {"ex1", "select 1 from public.families where id = '{F1}'", Deny},
        {"ex1", "select 1 from public.audit_log where school_id = '{S1}' limit 1", Deny},
        {"ex1", "update public.schools set name = 'x' where id = '{S1}'", Deny},
        {"ex1", "insert into public.classes (school_id, name) values ('{S1}', 'x')", Deny},
        {"ex1", "select 1 from public.user_roles where id = '{r_ex1}'", Allow},
        {"ex1", "select 1 from public.user_roles where id = '{r_adm1}'", Deny},
        // a parent whose role row is inactive keeps no access through the guardian link
        {"par2", "select 1 from public.children where id = '{k1b}'", Deny},
        {"par2", "select 1 from public.schools where id = '{S1}'", Deny},
        // an account without any role row: only its own profile
        {"nobody", "select 1 from public.user_profiles where id = '{nobody}'", Allow},
        {"nobody", "update public.user_profiles set full_name = 'Me' where id = '{nobody}'", Allow},
        {"nobody", "update public.user_profiles set full_name = 'You' where id = '{adm1}'", Deny},
        {"nobody", "insert into public.user_profiles (id, full_name) values ('{new1}', 'Someone else')", Deny},
        {"nobody", "select 1 from public.children where id = '{k1a}'", Deny},
        {"nobody", "select 1 from public.schools where id = '{S1}'", Deny},
    });
}

// Six inserts of the same fee and child differ in the status and in who sends them. Leaving the
// status out or giving 'pending' is accepted, the four other values are refused, and sa1 sends two
// of those to show that the highest role is not exempt. Repeating the pair ({FE1}, {k1b}) works
// only because check() rolls each case back: the table holds a fee and a child together once.
TEST_F(AccessRules, ASignedInUsersNewLineStartsPending)
{
    check({
        {"adm1",
         "insert into public.fee_assignments (fee_id, child_id, base_amount, final_amount) "
         "values ('{FE1}', '{k1b}', 100, 100)",
         Allow},
        {"adm1",
         "insert into public.fee_assignments (fee_id, child_id, base_amount, final_amount, status) "
         "values ('{FE1}', '{k1b}', 100, 100, 'pending')",
         Allow},
        {"adm1",
         "insert into public.fee_assignments (fee_id, child_id, base_amount, final_amount, status) "
         "values ('{FE1}', '{k1b}', 100, 100, 'paid')",
         Deny},
        {"adm1",
         "insert into public.fee_assignments (fee_id, child_id, base_amount, final_amount, status) "
         "values ('{FE1}', '{k1b}', 100, 100, 'partial')",
         Deny},
        {"sa1",
         "insert into public.fee_assignments (fee_id, child_id, base_amount, final_amount, status) "
         "values ('{FE1}', '{k1b}', 100, 100, 'cancelled')",
         Deny},
        {"sa1",
         "insert into public.fee_assignments (fee_id, child_id, base_amount, final_amount, status) "
         "values ('{FE1}', '{k1b}', 100, 100, 'overdue')",
         Deny},
    });
    // The service role (imports, repairs) writes what it is given.
    const PgResult service = m_session->asRequest(
        "service_role", R"({"role":"service_role"})",
        AccessFixture::expand(
            "insert into public.fee_assignments (fee_id, child_id, base_amount, final_amount, status) "
            "values ('{FE1}', '{k1b}', 100, 100, 'paid') returning status"));
    // The status is read back with returning, so this also shows that the value was stored as sent
    // and not quietly turned into 'pending'.
    ASSERT_TRUE(service.ok) << service.message;
    EXPECT_EQ(service.text(), "paid");
}

// Two administrators, each deactivating the other in a transaction of its
// own: the second waits for the first and is refused once it has committed.
TEST_F(AccessRules, TwoAdministratorsRemovingEachOtherLeaveOne)
{
    // adm1 and head1 (made an administrator) are the school's only active ones.
    execOk("update public.user_roles set role = 'admin' where id = '{r_head1}'");
    // No transaction is open on m_session, so both updates are committed at once. Left
    // uncommitted, they would be invisible to the two sessions below and their row locks would
    // hold those sessions up.
    execOk("update public.user_roles set is_active = false where id = '{r_sa1}'");
    PgSession first = m_session->another();
    PgSession second = m_session->another();
    // Both transactions are open before either of them writes, and each acts as the administrator
    // whom the other one is about to deactivate.
    first.beginAs("authenticated", AccessFixture::claims("adm1"));
    second.beginAs("authenticated", AccessFixture::claims("head1"));

    const PgResult one = first.exec(
        AccessFixture::expand("update public.user_roles set is_active = false where id = '{r_head1}'"));
    ASSERT_TRUE(one.ok) << one.message;
    EXPECT_EQ(one.affected, 1);
    // Sent without waiting for the answer. A plain exec() could block here for good, because the
    // commit that would release it comes from this same thread a few lines later.
    second.send(AccessFixture::expand("update public.user_roles set is_active = false where id = '{r_adm1}'"));
    // The second update has run, or waits for a lock: either way it started
    // before the first commits.
    letItRunOrBlock(*m_session, second);
    // The wait above may also have run out of time. Going on then would prove nothing about two
    // transactions that overlap, so the test stops here.
    ASSERT_TRUE(second.finished() || waitsForALock(*m_session, second));
    // The commit releases the locks of the first transaction. Only now can receive() count on
    // getting an answer from a second one that was waiting.
    first.execOk("commit");
    const PgResult two = second.receive();
    // Commit serves for both outcomes: PostgreSQL turns the commit of a failed transaction into a
    // rollback. Had the second update gone through, it would become permanent here and show in the
    // count below.
    second.exec("commit");

    EXPECT_FALSE(two.ok && two.affected == 1) << "both administrators deactivated";
    EXPECT_EQ(two.sqlState, "42501") << two.message;
    // Counted from the committed rows: sa1 was switched off in the preparation and head1 by the
    // first session, which leaves adm1. A count of 0 would mean that both changes went through.
    EXPECT_EQ(execOk("select count(*) from public.user_roles where school_id = '{S1}' and is_active "
                     "and role in ('admin', 'super_admin')")
                  .text(),
              "1");
}

// Searched for inside the error message, so it has to match the wording of the database. The state
// 42501 alone is not enough to go by, since row security and missing rights use it too, and a case
// could then pass although a different rule had refused it.
constexpr const char *kLastAdministrator = "The last administrator of a school cannot be removed";

// Taking an administrator's role row away, one change at a time: "the
// administrators" are the active admin and super_admin rows (sa1, adm1; ex1
// is an inactive admin). An account is deleted as the server deletes it.
TEST_F(AccessRules, AnAdministratorGoesOnlyWhileAnotherStays)
{
    // The setup text is cut at each semicolon, so a statement in it must not hold one inside a
    // literal. The loop looks at the first character of role and account, which means these fields
    // have to be strings and can never be null.
    struct Case {
        const char *label;
        const char *setup; // statements as the test's own user, in the same transaction
        const char *role; // empty: the test's own user (below row security)
        const char *account;
        const char *sql;
        bool refused;
    };
    // Takes sa1 out of the count, which leaves adm1 as the last active administrator of {S1}.
    const char *ownerInactive = "update public.user_roles set is_active = false where id = '{r_sa1}'";
    // Rows are counted per school. With adm1 also in {S2}, deleting the account leaves sa1 in {S1}
    // and adm2 in {S2} and is allowed. Once adm2 is inactive, {S2} would be left with nobody, so
    // the same deletion is refused although {S1} still has sa1. Inactive administrators and
    // headmasters never counted, so their accounts may go while adm1 stands alone. Deleting the
    // school itself is let through even though its last administrator goes with it.
    const std::vector<Case> cases{
        {"an admin deletes their account while the owner stays", "", "auth_admin", "adm1",
         "delete from auth.users where id = '{adm1}'", false},
        {"the last active admin deletes their account; the inactive one does not count", ownerInactive, "auth_admin",
         "adm1", "delete from auth.users where id = '{adm1}'", true},
        {"the owner is an administrator too", "update public.user_roles set is_active = false where id = '{r_adm1}'",
         "auth_admin", "sa1", "delete from auth.users where id = '{sa1}'", true},
        {"an inactive admin's account goes", ownerInactive, "auth_admin", "ex1",
         "delete from auth.users where id = '{ex1}'", false},
        {"a headmaster's account goes", ownerInactive, "auth_admin", "head1",
         "delete from auth.users where id = '{head1}'", false},
        {"the last admin's role row deleted directly", ownerInactive, "", "adm1",
         "delete from public.user_roles where id = '{r_adm1}'", true},
        {"the last admin's profile deleted", ownerInactive, "", "adm1",
         "delete from public.user_profiles where id = '{adm1}'", true},
        {"the last admin deactivates their own row", ownerInactive, "authenticated", "adm1",
         "update public.user_roles set is_active = false where id = '{r_adm1}'", true},
        {"a school deleted takes its administrators",
         "delete from public.payments; delete from public.fee_assignments; delete from public.fees; "
         "update public.user_roles set is_active = false where id = '{r_sa1}'",
         "", "adm1", "delete from public.schools where id = '{S1}'", false},
        {"an administrator of two schools, each keeping another",
         "insert into public.user_roles (user_id, school_id, "
         "role) values ('{adm1}', '{S2}', 'admin')",
         "auth_admin", "adm1", "delete from auth.users where id = '{adm1}'", false},
        {"an administrator of two schools, the last one of the second",
         "insert into public.user_roles (user_id, school_id, role) values ('{adm1}', '{S2}', 'admin'); "
         "update public.user_roles set is_active = false where id = '{r_adm2}'",
         "auth_admin", "adm1", "delete from auth.users where id = '{adm1}'", true},
        {"the service role is not held", ownerInactive, "", "", "delete from public.user_roles where id = '{r_adm1}'",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Setup, role, claims and the statement under test share one transaction, so a single
        // rollback undoes the rows and puts the role and the claims back as well.
        execOk("begin");
        // Splitting "a; b" gives "a" and " b". Pieces that are empty or hold only spaces are
        // skipped, so a trailing semicolon does no harm.
        std::stringstream setup(c.setup);
        for (std::string statement; std::getline(setup, statement, ';');)
            if (statement.find_first_not_of(' ') != std::string::npos)
                execOk(statement);
        // The role changes only after the setup has run, because the setup needs the wider rights
        // of the test's own user. "set local" ends with the transaction, so the next case starts
        // with the original role again.
        if (*c.role)
            execOk(std::string("set local role ") + c.role);
        // The claims travel as a parameter because execOk() expands names in the SQL text and
        // would take the braces of the JSON for a name. The last argument, true, limits the
        // setting to this transaction.
        if (*c.account)
            execOk("select set_config('request.jwt.claims', $1, true)", {AccessFixture::claims(c.account)});
        // Run with exec(), since a refusal is an expected outcome here and has to come back as a
        // result.
        const PgResult result = exec(c.sql);
        if (c.refused) {
            EXPECT_EQ(result.sqlState, "42501") << result.message;
            EXPECT_NE(result.message.find(kLastAdministrator), std::string::npos) << result.message;
        } else {
            EXPECT_TRUE(result.ok) << result.sqlState << " " << result.message;
            // PostgreSQL counts only the rows the statement names. Rows that go along through
            // foreign keys are left out, so even deleting a whole school reports 1.
            EXPECT_EQ(result.affected, 1);
        }
        // Needed after a refusal too: a failed statement leaves the transaction unusable until it
        // is rolled back, and the next case could not begin.
        execOk("rollback");
    }
}

// Two administrators, each taking a way that removes an administrator, in
// transactions of their own: adm1 goes first, head1 (made an administrator)
// second, and whatever the pair the school keeps exactly one.
enum class Way { Deactivate, Demote, DeleteAccount };

// The order is part of the case. first is taken by adm1 and committed, second by head1 while the
// first is still open.
struct WayPair {
    Way first;
    Way second;
};

// Declared ahead because PrintTo() below already uses it.
std::string wayName(Way way);

// GoogleTest finds this overload through the namespace of the type. Without it a failing case
// would print the parameter as raw bytes.
void PrintTo(const WayPair &pair, std::ostream *out)
{
    *out << wayName(pair.first) << " then " << wayName(pair.second);
}

// The results also become parts of test names, where GoogleTest takes only letters, digits and
// underscores, so a new name must not contain spaces. The switch has no default, which lets a
// compiler warn when a value is added to Way and forgotten here.
std::string wayName(Way way)
{
    switch (way) {
    case Way::Deactivate:
        return "Deactivate";
    case Way::Demote:
        return "Demote";
    case Way::DeleteAccount:
        return "DeleteAccount";
    }
    return {};
}

// Sessions that each take a way, in transactions of their own.
class RacingSessions : public FixtureTest {
protected:
    // `who` takes `way` against `other` (an account is only ever one's own).
    static void begin(PgSession &session, Way way, const std::string &who)
    {
        // An account is deleted under the database role auth_admin, the two other ways run as an
        // ordinary signed-in user. The claims name the acting person in both cases, so the
        // database can tell who is behind the deletion.
        session.beginAs(way == Way::DeleteAccount ? "auth_admin" : "authenticated", AccessFixture::claims(who));
    }
    // Builds the name of the role row from the account: other = "head1" gives {r_head1}, which
    // expand() turns into the id. Deactivate and Demote act on the row of other and do not use
    // who. DeleteAccount is the reverse, it removes the account of who and ignores other, so
    // callers may pass an empty string there.
    static std::string statement(Way way, const std::string &who, const std::string &other)
    {
        switch (way) {
        case Way::Deactivate:
            return AccessFixture::expand("update public.user_roles set is_active = false where id = '{r_" + other +
                                         "}'");
        case Way::Demote:
            return AccessFixture::expand("update public.user_roles set role = 'teacher' where id = '{r_" + other +
                                         "}'");
        case Way::DeleteAccount:
            return AccessFixture::expand("delete from auth.users where id = '{" + who + "}'");
        }
        return {};
    }
};

// Adds nothing of its own. It joins the session helpers with the parameter, so that TEST_P can
// hand each pair of ways to the same body.
class AdministratorsRacing : public RacingSessions, public ::testing::WithParamInterface<WayPair> { };

// The second session is not always refused, and the body allows for that. After Deactivate by
// adm1, head1 is about to remove the only administrator left and has to be stopped. After
// DeleteAccount by adm1, the role row that head1 wants to change is already gone, so the statement
// can succeed without touching anything. What must hold for each pair is the final count.
TEST_P(AdministratorsRacing, TheSchoolKeepsExactlyOne)
{
    const WayPair ways = GetParam();
    // Committed straight away, like the next update, so both racing sessions start from the same
    // state: adm1 and head1 are the only active administrators of {S1}.
    execOk("update public.user_roles set role = 'admin' where id = '{r_head1}'");
    execOk("update public.user_roles set is_active = false where id = '{r_sa1}'");
    PgSession first = m_session->another();
    PgSession second = m_session->another();
    begin(first, ways.first, "adm1");
    begin(second, ways.second, "head1");

    const PgResult one = first.exec(statement(ways.first, "adm1", "head1"));
    // If the first way does not go through there is no race to judge, so the test ends here.
    ASSERT_TRUE(one.ok) << one.message;
    EXPECT_EQ(one.affected, 1);
    // Must not wait for the answer, because the second session may be blocked until this thread
    // commits the first.
    second.send(statement(ways.second, "head1", "adm1"));
    // The second has run, or waits for a lock: either way it started before
    // the first commits.
    letItRunOrBlock(*m_session, second);
    ASSERT_TRUE(second.finished() || waitsForALock(*m_session, second));
    first.execOk("commit");
    const PgResult two = second.receive();
    // A successful second way is committed on purpose. Rolled back, it could not spoil the count
    // below, and a rule that failed to hold would go unnoticed.
    second.exec(two.ok ? "commit" : "rollback");
    if (!two.ok) {
        // A refusal counts only with the wording of the rule. A transaction aborted for a deadlock
        // also comes back as not ok, but with another message, and fails here.
        EXPECT_NE(two.message.find(kLastAdministrator), std::string::npos) << two.message;
    }

    // Of the two administrators one is taken away by the first way. A count of 0 would mean that
    // the second way got past the rule, a count of 2 that the first one had left no trace.
    EXPECT_EQ(execOk("select count(*) from public.user_roles where school_id = '{S1}' and is_active "
                     "and role in ('admin', 'super_admin')")
                  .text(),
              "1");
}

// Three ways in either position make nine pairs, written out by hand. A value added to Way is not
// picked up by itself: with a fourth one the list would have to grow to sixteen.
INSTANTIATE_TEST_SUITE_P(EveryPairOfWays, AdministratorsRacing,
                         ::testing::ValuesIn(std::vector<WayPair>{
                             {Way::Deactivate, Way::Deactivate},
                             {Way::Deactivate, Way::Demote},
                             {Way::Deactivate, Way::DeleteAccount},
                             {Way::Demote, Way::Deactivate},
                             {Way::Demote, Way::Demote},
                             {Way::Demote, Way::DeleteAccount},
                             {Way::DeleteAccount, Way::Deactivate},
                             {Way::DeleteAccount, Way::Demote},
                             {Way::DeleteAccount, Way::DeleteAccount},
                         }),
                         [](const ::testing::TestParamInfo<WayPair> &pair) {
                             // Produces names such as DeactivateThenDemote. They have to differ
                             // from each other, which they do as long as no pair is listed twice.
                             return wayName(pair.param.first) + "Then" + wayName(pair.param.second);
                         });

// adm1 deletes their account while the owner (sa1) deactivates or demotes
// adm1's role row; meanwhile a refresh of adm1's session holds its token row,
// so the deletion stops on its way. Whichever goes first, the other waits for
// it, not for a lock the first waits on: neither is aborted, and the account
// is gone.
struct DeletionAndChange {
    // Only Deactivate and Demote make sense here. The change is carried out by sa1, so
    // DeleteAccount would remove the account of sa1 and never touch the role row of adm1.
    Way change;
    bool deletionFirst;
};

// Gives a readable parameter in failure output, for example "Demote after the deletion".
void PrintTo(const DeletionAndChange &pair, std::ostream *out)
{
    *out << wayName(pair.change) << (pair.deletionFirst ? " after the deletion" : " before the deletion");
}

class AnAccountDeletedWhileItsRoleChanges : public RacingSessions,
                                            public ::testing::WithParamInterface<DeletionAndChange> { };

// Three transactions overlap. refresh holds the token row, deletion stops at that row, and change
// works on the role row of adm1. The parameter decides whether deletion or change starts first,
// and refresh lets go only when both have started. Statements are sent and collected by one
// thread, so the order of receive() and commit matters: asking for an answer that depends on a
// commit not yet sent would hang the test.
TEST_P(AnAccountDeletedWhileItsRoleChanges, OneOutcomeWithoutADeadlock)
{
    const DeletionAndChange ways = GetParam();
    // The database makes up the session id, so it is read back and passed on as a parameter to the
    // token insert. Both rows are committed at once, otherwise the refresh session could not see
    // the token to lock it.
    const std::string session = execOk("insert into auth.sessions (user_id) values ('{adm1}') returning id").text();
    execOk("insert into auth.refresh_tokens (token_hash, user_id, session_id) values ('held', '{adm1}', $1)",
           {session});
    PgSession refresh = m_session->another();
    PgSession deletion = m_session->another();
    PgSession change = m_session->another();
    refresh.execOk("begin");
    // Locks the token row until the commit further down. A deletion that has to remove this row
    // cannot finish before that.
    refresh.execOk(AccessFixture::expand("select 1 from auth.refresh_tokens where user_id = '{adm1}' for update"));
    begin(deletion, Way::DeleteAccount, "adm1");
    begin(change, ways.change, "sa1");
    // The last argument stays empty because DeleteAccount looks only at the account that acts.
    const std::string deleteSql = statement(Way::DeleteAccount, "adm1", "");
    const std::string changeSql = statement(ways.change, "sa1", "adm1");
    // Returns once the statement has ended or is blocked. Whatever is sent next has therefore
    // started later, and this is what fixes the order of the two sessions without guessing at
    // sleep times.
    const auto startAndWait = [&](PgSession &one, const std::string &sql) {
        one.send(sql);
        letItRunOrBlock(*m_session, one);
    };
    if (ways.deletionFirst) {
        startAndWait(deletion, deleteSql);
        // If the deletion were not held up here, it would already be over before the change starts
        // and the two would never meet.
        ASSERT_TRUE(waitsForALock(*m_session, deletion)); // for the token row
        startAndWait(change, changeSql);
    } else {
        // In this order the change meets no rival yet. The deletion follows and comes to a halt
        // either behind the change or at the token row.
        startAndWait(change, changeSql);
        startAndWait(deletion, deleteSql);
    }
    ASSERT_TRUE(change.finished() || waitsForALock(*m_session, change));
    // Checked in both orders. The deletion must still be under way when the token row is released,
    // or the case would pass without any overlap.
    ASSERT_TRUE(waitsForALock(*m_session, deletion));
    // Whichever waits for the other, the first to end lets the other go on.
    if (change.finished()) {
        // A change that has ended still keeps its locks until it is committed, and the deletion
        // may be waiting for exactly those. It is therefore collected and committed before
        // anything is asked of the deletion.
        const PgResult changed = change.receive();
        EXPECT_TRUE(changed.ok) << changed.sqlState << " " << changed.message;
        change.exec(changed.ok ? "commit" : "rollback");
    }
    // Frees the token row. With the change already committed, or itself waiting behind the
    // deletion, nothing else should now stand in the way of the deletion.
    refresh.execOk("commit");
    const PgResult deleted = deletion.receive();
    deletion.exec(deleted.ok ? "commit" : "rollback");
    // PostgreSQL breaks a deadlock by aborting one of the transactions, which would show here, or
    // in the result of the change, as a failed statement with its state in the output.
    EXPECT_TRUE(deleted.ok) << deleted.sqlState << " " << deleted.message;
    EXPECT_EQ(deleted.affected, 1);
    if (ways.deletionFirst) {
        // With the deletion first, the answer of the change can only be relied on after the
        // deletion has been committed, so it is collected last.
        const PgResult changed = change.receive();
        change.exec(changed.ok ? "commit" : "rollback");
        EXPECT_TRUE(changed.ok) << changed.sqlState << " " << changed.message;
        EXPECT_EQ(changed.affected, 0); // the row went with the account
    }
    EXPECT_EQ(execOk("select count(*) from auth.users where id = '{adm1}'").text(), "0");
    // The role row is checked as well as the account, since a change that got in between must not
    // leave a role behind for a user who no longer exists.
    EXPECT_EQ(execOk("select count(*) from public.user_roles where user_id = '{adm1}'").text(), "0");
}

// Two kinds of change in two orders make the four cases. The generated names read like
// DemoteBeforeTheDeletion.
INSTANTIATE_TEST_SUITE_P(DeactivateOrDemote, AnAccountDeletedWhileItsRoleChanges,
                         ::testing::ValuesIn(std::vector<DeletionAndChange>{
                             {Way::Deactivate, true},
                             {Way::Demote, true},
                             {Way::Deactivate, false},
                             {Way::Demote, false},
                         }),
                         [](const ::testing::TestParamInfo<DeletionAndChange> &pair) {
                             return wayName(pair.param.change) +
                                 (pair.param.deletionFirst ? "AfterTheDeletion" : "BeforeTheDeletion");
                         });

// adm1 and adm2 administer both schools (sa1 too), their role rows found in
// opposite orders. With S1's lock held elsewhere both deletions queue; once it
// is free, neither may be aborted for holding the other's next school.
TEST_F(AccessRules, TwoAdministratorsOfTwoSchoolsDeleteTheirAccountsAtOnce)
{
    // With these rows each of the two schools has adm1, adm2 and sa1 as administrators. Both
    // accounts can go and sa1 still remains in each school, so the rule about the last
    // administrator stays out of the way and only the locking is tried.
    execOk("insert into public.user_roles (user_id, school_id, role) values "
           "('{adm1}', '{S2}', 'admin'), ('{adm2}', '{S1}', 'admin'), ('{sa1}', '{S2}', 'super_admin')");
    PgSession holder = m_session->another();
    PgSession first = m_session->another();
    PgSession second = m_session->another();
    holder.execOk("begin");
    // Has to produce the same key as the lock the database takes for a school, that is, the same
    // text in front of the id and the same hash with seed 0. With another key the deletions would
    // not queue and the check in waitForLock would fail. A lock of this kind is held until its
    // transaction ends, so the holder's commit is what frees it.
    holder.execOk(
        AccessFixture::expand("select pg_advisory_xact_lock(hashtextextended('school administrators ' || '{S1}', 0))"));
    // Makes sure that a deletion is really queued before the next step. An ASSERT inside a lambda
    // leaves only the lambda, not the test, and requires that the lambda returns nothing.
    const auto waitForLock = [&](PgSession &session) {
        letItRunOrBlock(*m_session, session);
        ASSERT_TRUE(waitsForALock(*m_session, session));
    };
    first.beginAs("auth_admin", AccessFixture::claims("adm1"));
    second.beginAs("auth_admin", AccessFixture::claims("adm2"));
    first.send(AccessFixture::expand("delete from auth.users where id = '{adm1}'"));
    waitForLock(first);
    // Sent only after the first deletion is known to be waiting, so both stand in the queue when
    // the lock is freed.
    second.send(AccessFixture::expand("delete from auth.users where id = '{adm2}'"));
    waitForLock(second);
    holder.execOk("commit");

    // The deletion that queued first is collected and committed first. The second may need locks
    // that the first keeps until its commit, so asking for the second answer earlier could wait
    // forever.
    const PgResult one = first.receive();
    first.exec(one.ok ? "commit" : "rollback");
    const PgResult two = second.receive();
    second.exec(two.ok ? "commit" : "rollback");
    // Both have to succeed. Two sessions that each held one school and waited for the other would
    // end in a deadlock, and PostgreSQL would abort one of them.
    EXPECT_TRUE(one.ok) << one.sqlState << " " << one.message;
    EXPECT_TRUE(two.ok) << two.sqlState << " " << two.message;
    EXPECT_EQ(execOk("select count(*) from auth.users where id in ('{adm1}', '{adm2}')").text(), "0");
}

// December's fees of S1: the all-classes tuition (FT1), Class A's own
// tuition, an extra, and Class A's tuition for January. k1a has the
// all-classes tuition for December; k1b had it, cancelled.
class OneTuitionAMonth : public FixtureTest {
protected:
    // Written out in full because these names are not in kNames. The fourth group is 9000 where
    // the fixture's own ids have 8000, so the two ranges cannot collide. The templates end in 1
    // and 2, the fees in 11 to 14, and the tests below continue with other endings.
    static constexpr const char *kClassTuition = "00000000-0000-4000-9000-000000000001";
    static constexpr const char *kExtra = "00000000-0000-4000-9000-000000000002";
    static constexpr const char *kAllDecember = "00000000-0000-4000-9000-000000000011";
    static constexpr const char *kClassDecember = "00000000-0000-4000-9000-000000000012";
    static constexpr const char *kExtraDecember = "00000000-0000-4000-9000-000000000013";
    static constexpr const char *kClassJanuary = "00000000-0000-4000-9000-000000000014";

    void SetUp() override
    {
        // Has to come first: it creates the session that execOk() uses and loads the rows behind
        // {S1}, {C1a} and {FT1}.
        FixtureTest::SetUp();
        // The category is what separates the two templates for the rule under test: lines of a
        // 'tuition' template count towards the one tuition a month, lines of an 'extra' do not.
        execOk(std::string("insert into public.fee_templates (id, school_id, class_id, name, base_amount, category) "
                           "values ('") +
               kClassTuition + "', '{S1}', '{C1a}', 'Class A tuition', 900, 'tuition'), ('" + kExtra +
               "', '{S1}', null, 'Outing', 50, 'extra')");
        // The three December fees share the due date and the period and differ in the template.
        // The January fee uses the same template as the class fee for December, so comparing those
        // two isolates the month.
        execOk(std::string("insert into public.fees (id, school_id, template_id, name, due_date, "
                           "billing_period_start, billing_period_end) values ") +
               "('" + kAllDecember + "', '{S1}', '{FT1}', 'Tuition', '2026-12-07', '2026-12-01', '2026-12-31'), " +
               "('" + kClassDecember + "', '{S1}', '" + kClassTuition +
               "', 'Class A tuition', '2026-12-07', '2026-12-01', '2026-12-31'), " + "('" + kExtraDecember +
               "', '{S1}', '" + kExtra + "', 'Outing', '2026-12-07', '2026-12-01', '2026-12-31'), " + "('" +
               kClassJanuary + "', '{S1}', '" + kClassTuition +
               "', 'Class A tuition', '2027-01-07', '2027-01-01', '2027-01-31')");
    }
    static std::string line(const char *fee, const char *child)
    {
        return AccessFixture::expand(
            std::string("insert into public.fee_assignments (fee_id, child_id, base_amount, final_amount) values ('") +
            fee + "', '{" + child + "}', 100, 100)");
    }
    // k1a has the all-classes tuition for December; k1b had it, cancelled.
    void billDecember()
    {
        // Written directly as the test's own user, because a signed-in user may not insert a line
        // that is already cancelled. No transaction is open, so both lines stay for the rest of
        // the test.
        execOk(std::string("insert into public.fee_assignments (fee_id, child_id, base_amount, final_amount, "
                           "status) values ('") +
               kAllDecember + "', '{k1a}', 1000, 1000, 'pending'), ('" + kAllDecember +
               "', '{k1b}', 1000, 1000, 'cancelled')");
    }
    // Refused with the SQL state and a message holding text, or else written.
    static void expectRefused(const PgResult &result, const char *state, const char *text)
    {
        // The text is needed beside the state. 23505 is raised by the tuition rule and by ordinary
        // unique keys alike, and only the message tells which of them refused.
        EXPECT_EQ(result.sqlState, state) << result.message;
        EXPECT_NE(result.message.find(text), std::string::npos) << result.message;
    }
    static void expectWritten(const PgResult &result)
    {
        EXPECT_TRUE(result.ok) << result.sqlState << " " << result.message;
        EXPECT_EQ(result.affected, 1);
    }
    // Two administrators send a line each at the same moment: the second
    // arrives while the first is written and not yet committed. The second's
    // answer.
    PgResult secondOfTwoAtOnce(const std::string &firstLine, const std::string &secondLine)
    {
        // adm1 writes first and keeps the transaction open while sa1 sends the second line.
        // Because the first line is not committed yet, a rule that merely looked for existing
        // lines would not see it and would accept the second. The second session therefore has to
        // wait, and the answer it gets after the commit is what the caller judges.
        PgSession first = m_session->another();
        PgSession second = m_session->another();
        first.beginAs("authenticated", AccessFixture::claims("adm1"));
        second.beginAs("authenticated", AccessFixture::claims("sa1"));
        const PgResult one = first.exec(firstLine);
        EXPECT_TRUE(one.ok) << one.message;
        // Only sent, because this thread still has to commit the first line before the second can
        // be sure of an answer.
        second.send(secondLine);
        letItRunOrBlock(*m_session, second);
        // An EXPECT and not an ASSERT, since ASSERT can only be used in functions that return
        // nothing.
        EXPECT_TRUE(second.finished() || waitsForALock(*m_session, second));
        first.execOk("commit");
        const PgResult two = second.receive();
        // An accepted second line is really committed, so callers that count lines afterwards
        // would find one too many.
        second.exec(two.ok ? "commit" : "rollback");
        return two;
    }
    // Counts a child's uncancelled lines under {FT1} or kClassTuition whose period starts on
    // 2026-12-01. Lines of other templates or with another start are outside this count.
    int tuitionLines(const char *child)
    {
        return std::stoi(execOk(std::string("select count(*) from public.fee_assignments a join public.fees f on "
                                            "f.id = a.fee_id where a.child_id = '{") +
                                child + "}' and f.template_id in ('{FT1}', '" + kClassTuition +
                                "') and f.billing_period_start = '2026-12-01' and a.status <> 'cancelled'")
                             .text());
    }
};

TEST_F(OneTuitionAMonth, ASecondTuitionForTheMonthIsRefused)
{
    // Gives the cases their starting point: an open December tuition for k1a and a cancelled one
    // for k1b.
    billDecember();
    struct Case {
        const char *label;
        const char *role;
        const char *fee;
        const char *child;
        bool refused;
    };
    // The first case is the refusal, and each of the others changes one thing about it: the
    // category, the month, the state of the existing line or the role. If one of them starts to
    // fail, the changed value points to the part of the rule that has become too strict.
    const std::vector<Case> cases{
        {"another tuition template, the same month", "authenticated", kClassDecember, "k1a", true},
        {"an extra for the month", "authenticated", kExtraDecember, "k1a", false},
        {"tuition for the next month", "authenticated", kClassJanuary, "k1a", false},
        {"the month's tuition was cancelled", "authenticated", kClassDecember, "k1b", false},
        {"the service role is not held", "service_role", kClassDecember, "k1a", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // What is written here does not stay, so the cases do not add up. The service role gets
        // claims without a user, the other role those of adm1.
        const PgResult result = m_session->asRequest(
            c.role,
            std::string(c.role) == "service_role" ? R"({"role":"service_role"})" : AccessFixture::claims("adm1"),
            line(c.fee, c.child));
        if (c.refused)
            expectRefused(result, "23505", "A child is billed one tuition a month");
        else
            expectWritten(result);
    }
    // A line resent under its own fee meets the (fee, child) key, which the
    // app tells from other refusals.
    const PgResult again = m_session->asRequest("authenticated", AccessFixture::claims("adm1"),
                                                line(kAllDecember, "k1a"));
    // The state is the same as for the tuition rule, so the name of the key has to appear in the
    // message. It also shows that the unique key answers for an exact repeat and not the tuition
    // rule, although k1a does have tuition for the month. The quotes are part of the text
    // PostgreSQL writes around a key name.
    EXPECT_EQ(again.sqlState, "23505");
    EXPECT_NE(again.message.find("\"fee_assignments_fee_id_child_id_key\""), std::string::npos) << again.message;
}

// A fee for December whatever day its period starts on: a signed-in user may
// only start a period on the first, and a fee stored with another start (by
// an import) still holds a child to one tuition in December.
TEST_F(OneTuitionAMonth, AMonthsFeesHoldOneTuitionWhateverDayTheyStart)
{
    // A template of its own, because kClassTuition already has a December fee starting on the 1st
    // and due on the 7th. A template may have only one fee for a given start and due date, so the
    // first case below would be refused for that reason instead.
    static constexpr const char *kLadybirds = "00000000-0000-4000-9000-000000000003";
    execOk(std::string("insert into public.fee_templates (id, school_id, class_id, name, base_amount, category) "
                       "values ('") +
           kLadybirds + "', '{S1}', '{C1a}', 'Ladybirds tuition', 4200, 'tuition')");
    billDecember();
    // Only the id and the start vary. The end and the due date are the same throughout, so a
    // different answer can only come from the start.
    const auto fee = [](const std::string &id, const char *start) {
        return AccessFixture::expand("insert into public.fees (id, school_id, template_id, name, due_date, "
                                     "billing_period_start, billing_period_end) values ('" +
                                     id + "', '{S1}', '" + kLadybirds + "', 'Ladybirds tuition', '2026-12-07', '" +
                                     start + "', '2026-12-31')");
    };
    struct Case {
        const char *start;
        const char *feeId;
        bool feeRefused; // sent by a signed-in administrator
    };
    // Each start has its own fee id because the fees are stored for good inside the loop, and
    // later rounds run beside the earlier ones.
    const std::vector<Case> cases{
        {"2026-12-01", "00000000-0000-4000-9000-000000000021", false},
        {"2026-12-02", "00000000-0000-4000-9000-000000000022", true},
        {"2026-12-28", "00000000-0000-4000-9000-000000000023", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.start);
        // A trial as a signed-in user that leaves nothing behind. That is why the same fee, with
        // the same id, can be stored right afterwards even when it was accepted here.
        const PgResult sent = m_session->asRequest("authenticated", AccessFixture::claims("adm1"),
                                                   fee(c.feeId, c.start));
        // 23514 is the state of a failed check, so this refusal concerns the fee's own values and
        // cannot be confused with the 23505 of the tuition rule.
        if (c.feeRefused)
            expectRefused(sent, "23514", "A billing period starts on the first of a month");
        else
            expectWritten(sent);
        // Stored as an import would: k1a's second December tuition is refused.
        execOk(fee(c.feeId, c.start));
        const auto asAdministrator = [this](const std::string &sql) {
            return m_session->asRequest("authenticated", AccessFixture::claims("adm1"), sql);
        };
        // The stored fee starts on the 1st, 2nd or 28th, and in each round k1a is refused because
        // of the one line from billDecember(). The rule must compare months: comparing start dates
        // would let the 2nd and the 28th through.
        expectRefused(asAdministrator(line(c.feeId, "k1a")), "23505", "A child is billed one tuition a month");
        // A child without tuition in December is billed under it.
        expectWritten(asAdministrator(line(c.feeId, "k1b")));
    }
    // The refused attempts have left k1a with the single line from billDecember().
    EXPECT_EQ(tuitionLines("k1a"), 1);
}

// A template turned into a tuition template counts its lines as tuition: the
// change is refused while one of them would be a child's second tuition line
// for a month.
TEST_F(OneTuitionAMonth, ATemplateTurnedTuitionMakesNoSecondTuition)
{
    // The existing lines decide the cases below: k1a has an open tuition line for December, the
    // one of k1b is cancelled.
    billDecember();
    struct Case {
        const char *label;
        std::vector<std::pair<const char *, const char *>> lines; // (period start, child) of the template's lines
        bool refused;
    };
    // The fourth case needs no other template. k1b has only a cancelled tuition line, but the
    // template itself bills the child on 2026-12-01 and 2026-12-15, and both would become tuition
    // for December in the same moment. The last case lists no lines, which the loop below takes as
    // a request for one cancelled line of k1a.
    const std::vector<Case> cases{
        {"a line beside the child's tuition for the month", {{"2026-12-01", "k1a"}}, true},
        {"beside a cancelled tuition line only", {{"2026-12-01", "k1b"}}, false},
        {"in a month without the child's tuition", {{"2027-01-01", "k1a"}}, false},
        {"its own lines under two fees of one month", {{"2026-12-01", "k1b"}, {"2026-12-15", "k1b"}}, true},
        {"a cancelled line beside the child's tuition", {}, false},
    };
    int made = 0;
    // Three digits complete the twelve of the last group: the first id ends in 200, the next in
    // 201. That keeps them clear of the constants above and holds for 800 ids, after which a
    // fourth digit would make the UUID too long.
    const auto newId = [&made] { return "00000000-0000-4000-9000-000000000" + std::to_string(200 + made++); };
    // Each line gets a fee of its own, so one template can bill a child twice in a month under
    // different starts. The due date is fixed and plays no part. Lines are added while the
    // template is still an 'extra', which is why they can be stored beside a child's tuition.
    const auto addLine = [&](const std::string &templateId, const char *start, const char *child, const char *status) {
        const std::string feeId = newId();
        execOk("insert into public.fees (id, school_id, template_id, name, due_date, billing_period_start) values ('" +
               feeId + "', '{S1}', '" + templateId + "', 'Outing', '2026-12-07', '" + start + "')");
        execOk("insert into public.fee_assignments (fee_id, child_id, base_amount, final_amount, status) values ('" +
               feeId + "', '{" + child + "}', 50, 50, '" + status + "')");
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // A new template for each case. The change of category is tried in a request that leaves
        // nothing behind, so earlier templates remain extras and their lines do not count as
        // tuition in later cases.
        const std::string templateId = newId();
        execOk("insert into public.fee_templates (id, school_id, name, base_amount, category) values ('" + templateId +
               "', '{S1}', 'Outing', 50, 'extra')");
        for (const auto &[start, child] : c.lines)
            addLine(templateId, start, child, "pending");
        // The cancelled line is for k1a in December, right beside an open tuition line. Were it
        // pending, this would be the first case and would be refused.
        if (c.lines.empty())
            addLine(templateId, "2026-12-01", "k1a", "cancelled");
        // Fee templates are the super administrator's.
        const PgResult turned = m_session->asRequest(
            "authenticated", AccessFixture::claims("sa1"),
            "update public.fee_templates set category = 'tuition' where id = '" + templateId + "'");
        if (c.refused)
            expectRefused(turned, "23505", "A child is billed one tuition a month");
        else
            expectWritten(turned);
    }
}

// Two administrators generating December at the same moment with different
// tuition templates: the second waits for the first and its line is refused.
TEST_F(OneTuitionAMonth, TwoRunsAtOnceBillOneTuition)
{
    // The lines belong to different fees of different templates, so no unique key on fee and child
    // can catch the second. billDecember() is not called here, as k1a has to start without tuition
    // for the first line to be accepted.
    const PgResult two = secondOfTwoAtOnce(line(kAllDecember, "k1a"), line(kClassDecember, "k1a"));
    EXPECT_EQ(two.sqlState, "23505") << two.message;
    // Counted after both transactions have ended: the line of the first run must be there, and the
    // one of the second must not.
    EXPECT_EQ(tuitionLines("k1a"), 1);
}

// A month's lines billed late go under a fee of the template's month due
// later: a template has one fee a month and due date, and a child is billed
// once a month under a template whichever of its fees bills it, also by two
// runs at the same moment.
TEST_F(OneTuitionAMonth, ATemplatesMonthBillsAChildOnceUnderAnyOfItsFees)
{
    static constexpr const char *kExtraLater = "00000000-0000-4000-9000-000000000015";
    // Gives a fee of the extra template for December. The id and the due date are the only
    // differences, and the due date is what allows a second fee beside kExtraDecember.
    const auto fee = [](const char *id, const char *due) {
        return AccessFixture::expand(std::string("insert into public.fees (id, school_id, template_id, name, due_date, "
                                                 "billing_period_start, billing_period_end) values ('") +
                                     id + "', '{S1}', '" + kExtra + "', 'Outing', '" + due +
                                     "', '2026-12-01', '2026-12-31')");
    };
    const auto asAdministrator = [this](const std::string &sql) {
        return m_session->asRequest("authenticated", AccessFixture::claims("adm1"), sql);
    };
    // A new id with the due date of kExtraDecember: school, template, period start and due date
    // are all taken, so the unique key over these four refuses it.
    expectRefused(asAdministrator(fee("00000000-0000-4000-9000-000000000016", "2026-12-07")), "23505",
                  "fees_school_id_template_id_billing_period_start_due_date_key");
    // Due on the 20th instead of the 7th, the fee is accepted. The request leaves nothing behind,
    // so the next statement stores the same fee for good.
    expectWritten(asAdministrator(fee(kExtraLater, "2026-12-20")));
    execOk(fee(kExtraLater, "2026-12-20"));
    execOk(line(kExtraDecember, "k1a"));
    // kExtraDecember and kExtraLater are two fees, so the key on fee and child would allow this
    // line. It takes a key on template, month and child to refuse it. The template is an extra, so
    // the tuition rule has no say here.
    expectRefused(asAdministrator(line(kExtraLater, "k1a")), "23505", "\"fee_assignments_template_month_child\"");
    // Anyone but a manager of the school meets the row rules first, and
    // learns nothing of the child's lines.
    for (const char *account : {"t1a", "par1", "head1", "adm2"}) {
        SCOPED_TRACE(account);
        expectRefused(m_session->asRequest("authenticated", AccessFixture::claims(account), line(kExtraLater, "k1a")),
                      "42501", "row-level security");
    }
    // The service role, or beside a cancelled line only: written.
    expectWritten(m_session->asRequest("service_role", R"({"role":"service_role"})", line(kExtraLater, "k1a")));
    // Cancelling the line of k1a frees the month, and the request that was refused before is
    // accepted under the later fee.
    execOk(std::string("update public.fee_assignments set status = 'cancelled' where fee_id = '") + kExtraDecember +
           "'");
    expectWritten(asAdministrator(line(kExtraLater, "k1a")));

    // Two runs at once bill k1b under each fee: the second waits and is refused.
    expectRefused(secondOfTwoAtOnce(line(kExtraDecember, "k1b"), line(kExtraLater, "k1b")), "23505",
                  "\"fee_assignments_template_month_child\"");
    // Counts the lines of k1b under any fee and in any state. billDecember() was not called, so
    // the one line found is the one the first of the two runs committed.
    EXPECT_EQ(execOk("select count(*) from public.fee_assignments where child_id = '{k1b}'").text(), "1");
}

// The arguments name things the fixture knows, such as {S1}, {F1} and {pr1}, and a procedure that
// does run for an anonymous caller would show as a missing 42501. A new procedure has to be added
// to this list by hand to be covered.
TEST_F(AccessRules, RemoteProceduresAreClosedToAnonymousCallers)
{
    for (const char *call :
         {"select public.generate_invite_code()", "select public.redeem_staff_invite_code('AAAA-1111')",
          "select public.generate_staff_invite_code('{S1}', 'teacher')", "select public.regenerate_family_code('{F1}')",
          "select public.delete_parent_and_unlink('{pr1}')"}) {
        SCOPED_TRACE(call);
        const PgResult result = m_fixture->as("anon", call);
        EXPECT_EQ(result.sqlState, "42501") << result.message;
    }
}

TEST_F(AccessRules, EveryPublicTableHasRowSecurity)
{
    // Asks the catalogue instead of a list of names, so a table added by a later migration is
    // covered without touching the test. The kind 'r' stands for ordinary tables, so views are not
    // looked at. Whether row security is switched on is all that is checked here, the rules
    // themselves are tried in the tables above.
    const PgResult open = m_session->execOk(
        "select c.relname from pg_class c join pg_namespace n on n.oid = c.relnamespace "
        "where n.nspname = 'public' and c.relkind = 'r' and not c.relrowsecurity");
    EXPECT_TRUE(open.rows.empty()) << "without row security: " << open.text();
}

} // namespace
} // namespace zumbel::backend::schema_test
