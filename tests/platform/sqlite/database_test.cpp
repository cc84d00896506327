/*
 * Runs the database layer against real SQLite files in a temporary directory. Calls made on the
 * test thread are queued for one worker thread when they are issued, and runTask waits for their
 * results. The first statement opens the file and runs the open handler, which usually creates the
 * two small tables defined here. One record type describes what is written and another what is
 * read, with Table between them. The tests cover ordering, failed opens, locks and damage, then
 * values, batches and watches, and finally closing.
 */
#include "platform/sqlite/database.h"
#include "platform/sqlite/table.h"

#include "platform/core/errors.h"
#include "tests/support/run_task.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace zumbel::platform::sqlite;
using zumbel::platform::core::DatabaseError;
using zumbel::test::runTask;
using zumbel::test::waitAtMost;
using zumbel::test::waitUntil;

namespace {

// Each column has an SQL name and a field name; the second appears in error messages. Body and
// pinned may be null, rank falls back to 7 in SQL, and updated_at is filled with the current time
// before the statement is built.
const TableDef &notes()
{
    // A function-local static is built once even if two threads arrive together, which matters
    // because both the test thread and the worker call notes().
    static const TableDef table(
        QStringLiteral("notes"),
        {
            {QStringLiteral("id"), QStringLiteral("id"), ColumnType::Text},
            {QStringLiteral("title"), QStringLiteral("noteTitle"), ColumnType::Text},
            {QStringLiteral("body"), QStringLiteral("body"), ColumnType::Text, true},
            {QStringLiteral("rank"), QStringLiteral("rank"), ColumnType::Integer, false, QStringLiteral("7")},
            {QStringLiteral("pinned"), QStringLiteral("pinned"), ColumnType::Bool, true},
            {QStringLiteral("updated_at"),
             QStringLiteral("updatedAt"),
             ColumnType::DateTime,
             false,
             std::nullopt,
             {},
             ClientDefault::Now},
        },
        {QStringLiteral("id")});
    return table;
}

// A second table gives the watch test a write that does not touch notes.
const TableDef &tags()
{
    static const TableDef table(QStringLiteral("tags"),
                                {{QStringLiteral("name"), QStringLiteral("name"), ColumnType::Text}},
                                {QStringLiteral("name")});
    return table;
}

// The shape rows are read into. Nullable columns become optionals, so a stored null stays distinct
// from an empty text or a false.
struct Note {
    QString id;
    QString title;
    std::optional<QString> body;
    qint64 rank = 0;
    std::optional<bool> pinned;
    QDateTime updatedAt;

    // Columns are looked up by their SQL names, so the title is read as title and not as
    // noteTitle.
    static Note fromRow(const Row &row)
    {
        return {row.text(u"id"),      row.text(u"title"),        row.optText(u"body"),
                row.integer(u"rank"), row.optBoolean(u"pinned"), row.dateTime(u"updated_at")};
    }
};

// The shape rows are written from. Every field is either absent or present, and for body and
// pinned a present field may itself be null: absent leaves the column alone, null writes a null.
struct NoteRecord {
    NoteRecord() = default;
    static NoteRecord of(QString id, QString title)
    {
        NoteRecord r;
        r.id = std::move(id);
        r.title = std::move(title);
        return r;
    }

    Field<QString> id = {};
    Field<QString> title = {};
    Field<std::optional<QString>> body = {};
    Field<qint64> rank = {};
    Field<std::optional<bool>> pinned = {};

    // setIf passes on only the fields that are present, so an absent column stays out of the
    // statement and its default applies. updated_at has no field here and is therefore filled by
    // its client default.
    InsertRecord toRecord() const
    {
        InsertRecord r;
        r.setIf(QStringLiteral("id"), id);
        r.setIf(QStringLiteral("title"), title);
        r.setIf(QStringLiteral("body"), body);
        r.setIf(QStringLiteral("rank"), rank);
        r.setIf(QStringLiteral("pinned"), pinned);
        return r;
    }
};

// Used as the open handler, so it also runs on files that already have these tables and must
// succeed there.
void createTables(Connection &c)
{
    c.execute(notes().createStatement());
    c.execute(tags().createStatement());
}

class SqliteDatabase : public ::testing::Test {
protected:
    // The directory sub does not exist at first, so opening the database has to create it.
    QString path() const { return dir.filePath(QStringLiteral("sub/test.sqlite")); }

    // The path is worked out here and copied into the callback, which therefore does not refer
    // back to the fixture.
    std::unique_ptr<Database> makeDb(std::function<void(Connection &)> onOpen = createTables)
    {
        const QString p = path();
        return std::make_unique<Database>(Database::Options{[p] { return p; }, std::move(onOpen)});
    }

    // Each test gets a fresh directory, removed with the fixture. Databases opened one after
    // another within a test share the file; separate tests do not.
    QTemporaryDir dir;
};

} // namespace

TEST_F(SqliteDatabase, CreatesDirectoryAndFileOnFirstStatementOnly)
{
    auto db = makeDb();
    // Nothing touches the disk until a statement arrives.
    waitAtMost(std::chrono::milliseconds(20), [&] { return QFile::exists(path()); });
    // The short wait above gives the worker time to act, so a file created eagerly on construction
    // would have shown up by now.
    EXPECT_FALSE(QFile::exists(path()));
    Table<Note, NoteRecord> table(*db, notes());
    EXPECT_TRUE(runTask(table.select()).empty());
    EXPECT_TRUE(QFile::exists(path()));
}

TEST_F(SqliteDatabase, RunsWorkOnTheWorkerAndResumesOnTheCallersThread)
{
    auto db = makeDb();
    QThread *worker = nullptr;
    QThread *resumedOn = nullptr;
    // The coroutine uses the closure's captures after it has suspended. The closure is a temporary
    // that lives until the end of this full expression, so runTask must stay in it; keeping the
    // task in a variable first would leave the captures dangling.
    runTask([&]() -> QCoro::Task<void> {
        worker = co_await db->run([](Connection &) { return QThread::currentThread(); });
        resumedOn = QThread::currentThread();
    }());
    EXPECT_NE(worker, QThread::currentThread());
    EXPECT_EQ(resumedOn, QThread::currentThread());
}

// Order is fixed when a statement is issued, not when its task is awaited.
TEST_F(SqliteDatabase, StatementsRunInTheOrderTheyWereIssued)
{
    auto db = makeDb();
    Table<Note, NoteRecord> table(*db, notes());
    std::vector<int> ranOnWorker; // written by the worker only, read after all finished
    std::vector<int> resumed;
    std::vector<QCoro::Task<void>> tasks;
    for (int i = 0; i < 50; ++i) {
        // Everything is passed as a parameter because the closure dies at the end of this
        // statement while its coroutine goes on. Parameters live in the coroutine frame; captures
        // would not.
        tasks.push_back([](Database &d, Table<Note, NoteRecord> &t, int n, std::vector<int> &ran,
                           std::vector<int> &res) -> QCoro::Task<void> {
            // An even n issues its run only after its write has come back, which needs the event
            // loop. An odd n issues its run at once, while this loop is still going.
            if (n % 2 == 0) {
                co_await t.insertOnConflictUpdate(NoteRecord::of(QStringLiteral("same"), QString::number(n)));
            }
            co_await d.run([n, &ran](Connection &) { ran.push_back(n); });
            res.push_back(n);
        }(*db, table, i, ranOnWorker, resumed));
    }
    // Issued without waiting: a read behind all the writes sees the last one.
    const auto last = runTask(table.selectOne({Filter::eq(QStringLiteral("id"), QStringLiteral("same"))}));
    for (auto &t : tasks)
        runTask(std::move(t));
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->title, QStringLiteral("48"));
    std::vector<int> expected;
    // The runs of 1, 3 and so on to 49 were queued during the loop, those of 0, 2 and so on to 48
    // afterwards. The callers resume in that same order.
    for (int i = 1; i < 50; i += 2)
        expected.push_back(i); // odd ones had nothing to await first
    for (int i = 0; i < 50; i += 2)
        expected.push_back(i);
    EXPECT_EQ(ranOnWorker, expected);
    EXPECT_EQ(resumed, expected);
}

// Statements that arrive while the file is being opened join the queue behind the open and do not
// start another one.
TEST_F(SqliteDatabase, StatementsIssuedDuringTheOpenWaitForIt)
{
    // The handler counts on the worker while the test thread reads, hence the atomic.
    std::atomic<int> opens = 0;
    auto db = makeDb([&](Connection &c) {
        ++opens;
        // Keeps the open going long enough for all three statements below to be issued during it.
        QThread::msleep(100);
        createTables(c);
    });
    Table<Note, NoteRecord> table(*db, notes());
    auto a = table.insert(NoteRecord::of(QStringLiteral("a"), QStringLiteral("A")));
    auto b = table.insert(NoteRecord::of(QStringLiteral("b"), QStringLiteral("B")));
    auto rows = table.select({{}, {asc(QStringLiteral("id"))}});
    runTask(std::move(a));
    runTask(std::move(b));
    EXPECT_EQ(runTask(std::move(rows)).size(), 2u);
    EXPECT_EQ(opens.load(), 1);
}

// A failure to open is not remembered. The next statement tries again with the same Database
// object, so the obstacle only costs the statements made while it was there.
TEST_F(SqliteDatabase, AFailedOpenIsTriedAgainByTheNextStatement)
{
    // A file where the directory should be: the directory cannot be made.
    QFile blocker(dir.filePath(QStringLiteral("sub")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    std::atomic<int> opens = 0;
    auto db = makeDb([&](Connection &c) {
        ++opens;
        createTables(c);
    });
    Table<Note, NoteRecord> table(*db, notes());
    try {
        runTask(table.select());
        // FAIL() returns from the test and throws nothing, so the catch below cannot swallow it.
        FAIL() << "opened";
    } catch (const DatabaseError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("directory"))) << e.message().toStdString();
    }
    // Making the directory comes before the open handler, which was therefore not reached.
    EXPECT_EQ(opens.load(), 0);
    // Once the obstacle is gone the database works for the rest of the run.
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("sub"))));
    runTask(table.insert(NoteRecord::of(QStringLiteral("a"), QStringLiteral("A"))));
    EXPECT_EQ(runTask(table.select()).size(), 1u);
    EXPECT_EQ(opens.load(), 1);
}

// Another process holding the file at start fails the statements made while
// it holds it, and none after.
TEST_F(SqliteDatabase, ALockHeldElsewhereFailsOnlyWhileHeld)
{
    // The tables are created up front, so the failures below come from the lock and not from a
    // missing table.
    createTables(*Connection::open(path()));
    auto other = Connection::open(path());
    // Takes the lock at once instead of at the first write, and holds it until the COMMIT further
    // down.
    other->execute(QStringLiteral("BEGIN EXCLUSIVE"));
    Database::Options options{[p = path()] { return p; }, createTables};
    // With no busy timeout SQLite reports the lock immediately. With the usual one, each attempt
    // below would first wait for several seconds.
    options.busyTimeoutMs = 0;
    Database db(std::move(options));
    Table<Note, NoteRecord> table(db, notes());
    // Two attempts show that the database keeps failing while the lock lasts. Both use the id of
    // the final insert, so a row that slipped through would make that insert clash on the key.
    for (int i = 0; i < 2; ++i) {
        try {
            runTask(table.insert(NoteRecord::of(QStringLiteral("a"), QStringLiteral("A"))));
            FAIL() << "wrote under another's lock";
        } catch (const DatabaseError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("locked"))) << e.message().toStdString();
        }
    }
    other->execute(QStringLiteral("COMMIT"));
    runTask(table.insert(NoteRecord::of(QStringLiteral("a"), QStringLiteral("A"))));
    EXPECT_EQ(runTask(table.select()).size(), 1u);
}

// Checks the setting instead of holding a real lock. SQLite returns the value in a column named
// timeout, in milliseconds.
TEST_F(SqliteDatabase, StatementsWaitForALockHeldElsewhere)
{
    auto db = makeDb();
    const auto timeout = runTask(
        db->run([](Connection &c) { return c.query(QStringLiteral("PRAGMA busy_timeout;")); }));
    ASSERT_EQ(timeout.size(), 1u);
    EXPECT_GE(timeout.front().integer(u"timeout"), 5000);
}

// The file's pages overwritten: the damaged file is kept beside a fresh one.
TEST_F(SqliteDatabase, ADamagedFileIsMovedAsideAndAFreshOneOpened)
{
    {
        // The block closes this connection before the file is overwritten by hand, so nothing is
        // left to write back over the damage.
        auto c = Connection::open(path());
        createTables(*c);
        // One transaction spares a commit per row. The 200 rows make the file grow past the pages
        // that are about to be overwritten.
        c->transaction([&] {
            for (int i = 0; i < 200; ++i)
                c->execute(QStringLiteral("INSERT INTO notes (id, title, rank, updated_at) VALUES (?, 'x', 1, 0)"),
                           {QStringLiteral("n%1").arg(i)});
        });
    }
    QByteArray damagedBytes;
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // The write covers bytes 4096 to 12287, so the file has to be longer than 12288 bytes for
        // the damage to fall inside it. The first 4096 bytes, with SQLite's header, stay intact.
        ASSERT_GT(f.size(), 3 * 4096);
        f.seek(4096);
        f.write(QByteArray(2 * 4096, '\xA5'));
        f.close();
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Kept to prove later that the file set aside is byte for byte the damaged one and was not
        // repaired on the way.
        damagedBytes = f.readAll();
    }
    Database::Options options{[p = path()] { return p; }, createTables};
    // Moving a damaged file away has to be asked for through this option.
    options.moveDamagedAside = true;
    Database db(std::move(options));
    QStringList told;
    QObject::connect(&db, &Database::damagedFileMovedAside, [&](const QString &aside, const QString &damage) {
        told << aside;
        EXPECT_FALSE(damage.isEmpty());
    });
    Table<Note, NoteRecord> table(db, notes());
    runTask(table.insert(NoteRecord::of(QStringLiteral("a"), QStringLiteral("A"))));
    // One row and not 201: the statement that met the damage was carried out on the fresh file.
    EXPECT_EQ(runTask(table.select()).size(), 1u);
    // The signal may arrive after the statement's result, so it is waited for and not expected at
    // once.
    ASSERT_TRUE(waitUntil([&] { return !told.isEmpty(); }));
    EXPECT_EQ(told.size(), 1);
    EXPECT_EQ(db.damagedFileAside(), told.first());
    EXPECT_TRUE(
        QFileInfo(told.first())
            .fileName()
            .startsWith(QStringLiteral("test.sqlite.damaged-%1").arg(QDate::currentDate().toString(Qt::ISODate))));
    QFile kept(told.first());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damagedBytes);
    // The notice is handed out once: the first call takes it and the second finds none, so a
    // message based on it is not shown twice.
    EXPECT_TRUE(db.takeDamageNotice());
    EXPECT_FALSE(db.takeDamageNotice());
}

TEST_F(SqliteDatabase, ASoundFileIsKept)
{
    {
        // The first database is destroyed at the end of this block, so the second one opens a file
        // that is closed and complete.
        auto db = makeDb();
        Table<Note, NoteRecord> table(*db, notes());
        runTask(table.insert(NoteRecord::of(QStringLiteral("a"), QStringLiteral("A"))));
    }
    Database::Options options{[p = path()] { return p; }, createTables};
    options.moveDamagedAside = true;
    Database db(std::move(options));
    Table<Note, NoteRecord> table(db, notes());
    EXPECT_EQ(runTask(table.select()).size(), 1u);
    EXPECT_TRUE(db.damagedFileAside().isEmpty());
    EXPECT_FALSE(db.takeDamageNotice());
    // No copy was set aside and nothing else was left next to the file.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("sub"))).entryList(QDir::Files), QStringList{"test.sqlite"});
}

TEST_F(SqliteDatabase, AFailingOpenHandlerFailsEveryStatementWithItsError)
{
    // The handler fails after it has created the tables. The statements could have run, yet they
    // have to fail, because the open as a whole did not succeed.
    auto db = makeDb([](Connection &c) {
        createTables(c);
        throw DatabaseError(QStringLiteral("step broke"));
    });
    Table<Note, NoteRecord> table(*db, notes());
    auto a = table.select();
    auto b = table.insert(NoteRecord::of(QStringLiteral("a"), QStringLiteral("A")));
    // The inner catch checks the message and throws again, so that EXPECT_THROW can check the type
    // as well.
    EXPECT_THROW(
        {
            try {
                runTask(std::move(a));
            } catch (const DatabaseError &e) {
                EXPECT_EQ(e.message(), QStringLiteral("step broke"));
                throw;
            }
        },
        DatabaseError);
    EXPECT_THROW(runTask(std::move(b)), DatabaseError);
}

// The record is checked against the table definition before any SQL is run, so the error can name
// the table and the field.
TEST_F(SqliteDatabase, InsertRefusesMissingRequiredFieldBeforeSqliteSeesIt)
{
    // No tables at all: had the insert reached SQLite, the error would be "no such table".
    auto db = makeDb([](Connection &) {});
    Table<Note, NoteRecord> table(*db, notes());
    try {
        NoteRecord r;
        r.id = QStringLiteral("a");
        runTask(table.insert(r));
        FAIL() << "accepted";
    } catch (const DatabaseError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("notes: required field noteTitle is missing"));
    }
    try {
        // The counterpart with a complete record: it passes the check and gets SQLite's own error,
        // which shows that the first refusal came earlier.
        runTask(table.insert(NoteRecord::of(QStringLiteral("a"), QStringLiteral("t"))));
        FAIL() << "no table, yet written";
    } catch (const DatabaseError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("no such table")));
    }
}

TEST_F(SqliteDatabase, AbsentFieldsTakeSqlAndClientDefaults)
{
    auto db = makeDb();
    Table<Note, NoteRecord> table(*db, notes());
    // updated_at is compared in whole seconds between this moment and one after the read, so the
    // exact time of the insert does not matter.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    NoteRecord r = NoteRecord::of(QStringLiteral("a"), QStringLiteral("A"));
    // Body is present and null, pinned is absent. Both read back as null, but only body was part
    // of the record.
    r.body = std::nullopt;
    runTask(table.insert(r));
    const auto row = runTask(table.selectOne({Filter::eq(QStringLiteral("id"), QStringLiteral("a"))}));
    ASSERT_TRUE(row);
    // Rank was absent and took the SQL default of the table definition.
    EXPECT_EQ(row->rank, 7);
    EXPECT_EQ(row->body, std::nullopt);
    EXPECT_EQ(row->pinned, std::nullopt);
    EXPECT_GE(row->updatedAt.toSecsSinceEpoch(), before);
    EXPECT_LE(row->updatedAt.toSecsSinceEpoch(), QDateTime::currentSecsSinceEpoch());
    EXPECT_EQ(row->updatedAt.timeSpec(), Qt::LocalTime);
}

// On a conflict only the columns present in the record are updated; the rest of the stored row
// stays.
TEST_F(SqliteDatabase, InsertOrUpdateWritesExactlyThePresentColumns)
{
    auto db = makeDb();
    Table<Note, NoteRecord> table(*db, notes());
    NoteRecord full = NoteRecord::of(QStringLiteral("a"), QStringLiteral("A"));
    full.body = QStringLiteral("keep");
    full.rank = 3;
    full.pinned = true;
    runTask(table.insert(full));
    NoteRecord some = NoteRecord::of(QStringLiteral("a"), QStringLiteral("A2"));
    // Present and null, so it clears the stored true. Merely leaving pinned out would have kept
    // it.
    some.pinned = std::nullopt;
    runTask(table.insertOnConflictUpdate(some));
    const auto row = runTask(table.selectOne({Filter::eq(QStringLiteral("id"), QStringLiteral("a"))}));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->title, QStringLiteral("A2"));
    EXPECT_EQ(row->body, QStringLiteral("keep"));
    // Rank was absent, so it keeps 3. The column default of 7 must not creep in through the
    // update.
    EXPECT_EQ(row->rank, 3);
    EXPECT_EQ(row->pinned, std::nullopt);
}

TEST_F(SqliteDatabase, SelectUpdateAndDeleteWithFilters)
{
    auto db = makeDb();
    Table<Note, NoteRecord> table(*db, notes());
    for (int i = 0; i < 6; ++i) {
        // Ranks run from 0 to 5: rows 1, 3 and 5 are odd, rows 0, 2 and 4 even.
        NoteRecord r = NoteRecord::of(QString::number(i), i % 2 ? QStringLiteral("odd") : QStringLiteral("even"));
        r.rank = i;
        runTask(table.insert(r));
    }
    // Descending with a limit of 2 gives 5 and 3 and cuts off 1.
    const auto odd = runTask(
        table.select({Filter::eq(QStringLiteral("title"), QStringLiteral("odd")), {desc(QStringLiteral("rank"))}, 2}));
    ASSERT_EQ(odd.size(), 2u);
    EXPECT_EQ(odd[0].id, QStringLiteral("5"));
    EXPECT_EQ(odd[1].id, QStringLiteral("3"));

    // From 2 up to but not including 4, so ranks 2 and 3 match.
    const auto range = runTask(
        table.select({Filter::ge(QStringLiteral("rank"), qint64(2)) && Filter::lt(QStringLiteral("rank"), qint64(4)),
                      {asc(QStringLiteral("rank"))}}));
    ASSERT_EQ(range.size(), 2u);
    EXPECT_EQ(range[0].rank, 2);

    NoteRecord body;
    body.body = QStringLiteral("b");
    // update returns the number of rows changed, here 0, 2 and 4. Only body is present in the
    // record, so their other columns stay.
    EXPECT_EQ(runTask(table.update(body, Filter::eq(QStringLiteral("title"), QStringLiteral("even")))), 3);
    EXPECT_EQ(runTask(table.select({Filter::isNotNull(QStringLiteral("body"))})).size(), 3u);
    // The three odd rows and row 0 make four, which leaves 2 and 4.
    EXPECT_EQ(runTask(table.remove(Filter::eq(QStringLiteral("title"), QStringLiteral("odd")) ||
                                   Filter::eq(QStringLiteral("id"), QStringLiteral("0")))),
              4);
    EXPECT_EQ(runTask(table.select()).size(), 2u);
    // An update that leaves a NOT NULL column null is refused naming the field.
    EXPECT_THROW(runTask(db->run([](Connection &c) {
                     // Goes through the connection because NoteRecord cannot express a null title;
                     // its field is not optional.
                     return c.update(notes(), InsertRecord().set(QStringLiteral("title"), SqlValue{}), Filter());
                 })),
                 DatabaseError);
}

// A batch runs in one transaction: an error in any step undoes the steps before it.
TEST_F(SqliteDatabase, BatchIsAllOrNothing)
{
    auto db = makeDb();
    Table<Note, NoteRecord> table(*db, notes());
    Batch bad;
    bad.insert(notes(), NoteRecord::of(QStringLiteral("a"), QStringLiteral("A")).toRecord());
    bad.insert(notes(), NoteRecord::of(QStringLiteral("b"), QStringLiteral("B")).toRecord());
    // Refused by the truth-value CHECK constraint.
    bad.insert(notes(),
               InsertRecord()
                   .set(QStringLiteral("id"), QStringLiteral("c"))
                   .set(QStringLiteral("title"), QStringLiteral("C"))
                   .set(QStringLiteral("pinned"), qint64(2)));
    // The first two inserts were valid and have to vanish along with the third.
    EXPECT_THROW(runTask(db->batch(bad)), DatabaseError);
    EXPECT_TRUE(runTask(table.select()).empty());

    Batch good;
    good.insert(notes(), NoteRecord::of(QStringLiteral("a"), QStringLiteral("A")).toRecord());
    // Steps see the effect of earlier ones in the same batch: this finds the row just inserted and
    // updates it, leaving one row titled A2.
    good.insertOnConflictUpdate(notes(), NoteRecord::of(QStringLiteral("a"), QStringLiteral("A2")).toRecord());
    // An empty filter matches every row. The tags table has none, and removing nothing is not an
    // error.
    good.remove(tags(), Filter());
    runTask(db->batch(good));
    const auto rows = runTask(table.select());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].title, QStringLiteral("A2"));
}

TEST_F(SqliteDatabase, ValuesAreBoundNeverSpliced)
{
    auto db = makeDb();
    Table<Note, NoteRecord> table(*db, notes());
    const QString hostile = QStringLiteral("x'); DROP TABLE \"notes\"; -- \"quoted\" ;");
    NoteRecord r = NoteRecord::of(hostile, QStringLiteral("it's; fine"));
    // Text that looks like SQL placeholders has to stay text and must not be counted as parameters
    // to bind.
    r.body = QStringLiteral("?1 ? :a @b");
    runTask(table.insert(r));
    const auto row = runTask(table.selectOne({Filter::eq(QStringLiteral("id"), hostile)}));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->id, hostile);
    EXPECT_EQ(row->title, QStringLiteral("it's; fine"));
    EXPECT_EQ(row->body, QStringLiteral("?1 ? :a @b"));
    // One row is left, so the table was neither dropped nor given extra rows by the text in the
    // id.
    EXPECT_EQ(runTask(table.select()).size(), 1u);
    // A column name from outside is refused, not spliced.
    EXPECT_THROW(runTask(table.select({Filter::eq(QStringLiteral("id\" OR 1=1 --"), QStringLiteral("x"))})),
                 DatabaseError);
}

// Text is stored as the file's UTF-8 whatever it holds, and found again by it.
TEST_F(SqliteDatabase, TextBeyondAsciiIsStoredAsUtf8AndReadBackWhole)
{
    auto db = makeDb();
    Table<Note, NoteRecord> table(*db, notes());
    // Mixes characters of two and four UTF-8 bytes with an embedded zero character. Text passed on
    // as zero-terminated would lose the last letter.
    const QString id = QStringLiteral("Zoë ") + QString::fromUcs4(U"\U0001F476") + QChar(u'\0') + QStringLiteral("ž");
    NoteRecord r = NoteRecord::of(id, QStringLiteral("Thandiwé"));
    runTask(table.insert(r));
    const auto row = runTask(table.selectOne({Filter::eq(QStringLiteral("id"), id)}));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->id, id);
    EXPECT_EQ(row->title, QStringLiteral("Thandiwé"));
    const auto stored = runTask(db->run([](Connection &c) {
        // SQLite's length() of a text stops at the first zero character, so the id is cast to a
        // blob to count its bytes. Without aliases the columns are named after the expressions.
        return c.query(QStringLiteral("SELECT typeof(id), length(CAST(id AS BLOB)) FROM notes"));
    }));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].text(u"typeof(id)"), QStringLiteral("text"));
    // Here 12 bytes: 5 for the first word and its space, 4 for the emoji, 1 for the zero character
    // and 2 for the last letter.
    EXPECT_EQ(stored[0].integer(u"length(CAST(id AS BLOB))"), id.toUtf8().size());
}

// Text handed over already in UTF-8 is stored exactly as the same QString
// would be, and found again by it.
TEST_F(SqliteDatabase, Utf8TextIsStoredAsTheSameTextGivenAsAString)
{
    auto db = makeDb();
    // The last case is a null QString. It has to be stored as an empty text, not as an SQL null,
    // because title does not accept nulls.
    const QString cases[] = {
        QStringLiteral("plain"),
        QStringLiteral("Zoë ") + QString::fromUcs4(U"\U0001F476") + QStringLiteral(" ž"),
        QStringLiteral("before") + QChar(u'\0') + QStringLiteral("after"),
        QString(),
    };
    for (const QString &text : cases) {
        // The trace is in hex because the zero character and the emoji may not print.
        SCOPED_TRACE(text.toUtf8().toHex().toStdString());
        const auto stored = runTask(db->run([text](Connection &c) {
            // Clears the rows of the previous case, which used the same two ids.
            c.execute(QStringLiteral("DELETE FROM notes"));
            c.insert(notes(),
                     InsertRecord()
                         .set(QStringLiteral("id"), QStringLiteral("as-string"))
                         .set(QStringLiteral("title"), text)
                         .set(QStringLiteral("updated_at"), qint64(1)));
            c.insert(notes(),
                     InsertRecord()
                         .set(QStringLiteral("id"), QStringLiteral("as-utf8"))
                         .set(QStringLiteral("title"), Utf8Text{text.toUtf8()})
                         .set(QStringLiteral("updated_at"), qint64(1)));
            // The lookup binds the QString form and has to find both rows, so the two ways of
            // storing compare equal inside SQLite. The blob column compares the raw bytes too.
            return c.query(QStringLiteral("SELECT id, title, typeof(title) AS kind, CAST(title AS BLOB) AS bytes "
                                          "FROM notes WHERE title = ? ORDER BY id"),
                           {text});
        }));
        ASSERT_EQ(stored.size(), 2u);
        for (const Row &row : stored) {
            EXPECT_EQ(row.text(u"title"), text);
            EXPECT_EQ(row.text(u"kind"), QStringLiteral("text"));
            EXPECT_EQ(std::get<QByteArray>(row.value(u"bytes")), text.toUtf8());
        }
    }
}

// Rows of one shape keep the shape's values and replace only what each row
// sets; a refused row leaves the rows after it unharmed.
TEST_F(SqliteDatabase, RowsOfOneShapeReplaceOnlyWhatTheySet)
{
    // The existing row b is there to be updated through the prepared shape; its body is not part
    // of that shape and has to survive.
    auto db = makeDb();
    Table<Note, NoteRecord> table(*db, notes());
    NoteRecord existing = NoteRecord::of(QStringLiteral("b"), QStringLiteral("old"));
    existing.body = QStringLiteral("keep");
    existing.rank = 9;
    runTask(table.insert(existing));

    // The steps run on the worker. They note problems as text, and the test thread checks the list
    // once it has come back.
    const QStringList failures = runTask(db->run([](Connection &c) {
        QStringList out;
        // A DatabaseError is the expected outcome and is swallowed; a step that passes is noted as
        // a failure.
        const auto refused = [&out](const char *what, const auto &step) {
            try {
                step();
                out << QStringLiteral("%1: not refused").arg(QLatin1String(what));
            } catch (const DatabaseError &) {
            }
        };
        // Rows are filled by column position in the table definition. Looking the positions up by
        // name keeps this right if a column is added in between.
        const int id = notes().indexOf(u"id");
        const int title = notes().indexOf(u"title");
        const int pinned = notes().indexOf(u"pinned");
        // The last argument turns on updating when the key exists, which row b needs. The id in
        // the shape only marks the column as used; every row sets its own.
        InsertRows rows = c.insertRows(notes(),
                                       InsertRecord()
                                           .set(QStringLiteral("id"), QString())
                                           .set(QStringLiteral("title"), Utf8Text{"shared"})
                                           .set(QStringLiteral("rank"), qint64(5))
                                           .set(QStringLiteral("pinned"), qint64(0)),
                                       true);
        rows.set(id, QStringLiteral("a"));
        rows.insert();
        // Only the id changes here. Title, rank and pinned are still those of the shape.
        rows.set(id, Utf8Text{"b"});
        rows.insert();
        rows.set(id, Utf8Text{"c"});
        rows.set(title, Utf8Text{QStringLiteral("Zoë c").toUtf8()});
        rows.insert();
        // A refused set leaves the earlier value in place: row d below still gets the title that
        // was set for row c.
        refused("null title", [&] { rows.set(title, SqlValue()); });
        refused("body, not in the shape", [&] { rows.set(notes().indexOf(u"body"), QStringLiteral("x")); });
        rows.set(id, Utf8Text{"d"});
        rows.set(pinned, qint64(2));
        // The table's check accepts only truth values for pinned. After the refusal, correcting
        // pinned alone is enough, as the id d is still set.
        refused("pinned 2", [&] { rows.insert(); });
        rows.set(pinned, qint64(1));
        rows.insert();
        // Rows written this way have to count as writes to the table, just as plain inserts do.
        if (!c.takeWrittenTables().contains(QStringLiteral("notes")))
            out << QStringLiteral("notes not marked written");
        return out;
    }));
    EXPECT_EQ(failures, QStringList());

    const auto stored = runTask(table.select(Query({}, {asc(QStringLiteral("id"))})));
    ASSERT_EQ(stored.size(), 4u);
    // Row b changed its title and its rank from 9 to 5 but kept its body. Row d has the title of c
    // because values stay set from one row to the next.
    const QStringList expected[] = {
        {QStringLiteral("a"), QStringLiteral("shared"), QString(), QStringLiteral("5"), QStringLiteral("0")},
        {QStringLiteral("b"), QStringLiteral("shared"), QStringLiteral("keep"), QStringLiteral("5"),
         QStringLiteral("0")},
        {QStringLiteral("c"), QStringLiteral("Zoë c"), QString(), QStringLiteral("5"), QStringLiteral("0")},
        {QStringLiteral("d"), QStringLiteral("Zoë c"), QString(), QStringLiteral("5"), QStringLiteral("1")},
    };
    for (size_t i = 0; i < stored.size(); ++i) {
        const Note &n = stored[i];
        EXPECT_EQ((QStringList{n.id, n.title, n.body.value_or(QString()), QString::number(n.rank),
                               QString::number(n.pinned.value_or(false))}),
                  expected[i]);
        // The shape does not mention updated_at, so the client default has to fill it, for the
        // updated row as well.
        EXPECT_TRUE(n.updatedAt.isValid());
    }
}

// A watch runs its query once at the start and again after writes to the tables it names.
TEST_F(SqliteDatabase, WatchedQueryRerunsAfterWritesToItsTables)
{
    auto db = makeDb();
    Table<Note, NoteRecord> table(*db, notes());
    std::vector<qint64> counts;
    // The query gets a connection and runs as a statement of the database, while the second
    // callback receives its result.
    auto sub = db->watch<qint64>(
        {QStringLiteral("notes")}, [](Connection &c) { return c.count(notes()); },
        [&](const qint64 &n) { counts.push_back(n); });
    ASSERT_TRUE(waitUntil([&] { return counts.size() == 1; }));
    EXPECT_EQ(counts.back(), 0);

    runTask(table.insert(NoteRecord::of(QStringLiteral("a"), QStringLiteral("A"))));
    ASSERT_TRUE(waitUntil([&] { return !counts.empty() && counts.back() == 1; }));

    // A write to another table does not re-run it.
    const size_t seen = counts.size();
    runTask(db->run(
        [](Connection &c) { c.insert(tags(), InsertRecord().set(QStringLiteral("name"), QStringLiteral("t"))); }));
    // One more empty statement and a round of events give an unwanted re-run time to report before
    // the counts are compared.
    runTask(db->run([](Connection &) {}));
    QCoreApplication::processEvents();
    EXPECT_EQ(counts.size(), seen);

    // A burst of writes ends on the final count without a run per write.
    std::vector<QCoro::Task<qint64>> burst;
    for (int i = 0; i < 20; ++i)
        burst.push_back(table.insert(NoteRecord::of(QString::number(i), QStringLiteral("x"))));
    for (auto &t : burst)
        runTask(std::move(t));
    // The row inserted earlier and the 20 of the burst make 21. Waiting for the value, not for a
    // number of calls, allows writes to be merged into fewer runs.
    ASSERT_TRUE(waitUntil([&] { return counts.back() == 21; }));
    // Fewer than 20 reports for 20 writes shows that some were merged. How many is a matter of
    // timing.
    EXPECT_LT(counts.size(), seen + 20);

    // Deletes and updates count as writes too; a cancelled watch stays quiet.
    runTask(table.remove(Filter::eq(QStringLiteral("id"), QStringLiteral("a"))));
    ASSERT_TRUE(waitUntil([&] { return counts.back() == 20; }));
    sub.cancel();
    const size_t before = counts.size();
    // This empties the table, so a watch that was still active would report 0.
    runTask(table.remove(Filter()));
    runTask(db->run([](Connection &) {}));
    QCoreApplication::processEvents();
    EXPECT_EQ(counts.size(), before);
}

TEST_F(SqliteDatabase, WatchReportsQueryErrors)
{
    // The open succeeds without creating any table, so it is the count itself that fails, and the
    // error callback gets it instead of the result callback.
    auto db = makeDb([](Connection &) {});
    std::exception_ptr error;
    bool called = false;
    auto sub = db->watch<qint64>(
        {QStringLiteral("notes")}, [](Connection &c) { return c.count(notes()); },
        [&](const qint64 &) { called = true; }, [&](std::exception_ptr e) { error = e; });
    ASSERT_TRUE(waitUntil([&] { return error != nullptr; }));
    EXPECT_FALSE(called);
}

// Closing lets statements already queued finish and refuses those issued later.
TEST_F(SqliteDatabase, ClosedDatabaseRefusesStatements)
{
    auto db = makeDb();
    Table<Note, NoteRecord> table(*db, notes());
    auto pending = table.insert(NoteRecord::of(QStringLiteral("a"), QStringLiteral("A")));
    runTask(db->close());
    // Issued before the close: it ran.
    EXPECT_EQ(runTask(std::move(pending)), 1);
    EXPECT_THROW(runTask(table.select()), DatabaseError);
}

TEST_F(SqliteDatabase, DestroyingTheDatabaseFinishesQueuedWrites)
{
    {
        auto db = makeDb();
        Table<Note, NoteRecord> table(*db, notes());
        // Opens the database first, so that the writes below are simply waiting in the queue when
        // the block ends.
        runTask(table.select());
        // submit gives back nothing to await, so nobody waits for these writes. Only the
        // destructor, which works off the queue, gets them into the file.
        for (int i = 0; i < 10; ++i)
            db->submit(
                [i](Connection &c) {
                    c.insert(notes(), NoteRecord::of(QString::number(i), QStringLiteral("t")).toRecord());
                },
                {});
    }
    // A second Database on the same path reads what really reached the file.
    auto db = makeDb();
    Table<Note, NoteRecord> table(*db, notes());
    EXPECT_EQ(runTask(table.select()).size(), 10u);
}

// What its owner left behind when it went: a task still holding the database
// gets an error, a watch reports it, and the file is never created.
TEST_F(SqliteDatabase, AShutDownDatabaseFailsStatementsWithoutOpeningTheFile)
{
    std::atomic<int> opens = 0;
    auto db = makeDb([&](Connection &c) {
        ++opens;
        createTables(c);
    });
    Table<Note, NoteRecord> table(*db, notes());
    // Shut down before the first statement, so the file has not been opened yet and must not be
    // opened by what follows.
    db->shutDown();
    EXPECT_THROW(runTask(table.select()), DatabaseError);
    std::exception_ptr watchError;
    auto sub = db->watch<qint64>(
        {QStringLiteral("notes")}, [](Connection &c) { return c.count(notes()); }, [](const qint64 &) {},
        [&](std::exception_ptr e) { watchError = e; });
    // Checked without waiting: the error is already there when watch() returns.
    EXPECT_NE(watchError, nullptr);
    // Closing after the shutdown still has to complete, and a second shutdown has to do no harm.
    runTask(db->close());
    db->shutDown();
    // The handler did not run, neither for the refused statement and the watch nor for the close.
    EXPECT_EQ(opens, 0);
    EXPECT_FALSE(QFile::exists(path()));
}
