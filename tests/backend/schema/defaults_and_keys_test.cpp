// What the schema itself guarantees: generated values, the keys behind the
// app's upserts and embeds, column types the app reads strictly, and what
// survives deleted rows and accounts.
#include "tests/backend/schema/access_fixture.h"
#include "tests/backend/schema/schema_cluster.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>

namespace zumbel::backend::schema_test {
namespace {

using SchemaDefaults = FixtureTest;

TEST_F(SchemaDefaults, BackendFillsTheValuesTheAppLeavesOut)
{
    m_fixture->beginAs("adm1");
    // A family gets its family code and debtor code on insert.
    const PgResult family = execOk("insert into public.families (school_id, display_name, notes) "
                                   "values ('{S1}', 'Fresh', null) returning id, invite_code, debtor_code, created_at");
    const PgResult other = execOk("insert into public.families (school_id, display_name) "
                                  "values ('{S1}', 'Other') returning invite_code, debtor_code");
    // The first column below is read from row 0, so the row has to be there.
    ASSERT_EQ(family.rows.size(), 1u);
    // The whole code must match: exactly eight characters, capitals or the digits 2 to 9. ABCD2345
    // would pass, ABCD1234 would not, because of its 1.
    EXPECT_TRUE(std::regex_match(family.text(0, 1), std::regex("[A-Z2-9]{8}"))) << family.text(0, 1);
    EXPECT_FALSE(family.isNull(0, 2));
    EXPECT_FALSE(family.isNull(0, 3));
    // The columns are shifted between the two results: the first family also returns its id, so
    // its codes are at 1 and 2, the other's at 0 and 1. Two families of one school must not share
    // either code.
    EXPECT_NE(other.text(0, 0), family.text(0, 1));
    EXPECT_NE(other.text(0, 1), family.text(0, 2));

    // The statement names neither the id, the fulfilled flag nor the creation time, so the
    // returned values can only come from the schema.
    const PgResult supply = execOk(
        "insert into public.supply_requests (school_id, child_id, requested_by, item, custom_item, notes) "
        "values ('{S1}', '{k1a}', '{adm1}', 'nappies', null, null) "
        "returning id, is_fulfilled, created_at");
    EXPECT_FALSE(supply.isNull(0, 0));
    EXPECT_EQ(supply.text(0, 1), "f");
    EXPECT_FALSE(supply.isNull(0, 2));

    // Unlike a family's, this code is given by the caller; the schema adds the unused state and an
    // expiry that must lie in the future.
    const PgResult invite = execOk("insert into public.child_invite_codes (school_id, child_id, code, created_by) "
                                   "values ('{S1}', '{k1a}', 'PARENT22', '{adm1}') "
                                   "returning is_used, expires_at > now(), created_at is not null");
    EXPECT_EQ(invite.text(0, 0), "f");
    EXPECT_EQ(invite.text(0, 1), "t");
    EXPECT_EQ(invite.text(0, 2), "t");

    // A partial daily log: counters 0, no sunscreen, present.
    const PgResult log = execOk(
        "insert into public.daily_logs (child_id, school_id, class_id, log_date) "
        "values ('{k1a}', '{S1}', '{C1a}', current_date - 3) returning "
        "nappy_pees, nappy_poos, potty_pees, potty_poos, potty_accidents, sunscreen_applied, is_present");
    // A plain insert that says nothing of presence makes the child present. This differs from
    // change_days, which makes a missing day with is_present null. The date lies three days back
    // because k1a already has a row for today, and a child has one row a day.
    EXPECT_EQ(log.rows.at(0), (std::vector<Param>{"0", "0", "0", "0", "0", "f", "t"}));

    const PgResult announcement = execOk(
        "insert into public.announcements (school_id, class_id, title, body, is_urgent, "
        "scheduled_at, created_by, sent_at) values ('{S1}', null, 't', 'b', false, null, "
        "'{adm1}', localtimestamp) returning photo_keys::text, created_at is not null, "
        "created_by_name");
    // The photo list defaults to an empty JSON array and not to null, so a reader can go through
    // it without a special case.
    EXPECT_EQ(announcement.text(0, 0), "[]");
    EXPECT_EQ(announcement.text(0, 1), "t");
    // Only the author's id was sent; the name is filled in from that account.
    EXPECT_EQ(announcement.text(0, 2), "adm1");
    // Ends adm1's transaction and takes back all the rows made above.
    m_fixture->rollback();
}

TEST_F(SchemaDefaults, UpsertTargetsAndClientIds)
{
    // Each conflict target the app names, and the primary keys it relies on.
    const char *upserts[] = {
        "insert into public.daily_logs (child_id, school_id, class_id, log_date, teacher_note) "
        "values ('{k1a}', '{S1}', '{C1a}', current_date, 'again') "
        "on conflict (child_id, log_date) do update set teacher_note = excluded.teacher_note",
        "insert into public.class_daily_log_config (class_id, school_id, track_milk) values ('{C1a}', '{S1}', true) "
        "on conflict (class_id) do update set track_milk = excluded.track_milk",
        "insert into public.weekly_content (class_id, school_id, week_start, theme, created_by) "
        "values ('{C1a}', '{S1}', date_trunc('week', current_date)::date, 'Sea', '{t1a}') "
        "on conflict (class_id, week_start) do update set theme = excluded.theme",
        "insert into public.billing_settings (school_id, due_day) values ('{S1}', 9) "
        "on conflict (school_id) do update set due_day = excluded.due_day",
        "insert into public.user_profiles (id, full_name, preferred_language) values ('{adm1}', 'Admin', 'en') "
        "on conflict (id) do update set full_name = excluded.full_name",
    };
    // PostgreSQL refuses an "on conflict" target that no unique key or index covers, whether or
    // not a row conflicts. Each statement therefore fails here if its key is dropped or its
    // columns change.
    for (const char *sql : upserts) {
        SCOPED_TRACE(sql);
        const PgResult result = exec(sql);
        EXPECT_TRUE(result.ok) << result.message;
        // An upsert counts 1 both when it inserts and when it updates, so this alone does not tell
        // which happened; the counts after the loop do so for two of the tables.
        EXPECT_EQ(result.affected, 1);
    }
    // k1a had its log for today before the upsert, so a count of 1 means that row was updated and
    // no second one was added.
    EXPECT_EQ(execOk("select count(*) from public.daily_logs where child_id = '{k1a}'").text(), "1");
    EXPECT_EQ(execOk("select count(*) from public.billing_settings where school_id = '{S1}'").text(), "1");

    // Discount rules may hold a rank twice for a moment (new rules go in before the old go out).
    EXPECT_TRUE(exec("insert into public.sibling_discount_rules (school_id, sibling_rank, discount_pct) "
                     "values ('{S1}', 2, 12)")
                    .ok);

    // Client-made ids are taken; the same id again is refused every time.
    const char *insertEntry =
        "insert into public.milk_entries (id, child_id, daily_log_id, entry_time, milk_type, amount_ml) "
        "values ('{new1}', '{k1a}', '{L1a}', now(), 'bottle', 120)";
    // These inserts run outside an opened transaction, each on its own. Within one, the first
    // refusal would abort it and the repeated insert would report that state and not the duplicate
    // key.
    EXPECT_TRUE(exec(insertEntry).ok);
    // 23505 is PostgreSQL's code for a unique violation, by which a repeated send of the same
    // entry can be told from other failures such as 23503, a missing referenced row.
    EXPECT_EQ(exec(insertEntry).sqlState, "23505");
    EXPECT_EQ(exec(insertEntry).sqlState, "23505");
    // An entry naming a log the backend does not know is refused.
    EXPECT_EQ(exec("insert into public.sleep_entries (id, child_id, daily_log_id, sleep_start) "
                   "values ('{new2}', '{k1a}', '{new3}', now())")
                  .sqlState,
              "23503");
}

TEST_F(SchemaDefaults, EmbedKeysAndStrictColumnTypes)
{
    struct ForeignKey {
        const char *name;
        const char *table;
        const char *target;
    };
    // The constraint names are part of what is checked: a key that is renamed fails here even if
    // it still links the same tables.
    const ForeignKey keys[] = {
        {"user_roles_school_id_fkey", "user_roles", "schools"},
        {"user_roles_user_id_fkey_profiles", "user_roles", "user_profiles"},
        {"children_class_id_fkey", "children", "classes"},
        {"incidents_child_id_fkey", "incidents", "children"},
        {"fee_assignments_fee_id_fkey", "fee_assignments", "fees"},
        {"messages_thread_id_fkey", "messages", "message_threads"},
        {"photo_child_tags_photo_id_fkey", "photo_child_tags", "photos"},
    };
    for (const ForeignKey &key : keys) {
        SCOPED_TRACE(key.name);
        // The regclass text leaves out the schema for tables on the search path, hence the bare
        // names above. Constraint names need not be unique across tables, so the check for one row
        // also catches a second table using the same name.
        const PgResult found = execOk("select conrelid::regclass::text, confrelid::regclass::text from pg_constraint "
                                      "where conname = $1 and contype = 'f'",
                                      {std::string(key.name)});
        ASSERT_EQ(found.rows.size(), 1u);
        EXPECT_EQ(found.text(0, 0), key.table);
        EXPECT_EQ(found.text(0, 1), key.target);
    }
    // Embeds resolve by the one key between two tables: no pair the app embeds may have two.
    const PgResult doubled = execOk(
        "select conrelid::regclass::text || ' -> ' || confrelid::regclass::text from pg_constraint "
        "where contype = 'f' and connamespace = 'public'::regnamespace and confrelid::regclass::text not like 'auth.%' "
        "group by conrelid, confrelid having count(*) > 1");
    EXPECT_TRUE(doubled.rows.empty()) << doubled.text();

    // Author columns carry no key to the account.
    const PgResult authorKeys = execOk("select c.conrelid::regclass::text || '.' || a.attname from pg_constraint c "
                                       "join pg_attribute a on a.attrelid = c.conrelid and a.attnum = any (c.conkey) "
                                       "where c.contype = 'f' and a.attname in ('sender_id', 'reported_by', "
                                       "'created_by', 'recorded_by', 'requested_by')");
    EXPECT_TRUE(authorKeys.rows.empty()) << authorKeys.text();

    struct Column {
        const char *table;
        const char *column;
        const char *type;
    };
    // The type names are spelled as information_schema gives them, for example "timestamp with
    // time zone" and not timestamptz; another spelling would fail although the column is right.
    const Column columns[] = {
        {"classes", "capacity", "integer"},
        {"daily_logs", "nappy_pees", "integer"},
        {"daily_logs", "potty_accidents", "integer"},
        {"milk_entries", "amount_ml", "integer"},
        {"billing_settings", "due_day", "integer"},
        {"billing_settings", "grace_period_days", "integer"},
        {"sibling_discount_rules", "sibling_rank", "integer"},
        {"fee_templates", "base_amount", "numeric"},
        {"fee_assignments", "discount_pct", "numeric"},
        {"payments", "amount", "numeric"},
        {"schools", "settings", "jsonb"},
        {"calendar_events", "target_class_ids", "jsonb"},
        {"weekly_content", "learning_goals", "jsonb"},
        {"announcements", "photo_keys", "jsonb"},
        {"audit_log", "new_data", "jsonb"},
        {"incidents", "occurred_at", "timestamp with time zone"},
        {"daily_logs", "log_date", "date"},
    };
    for (const Column &column : columns) {
        SCOPED_TRACE(std::string(column.table) + "." + column.column);
        const PgResult type = execOk("select data_type from information_schema.columns "
                                     "where table_schema = 'public' and table_name = $1 and column_name = $2",
                                     {std::string(column.table), std::string(column.column)});
        EXPECT_EQ(type.text(), column.type);
    }
    // Integers come out of JSON as integers, amounts as numbers.
    EXPECT_EQ(execOk("select to_jsonb(c) -> 'capacity' from public.classes c where id = '{C1a}'").text(), "12");
    EXPECT_EQ(execOk("select jsonb_typeof(to_jsonb(f) -> 'base_amount') from public.fee_templates f where id = '{FT1}'")
                  .text(),
              "number");
}

TEST_F(SchemaDefaults, RecordsOutliveTheirTemplateAndTheirAuthor)
{
    // Deleting a fee template keeps the invoices made from it.
    m_fixture->beginAs("sa1");
    // Shows that this caller may delete the template under the row rules: a row hidden by them
    // would give 0 and no error.
    EXPECT_EQ(exec("delete from public.fee_templates where id = '{FT1}'").affected, 1);
    m_fixture->rollback();
    // Deleted again, this time to stay and outside the caller's transaction, so the invoice below
    // is read without that caller's row rules.
    execOk("delete from public.fee_templates where id = '{FT1}'");
    // The invoice remains and its link to the template becomes null. The check asks for "t" from
    // the row itself, so it fails as well if the invoice went with the template.
    EXPECT_EQ(execOk("select template_id is null from public.fees where id = '{FE1}'").text(), "t");

    // Deleting an account removes its profile and roles, keeps what it wrote,
    // and unlinks its parent record.
    execOk("delete from auth.users where id in ('{t1a}', '{t1b}', '{par1}')");
    EXPECT_EQ(execOk("select 1 from public.user_profiles where id in ('{t1a}', '{t1b}', '{par1}')").affected, 0);
    EXPECT_EQ(execOk("select 1 from public.user_roles where user_id in ('{t1a}', '{t1b}', '{par1}')").affected, 0);
    // The message still holds the id of an account that is gone, which is possible only because
    // sender_id has no foreign key. The next three checks show the same for an incident, an
    // announcement and weekly content.
    EXPECT_EQ(execOk("select sender_id = '{t1a}' from public.messages where id = '{M1}'").text(), "t");
    EXPECT_EQ(execOk("select reported_by = '{t1b}' from public.incidents where id = '{I1}'").text(), "t");
    EXPECT_EQ(execOk("select created_by = '{t1b}' from public.announcements where id = '{A1b}'").text(), "t");
    EXPECT_EQ(execOk("select created_by = '{t1a}' from public.weekly_content where id = '{W1a}'").text(), "t");
    // The parent record is kept with user_id set to null, so it no longer points to the deleted
    // account.
    EXPECT_EQ(execOk("select user_id is null from public.parent_records where id = '{pr1}'").text(), "t");
    // The guardian link, unlike the parent record, is removed and not merely emptied.
    EXPECT_EQ(execOk("select 1 from public.child_guardian_links where id = '{g1}'").affected, 0);
}

} // namespace
} // namespace zumbel::backend::schema_test
