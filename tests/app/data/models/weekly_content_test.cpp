/*
 * Checks how a week's content is read from a JSON row and written back as the map for an upsert.
 * Reading is lenient about a list column that is not a list and strict about required texts, dates
 * and list elements. The second test closes the circle by reading a written map and writing it
 * again.
 */
#include "app/data/models/weekly_content.h"
#include "tests/app/data/models/record_test_support.h"

#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

// Holds the required columns only; lists and optional texts are absent altogether, not null.
const QJsonObject base = row(R"({"id":"w1","class_id":"k1","school_id":"s1","week_start":"2025-03-03",
    "created_by":"u1"})");

} // namespace

TEST(WeeklyContent, ReadsListsLenientlyAndRequiredTextsStrictly)
{
    const WeeklyContent bareWeek = WeeklyContent::fromMap(base);
    // A plain date without a time, so the two-hour zone cannot move it to another day.
    EXPECT_EQ(bareWeek.weekStart(), QDate(2025, 3, 3));
    EXPECT_TRUE(bareWeek.songs().isEmpty() && bareWeek.books().isEmpty() && bareWeek.activities().isEmpty() &&
                bareWeek.learningGoals().isEmpty());
    EXPECT_FALSE(bareWeek.theme() || bareWeek.notes() || bareWeek.childOfTheWeekId());

    // Anything but a list reads as an empty list.
    for (const char *notAList : {"null", "\"Twinkle\"", "3", "{}"})
        EXPECT_TRUE(WeeklyContent::fromMap(with(base, "songs", notAList)).songs().isEmpty()) << notAList;
    const WeeklyContent full = WeeklyContent::fromMap(
        with(with(base, "songs", R"(["a","b"])"), "learning_goals", R"(["count"])"));
    EXPECT_EQ(full.songs(), (QStringList{"a", "b"}));
    EXPECT_EQ(full.learningGoals(), (QStringList{"count"}));

    // A list is lenient only as a whole: in ["x",2] the number fails, and the error gives its
    // index, 1. An optional text such as theme may be missing but not be a number.
    const struct {
        QJsonObject row;
        const char *field;
    } failures[] = {
        {without(base, "id"), "weekly_content.id"},
        {without(base, "created_by"), "weekly_content.created_by"},
        {with(base, "week_start", "\"3 March\""), "weekly_content.week_start"},
        {with(base, "theme", "7"), "weekly_content.theme"},
        {with(base, "books", R"(["x",2])"), "weekly_content.books[1]"},
    };
    for (const auto &c : failures)
        EXPECT_EQ(failingField([&] { WeeklyContent::fromMap(c.row); }), c.field) << c.field;
}

TEST(WeeklyContent, UpsertMapHasTheTwelveColumnsWithNulls)
{
    // Fields left out here are the ones expected below as nulls or, for books, as an empty list.
    const WeeklyContent week(WeeklyContent::Fields{.classId = "k1",
                                                   .schoolId = "s1",
                                                   .weekStart = QDate(2025, 3, 3),
                                                   .theme = QStringLiteral("Ocean"),
                                                   .songs = {"Baby Shark"},
                                                   .createdBy = "u1"});
    const QJsonObject map = week.toUpsertMap();
    // Both sides are sorted, so the set of keys is compared and not their order. An omitted
    // optional still has its key, and "id" is not among them.
    EXPECT_EQ(sortedKeys(map),
              sorted({"class_id", "school_id", "week_start", "theme", "theme_description", "songs", "books",
                      "activities", "learning_goals", "notes", "created_by", "child_of_the_week_id"}));
    EXPECT_EQ(map.value("week_start"), "2025-03-03");
    EXPECT_EQ(map.value("theme"), "Ocean");
    EXPECT_TRUE(map.value("theme_description").isNull());
    EXPECT_TRUE(map.value("child_of_the_week_id").isNull());
    EXPECT_EQ(map.value("songs"), QJsonArray{"Baby Shark"});
    EXPECT_EQ(map.value("books"), QJsonArray{});
    // Reading the written map back (with an id) gives the same content.
    QJsonObject stored = map;
    // The written map carries no id, but fromMap() refuses a row without one.
    stored.insert("id", "w9");
    // The comparison goes through a second toUpsertMap(), so a column lost or altered in reading
    // would show up as a difference.
    EXPECT_EQ(WeeklyContent::fromMap(stored).toUpsertMap(), map);
}
