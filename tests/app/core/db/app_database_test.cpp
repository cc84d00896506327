/*
 * Tests the application's local SQLite store by letting AppDatabase create, upgrade, repair or
 * refuse a file, then inspecting that file through plain sqlite3 calls. One list of declared
 * tables is the reference for both sides: it builds the fixture files of older versions and gives
 * the schema text expected afterwards. A typical test prepares a file, runs a statement through
 * AppDatabase and waits for its answer, lets the database go out of scope, and only then reads the
 * file directly. That order matters wherever bytes or schema are compared, because the file has to
 * be closed first. The later tests cover damaged files, the rows of pending_operations rescued
 * from them, stored values, and a database that outlives its scope.
 */
#include "app/core/db/app_database.h"

#include "app/core/db/database_providers.h"
#include "platform/core/errors.h"
#include "platform/state/provider_container.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace zumbel;
using zumbel::platform::core::DatabaseError;
using zumbel::platform::sqlite::asc;
using zumbel::test::LogCapture;
using zumbel::test::runTask;
using zumbel::test::waitUntil;

namespace {

// The tables as written down for schema version 7: name, column definitions
// in order, key columns.
struct Declared {
    // Kept without quotes; the statement builders add them.
    QString name;
    // A definition starts with the column's name in double quotes. The helpers without, movedLast
    // and columnNames all find a column by that prefix.
    QStringList columns;
    // Empty for pending_operations, whose primary key is part of its id column because
    // AUTOINCREMENT has to be written there.
    QString key;
};

// The order of this list is part of the expectation: it is compared index by index with
// allSchemaEntities and, for a new file, with the order in which the tables were created. The list
// is static, so references into it stay valid for the whole run.
const std::vector<Declared> &declared()
{
    static const std::vector<Declared> tables = {
        {"daily_logs_cache",
         {R"("id" TEXT NOT NULL)", R"("child_id" TEXT NOT NULL)", R"("school_id" TEXT NOT NULL)",
          R"("class_id" TEXT NOT NULL)", R"("log_date" TEXT NOT NULL)",
          R"("is_present" INTEGER NULL CHECK ("is_present" IN (0, 1)))", R"("absence_reason" TEXT NULL)",
          R"("arrival_time" TEXT NULL)", R"("arrival_mood" TEXT NULL)", R"("departure_time" TEXT NULL)",
          R"("notes" TEXT NULL)", R"("meals_json" TEXT NULL)", R"("payload_json" TEXT NULL)",
          R"("updated_at" INTEGER NOT NULL)"},
         R"(PRIMARY KEY ("id"))"},
        {"potty_entries_cache",
         {R"("id" TEXT NOT NULL)", R"("child_id" TEXT NOT NULL)", R"("daily_log_id" TEXT NOT NULL)",
          R"("entry_time" TEXT NOT NULL)", R"("potty_type" TEXT NOT NULL)", R"("notes" TEXT NULL)",
          R"("updated_at" INTEGER NOT NULL)"},
         R"(PRIMARY KEY ("id"))"},
        {"sleep_entries_cache",
         {R"("id" TEXT NOT NULL)", R"("child_id" TEXT NOT NULL)", R"("daily_log_id" TEXT NOT NULL)",
          R"("sleep_start" TEXT NOT NULL)", R"("sleep_end" TEXT NULL)", R"("notes" TEXT NULL)",
          R"("updated_at" INTEGER NOT NULL)"},
         R"(PRIMARY KEY ("id"))"},
        {"nappy_entries_cache",
         {R"("id" TEXT NOT NULL)", R"("child_id" TEXT NOT NULL)", R"("daily_log_id" TEXT NOT NULL)",
          R"("entry_time" TEXT NOT NULL)", R"("nappy_type" TEXT NOT NULL)", R"("notes" TEXT NULL)",
          R"("updated_at" INTEGER NOT NULL)"},
         R"(PRIMARY KEY ("id"))"},
        {"milk_entries_cache",
         {R"("id" TEXT NOT NULL)", R"("child_id" TEXT NOT NULL)", R"("daily_log_id" TEXT NOT NULL)",
          R"("entry_time" TEXT NOT NULL)", R"("milk_type" TEXT NOT NULL)",
          R"("milk_source" TEXT NOT NULL DEFAULT 'unspecified')", R"("amount_ml" INTEGER NULL)", R"("notes" TEXT NULL)",
          R"("updated_at" INTEGER NOT NULL)"},
         R"(PRIMARY KEY ("id"))"},
        {"incidents_cache",
         {R"("id" TEXT NOT NULL)", R"("child_id" TEXT NOT NULL)", R"("school_id" TEXT NOT NULL)",
          R"("class_id" TEXT NULL)", R"("severity" TEXT NOT NULL)", R"("occurred_at" TEXT NOT NULL)",
          R"("description" TEXT NOT NULL)", R"("body_location" TEXT NULL)", R"("action_taken" TEXT NOT NULL)",
          R"("first_aid_given" INTEGER NOT NULL DEFAULT 0 CHECK ("first_aid_given" IN (0, 1)))",
          R"("witnessed_by" TEXT NULL)", R"("reported_by" TEXT NOT NULL)", R"("parent_notified_at" TEXT NULL)",
          R"("updated_at" INTEGER NOT NULL)"},
         R"(PRIMARY KEY ("id"))"},
        {"entity_cache",
         {R"("entity_type" TEXT NOT NULL)", R"("row_id" TEXT NOT NULL)", R"("payload_json" TEXT NOT NULL)",
          R"("scope_key" TEXT NULL)", R"("updated_at" INTEGER NOT NULL)"},
         R"(PRIMARY KEY ("entity_type", "row_id"))"},
        {"pending_operations",
         {R"("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT)", R"("created_at" INTEGER NOT NULL)",
          R"("entity" TEXT NOT NULL)", R"("operation" TEXT NOT NULL)", R"("row_id" TEXT NOT NULL)",
          R"("payload_json" TEXT NULL)", R"("attempt_count" INTEGER NOT NULL DEFAULT 0)", R"("last_error" TEXT NULL)",
          R"("last_attempt_at" INTEGER NULL)",
          R"("dead_lettered" INTEGER NOT NULL DEFAULT 0 CHECK ("dead_lettered" IN (0, 1)))",
          R"("account_id" TEXT NULL)"},
         {}},
    };
    return tables;
}

// Throws on a misspelt name, so that a fixture can't silently be built without its table.
const Declared &table(const QString &name)
{
    for (const Declared &t : declared())
        if (t.name == name)
            return t;
    throw std::logic_error("unknown table");
}

// Works on its own copy, so the declared list stays whole. The closing quote belongs to the prefix
// searched for: "id" matches only the id column and not one whose name merely begins with id. A
// name that isn't there leaves the list unchanged.
QStringList without(QStringList columns, const QString &name)
{
    columns.removeIf([&](const QString &c) { return c.startsWith(u'"' + name + u'"'); });
    return columns;
}

// Moves the definition of column name to the end, as ADD COLUMN leaves it.
QStringList movedLast(QStringList columns, const QString &name)
{
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (columns[i].startsWith(u'"' + name + u'"')) {
            // The definition is taken out before it is appended, so it is never listed twice: id,
            // milk_source, notes becomes id, notes, milk_source.
            columns.append(columns.takeAt(i));
            break;
        }
    }
    return columns;
}

// The text between the parentheses, shared by the statement that is run and the text expected
// back, so the two can differ only in what surrounds it. Without a key nothing is appended, which
// avoids a trailing comma.
QString body(const Declared &t, const QStringList &columns)
{
    return columns.join(QStringLiteral(", ")) + (t.key.isEmpty() ? QString() : QStringLiteral(", ") + t.key);
}

// This must match the application's own createStatement character for character, including IF NOT
// EXISTS and the final semicolon; the first test compares them.
QString createStatement(const Declared &t, const QStringList &columns)
{
    return QStringLiteral("CREATE TABLE IF NOT EXISTS \"%1\" (%2);").arg(t.name, body(t, columns));
}

// What SQLite keeps in sqlite_schema for such a table.
QString storedText(const Declared &t, const QStringList &columns)
{
    // SQLite drops IF NOT EXISTS and the semicolon but keeps the rest as written. ADD COLUMN puts
    // its definition after the last column and before the key clause, so a list reordered by
    // movedLast gives the right text here too.
    return QStringLiteral("CREATE TABLE \"%1\" (%2)").arg(t.name, body(t, columns));
}

// Cutting at the double quotes makes the name the second piece: "log_date" TEXT NOT NULL splits
// into an empty piece, log_date, and the rest.
QStringList columnNames(const QStringList &definitions)
{
    QStringList names;
    for (const QString &d : definitions)
        names << d.section(u'"', 1, 1);
    return names;
}

// Direct SQLite access, to make fixtures and to inspect files.
class RawDb {
public:
    // A path with no file behind it gives a new database, which is how makeFixture starts from
    // nothing.
    explicit RawDb(const QString &path)
    {
        if (sqlite3_open(path.toUtf8().constData(), &db_) != SQLITE_OK)
            throw std::runtime_error("open failed");
    }
    // The handle lives as long as the object. Tests put a RawDb in an inner block when the file
    // has to be closed before the application opens it or its bytes are changed.
    ~RawDb() { sqlite3_close(db_); }

    // Runs SQL whose rows don't matter. A failure becomes an exception carrying the statement, so
    // a broken fixture stops the test at its cause.
    void exec(const QString &sql)
    {
        char *error = nullptr;
        if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            // The message belongs to SQLite and has to be copied before it is freed on the next
            // line.
            const std::string message = error ? error : "?";
            sqlite3_free(error);
            throw std::runtime_error(message + " in " + sql.toStdString());
        }
    }

    // Every value of the first column, as text ("NULL" for null).
    QStringList column(const QString &sql)
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
        QStringList out;
        while (sqlite3_step(st) == SQLITE_ROW) {
            // The pointer is good only until the next step or the finalize, so the text is copied
            // into the list at once. A null pointer here stands for an SQL null.
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
            out << (text ? QString::fromUtf8(text) : QStringLiteral("NULL"));
        }
        sqlite3_finalize(st);
        return out;
    }

    // No row gives a null string, while a row holding null gives the text NULL, so a missing table
    // can't pass for an expected schema text.
    QString one(const QString &sql)
    {
        const QStringList values = column(sql);
        return values.isEmpty() ? QString() : values.first();
    }

private:
    sqlite3 *db_ = nullptr;
};

// Leaves out SQLite's own tables, such as sqlite_sequence, which exists because pending_operations
// uses AUTOINCREMENT. Ordering by rowid lists the tables of a new file as they were created.
QStringList userTables(RawDb &raw)
{
    return raw.column(QStringLiteral(
        "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY rowid"));
}

// A file as a version of the application left it, with a row in each table.
void makeFixture(const QString &path, int version)
{
    // The version decides what the file lacks. The entry tables exist from 2, entity_cache from 3,
    // payload_json in daily_logs_cache from 4, milk_source from 5, notes in sleep_entries_cache
    // from 6 and account_id from 7. Version 8 gets the same tables as 7 and differs only in its
    // number.
    RawDb raw(path);
    const Declared &daily = table(QStringLiteral("daily_logs_cache"));
    raw.exec(
        createStatement(daily, version < 4 ? without(daily.columns, QStringLiteral("payload_json")) : daily.columns));
    raw.exec(
        createStatement(table(QStringLiteral("incidents_cache")), table(QStringLiteral("incidents_cache")).columns));
    const Declared &queue = table(QStringLiteral("pending_operations"));
    raw.exec(
        createStatement(queue, version <= 6 ? without(queue.columns, QStringLiteral("account_id")) : queue.columns));
    // The inserts name their columns and leave out those that came later, so one statement fits
    // the table with or without them. Times in updated_at and created_at are whole seconds since
    // the epoch.
    raw.exec(QStringLiteral(
        "INSERT INTO daily_logs_cache (id, child_id, school_id, class_id, log_date, is_present, updated_at) "
        "VALUES ('log-1', 'child-1', 'school-1', 'class-1', '2025-03-04', 1, 1700000000)"));
    raw.exec(QStringLiteral("INSERT INTO incidents_cache (id, child_id, school_id, severity, occurred_at, description, "
                            "action_taken, reported_by, updated_at) VALUES ('inc-1', 'child-1', 'school-1', 'minor', "
                            "'2025-03-04T10:00:00', 'bump', 'ice', 'user-1', 1700000000)"));
    raw.exec(QStringLiteral("INSERT INTO pending_operations (created_at, entity, operation, row_id, payload_json) "
                            "VALUES (1700000000, 'daily_log', 'upsert', 'log-1', '{\"notes\":\"x\"}')"));
    if (version >= 2) {
        // The nappy table is created before the sleep table here, unlike in the declared list.
        // Tests of upgraded files therefore count the tables and look them up by name instead of
        // comparing their order.
        for (const char *name : {"potty_entries_cache", "nappy_entries_cache"})
            raw.exec(createStatement(table(QLatin1String(name)), table(QLatin1String(name)).columns));
        const Declared &sleep = table(QStringLiteral("sleep_entries_cache"));
        raw.exec(
            createStatement(sleep, version <= 5 ? without(sleep.columns, QStringLiteral("notes")) : sleep.columns));
        raw.exec(QStringLiteral("INSERT INTO sleep_entries_cache (id, child_id, daily_log_id, sleep_start, sleep_end, "
                                "updated_at) VALUES ('nap-1', 'child-1', 'log-1', '2025-03-04T12:00:00', "
                                "'2025-03-04T13:00:00', 1700000000)"));
        const Declared &milk = table(QStringLiteral("milk_entries_cache"));
        raw.exec(
            createStatement(milk, version <= 4 ? without(milk.columns, QStringLiteral("milk_source")) : milk.columns));
        raw.exec(QStringLiteral("INSERT INTO milk_entries_cache (id, child_id, daily_log_id, entry_time, milk_type, "
                                "amount_ml, updated_at) VALUES ('milk-1', 'child-1', 'log-1', '09:30', 'bottle', 120, "
                                "1700000000)"));
    }
    if (version >= 3) {
        raw.exec(createStatement(table(QStringLiteral("entity_cache")), table(QStringLiteral("entity_cache")).columns));
        raw.exec(QStringLiteral("INSERT INTO entity_cache (entity_type, row_id, payload_json, scope_key, updated_at) "
                                "VALUES ('children', 'child-1', '{\"id\":\"child-1\"}', 'school:1', 1700000000)"));
    }
    raw.exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

// Gives the whole content, for comparing a file before and after an open. A file that can't be
// opened gives an empty array.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// GoogleTest builds a new fixture object for each test, so every test starts with an empty
// directory of its own. Tests that loop over cases make a further directory per case for the same
// reason.
class LocalDatabase : public ::testing::Test {
protected:
    QString path() const { return AppDatabase::filePath(dir.path()); }
    // Opens the file through the application's database and waits for it.
    void openWithApp()
    {
        // The database is local to the call, so it is gone on return and the caller can inspect
        // the file directly.
        AppDatabase db(dir.path());
        runTask(db.pendingOperations().select());
    }

    // Being a member, it outlives the databases declared inside a test body, and its files are
    // removed only after those are gone.
    QTemporaryDir dir;
};

} // namespace

TEST_F(LocalDatabase, CreationStatementsAreTheDeclaredOnes)
{
    const auto &tables = AppDatabase::allSchemaEntities();
    // Has to stop the test when it fails, since the loop below uses one index for both lists.
    ASSERT_EQ(tables.size(), declared().size());
    for (size_t i = 0; i < tables.size(); ++i) {
        SCOPED_TRACE(declared()[i].name.toStdString());
        EXPECT_EQ(tables[i]->createStatement(), createStatement(declared()[i], declared()[i].columns));
    }
    EXPECT_EQ(AppDatabase::fileName(), QStringLiteral("zumbel_staff.sqlite"));
    EXPECT_EQ(QFileInfo(path()).dir().path(), dir.path());
}

TEST_F(LocalDatabase, AMissingFileBecomesANewDatabase)
{
    // None of these three directories exists yet, so opening has to create the whole path as well
    // as the file.
    const QString documents = dir.filePath(QStringLiteral("not/yet/there"));
    {
        AppDatabase db(documents);
        EXPECT_TRUE(runTask(db.pottyEntriesCache().select()).empty());
        runTask(db.pendingOperations().insert(PendingOperationsCompanion::insert("daily_log", "upsert", "log-1")));
        const auto ops = runTask(db.pendingOperations().select());
        ASSERT_EQ(ops.size(), 1u);
        // The first id of a new pending_operations table is 1; the test on reused ids builds on
        // this count.
        EXPECT_EQ(ops[0].id, 1);
    }
    RawDb raw(AppDatabase::filePath(documents));
    QStringList names;
    for (const Declared &t : declared())
        names << t.name;
    // Compares order as well as names: a new file holds its tables in the declared order.
    EXPECT_EQ(userTables(raw), names);
    for (const Declared &t : declared()) {
        SCOPED_TRACE(t.name.toStdString());
        // The stored text covers types, defaults, checks and keys at once, so any drift from the
        // declared schema shows here.
        EXPECT_EQ(raw.one(QStringLiteral("SELECT sql FROM sqlite_schema WHERE name = '%1'").arg(t.name)),
                  storedText(t, t.columns));
        // This table is left out because the insert above put one row into it.
        if (t.name != QStringLiteral("pending_operations")) {
            EXPECT_EQ(raw.one(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(t.name)), QStringLiteral("0"));
        }
    }
    EXPECT_EQ(raw.one(QStringLiteral("PRAGMA user_version")), QStringLiteral("7"));
}

// Upgrades from every earlier version: each table's stored statement, column
// order, the rows already there and the version afterwards.
TEST_F(LocalDatabase, UpgradesEveryEarlierVersionToSeven)
{
    for (int version : {1, 2, 3, 4, 5, 6}) {
        SCOPED_TRACE(version);
        QTemporaryDir fresh;
        const QString file = AppDatabase::filePath(fresh.path());
        makeFixture(file, version);
        {
            AppDatabase db(fresh.path());
            const auto logs = runTask(db.dailyLogsCache().select());
            ASSERT_EQ(logs.size(), 1u);
            EXPECT_EQ(logs[0].isPresent, std::optional<bool>(true));
            // Null on both paths: up to version 3 the upgrade adds the column without a value, and
            // from version 4 on the fixture's insert leaves it out.
            EXPECT_EQ(logs[0].payloadJson, std::nullopt);
            EXPECT_EQ(logs[0].updatedAt, QDateTime::fromSecsSinceEpoch(1700000000));
            const auto milk = runTask(db.milkEntriesCache().select());
            if (version >= 2) {
                ASSERT_EQ(milk.size(), 1u);
                // The column's default supplies this value. Files of versions 2 to 4 get it when
                // the upgrade adds the column, later ones when the fixture's row is inserted
                // without it.
                EXPECT_EQ(milk[0].milkSource, QStringLiteral("unspecified"));
                EXPECT_EQ(milk[0].amountMl, std::optional<int>(120));
            } else {
                // A version 1 file had no such table, so the upgrade creates it empty.
                EXPECT_TRUE(milk.empty());
            }
            const auto naps = runTask(db.sleepEntriesCache().select());
            if (version >= 2) {
                ASSERT_EQ(naps.size(), 1u);
                EXPECT_EQ(naps[0].sleepEnd, std::optional<QString>(QStringLiteral("2025-03-04T13:00:00")));
                EXPECT_EQ(naps[0].notes, std::nullopt);
                // The new column takes a note.
                SleepEntriesCacheCompanion noted;
                noted.notes = std::optional<QString>(QStringLiteral("woke crying"));
                runTask(db.sleepEntriesCache().update(
                    noted, platform::sqlite::Filter::eq(QStringLiteral("id"), QStringLiteral("nap-1"))));
                EXPECT_EQ(runTask(db.sleepEntriesCache().select())[0].notes,
                          std::optional<QString>(QStringLiteral("woke crying")));
            } else {
                EXPECT_TRUE(naps.empty());
            }
            // The row was written only from version 3 on; for versions 1 and 2 the upgrade creates
            // the table with nothing in it.
            EXPECT_EQ(runTask(db.entityCache().select()).size(), version >= 3 ? 1u : 0u);
            // The queued write stays, of no account: nobody was signed in.
            const auto queued = runTask(db.pendingOperations().select());
            ASSERT_EQ(queued.size(), 1u);
            EXPECT_EQ(queued[0].accountId, std::nullopt);
            EXPECT_EQ(queued[0].payloadJson, std::optional<QString>(QStringLiteral("{\"notes\":\"x\"}")));
            EXPECT_EQ(runTask(db.incidentsCache().select()).size(), 1u);
        }
        RawDb raw(file);
        EXPECT_EQ(raw.one(QStringLiteral("PRAGMA user_version")), QStringLiteral("7"));
        EXPECT_EQ(userTables(raw).size(), 8);
        for (const Declared &t : declared()) {
            SCOPED_TRACE(t.name.toStdString());
            QStringList columns = t.columns;
            // Every file older than version 4 already has this table, so its payload_json arrives
            // by ADD COLUMN and ends up behind updated_at.
            if (t.name == QStringLiteral("daily_logs_cache") && version < 4)
                columns = movedLast(columns, QStringLiteral("payload_json"));
            // The lower bound matters: from version 1 the upgrade creates the whole table, with
            // milk_source in its declared place. From versions 2 to 4 the table exists and the
            // column is appended.
            if (t.name == QStringLiteral("milk_entries_cache") && version >= 2 && version <= 4)
                columns = movedLast(columns, QStringLiteral("milk_source"));
            // The same reasoning as for milk_source, one version later: from version 1 notes sits
            // in its declared place, from 2 to 5 it comes last, and version 6 already has it.
            if (t.name == QStringLiteral("sleep_entries_cache") && version >= 2 && version <= 5)
                columns = movedLast(columns, QStringLiteral("notes"));
            EXPECT_EQ(raw.one(QStringLiteral("SELECT sql FROM sqlite_schema WHERE name = '%1'").arg(t.name)),
                      storedText(t, columns));
            // Asks SQLite for the columns as it parsed them, which checks the order independently
            // of the stored text.
            EXPECT_EQ(raw.column(QStringLiteral("SELECT name FROM pragma_table_info('%1') ORDER BY cid").arg(t.name)),
                      columnNames(columns));
        }
    }
}

TEST_F(LocalDatabase, OpeningVersionSevenChangesNothing)
{
    makeFixture(path(), 7);
    // Taken after makeFixture has closed its handle, so these are the bytes the application finds.
    const QByteArray before = fileBytes(path());
    {
        AppDatabase db(dir.path());
        EXPECT_EQ(runTask(db.milkEntriesCache().select()).size(), 1u);
        EXPECT_EQ(runTask(db.entityCache().select()).size(), 1u);
    }
    // Compared once the database is gone. Stricter than comparing rows: a stray schema statement
    // or a rewritten version number would change the bytes as well.
    EXPECT_EQ(fileBytes(path()), before);
}

// The writes a file of an earlier version queued are the account signed in
// as it is upgraded; a current file's writes of no account stay so.
TEST_F(LocalDatabase, AnUpgradeGivesTheQueuedWritesToTheAccountSignedIn)
{
    // Versions 1 and 6 are the two ends of the range that gets account_id by upgrade; version 7
    // has the column already and is the counterexample.
    for (int version : {1, 6, 7}) {
        SCOPED_TRACE(version);
        QTemporaryDir fresh;
        makeFixture(AppDatabase::filePath(fresh.path()), version);
        // The second argument is the account signed in. Tests that leave it out open the file with
        // nobody signed in.
        AppDatabase db(fresh.path(), QStringLiteral("teacher-1"));
        const auto queued = runTask(db.pendingOperations().select());
        ASSERT_EQ(queued.size(), 1u);
        // For version 7 the fixture's row has a null account, and opening the file as teacher-1
        // must not claim it.
        EXPECT_EQ(queued[0].accountId,
                  version < 7 ? std::optional<QString>(QStringLiteral("teacher-1")) : std::optional<QString>());
    }
}

TEST_F(LocalDatabase, ALaterSchemaIsLeftAloneAndMarkedSeven)
{
    makeFixture(path(), 8);
    QStringList schemaBefore;
    {
        RawDb raw(path());
        // An extra column and an extra table stand for what a later schema might hold, so that
        // dropping or rebuilding either would be noticed.
        raw.exec(QStringLiteral("ALTER TABLE entity_cache ADD COLUMN future_flag INTEGER NULL"));
        raw.exec(QStringLiteral("CREATE TABLE future_things (id TEXT NOT NULL)"));
        // Takes every schema entry, not just tables. Indexes that SQLite makes for primary keys
        // have no text and appear as NULL, so their number and place are compared too.
        schemaBefore = raw.column(QStringLiteral("SELECT sql FROM sqlite_schema ORDER BY rowid"));
    }
    openWithApp();
    RawDb raw(path());
    EXPECT_EQ(raw.column(QStringLiteral("SELECT sql FROM sqlite_schema ORDER BY rowid")), schemaBefore);
    // The number goes down from 8 to 7 although the schema is untouched; the row counted next
    // shows that the data stayed as well.
    EXPECT_EQ(raw.one(QStringLiteral("PRAGMA user_version")), QStringLiteral("7"));
    EXPECT_EQ(raw.one(QStringLiteral("SELECT COUNT(*) FROM entity_cache")), QStringLiteral("1"));
}

TEST_F(LocalDatabase, AFailingStepLeavesTheFileAsItWas)
{
    // A version 2 file that somehow has payload_json already: adding it fails
    // after entity_cache has been created in the same upgrade.
    makeFixture(path(), 2);
    {
        RawDb raw(path());
        raw.exec(QStringLiteral("ALTER TABLE daily_logs_cache ADD COLUMN payload_json TEXT NULL"));
    }
    // Includes the added payload_json column, so this is the state that the failed upgrade has to
    // return to.
    const QByteArray before = fileBytes(path());
    // The second round opens the same file with a new database object, to show that a failed start
    // leaves nothing behind that changes the next one.
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        AppDatabase db(dir.path());
        QString first;
        try {
            runTask(db.entityCache().select());
            FAIL() << "opened";
        } catch (const DatabaseError &e) {
            // Kept for the second statement, which has to fail with the same message and not with
            // a vaguer follow-on error.
            first = e.message();
        }
        EXPECT_TRUE(first.contains(QStringLiteral("duplicate column name"))) << first.toStdString();
        // Tried again, the step fails again.
        try {
            runTask(db.pendingOperations().select());
            FAIL() << "read after a failed open";
        } catch (const DatabaseError &e) {
            EXPECT_EQ(e.message(), first);
        }
        // Checked in each round. The entity_cache table created before the failing step must be
        // undone with it, so all the steps have to stand or fall together.
        EXPECT_EQ(fileBytes(path()), before);
    }
    RawDb raw(path());
    EXPECT_EQ(raw.one(QStringLiteral("PRAGMA user_version")), QStringLiteral("2"));
    EXPECT_FALSE(userTables(raw).contains(QStringLiteral("entity_cache")));
}

// Pages of the file overwritten: the application keeps the damaged file
// beside a fresh one, logs it, carries over the outbox rows still readable,
// and saves work again.
TEST_F(LocalDatabase, ADamagedFileIsSetAsideAndWorkGoesOn)
{
    // The range to overwrite, in bytes from the start of the file. With 4096-byte pages, 0 to 99
    // is the file header, 100 to 4095 the rest of page 1, where the schema is kept, and 4096 to
    // 12287 pages 2 and 3. Only the last case leaves the header, the schema and the outbox itself
    // readable, so only there is log-1 kept.
    struct Case {
        const char *name;
        qint64 offset;
        qint64 length;
        QStringList kept; // the outbox rows carried over
    };
    for (const Case &c :
         {Case{"header", 0, 100, {}}, Case{"schema page", 100, 3996, {}}, Case{"table pages", 4096, 8192, {"log-1"}}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir fresh;
        const QString file = AppDatabase::filePath(fresh.path());
        makeFixture(file, 5);
        {
            QFile f(file);
            // Opening for reading and writing keeps the content; opening for writing alone would
            // truncate the file.
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            f.seek(c.offset);
            f.write(QByteArray(c.length, '\x5a'));
        }
        // Read after the overwriting, because the file set aside has to keep even its damaged
        // bytes.
        const QByteArray damaged = fileBytes(file);
        // Must exist before the database opens the file, or the message about the move would be
        // missed.
        LogCapture log;
        {
            AppDatabase db(fresh.path());
            // The very first statement is a write, and it has to succeed on the fresh file without
            // the caller noticing the damage.
            runTask(db.pendingOperations().insert(PendingOperationsCompanion::insert("daily_log", "upsert", "log-2")));
            QStringList rows;
            for (const PendingOperation &op : runTask(db.pendingOperations().select()))
                rows << op.rowId;
            // Rows carried over come before the new one: the third case gives log-1, log-2 and the
            // others just log-2.
            EXPECT_EQ(rows, c.kept + QStringList{"log-2"});
            // Waited for instead of read once, so the test doesn't depend on the path being set by
            // the time the statements have answered.
            ASSERT_TRUE(waitUntil([&] { return !db.database().damagedFileAside().isEmpty(); }));
            EXPECT_EQ(fileBytes(db.database().damagedFileAside()), damaged);
            const QStringList lines = log.linesStartingWith(QStringLiteral("[Database] damaged file moved aside to "));
            ASSERT_EQ(lines.size(), 1);
            EXPECT_TRUE(lines[0].contains(db.database().damagedFileAside()));
        }
        RawDb raw(file);
        EXPECT_EQ(raw.one(QStringLiteral("PRAGMA user_version")), QStringLiteral("7"));
        // SQLite answers the single word ok when it finds nothing wrong with the file's structure.
        EXPECT_EQ(raw.one(QStringLiteral("PRAGMA quick_check")), QStringLiteral("ok"));
    }
}

// The outbox of a damaged file: every row that can still be read is carried
// into the fresh file, in its order and with its attempts, and counted; what
// the damage hides is passed over without failing the open.
TEST_F(LocalDatabase, TheReadableOutboxOfADamagedFileIsCarriedOver)
{
    // OtherPages spares the outbox and hits its neighbours; OutboxPage destroys the one page that
    // holds its rows.
    enum class Damage { OtherPages, OutboxPage };
    struct Case {
        const char *name;
        Damage damage;
        QStringList carried;
    };
    for (const Case &c : {Case{"pages 4 to 7", Damage::OtherPages, {"log-1", "nap-2"}},
                          Case{"the outbox's own page", Damage::OutboxPage, {}}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir fresh;
        const QString file = AppDatabase::filePath(fresh.path());
        {
            // The application writes this file itself, so it has the current schema, unlike the
            // version 5 fixture of the test before.
            AppDatabase db(fresh.path());
            runTask(db.pendingOperations().insert(PendingOperationsCompanion::insert(
                "daily_log", "upsert", "log-1", {}, {}, std::optional<QString>(R"({"is_present":true})"))));
            // The last argument is the attempt count, checked further down to show that a carried
            // row isn't reset to a first attempt.
            runTask(db.pendingOperations().insert(
                PendingOperationsCompanion::insert("sleep_entry", "delete", "nap-2", {}, {}, {}, 3)));
            // The file is edited by hand next, so the database has to have finished with it by
            // then.
            runTask(db.close());
        }
        qint64 outboxPage = 0;
        {
            RawDb raw(file);
            // SQLite records where a table's tree starts. The page is looked up because it depends
            // on the order in which tables and indexes were created.
            outboxPage = raw.one("SELECT rootpage FROM sqlite_master WHERE name = 'pending_operations'").toLongLong();
        }
        // If the outbox lay on page 7 or lower, the first case would destroy the rows it expects
        // to be rescued.
        ASSERT_GT(outboxPage, 7) << "the outbox lies past the pages the first case overwrites";
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            if (c.damage == Damage::OtherPages) {
                // Pages are numbered from 1, so page n starts at (n - 1) * 4096. Skipping three
                // pages and writing four covers pages 4 to 7.
                f.seek(3 * 4096);
                f.write(QByteArray(4 * 4096, '\x5a'));
            } else {
                f.seek((outboxPage - 1) * 4096);
                f.write(QByteArray(4096, '\x5a'));
            }
        }
        AppDatabase db(fresh.path());
        const auto ops = runTask(db.pendingOperations().select());
        ASSERT_TRUE(waitUntil([&] { return !db.database().damagedFileAside().isEmpty(); }));
        // The count reported has to match the rows found: 2 in the first case, 0 in the second,
        // where the open still succeeds.
        EXPECT_EQ(db.database().carriedOverFromDamaged(), c.carried.size());
        QStringList rows;
        for (const PendingOperation &op : ops)
            rows << op.rowId;
        EXPECT_EQ(rows, c.carried);
        if (c.damage == Damage::OtherPages) {
            ASSERT_EQ(ops.size(), 2u);
            EXPECT_EQ(ops[0].payloadJson, std::optional<QString>(R"({"is_present":true})"));
            EXPECT_EQ(ops[1].attemptCount, 3);
            // Compares the ids only with each other: what matters is that the older write still
            // comes before the newer one.
            EXPECT_LT(ops[0].id, ops[1].id);
        }
        // Shows that the fresh outbox takes new rows after the rescue, giving 3 rows in the first
        // case and 1 in the second.
        runTask(db.pendingOperations().insert(PendingOperationsCompanion::insert("daily_log", "upsert", "log-3")));
        EXPECT_EQ(runTask(db.pendingOperations().select()).size(), size_t(c.carried.size() + 1));
    }
}

// A damaged outbox page whose row ids are out of order: the seek past the
// last row read answers a row at or before it. The carrying over steps past
// it and ends with the rows it could read.
TEST_F(LocalDatabase, TheOutboxCarriedOverFromADamagedFileEndsWhateverItAnswers)
{
    const QString damagedPath = dir.filePath(QStringLiteral("damaged.db"));
    qint64 rootPage = 0;
    qint64 pageSize = 0;
    {
        RawDb raw(damagedPath);
        // The table is created without the application, which keeps the page layout simple: three
        // short rows fit on a single leaf page.
        raw.exec(createStatement(table(QStringLiteral("pending_operations")),
                                 table(QStringLiteral("pending_operations")).columns));
        for (const char *row : {"log-1", "nap-2", "log-3"})
            raw.exec(QStringLiteral("INSERT INTO pending_operations (created_at, entity, operation, row_id) "
                                    "VALUES (1700000000, 'daily_log', 'upsert', '%1')")
                         .arg(QLatin1String(row)));
        rootPage = raw.one("SELECT rootpage FROM sqlite_master WHERE name = 'pending_operations'").toLongLong();
        pageSize = raw.one("PRAGMA page_size").toLongLong();
    }
    {
        // The third cell of the outbox's one leaf page takes the second's id.
        QFile f(damagedPath);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // The offset of the table's root page in the file. It isn't page 1, so the page's own
        // header starts at its first byte, with no file header before it.
        const qint64 page = (rootPage - 1) * pageSize;
        f.seek(page);
        const QByteArray bytes = f.read(pageSize);
        ASSERT_EQ(quint8(bytes[0]), 0x0d) << "a table leaf";
        // Bytes 3 and 4 of the page header hold the number of cells, high byte first, so three
        // rows are expected here.
        ASSERT_EQ((quint8(bytes[3]) << 8) | quint8(bytes[4]), 3);
        // On a leaf the cell pointers follow the 8-byte header, two bytes each. The third one is
        // at bytes 12 and 13 and gives the cell's offset within the page.
        const int third = (quint8(bytes[8 + 4]) << 8) | quint8(bytes[8 + 5]);
        int at = third;
        // A cell begins with its payload length as a variable-length number, in which a set high
        // bit means that another byte follows. The loop stops on the last byte and the step after
        // it reaches the row id. A length below 128 takes one byte, so the id then follows
        // directly.
        while (quint8(bytes[at]) & 0x80) // the payload's length
            ++at;
        ++at;
        ASSERT_EQ(quint8(bytes[at]), 3) << "the third row's id, one byte";
        f.seek(page + at);
        // The ids on the page now read 1, 2, 2, which breaks the ascending order that SQLite's
        // search relies on.
        f.write(QByteArray(1, '\x02'));
    }
    auto damaged = platform::sqlite::Connection::open(damagedPath);
    auto fresh = platform::sqlite::Connection::open(dir.filePath(QStringLiteral("fresh.db")));
    // carryOverOutbox is called directly here, without AppDatabase, so the target table has to be
    // created first.
    fresh->execute(pendingOperationsDef().createStatement());

    // The third row now claims an id that was already read, so it isn't counted and only log-1 and
    // nap-2 arrive.
    EXPECT_EQ(AppDatabase::carryOverOutbox(*fresh, *damaged), 2);
    QStringList rows;
    for (const platform::sqlite::Row &row : fresh->select(pendingOperationsDef()))
        rows << PendingOperation::fromRow(row).rowId;
    EXPECT_EQ(rows, (QStringList{"log-1", "nap-2"}));
}

// The outbox of a damaged file of the version before accounts were recorded
// is carried over as its upgrade would have left it: the rows of the account
// signed in as it opens, of no account with nobody.
TEST_F(LocalDatabase, TheOutboxCarriedOverFromAnEarlierVersionIsTheAccountSignedIns)
{
    // The empty account stands for nobody being signed in.
    for (const QString &account : {QStringLiteral("teacher-1"), QString()}) {
        SCOPED_TRACE(account.toStdString());
        QTemporaryDir here;
        const QString earlierPath = QDir(here.path()).filePath(QStringLiteral("earlier.db"));
        {
            RawDb raw(earlierPath);
            // This table has no account_id, so the carrying over has to cope with a source that
            // lacks a column of the target.
            raw.exec(
                QStringLiteral("CREATE TABLE pending_operations (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                               "created_at INTEGER NOT NULL, entity TEXT NOT NULL, operation TEXT NOT NULL, "
                               "row_id TEXT NOT NULL, payload_json TEXT, attempt_count INTEGER NOT NULL DEFAULT 0, "
                               "last_error TEXT, last_attempt_at INTEGER, dead_lettered INTEGER NOT NULL DEFAULT 0)"));
            raw.exec(QStringLiteral("INSERT INTO pending_operations (created_at, entity, operation, row_id) "
                                    "VALUES (1700000000, 'daily_log', 'upsert', 'log-1')"));
        }
        auto earlier = platform::sqlite::Connection::open(earlierPath);
        auto fresh = platform::sqlite::Connection::open(QDir(here.path()).filePath(QStringLiteral("fresh.db")));
        fresh->execute(pendingOperationsDef().createStatement());

        // The target comes first and the damaged source second. The check stops the test on
        // failure, since the rows are looked at below.
        ASSERT_EQ(AppDatabase::carryOverOutbox(*fresh, *earlier, account), 1);
        const auto rows = fresh->select(pendingOperationsDef());
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(PendingOperation::fromRow(rows.front()).accountId,
                  account.isEmpty() ? std::optional<QString>() : std::optional<QString>(account));
    }
}

TEST_F(LocalDatabase, NoDocumentsDirectoryFailsEveryStatement)
{
    // The braces make this an object; with QString() the line would declare a function. An empty
    // path gives the database no place for its file.
    AppDatabase db(QString{});
    // The second round shows that the failure lasts and isn't reported just once.
    for (int i = 0; i < 2; ++i)
        EXPECT_THROW(runTask(db.pendingOperations().select()), DatabaseError);
}

TEST_F(LocalDatabase, StoredValuesReadBackAsWritten)
{
    AppDatabase db(dir.path());
    // The 789 milliseconds are there to be lost: the column stores whole seconds.
    const QDateTime withMillis = QDateTime::fromMSecsSinceEpoch(1700000000789);
    DailyLogsCacheCompanion present;
    present.id = QStringLiteral("a");
    present.childId = QStringLiteral("c");
    present.schoolId = QStringLiteral("s");
    present.classId = QStringLiteral("k");
    present.logDate = QStringLiteral("2025-03-04");
    present.isPresent = std::optional<bool>(true);
    present.updatedAt = withMillis;
    runTask(db.dailyLogsCache().insertOnConflictUpdate(present));
    DailyLogsCacheCompanion unknown = present;
    unknown.id = QStringLiteral("b");
    // Replaces the true copied from the first row with an explicit null, which has to read back as
    // unknown and not as false.
    unknown.isPresent = std::optional<bool>();
    // Gives 889 milliseconds, still within the same second, so both rows have to store the same
    // time.
    unknown.updatedAt = withMillis.addMSecs(100);
    runTask(db.dailyLogsCache().insertOnConflictUpdate(unknown));

    // Sorted by id, so that row a is at index 0 and row b at index 1.
    const auto rows = runTask(db.dailyLogsCache().select(platform::sqlite::Query({}, {asc(QStringLiteral("id"))})));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].isPresent, std::optional<bool>(true));
    EXPECT_EQ(rows[1].isPresent, std::nullopt);
    EXPECT_EQ(rows[0].updatedAt, QDateTime::fromSecsSinceEpoch(1700000000));
    EXPECT_EQ(rows[0].updatedAt.timeSpec(), Qt::LocalTime);
    // Same second, same stored time.
    EXPECT_EQ(rows[0].updatedAt, rows[1].updatedAt);

    // Only 0 and 1 go into a truth-value column.
    EXPECT_THROW(runTask(db.database().run([](platform::sqlite::Connection &c) {
                     // Runs as plain SQL because the typed field, a bool, can't hold a 2. The
                     // column's CHECK refuses it, while the null stored above passed, since SQLite
                     // rejects a row only when the condition is false.
                     c.execute(QStringLiteral("UPDATE daily_logs_cache SET is_present = ? WHERE id = 'a'"),
                               {qint64(2)});
                 })),
                 DatabaseError);
}

TEST_F(LocalDatabase, RequiredFieldsAreRefusedByName)
{
    AppDatabase db(dir.path());
    // Everything required is filled in below except reportedBy.
    IncidentsCacheCompanion incident;
    incident.id = QStringLiteral("i");
    incident.childId = QStringLiteral("c");
    incident.schoolId = QStringLiteral("s");
    incident.severity = QStringLiteral("minor");
    incident.occurredAt = QStringLiteral("2025-03-04T10:00:00");
    incident.description = QStringLiteral("d");
    incident.actionTaken = QStringLiteral("a");
    try {
        runTask(db.incidentsCache().insertOnConflictUpdate(incident));
        FAIL() << "accepted";
    } catch (const DatabaseError &e) {
        // The message has to use the field's name in the code, reportedBy, and not the column's
        // name reported_by.
        EXPECT_TRUE(e.message().contains(QStringLiteral("reportedBy"))) << e.message().toStdString();
    }
    // The same object is accepted once the missing field is set, so that field alone was the
    // reason for the refusal.
    incident.reportedBy = QStringLiteral("u");
    runTask(db.incidentsCache().insertOnConflictUpdate(incident));
    const auto rows = runTask(db.incidentsCache().select());
    ASSERT_EQ(rows.size(), 1u);
    // Never set above, so this is the column's default of 0 read back as false.
    EXPECT_FALSE(rows[0].firstAidGiven);
    EXPECT_EQ(rows[0].classId, std::nullopt);
}

TEST_F(LocalDatabase, OutboxIdsAreNeverHandedOutTwice)
{
    AppDatabase db(dir.path());
    // In whole seconds, like the stored column. A bound with milliseconds could lie after a time
    // stored in the same second.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    for (int i = 0; i < 3; ++i) {
        PendingOperationsCompanion op = PendingOperationsCompanion::insert("incident", "insert", QString::number(i));
        op.payloadJson = std::optional<QString>("{}");
        runTask(db.pendingOperations().insert(op));
    }
    // Removes the highest id, the one case in which SQLite without AUTOINCREMENT would hand out
    // the same number again.
    runTask(db.pendingOperations().remove(platform::sqlite::Filter::eq(QStringLiteral("id"), qint64(3))));
    runTask(db.pendingOperations().insert(PendingOperationsCompanion::insert("incident", "insert", "x")));
    const auto ops = runTask(db.pendingOperations().select(platform::sqlite::Query({}, {asc(QStringLiteral("id"))})));
    ASSERT_EQ(ops.size(), 3u);
    const PendingOperation &last = ops.back();
    // The ids left are 1, 2 and 4. The new row must not get 3, or a late reference to the removed
    // operation could hit it.
    EXPECT_EQ(last.id, 4);
    EXPECT_EQ(last.attemptCount, 0);
    EXPECT_FALSE(last.deadLettered);
    EXPECT_EQ(last.lastError, std::nullopt);
    EXPECT_EQ(last.lastAttemptAt, std::nullopt);
    EXPECT_EQ(last.payloadJson, std::nullopt);
    // The insert named no creation time, so it has to be filled in with the current one, between
    // the two clock readings.
    EXPECT_GE(last.createdAt.toSecsSinceEpoch(), before);
    EXPECT_LE(last.createdAt.toSecsSinceEpoch(), QDateTime::currentSecsSinceEpoch());
}

// A task never resumed keeps the database past its scope (a load abandoned by
// its screen). The scope's end still finishes its worker there and then, so
// that nothing runs on it at the end of the run, and nothing opens it again.
TEST_F(LocalDatabase, TheScopesEndStopsTheDatabaseThatATaskStillHolds)
{
    using namespace platform::state;
    const auto directories = platform::desktop::AppDirectories::under(dir.path());
    const QString file = AppDatabase::filePath(directories.documents);
    // The override points the provider at the test's own directory, so the database read from this
    // scope keeps its file there.
    auto scope = std::make_unique<ProviderContainer>(
        std::vector<Override>{appDirectoriesProvider.overrideWithValue(directories)});
    // This second owner keeps the object alive after the scope has gone, as a forgotten task
    // would.
    const std::shared_ptr<AppDatabase> held = scope->read(appDatabaseProvider);
    // Started but not waited for, so it may be finished or still waiting when the scope ends.
    auto forgotten = held->pendingOperations().select();
    scope.reset();

    // Answered by the worker before the scope was gone: only delivering the
    // answer is left.
    QCoreApplication::sendPostedEvents(&held->database(), QEvent::MetaCall);
    ASSERT_TRUE(forgotten.isReady());
    // Both outcomes are allowed, since it depends on timing whether the worker reached the
    // statement before the scope ended. What counts is that the task finishes and that the file
    // agrees with the outcome.
    bool ran = true;
    try {
        runTask(std::move(forgotten));
    } catch (const DatabaseError &) {
        ran = false;
    }
    // Queued before the file opened, it failed rather than create it.
    EXPECT_EQ(QFile::exists(file), ran);
    // Work submitted after the scope's end is refused at once, by the call itself.
    EXPECT_THROW(held->database().submit([](platform::sqlite::Connection &) {}, {}), DatabaseError);
    // Gives both outcomes the same starting point, so that a file found at the end could only come
    // from the database being opened again.
    QFile::remove(file);
    EXPECT_THROW(runTask(held->pendingOperations().select()), DatabaseError);
    EXPECT_FALSE(QFile::exists(file));
}
