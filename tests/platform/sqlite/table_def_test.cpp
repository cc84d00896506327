/*
 * Checks a table definition written out by hand, column by column: the SQL it produces and the
 * rules it applies to a record before an insert. The insert check returns a new record with client
 * defaults filled in, or throws a DatabaseError that names the table and the field. All of it
 * works on strings and values, without a database.
 */
#include "platform/sqlite/table_def.h"

#include "platform/core/errors.h"

#include <gtest/gtest.h>

using namespace zumbel::platform::sqlite;
using zumbel::platform::core::DatabaseError;

namespace {

const TableDef &sample()
{
    // The fourth value of a column is its nullability, false when left out, and the fifth its SQL
    // default. The list after the columns names the primary key, which spans two of them here.
    static const TableDef table(
        QStringLiteral("sample"),
        {
            {QStringLiteral("id"), QStringLiteral("id"), ColumnType::Text},
            {QStringLiteral("is_on"), QStringLiteral("isOn"), ColumnType::Bool, true},
            {QStringLiteral("kind"), QStringLiteral("kind"), ColumnType::Text, false, QStringLiteral("'plain'")},
            {QStringLiteral("hits"), QStringLiteral("hits"), ColumnType::Integer, false, QStringLiteral("0")},
            {QStringLiteral("done"), QStringLiteral("done"), ColumnType::Bool, false, QStringLiteral("0")},
            {QStringLiteral("at"),
             QStringLiteral("at"),
             ColumnType::DateTime,
             false,
             std::nullopt,
             {},
             ClientDefault::Now},
        },
        {QStringLiteral("id"), QStringLiteral("kind")});
    return table;
}

} // namespace

TEST(TableDef, CreateStatementFollowsTheDeclaration)
{
    // A key over two columns cannot be written beside either one, so it closes the statement as a
    // clause of its own. The client default of at adds nothing to the SQL.
    EXPECT_EQ(sample().createStatement(),
              QStringLiteral("CREATE TABLE IF NOT EXISTS \"sample\" (\"id\" TEXT NOT NULL, "
                             "\"is_on\" INTEGER NULL CHECK (\"is_on\" IN (0, 1)), "
                             "\"kind\" TEXT NOT NULL DEFAULT 'plain', \"hits\" INTEGER NOT NULL DEFAULT 0, "
                             "\"done\" INTEGER NOT NULL DEFAULT 0 CHECK (\"done\" IN (0, 1)), "
                             "\"at\" INTEGER NOT NULL, PRIMARY KEY (\"id\", \"kind\"));"));
    // Only the column's own part is repeated, not its place in the key. SQLite refuses to add a
    // NOT NULL column without a non-null default, so kind, which has one, suits this check.
    EXPECT_EQ(sample().addColumnStatement(u"kind"),
              QStringLiteral("ALTER TABLE \"sample\" ADD COLUMN \"kind\" TEXT NOT NULL DEFAULT 'plain';"));
}

TEST(TableDef, QuotesIdentifiersWithInnerQuotes)
{
    // A quote inside a name is doubled, so a"b becomes "a""b" and cannot end the identifier early.
    EXPECT_EQ(quoteIdentifier(u"a\"b"), QStringLiteral("\"a\"\"b\""));
}

TEST(TableDef, InsertCheckFillsClientDefaultsAndLeavesSqlDefaultsOut)
{
    // Only id is given. The check adds at, leaves kind to its SQL default, and leaves is_on out
    // because it may be null.
    const InsertRecord checked = sample().checkedForInsert(
        InsertRecord().set(QStringLiteral("id"), QStringLiteral("a")));
    EXPECT_TRUE(checked.has(u"at"));
    EXPECT_FALSE(checked.has(u"kind"));
    EXPECT_FALSE(checked.has(u"is_on"));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The clock is read again after the fill, so the two may differ by a tick; two seconds of
    // slack absorb that. std::get also requires the time to be stored as a qint64.
    EXPECT_NEAR(double(std::get<qint64>(*checked.find(u"at"))), double(now), 2.0);
}

TEST(TableDef, InsertCheckRefusalsNameTheField)
{
    struct Case {
        const char *name;
        InsertRecord record;
        const char *message;
    };
    // Leaving a column out and setting it to null are different things. A default applies only to
    // a column that is left out, so an explicit null for kind or at is refused although both may
    // be omitted.
    const std::vector<Case> cases = {
        {"required missing", InsertRecord().set(QStringLiteral("hits"), qint64(1)),
         "sample: required field id is missing"},
        {"null into NOT NULL with default",
         InsertRecord().set(QStringLiteral("id"), QStringLiteral("a")).set(QStringLiteral("kind"), SqlValue{}),
         "sample: field kind must not be null"},
        {"null into client-default column",
         InsertRecord().set(QStringLiteral("id"), QStringLiteral("a")).set(QStringLiteral("at"), SqlValue{}),
         "sample: field at must not be null"},
        {"unknown column",
         InsertRecord().set(QStringLiteral("id"), QStringLiteral("a")).set(QStringLiteral("nope"), qint64(1)),
         "sample has no column nope"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            sample().checkedForInsert(c.record);
            // Records a failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const DatabaseError &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
    }
}
