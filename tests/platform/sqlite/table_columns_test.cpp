/*
 * Checks that one list of columns, each tying a SQL name to a member of a value struct and a
 * member of a record struct, drives the table definition, the reading of rows and the building of
 * insert records alike. The first three tests share one ten-column table; the last builds a
 * smaller one with no record type. Rows are put together in memory by row(), so no database is
 * opened. Statements are compared as whole strings, which makes column order and spacing part of
 * what is checked.
 */
#include "platform/sqlite/table_columns.h"

#include "platform/core/errors.h"

#include <gtest/gtest.h>

using namespace zumbel::platform::sqlite;
using zumbel::platform::core::DatabaseError;

namespace {

// Plain and optional members stand side by side because the optional wrapper alone decides
// nullability: itemName gives TEXT NOT NULL, note gives TEXT NULL. The initializers matter for
// reads that cover only some columns.
struct Sample {
    qint64 id = 0;
    QString itemName;
    std::optional<QString> note;
    int hitCount = 0;
    std::optional<int> limit;
    double score = 0;
    bool isOn = false;
    std::optional<bool> seen;
    QDateTime updatedAt;
    std::optional<QDateTime> doneAt;
};

// A Field may be absent, which differs from holding a null. So Field<std::optional<bool>> has
// three states: absent, present and null, present with a value.
struct SampleRecord {
    Field<qint64> id;
    Field<QString> itemName;
    Field<std::optional<QString>> note;
    Field<int> hitCount;
    Field<std::optional<int>> limit;
    Field<double> score;
    Field<bool> isOn;
    Field<std::optional<bool>> seen;
    Field<QDateTime> updatedAt;
    Field<std::optional<QDateTime>> doneAt;
};

using Columns = TableColumns<Sample, SampleRecord>;

const Columns &sample()
{
    // Built on the first call and then shared, so the returned reference stays valid for the whole
    // run. The order of this list is the order of the columns in the statement and of the values
    // that record() produces.
    static const Columns table(
        QStringLiteral("sample"),
        {
            column(u"id", &Sample::id, &SampleRecord::id,
                   {.constraint = QStringLiteral("PRIMARY KEY AUTOINCREMENT"), .generated = true}),
            column(u"item_name", &Sample::itemName, &SampleRecord::itemName),
            column(u"note", &Sample::note, &SampleRecord::note),
            column(u"hit_count", &Sample::hitCount, &SampleRecord::hitCount, {.sqlDefault = QStringLiteral("0")}),
            column(u"limit", &Sample::limit, &SampleRecord::limit),
            column(u"score", &Sample::score, &SampleRecord::score),
            column(u"is_on", &Sample::isOn, &SampleRecord::isOn),
            column(u"seen", &Sample::seen, &SampleRecord::seen),
            column(u"updated_at", &Sample::updatedAt, &SampleRecord::updatedAt, {.clientDefault = ClientDefault::Now}),
            column(u"done_at", &Sample::doneAt, &SampleRecord::doneAt),
        });
    return table;
}

// Names and values run in parallel: the name at index i belongs to the value at index i, so both
// are appended in the same pass.
Row row(const std::vector<std::pair<QString, SqlValue>> &cells)
{
    auto names = std::make_shared<QStringList>();
    std::vector<SqlValue> values;
    for (const auto &[name, value] : cells) {
        names->append(name);
        values.push_back(value);
    }
    return Row(std::move(names), std::move(values));
}

} // namespace

TEST(TableColumns, DefinitionFollowsTheMemberTypes)
{
    // A bool becomes INTEGER with a CHECK; on the nullable one a NULL still passes, since in SQL a
    // CHECK fails only on false. The client default of updated_at leaves no DEFAULT clause, while
    // the SQL default of hit_count does. "limit" is a SQL keyword and works as a name only because
    // it is quoted.
    EXPECT_EQ(
        sample().def().createStatement(),
        QStringLiteral("CREATE TABLE IF NOT EXISTS \"sample\" (\"id\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
                       "\"item_name\" TEXT NOT NULL, \"note\" TEXT NULL, "
                       "\"hit_count\" INTEGER NOT NULL DEFAULT 0, \"limit\" INTEGER NULL, \"score\" REAL NOT NULL, "
                       "\"is_on\" INTEGER NOT NULL CHECK (\"is_on\" IN (0, 1)), "
                       "\"seen\" INTEGER NULL CHECK (\"seen\" IN (0, 1)), "
                       "\"updated_at\" INTEGER NOT NULL, \"done_at\" INTEGER NULL);"));
    // column() is given no field name, so each one is derived: item_name must come out as
    // itemName, while one-word names stay as they are.
    QStringList fields;
    for (const ColumnDef &c : sample().def().columns())
        fields.append(c.field);
    EXPECT_EQ(
        fields,
        QStringList({"id", "itemName", "note", "hitCount", "limit", "score", "isOn", "seen", "updatedAt", "doneAt"}));
    EXPECT_EQ(sample().def().column(u"updated_at")->clientDefault, ClientDefault::Now);
    EXPECT_TRUE(sample().def().column(u"id")->generated);
    // Refusals name the member, as written in the record.
    try {
        // The id is missing too and comes first, but it is generated and so not required. The
        // first column to be refused is therefore item_name, reported as itemName.
        sample().def().checkedForInsert(InsertRecord().set(QStringLiteral("score"), 1.0));
        ADD_FAILURE() << "accepted without a name";
    } catch (const DatabaseError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("sample: required field itemName is missing"));
    }
}

TEST(TableColumns, ReadsEveryMemberFromItsColumn)
{
    // Whole numbers arrive as qint64 whatever the member is: 3 goes into an int, 1 into a bool,
    // and the two times are seconds since the epoch.
    const Sample full = sample().read(row({{"id", qint64(7)},
                                           {"item_name", QStringLiteral("cot")},
                                           {"note", QStringLiteral("by the window")},
                                           {"hit_count", qint64(3)},
                                           {"limit", qint64(9)},
                                           {"score", 2.5},
                                           {"is_on", qint64(1)},
                                           {"seen", qint64(0)},
                                           {"updated_at", qint64(1700000000)},
                                           {"done_at", qint64(1700000060)}}));
    EXPECT_EQ(full.id, 7);
    EXPECT_EQ(full.itemName, "cot");
    EXPECT_EQ(full.note, QString("by the window"));
    EXPECT_EQ(full.hitCount, 3);
    EXPECT_EQ(full.limit, 9);
    EXPECT_EQ(full.score, 2.5);
    EXPECT_TRUE(full.isOn);
    // An empty optional does not equal false, so this also proves that a stored 0 is read as a
    // present value and not as null.
    EXPECT_EQ(full.seen, false);
    EXPECT_EQ(full.updatedAt, QDateTime::fromSecsSinceEpoch(1700000000));
    EXPECT_EQ(full.doneAt, QDateTime::fromSecsSinceEpoch(1700000060));

    // The empty item_name is a text cell holding a null QString, not a NULL cell, so the read
    // accepts it for a member that is not optional. Only SqlValue{} stands for NULL.
    const Sample nulls = sample().read(row({{"id", qint64(8)},
                                            {"item_name", QString()},
                                            {"note", SqlValue{}},
                                            {"hit_count", qint64(0)},
                                            {"limit", SqlValue{}},
                                            {"score", 0.0},
                                            {"is_on", qint64(0)},
                                            {"seen", SqlValue{}},
                                            {"updated_at", qint64(0)},
                                            {"done_at", SqlValue{}}}));
    EXPECT_EQ(nulls.note, std::nullopt);
    EXPECT_EQ(nulls.limit, std::nullopt);
    EXPECT_EQ(nulls.seen, std::nullopt);
    EXPECT_EQ(nulls.doneAt, std::nullopt);
    // NULL in a column whose member cannot hold it is an error, not a default.
    EXPECT_THROW(sample().read(row({{"id", SqlValue{}}})), DatabaseError);
}

TEST(TableColumns, RecordsOnlyThePresentFieldsInColumnOrder)
{
    // The fields are set as seen, itemName, hitCount, but must come out as item_name, hit_count,
    // seen: the table's order counts, not the order of assignment.
    SampleRecord values;
    // Assigning an empty optional makes the field present with a null. Leaving it alone, as with
    // note, would keep the column out of the record.
    values.seen = std::optional<bool>();
    values.itemName = QStringLiteral("mat");
    values.hitCount = 2;
    const InsertRecord record = sample().record(values);
    // An ASSERT, because the indexing below would run past the end of a shorter list.
    ASSERT_EQ(record.values().size(), 3u);
    EXPECT_EQ(record.values()[0].first, "item_name");
    EXPECT_EQ(record.values()[0].second, SqlValue(QStringLiteral("mat")));
    EXPECT_EQ(record.values()[1].first, "hit_count");
    // The int 2 is widened to qint64, and the comparison needs the same stored type as well as the
    // same number.
    EXPECT_EQ(record.values()[1].second, SqlValue(qint64(2)));
    // A present null is written as NULL.
    EXPECT_EQ(record.values()[2].first, "seen");
    EXPECT_EQ(record.values()[2].second, SqlValue{});
    // With nothing set the record is empty, rather than ten columns of NULL.
    EXPECT_TRUE(sample().record(SampleRecord()).empty());
}

TEST(TableColumns, ReadOnlyTableReadsWithoutARecord)
{
    // Without a record type, column() takes just the SQL name and the member. The table covers two
    // of the ten members; a read leaves the others at their initializers.
    static const TableColumns<Sample> readOnly(
        QStringLiteral("read_only"), {column(u"item_name", &Sample::itemName), column(u"seen", &Sample::seen)});
    const Sample read = readOnly.read(row({{"item_name", QStringLiteral("peg")}, {"seen", qint64(1)}}));
    EXPECT_EQ(read.itemName, "peg");
    EXPECT_EQ(read.seen, true);
    EXPECT_EQ(readOnly.def().createStatement(),
              QStringLiteral("CREATE TABLE IF NOT EXISTS \"read_only\" (\"item_name\" TEXT NOT NULL, "
                             "\"seen\" INTEGER NULL CHECK (\"seen\" IN (0, 1)));"));
}
