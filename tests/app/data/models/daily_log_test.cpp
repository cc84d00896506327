/*
 * Checks how daily logs, their sleep, nappy, milk and potty entries, and supply requests are read
 * from JSON rows, and how a log is copied and written back. DailyLog::fromMap also reads the
 * embedded entry lists, while each entry type can be read alone through its own fromMap. Times may
 * carry an offset and come back as local time, so the expected hours need a local zone two hours
 * ahead of UTC. toUpsertMap writes only the columns of the day itself, not the id, the arrival
 * time or the entries.
 */
#include "app/data/models/daily_log.h"
#include "app/data/models/supply_request.h"
#include "tests/app/data/models/record_test_support.h"

#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

// Holds just the four keys a log is given at the least; the tests add others to see one effect at
// a time.
const QJsonObject minimalLog = row(R"({"id":"l1","child_id":"c1","school_id":"s1","log_date":"2025-03-04"})");

// The entry rows use different time forms on purpose: UTC with Z here, no offset for nappy and
// potty, and +02:00 for milk.
const QJsonObject sleepRow = row(R"({"id":"s1","child_id":"c1","daily_log_id":"l1",
    "sleep_start":"2025-03-04T10:00:00Z","sleep_end":null,"notes":"deep"})");
const QJsonObject nappyRow = row(R"({"id":"n1","child_id":"c1","daily_log_id":"l1",
    "entry_time":"2025-03-04T09:00:00","nappy_type":"dirty","notes":null})");
const QJsonObject milkRow = row(R"({"id":"m1","child_id":"c1","daily_log_id":"l1",
    "entry_time":"2025-03-04T11:15:00+02:00","amount_ml":120,"milk_type":"bottle","milk_source":"formula"})");
const QJsonObject pottyRow = row(R"({"id":"p1","child_id":"c1","daily_log_id":"l1",
    "entry_time":"2025-03-04T12:00:00","potty_type":"wee","notes":null})");

} // namespace

TEST(DailyLog, MinimalRowReadsAsPresentChildWithNothingRecorded)
{
    const DailyLog log = DailyLog::fromMap(minimalLog);
    EXPECT_EQ(log.id(), "l1");
    EXPECT_EQ(log.logDate(), QDate(2025, 3, 4));
    EXPECT_TRUE(log.isPresent());
    EXPECT_FALSE(log.classId() || log.arrivalTime() || log.arrivalMood() || log.dayMood() || log.breakfastStatus() ||
                 log.lunchStatus() || log.teacherNote() || log.aiGeneratedMessage());
    // Counts default to 0, unlike the moods and meal statuses above, which stay empty when nothing
    // was recorded.
    EXPECT_EQ(log.nappyPees() + log.nappyPoos() + log.pottyPees() + log.pottyPoos() + log.pottyAccidents(), 0);
    EXPECT_FALSE(log.sunscreenApplied());
    EXPECT_TRUE(log.pottyEntries().isEmpty() && log.sleepEntries().isEmpty() && log.nappyEntries().isEmpty() &&
                log.milkEntries().isEmpty());

    // A child counts as present unless the row says false outright; null is treated like a missing
    // key.
    EXPECT_TRUE(DailyLog::fromMap(with(minimalLog, "is_present", "null")).isPresent());
    EXPECT_FALSE(DailyLog::fromMap(with(minimalLog, "is_present", "false")).isPresent());
}

TEST(DailyLog, FullRowReadsEveryFieldAndEmbeddedEntriesInOrder)
{
    QJsonObject r = row(R"({"id":"l1","child_id":"c1","school_id":"s1","class_id":"k1","log_date":"2025-03-04",
        "is_present":true,"absence_reason":null,"arrival_time":"2025-03-04T06:30:00Z","arrival_mood":"tired",
        "arrival_mood_notes":"late night","day_mood":"happy","breakfast_status":"ate_well","lunch_status":"ate_none",
        "morning_snack_status":"ate_some","afternoon_snack_status":null,"teacher_note":"good day",
        "ai_generated_message":"hi","nappy_pees":3,"nappy_poos":1,"potty_pees":2,"potty_poos":0,
        "potty_accidents":1,"potty_notes":"pn","accidents_notes":"an","sunscreen_applied":true})");
    // The second entry differs only in its id, which is enough to show that the list keeps its
    // order.
    r.insert("sleep_entries", QJsonArray{sleepRow, with(sleepRow, "id", "\"s2\"")});
    r.insert("nappy_entries", QJsonArray{nappyRow});
    r.insert("milk_entries", QJsonArray{milkRow});
    r.insert("potty_entries", QJsonArray{pottyRow});

    const DailyLog log = DailyLog::fromMap(r);
    EXPECT_EQ(log.classId(), "k1");
    // 06:30 UTC is 08:30 in the test's local zone.
    EXPECT_EQ(log.arrivalTime()->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(log.arrivalTime()->time(), QTime(8, 30));
    EXPECT_EQ(log.arrivalMood(), ArrivalMood::tired);
    EXPECT_EQ(log.dayMood(), ArrivalMood::happy);
    EXPECT_EQ(log.breakfastStatus(), MealStatus::ateWell);
    EXPECT_EQ(log.morningSnackStatus(), MealStatus::ateSome);
    EXPECT_EQ(log.lunchStatus(), MealStatus::ateNone);
    // A null status stays empty, so "not recorded" is kept apart from ateNone, which means a
    // recorded answer.
    EXPECT_FALSE(log.afternoonSnackStatus());
    EXPECT_EQ(log.aiGeneratedMessage(), "hi");
    EXPECT_EQ(log.nappyPees(), 3);
    EXPECT_EQ(log.pottyAccidents(), 1);
    EXPECT_TRUE(log.sunscreenApplied());
    // Stops here on a wrong size, because both elements are indexed next.
    ASSERT_EQ(log.sleepEntries().size(), 2);
    EXPECT_EQ(log.sleepEntries()[0].id(), "s1");
    EXPECT_EQ(log.sleepEntries()[1].id(), "s2");
    // A null end is allowed and stays empty, while the start is required.
    EXPECT_FALSE(log.sleepEntries()[0].sleepEnd());
    // 10:00 UTC becomes 12:00 in the local zone.
    EXPECT_EQ(log.sleepEntries()[0].sleepStart().time(), QTime(12, 0));
    EXPECT_EQ(log.nappyEntries()[0].type(), NappyType::dirty);
    EXPECT_EQ(log.milkEntries()[0].amountMl(), 120);
    EXPECT_EQ(log.milkEntries()[0].source(), MilkSource::formula);
    // 11:15 at +02:00 is 09:15 UTC, which is 11:15 again in the local zone, so the hour must not
    // shift.
    EXPECT_EQ(log.milkEntries()[0].entryTime().time(), QTime(11, 15));
    EXPECT_EQ(log.pottyEntries()[0].id(), "p1");
}

TEST(DailyLog, RejectsMissingOrWronglyTypedValuesNamingTheField)
{
    // A present value of the wrong type is refused even where the column is optional: arrival_mood
    // 1 fails, although a missing mood is fine. Counts must be whole numbers, so 2.5 is not
    // rounded and the string "1" is not converted. Faults inside an embedded entry are reported
    // from daily_logs downwards, with the list and index in the path.
    const struct {
        QJsonObject row;
        const char *field;
    } cases[] = {
        {without(minimalLog, "id"), "daily_logs.id"},
        {with(minimalLog, "child_id", "7"), "daily_logs.child_id"},
        {without(minimalLog, "school_id"), "daily_logs.school_id"},
        {with(minimalLog, "log_date", "\"04/03/2025\""), "daily_logs.log_date"},
        {with(minimalLog, "log_date", "null"), "daily_logs.log_date"},
        {with(minimalLog, "nappy_pees", "2.5"), "daily_logs.nappy_pees"},
        {with(minimalLog, "potty_accidents", "\"1\""), "daily_logs.potty_accidents"},
        {with(minimalLog, "is_present", "\"yes\""), "daily_logs.is_present"},
        {with(minimalLog, "arrival_time", "\"half past eight\""), "daily_logs.arrival_time"},
        {with(minimalLog, "arrival_mood", "1"), "daily_logs.arrival_mood"},
        {with(minimalLog, "sleep_entries", "{}"), "daily_logs.sleep_entries"},
        {with(minimalLog, "milk_entries", "[1]"), "daily_logs.milk_entries[0]"},
        {with(minimalLog, "potty_entries", R"([{"id":"p1","child_id":"c1","daily_log_id":"l1",
            "entry_time":"2025-03-04T12:00:00"}])"),
         "daily_logs.potty_entries[0].potty_type"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(failingField([&] { DailyLog::fromMap(c.row); }), c.field) << c.field;
}

TEST(DailyLog, EntryReadersCheckKeysTheyDoNotKeep)
{
    // Read alone, an entry starts its error path with its own table: milk_entries.amount_ml, not
    // daily_logs.milk_entries[0]. Each case wraps a call in a function because the readers belong
    // to different types. The keys that link an entry to its child and log must be there even when
    // only the entry itself is of interest.
    const struct {
        std::function<void()> read;
        const char *field;
    } cases[] = {
        {[] { MilkEntry::fromMap(with(milkRow, "amount_ml", "120.5")); }, "milk_entries.amount_ml"},
        {[] { MilkEntry::fromMap(with(milkRow, "milk_type", "3")); }, "milk_entries.milk_type"},
        {[] { MilkEntry::fromMap(without(milkRow, "daily_log_id")); }, "milk_entries.daily_log_id"},
        {[] { NappyEntry::fromMap(without(nappyRow, "nappy_type")); }, "nappy_entries.nappy_type"},
        {[] { NappyEntry::fromMap(without(nappyRow, "child_id")); }, "nappy_entries.child_id"},
        {[] { SleepEntry::fromMap(with(sleepRow, "sleep_end", "5")); }, "sleep_entries.sleep_end"},
        {[] { SleepEntry::fromMap(without(sleepRow, "sleep_start")); }, "sleep_entries.sleep_start"},
        {[] { PottyEntry::fromMap(with(pottyRow, "entry_time", "\"soon\"")); }, "potty_entries.entry_time"},
        {[] { PottyEntry::fromMap(with(pottyRow, "notes", "false")); }, "potty_entries.notes"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(failingField(c.read), c.field) << c.field;

    const MilkEntry bare = MilkEntry::fromMap(without(without(milkRow, "milk_source"), "amount_ml"));
    // Without milk_source the source is a value of its own, unspecified, while a missing amount
    // stays empty and does not become 0.
    EXPECT_EQ(bare.source(), MilkSource::unspecified);
    EXPECT_FALSE(bare.amountMl());
    EXPECT_EQ(SleepEntry::fromMap(with(sleepRow, "sleep_end", "\"2025-03-04T11:00:00Z\"")).sleepEnd()->time(),
              QTime(13, 0));
}

TEST(DailyLog, EnumerationsReadExactWireStringsWithFixedFallbacks)
{
    EXPECT_EQ(mealStatusFromString(QStringLiteral("ate_some")), MealStatus::ateSome);
    // Meal statuses match exactly, including case, and an unknown or empty string gives no value.
    // The row is then read as if nothing had been recorded, not refused.
    for (const char *other : {"Ate_Well", "ATE_WELL", "eaten", ""})
        EXPECT_FALSE(mealStatusFromString(QString::fromLatin1(other))) << other;
    EXPECT_FALSE(mealStatusFromString(std::nullopt));
    EXPECT_FALSE(arrivalMoodFromString(QStringLiteral("Happy")));
    EXPECT_EQ(arrivalMoodFromString(QStringLiteral("unwell")), ArrivalMood::unwell);
    // Nappy types have no empty result: an unknown word becomes wet.
    EXPECT_EQ(nappyTypeFromString(QStringLiteral("soaked")), NappyType::wet);
    EXPECT_EQ(nappyTypeFromString(QStringLiteral("dry")), NappyType::dry);
    EXPECT_EQ(milkSourceFromString(std::nullopt), MilkSource::unspecified);
    EXPECT_EQ(milkSourceFromString(QStringLiteral("breast")), MilkSource::breast);
    // Supply items are case-sensitive too, and what is not recognised becomes nappies; "Wet_Wipes"
    // is therefore not read as wetWipes.
    EXPECT_EQ(supplyItemFromString(QStringLiteral("Wet_Wipes")), SupplyItem::nappies);
    EXPECT_EQ(supplyItemFromString(QStringLiteral("spare_clothes")), SupplyItem::spareClothes);

    // Every value round-trips through its wire string.
    for (auto v : {SupplyItem::nappies, SupplyItem::spareClothes, SupplyItem::sunscreen, SupplyItem::wetWipes,
                   SupplyItem::bottles, SupplyItem::food, SupplyItem::other})
        EXPECT_EQ(supplyItemFromString(wireString(v)), v);
    // Both lists are written out by hand, so a new enumeration value is covered only once it is
    // added here.
    for (auto v : {MealStatus::ateWell, MealStatus::ateSome, MealStatus::ateNone})
        EXPECT_EQ(mealStatusFromString(wireString(v)), v);

    // enumText and wireString are not interchangeable: the first gives the type and value name,
    // the second the lower-case form with underscores that is written to rows.
    EXPECT_EQ(enumText(MealStatus::ateWell), "MealStatus.ateWell");
    EXPECT_EQ(enumText(SupplyItem::wetWipes), "SupplyItem.wetWipes");
    EXPECT_EQ(wireString(SupplyItem::wetWipes), "wet_wipes");
    EXPECT_EQ(emoji(ArrivalMood::tired), QStringLiteral("😴"));
}

TEST(DailyLog, UpsertMapHasExactlyTheDayColumnsWithNullsKept)
{
    // ai_generated_message is given a value so that its absence from the keys below proves that it
    // is left out, not merely empty.
    const DailyLog log = DailyLog::fromMap(
        with(with(with(minimalLog, "arrival_mood", "\"upset\""), "lunch_status", "\"ate_some\""),
             "ai_generated_message", "\"x\""));
    const QJsonObject map = log.toUpsertMap();
    EXPECT_EQ(sortedKeys(map),
              sorted({"child_id",
                      "school_id",
                      "class_id",
                      "log_date",
                      "is_present",
                      "absence_reason",
                      "arrival_mood",
                      "arrival_mood_notes",
                      "day_mood",
                      "day_mood_notes",
                      "breakfast_status",
                      "breakfast_notes",
                      "morning_snack_status",
                      "morning_snack_notes",
                      "lunch_status",
                      "lunch_notes",
                      "afternoon_snack_status",
                      "afternoon_snack_notes",
                      "teacher_note",
                      "nappy_pees",
                      "nappy_poos",
                      "potty_pees",
                      "potty_poos",
                      "potty_accidents",
                      "potty_notes",
                      "accidents_notes",
                      "sunscreen_applied"}));
    // isNull is true only for a key that is there and null, so this fails if the column is
    // dropped.
    EXPECT_TRUE(map.value("class_id").isNull());
    EXPECT_EQ(map.value("log_date"), "2025-03-04");
    EXPECT_EQ(map.value("arrival_mood"), "upset");
    EXPECT_TRUE(map.value("day_mood").isNull());
    EXPECT_EQ(map.value("lunch_status"), "ate_some");
    EXPECT_TRUE(map.value("is_present").isNull()) << "read as present, but not marked";
    // Together with the line above, this keeps three states apart when writing: an unmarked day is
    // null and an absent child is false, although isPresent reads the unmarked day as true.
    EXPECT_EQ(DailyLog::fromMap(with(minimalLog, "is_present", "false")).toUpsertMap().value("is_present"), false);
    // Counts and the sunscreen flag are written with their defaults of 0 and false, not as null.
    EXPECT_EQ(map.value("nappy_pees"), 0);
    EXPECT_EQ(map.value("sunscreen_applied"), false);
}

TEST(DailyLog, CopyWithReplacesOnlyGivenValuesAndMarksPresent)
{
    // An absent child with several values set, so that it shows which of them a copy keeps.
    const DailyLog absent = DailyLog::fromMap(row(R"({"id":"l1","child_id":"c1","school_id":"s1",
        "log_date":"2025-03-04","is_present":false,"absence_reason":"ill","day_mood":"upset","nappy_pees":4,
        "breakfast_notes":"toast","arrival_time":"2025-03-04T07:00:00Z"})"));
    // Fields not named are kept. A given 0 is a real value and must replace the 4 already there,
    // so "not given" cannot be judged by comparing with zero.
    const DailyLog copy = absent.copyWith({.dayMoodNotes = QStringLiteral("better"), .nappyPees = 0});
    // copyWith turns the log to present although is_present was not passed. The absence reason is
    // not cleared along with it, as the check for "ill" shows.
    EXPECT_TRUE(copy.isPresent());
    EXPECT_EQ(copy.dayMood(), ArrivalMood::upset); // not given: kept
    EXPECT_EQ(copy.dayMoodNotes(), "better");
    EXPECT_EQ(copy.nappyPees(), 0);
    EXPECT_EQ(copy.absenceReason(), "ill");
    EXPECT_EQ(copy.breakfastNotes(), "toast");
    EXPECT_EQ(copy.arrivalTime(), absent.arrivalTime());
    EXPECT_EQ(copy.id(), "l1");

    // withId changes the id and nothing else. Unlike copyWith it leaves the child absent, so the
    // two cannot stand in for each other.
    const DailyLog moved = absent.withId(QStringLiteral("local-9"));
    EXPECT_EQ(moved.id(), "local-9");
    EXPECT_FALSE(moved.isPresent());
    // The id is not one of the upsert columns, so equal maps mean that the values of the day are
    // untouched.
    EXPECT_EQ(moved.toUpsertMap(), absent.toUpsertMap());
}

TEST(SupplyRequest, ReadsCreationTimeInLocalTimeAndFallsBackToNappies)
{
    // The offset differs from the local zone, so a reader that kept the written hour, 09:15, would
    // fail.
    const QJsonObject base = row(R"({"id":"r1","school_id":"s1","child_id":"c1","item":"wet_wipes",
        "custom_item":null,"notes":"please","requested_by":null,"is_fulfilled":null,
        "created_at":"2025-03-04T09:15:00+05:00"})");
    const SupplyRequest request = SupplyRequest::fromMap(base);
    EXPECT_EQ(request.item(), SupplyItem::wetWipes);
    EXPECT_EQ(request.notes(), "please");
    EXPECT_FALSE(request.customItem());
    EXPECT_EQ(request.createdAt().time(), QTime(6, 15)); // 04:15 UTC, two hours east
    EXPECT_EQ(request.createdAt().timeSpec(), Qt::LocalTime);
    // Going back to UTC shows that the moment itself is right: 09:15 - 5 h = 04:15.
    EXPECT_EQ(request.createdAt().toUTC().time(), QTime(4, 15));
    // An unknown item falls back to nappies, but a null item is refused, as the table below shows.
    EXPECT_EQ(SupplyRequest::fromMap(with(base, "item", "\"crayons\"")).item(), SupplyItem::nappies);

    // requested_by and is_fulfilled may be null, as in the base row, yet a value of the wrong type
    // still fails. created_at has no fallback, so a request without it is refused.
    const struct {
        QJsonObject row;
        const char *field;
    } failures[] = {
        {without(base, "school_id"), "supply_requests.school_id"},
        {with(base, "item", "null"), "supply_requests.item"},
        {with(base, "is_fulfilled", "\"no\""), "supply_requests.is_fulfilled"},
        {with(base, "requested_by", "1"), "supply_requests.requested_by"},
        {without(base, "created_at"), "supply_requests.created_at"},
    };
    for (const auto &c : failures)
        EXPECT_EQ(failingField([&] { SupplyRequest::fromMap(c.row); }), c.field) << c.field;
}
