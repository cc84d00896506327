// Changes of children's days decided in one call (change_days), as the
// signed-in caller under the row rules.
#include "tests/backend/schema/access_fixture.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace zumbel::backend::schema_test {
namespace {

using DayChanges = FixtureTest;

// JSON text with @name standing for the fixture's ids.
std::string withIds(std::string json)
{
    // Static, so the pattern is compiled once and not on every call. A name ends at the first
    // character that is no letter or digit, in the payloads the closing quote.
    static const std::regex name("@([A-Za-z0-9]+)");
    std::string out;
    // The iterators point into json, which is this function's own copy and so outlives them. The
    // default-made end marks that no match is left.
    std::sregex_iterator it(json.begin(), json.end(), name), end;
    std::size_t last = 0;
    for (; it != end; ++it) {
        // Copies the text between the previous name and this one. In {"child_id":"@k1a"} the match
        // is at 13 with length 4, so 13 characters are copied, the id is added, and last becomes
        // 17, the closing quote.
        out += json.substr(last, std::size_t(it->position()) - last);
        // Group 1 is the name without its @, which is the form AccessFixture::id is given
        // throughout these tests.
        out += AccessFixture::id((*it)[1].str());
        last = std::size_t(it->position() + it->length());
    }
    // Adds what follows the last name; text without any name comes back unchanged.
    return out + json.substr(last);
}

// One change of the child's day of the date.
std::string change(const std::string &child, const std::string &klass, const std::string &date,
                   const std::string &fields)
{
    // The fields are pasted in as raw JSON members beside "day", without outer braces, so they
    // must be valid members such as "to":{...},"from":{...}. An @name inside them is replaced as
    // well. The school is S1 for every child, even for k2 of class C2.
    return withIds(R"({"day":{"child_id":"@)" + child + R"(","school_id":"@S1","class_id":"@)" + klass +
                   R"(","log_date":")" + date + R"("},)" + fields + "}");
}

// Every case lays a stored day, sends one change as t1a, and then checks three things: the fields
// reported as kept, the shape of the answered row, and the day as it stands in the table. The call
// is rolled back before the next case.
TEST_F(DayChanges, EachFieldIsStoredOrKeptAsTheRuleSays)
{
    // The cases spell out one rule: a field takes its "to" value when the stored value equals
    // "from", "own" or "to" itself; otherwise the stored value stays and is returned under "kept".
    // With from null, own ate_some and to ate_well, a stored ate_some is replaced, while a stored
    // ate_none stays and is reported.
    struct Case {
        const char *what;
        const char *stored; // the day of k1a before the call (an UPDATE's SET list)
        const char *fields; // "to", "from" and "own" of the change
        const char *kept; // the answer's kept fields
        const char *after; // holds of the stored day afterwards
        // Left out by the cases that work on today's row; only the last one sets it, to address a
        // date that has no row.
        bool tomorrow = false;
    };
    // Presence leads its companions: when is_present is kept, arrival_time and absence_reason are
    // kept with it, even if the reason matches what was shown. The reverse does not hold, as a
    // newer reason such as Flu stays while the absence is stored. Times match across offsets:
    // 09:30+02:00 equals the stored 07:30Z, and the new 08:00+02:00 is stored as 06:00Z.
    const Case cases[] = {
        {"stored as it was shown", "breakfast_status = null",
         R"("to":{"breakfast_status":"ate_well"},"from":{"breakfast_status":null})", "{}",
         "breakfast_status = 'ate_well'"},
        {"over this device's own value", "breakfast_status = 'ate_some'",
         R"("to":{"breakfast_status":"ate_well"},"from":{"breakfast_status":null},"own":{"breakfast_status":"ate_some"})",
         "{}", "breakfast_status = 'ate_well'"},
        {"another device's value stays", "breakfast_status = 'ate_none'",
         R"("to":{"breakfast_status":"ate_well"},"from":{"breakfast_status":null},"own":{"breakfast_status":"ate_some"})",
         R"({"breakfast_status":"ate_none"})", "breakfast_status = 'ate_none'"},
        {"already the value chosen", "breakfast_status = 'ate_well'",
         R"("to":{"breakfast_status":"ate_well"},"from":{"breakfast_status":"ate_none"})", "{}",
         "breakfast_status = 'ate_well'"},
        {"a counter's none is 0 and a blank text none", "nappy_pees = 0, teacher_note = ''",
         R"("to":{"nappy_pees":2,"teacher_note":"Slept well"},"from":{})", "{}",
         "nappy_pees = 2 and teacher_note = 'Slept well'"},
        {"a text of white space alone is none, as the device reads it", "teacher_note = E'\\n\\t\\u00a0 '",
         R"("to":{"teacher_note":"Slept well"},"from":{"teacher_note":null})", "{}", "teacher_note = 'Slept well'"},
        {"a time is compared as an instant", "arrival_time = '2026-01-05T07:30:00Z'",
         R"("to":{"arrival_time":"2026-01-05T08:00:00+02:00"},"from":{"arrival_time":"2026-01-05T09:30:00.000+02:00"})",
         "{}", "arrival_time = '2026-01-05T06:00:00Z'"},
        {"the arrival goes only with the presence", "is_present = false, arrival_time = null",
         R"("to":{"is_present":true,"arrival_time":"2026-01-05T07:00:00Z"},"from":{"is_present":null,"arrival_time":null})",
         R"({"is_present":false,"arrival_time":null})", "is_present = false and arrival_time is null"},
        {"the arrival goes with the presence", "is_present = null, arrival_time = null",
         R"("to":{"is_present":true,"arrival_time":"2026-01-05T07:00:00Z"},"from":{"is_present":null,"arrival_time":null})",
         "{}", "is_present and arrival_time = '2026-01-05T07:00:00Z'"},
        {"an absence takes the reason shown with it", "is_present = true, absence_reason = 'Sick'",
         R"("to":{"is_present":false,"absence_reason":null},"from":{"is_present":true,"absence_reason":"Sick"})", "{}",
         "not is_present and absence_reason is null"},
        {"a blank reason goes with it too", "is_present = true, absence_reason = '  '",
         R"("to":{"is_present":false,"absence_reason":null},"from":{"is_present":true,"absence_reason":"  "})", "{}",
         "not is_present and absence_reason is null"},
        {"a reason stored elsewhere since stays with the absence", "is_present = true, absence_reason = 'Flu'",
         R"("to":{"is_present":false,"absence_reason":null},"from":{"is_present":true,"absence_reason":null})",
         R"({"absence_reason":"Flu"})", "not is_present and absence_reason = 'Flu'"},
        {"a day marked absent since (by a writer that sends no reason) keeps no reason it showed",
         "is_present = false, absence_reason = 'Sick'",
         R"("to":{"is_present":false,"absence_reason":null},"from":{"is_present":true,"absence_reason":"Sick"})", "{}",
         "not is_present and absence_reason is null"},
        {"a reason given there since stays with the absence", "is_present = false, absence_reason = 'Flu'",
         R"("to":{"is_present":false,"absence_reason":null},"from":{"is_present":true,"absence_reason":"Sick"})",
         R"({"absence_reason":"Flu"})", "not is_present and absence_reason = 'Flu'"},
        {"a reason goes only with its presence, as the arrival", "is_present = null, absence_reason = 'Flu'",
         R"("to":{"is_present":false,"absence_reason":null},"from":{"is_present":true,"absence_reason":"Flu"})",
         R"({"is_present":null,"absence_reason":"Flu"})", "is_present is null and absence_reason = 'Flu'"},
        {"a day without a row is made, unmarked but for the change", "breakfast_status = null",
         R"("to":{"breakfast_status":"ate_some"},"from":{"breakfast_status":null})", "{}",
         "is_present is null and breakfast_status = 'ate_some' and class_id = '{C1a}'", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // These updates run before beginAs, so the rollback at the end of a case does not take
        // them back. Without this reset a value laid for one case, such as a reason, would still
        // be there in the next.
        execOk(std::string("update public.daily_logs set is_present = true, arrival_time = null, "
                           "absence_reason = null, breakfast_status = null, nappy_pees = 0, teacher_note = null "
                           "where id = '{L1a}'"));
        // Applied on top of the reset, so a case names only the columns that differ from a present
        // child with nothing else recorded.
        execOk(std::string("update public.daily_logs set ") + c.stored + " where id = '{L1a}'");
        // The last case needs a date without a row, so that the call has to make one.
        execOk("delete from public.daily_logs where child_id = '{k1a}' and log_date = current_date + 1");
        // The date is asked of the database, so it agrees with current_date in the queries even
        // where the test's own clock or time zone differs.
        const std::string date =
            exec(c.tomorrow ? "select (current_date + 1)::text" : "select current_date::text").text();
        const std::string payload = "[" + change("k1a", "C1a", date, c.fields) + "]";

        m_fixture->beginAs("t1a");
        // The kept fields are compared as jsonb inside the database, where key order and spacing
        // do not count; the second column repeats them only for the failure message. The ?
        // operator asks whether the answer has a "refused" key at all.
        const PgResult answer = exec("select r -> 0 -> 'kept' = $2::jsonb, r -> 0 -> 'kept', r -> 0 ? 'refused', "
                                     "jsonb_typeof(r -> 0 -> 'row'), r -> 0 -> 'row' ->> 'child_id', "
                                     "jsonb_typeof(r -> 0 -> 'row' -> 'sleep_entries') "
                                     "from public.change_days($1::jsonb) r",
                                     {payload, std::string(c.kept)});
        ASSERT_TRUE(answer.ok) << answer.message;
        EXPECT_EQ(answer.text(0, 0), "t") << "kept: " << answer.text(0, 1);
        EXPECT_EQ(answer.text(0, 2), "f");
        EXPECT_EQ(answer.text(0, 3), "object");
        EXPECT_EQ(answer.text(0, 4), AccessFixture::id("k1a"));
        EXPECT_EQ(answer.text(0, 5), "array");
        // Reads the table itself, not the answer, within the caller's still open transaction. The
        // condition is appended with "and", so a case's text must not hold a bare "or". One row
        // found means the condition holds.
        const PgResult after = exec(std::string("select 1 from public.daily_logs where child_id = '{k1a}' and "
                                                "log_date = current_date + ") +
                                    (c.tomorrow ? "1" : "0") + " and " + c.after);
        EXPECT_EQ(after.affected, 1) << "the stored day is not " << c.after;
        m_fixture->rollback();
    }
}

// A day the account may not write is refused alone; the others in the same
// call are still decided, and the answers keep the order sent.
TEST_F(DayChanges, ARefusedDayLeavesTheOthersDecided)
{
    const std::string today = exec("select current_date::text").text();
    // Four changes in one list: a child of another class, the caller's own child, a child of
    // another school, and the own child again with an unknown field. The permitted one stands
    // between refused ones, so a failure before or after it would show.
    const std::string payload = "[" + change("k1b", "C1b", today, R"("to":{"day_mood":"happy"},"from":{})") + "," +
        change("k1a", "C1a", today, R"("to":{"day_mood":"tired"},"from":{})") + "," +
        change("k2", "C2", today, R"("to":{"day_mood":"tired"},"from":{})") + "," +
        change("k1a", "C1a", today, R"("to":{"no_such_field":1},"from":{})") + "]";
    m_fixture->beginAs("t1a");
    const PgResult answer = exec("select r -> 0 -> 'refused' ->> 'code', r -> 1 -> 'row' ->> 'day_mood', "
                                 "r -> 2 -> 'refused' ->> 'code', r -> 3 ? 'refused', r -> 0 ->> 'child_id', "
                                 "jsonb_array_length(r) from public.change_days($1::jsonb) r",
                                 {payload});
    ASSERT_TRUE(answer.ok) << answer.message;
    // 42501 is PostgreSQL's code for insufficient privilege. It arrives here as data inside the
    // answer, while the statement as a whole succeeds.
    EXPECT_EQ(answer.text(0, 0), "42501");
    EXPECT_EQ(answer.text(0, 1), "tired");
    EXPECT_EQ(answer.text(0, 2), "42501");
    // The unknown field is refused in the same way, for that entry alone; only the presence of the
    // refusal is checked, not its code.
    EXPECT_EQ(answer.text(0, 3), "t");
    EXPECT_EQ(answer.text(0, 4), AccessFixture::id("k1b"));
    // Refused changes have their entry too, so the answers can be matched to the changes by
    // position.
    EXPECT_EQ(answer.text(0, 5), "4");
    // PostgreSQL rejects further queries in a transaction that has failed, so this one also shows
    // that the refusals left it usable. The refused second change of k1a has not undone the first.
    EXPECT_EQ(exec("select 1 from public.daily_logs where child_id = '{k1a}' and log_date = current_date "
                   "and day_mood = 'tired'")
                  .affected,
              1);
    m_fixture->rollback();
    EXPECT_EQ(exec("select 1 from public.daily_logs where child_id = '{k1b}' and day_mood is not null").affected, 0);

    // Without an account the call is not made at all.
    EXPECT_EQ(m_fixture->as("anon", "select public.change_days($1::jsonb)", {payload}).sqlState, "42501");
}

// A list longer than any the program sends is refused before a day is read;
// one of the program's largest is answered whole, in the order sent.
TEST_F(DayChanges, AnOversizedCallIsRefusedAndAFullOneAnswered)
{
    const std::string today = exec("select current_date::text").text();
    const std::string one = change("k1a", "C1a", today, R"("to":{"day_mood":"tired"},"from":{})");
    std::string oversized = "[" + one;
    // Starts at 1 because the list already holds one change; 9999 more make 10000, all for the
    // same child and day.
    for (int k = 1; k < 10000; ++k)
        oversized += "," + one;
    oversized += "]";
    m_fixture->beginAs("t1a");
    // A guard, not a measure: read and decided day by day, the list would hold the test for hours.
    execOk("set local statement_timeout = '60s'");
    // 54000 is PostgreSQL's code for an exceeded program limit. A run into the timeout would end
    // with another code, so a slow refusal fails the check as well.
    const PgResult refused = exec("select public.change_days($1::jsonb)", {oversized});
    EXPECT_EQ(refused.sqlState, "54000") << refused.message;
    // The message has to name the limit, 100, which is also the length of the list accepted below.
    EXPECT_NE(refused.message.find("100"), std::string::npos) << refused.message;
    // The failed statement has aborted the transaction, so it must be rolled back before the next
    // query can run; the local timeout ends with it.
    m_fixture->rollback();
    EXPECT_EQ(exec("select 1 from public.daily_logs where child_id = '{k1a}' and day_mood = 'tired'").affected, 0);

    // Latest date first: the days are decided in another order than sent.
    std::string full = "[";
    // Runs from 99 down to 0, so entry 0 is today plus 99 days and entry 99 is today. The comma
    // follows every change but the last, where k is 0 and the list is closed.
    for (int k = 99; k >= 0; --k) {
        const std::string date = exec("select (current_date + $1::int)::text", {std::to_string(k)}).text();
        full += change("k1a", "C1a", date, R"("to":{"day_mood":"tired"},"from":{})") + (k ? "," : "]");
    }
    m_fixture->beginAs("t1a");
    // Reads both ends of the answer for the order and counts the entries whose returned row has
    // the new mood, so a single refused or kept day would bring the count below 100.
    const PgResult answer = exec(
        "select jsonb_array_length(r), r -> 0 -> 'row' ->> 'log_date', r -> 99 -> 'row' ->> 'log_date', "
        "(select count(*) from jsonb_array_elements(r) e where e -> 'row' ->> 'day_mood' = 'tired'), "
        "current_date + 99 from public.change_days($1::jsonb) r",
        {full});
    ASSERT_TRUE(answer.ok) << answer.message;
    EXPECT_EQ(answer.text(0, 0), "100");
    // The latest date was sent first and has to come back first, although the days are decided in
    // another order. Both sides are dates printed by the database, so they compare as text.
    EXPECT_EQ(answer.text(0, 1), answer.text(0, 4));
    EXPECT_EQ(answer.text(0, 2), today);
    EXPECT_EQ(answer.text(0, 3), "100");
    // Takes back the hundred days, including the rows the call made for dates that had none.
    m_fixture->rollback();
}

} // namespace
} // namespace zumbel::backend::schema_test
