// The audit trail written by the backend for changes to the school's rows.
#include "tests/backend/schema/access_fixture.h"
#include "tests/backend/schema/schema_cluster.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace zumbel::backend::schema_test {
namespace {

class AuditTrail : public FixtureTest {
protected:
    void SetUp() override
    {
        FixtureTest::SetUp();
        // The tests below expect exactly three rows and address them by position, so the log has
        // to start empty. The base setup runs first, or anything it gets audited would land in
        // that count.
        m_session->execOk("delete from public.audit_log");
    }
};

TEST_F(AuditTrail, EachChangeIsRecordedWithItsAuthor)
{
    m_fixture->beginAs("adm1");
    execOk("insert into public.classes (id, school_id, name, capacity) values ('{new1}', '{S1}', 'Owls', 10)");
    execOk("update public.classes set capacity = 14 where id = '{new1}'");
    execOk("update public.classes set capacity = 14 where id = '{new1}'"); // changes nothing
    execOk("delete from public.calendar_events where id = '{E1}'");
    execOk("commit");

    // As the audit screen reads it: newest first.
    const PgResult rows = execOk("select table_name, action, user_email, new_data ->> 'name', new_data ->> 'capacity', "
                                 "old_data ->> 'capacity', old_data ->> 'title' from public.audit_log "
                                 "where school_id = '{S1}' order by created_at desc nulls last limit 200");
    // Five statements leave four changes at most, and the second update writes 14 over 14, so
    // three rows remain. The assertion stops the test before the indexes below could run past the
    // end.
    ASSERT_EQ(rows.rows.size(), 3u);
    const std::string email = AccessFixture::email("adm1");
    // All three changes share one transaction, so this order holds only if created_at advances
    // within it; the transaction's now() would give three equal times.
    EXPECT_EQ(rows.rows[0], (std::vector<Param>{"calendar_events", "DELETE", email, {}, {}, {}, "Fair"}));
    // An update carries both sides, here 10 before and 14 after. The deletion has no new_data and
    // the insertion no old_data, so those columns are expected null.
    EXPECT_EQ(rows.rows[1], (std::vector<Param>{"classes", "UPDATE", email, "Owls", "14", "10", {}}));
    EXPECT_EQ(rows.rows[2], (std::vector<Param>{"classes", "INSERT", email, "Owls", "10", {}, {}}));
}

TEST_F(AuditTrail, RowsWithoutSchoolColumnAreFiledUnderTheirSchool)
{
    m_fixture->beginAs("t1a");
    execOk("insert into public.sleep_entries (id, child_id, daily_log_id, sleep_start) values ('{new1}', '{k1a}', "
           "'{L1a}', now())");
    execOk("insert into public.messages (thread_id, sender_id, body) values ('{T1}', '{t1a}', 'not audited')");
    execOk("commit");
    // The first transaction is committed before the next caller begins, so the log has to take the
    // author from the caller of each one.
    m_fixture->beginAs("adm1");
    execOk("insert into public.payments (fee_assignment_id, amount, method, recorded_by) "
           "values ('{FA1}', 10, 'cash', '{adm1}')");
    execOk("commit");
    // Work done without a signed-in user has no author.
    execOk("insert into public.child_allergies (child_id, allergen) values ('{k2}', 'Eggs')");

    const PgResult rows = execOk(
        "select table_name, school_id::text, user_email from public.audit_log order by created_at");
    // Four rows were inserted, but the message leaves no entry.
    ASSERT_EQ(rows.rows.size(), 3u);
    EXPECT_EQ(rows.rows[0],
              (std::vector<Param>{"sleep_entries", AccessFixture::id("S1"), AccessFixture::email("t1a")}));
    EXPECT_EQ(rows.rows[1], (std::vector<Param>{"payments", AccessFixture::id("S1"), AccessFixture::email("adm1")}));
    // The school comes from the child, k2 of S2, and the author stays null.
    EXPECT_EQ(rows.rows[2], (std::vector<Param>{"child_allergies", AccessFixture::id("S2"), {}}));
    // Only administrators of the school read it.
    EXPECT_EQ(m_fixture->as("t1a", "select 1 from public.audit_log").affected, 0);
    // The single row adm2 sees is the allergy of S2; the other two belong to S1.
    EXPECT_EQ(m_fixture->as("adm2", "select 1 from public.audit_log").affected, 1);
}

} // namespace
} // namespace zumbel::backend::schema_test
