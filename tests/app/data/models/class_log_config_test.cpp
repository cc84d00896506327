/*
 * Checks the settings that decide which parts of the daily log a class tracks. Rows go through
 * ClassLogConfig::fromMap, new settings come from defaults, and copyWith derives changed ones;
 * toMap turns the result back into columns. The eight flags are compared together as one vector,
 * so a change to one that disturbs another is noticed.
 */
#include "app/data/models/class_log_config.h"
#include "tests/app/data/models/record_test_support.h"

#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

const QJsonObject bare = row(R"({"class_id":"k1","school_id":"s1"})");

// The expected vectors rely on this order: mood, meals, sleep, potty, nappy, activities,
// sunscreen, milk.
std::vector<bool> flags(const ClassLogConfig &c)
{
    return {c.trackMood(),  c.trackMeals(),      c.trackSleep(),     c.trackPotty(),
            c.trackNappy(), c.trackActivities(), c.trackSunscreen(), c.trackMilk()};
}

} // namespace

TEST(ClassLogConfig, FlagsFallBackToMoodAndMealsOnly)
{
    const std::vector<bool> moodAndMeals{true, true, false, false, false, false, false, false};
    EXPECT_EQ(flags(ClassLogConfig::fromMap(bare)), moodAndMeals);
    // Null acts like a missing key and gives each flag its own default: true for mood, false for
    // milk.
    EXPECT_EQ(flags(ClassLogConfig::fromMap(with(with(bare, "track_mood", "null"), "track_milk", "null"))),
              moodAndMeals);
    EXPECT_FALSE(ClassLogConfig::fromMap(bare).id());

    // Each flag is the opposite of its default, so a reader that ignored a column would fail here.
    const ClassLogConfig full = ClassLogConfig::fromMap(row(R"({"id":"x","class_id":"k1","school_id":"s1",
        "track_mood":false,"track_meals":false,"track_sleep":true,"track_potty":true,"track_nappy":true,
        "track_activities":true,"track_sunscreen":true,"track_milk":true})"));
    EXPECT_EQ(flags(full), (std::vector<bool>{false, false, true, true, true, true, true, true}));
    EXPECT_EQ(full.id(), "x");

    EXPECT_EQ(failingField([] { ClassLogConfig::fromMap(without(bare, "class_id")); }),
              "class_daily_log_config.class_id");
    EXPECT_EQ(failingField([] { ClassLogConfig::fromMap(with(bare, "school_id", "1")); }),
              "class_daily_log_config.school_id");
    EXPECT_EQ(failingField([] { ClassLogConfig::fromMap(with(bare, "track_sleep", "\"yes\"")); }),
              "class_daily_log_config.track_sleep");
}

TEST(ClassLogConfig, MapHasTheTenColumnsAndNeverTheId)
{
    // The id is set so that its absence from the map means something. The flags not given must
    // still be written, with their defaults.
    const ClassLogConfig config = ClassLogConfig::fromMap(with(with(bare, "id", "\"x\""), "track_milk", "true"));
    const QJsonObject map = config.toMap();
    EXPECT_EQ(sortedKeys(map),
              sorted({"class_id", "school_id", "track_mood", "track_meals", "track_sleep", "track_potty", "track_nappy",
                      "track_activities", "track_sunscreen", "track_milk"}));
    EXPECT_EQ(map.value("class_id"), "k1");
    EXPECT_EQ(map.value("track_milk"), true);
    EXPECT_EQ(map.value("track_sleep"), false);
}

TEST(ClassLogConfig, DefaultsAndCopyWith)
{
    const ClassLogConfig fresh = ClassLogConfig::defaults(QStringLiteral("s1"));
    EXPECT_FALSE(fresh.id());
    // Only the school is known at this point, so the class is an empty string and the id is unset.
    EXPECT_EQ(fresh.classId(), "");
    EXPECT_EQ(fresh.schoolId(), "s1");
    EXPECT_EQ(flags(fresh), (std::vector<bool>{true, true, false, false, false, false, false, false}));

    const ClassLogConfig stored = ClassLogConfig::fromMap(row(R"({"id":"x","class_id":"k1","school_id":"s1",
        "track_activities":true,"track_potty":true})"));
    const ClassLogConfig copy = stored.copyWith({.trackSleep = true});
    EXPECT_EQ(copy.id(), "x");
    EXPECT_EQ(copy.classId(), "k1");
    EXPECT_EQ(copy.schoolId(), "s1");
    // Mood and meals are on by default, potty and activities come from the row, and sleep is the
    // one change.
    EXPECT_EQ(flags(copy), (std::vector<bool>{true, true, true, true, false, true, false, false}));
    // A given false is a change and turns the flag off; a flag left out keeps its stored value.
    EXPECT_EQ(flags(stored.copyWith({.trackMood = false, .trackPotty = false})),
              (std::vector<bool>{false, true, false, false, false, true, false, false}));
}
