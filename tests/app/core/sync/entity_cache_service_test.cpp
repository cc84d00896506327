/*
 * Exercises a cache of JSON documents kept in a database table, where an entry is identified by
 * its type and row id and may carry a scope key. Each test gets a database in its own temporary
 * directory and runs the service's tasks to their end before checking results. Most entries go in
 * through the service and are read back through it; where the time, the raw payload or the stored
 * scope matters, helpers reach the table directly. Together the tests fix the rules for replacing,
 * scoping, ordering, decoding, batch writing and clearing.
 */
#include "app/core/sync/entity_cache_service.h"

#include "app/core/db/app_database.h"
#include "platform/core/errors.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_task.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zumbel;
using zumbel::platform::core::DatabaseError;
using zumbel::platform::core::DecodeError;
using zumbel::test::LogCapture;
using zumbel::test::runTask;

namespace {

// The name key is present even when no name is passed; it then holds an empty string.
QJsonObject doc(const QString &id, const QString &name = {})
{
    return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}};
}

// Keeps the order of the input, so comparing the result also checks the order of a listing.
QStringList ids(const QList<QJsonObject> &documents)
{
    QStringList out;
    for (const QJsonObject &d : documents)
        out << d.value(QStringLiteral("id")).toString();
    return out;
}

// The members depend on one another in declaration order: the database opens in the directory and
// the service uses the database. Destruction runs in reverse, so the directory is removed last.
class EntityCache : public ::testing::Test {
protected:
    // An entry written straight into the table, with its own time and payload text.
    void store(const QString &type, const QString &rowId, const QString &payload, std::optional<QString> scope,
               qint64 secs)
    {
        // Going round the service lets a test choose the update time and store text that is not a
        // valid document, neither of which the service's put takes from its caller.
        EntityCacheCompanion c;
        c.entityType = type;
        c.rowId = rowId;
        c.payloadJson = payload;
        c.scopeKey = scope;
        c.updatedAt = QDateTime::fromSecsSinceEpoch(secs);
        runTask(db.entityCache().insertOnConflictUpdate(c));
    }

    std::optional<QString> storedScope(const QString &type, const QString &rowId)
    {
        const auto row = runTask(db.entityCache().selectOne(
            platform::sqlite::Query(platform::sqlite::Filter::eq(QStringLiteral("entity_type"), type) &&
                                    platform::sqlite::Filter::eq(QStringLiteral("row_id"), rowId))));
        // A missing row and a row without a scope both come back as nullopt. A caller that must
        // tell them apart has to check separately that the entry exists, as the scope test does
        // with get.
        return row ? row->scopeKey : std::nullopt;
    }

    QTemporaryDir dir;
    AppDatabase db{dir.path()};
    EntityCacheService cache{db};
};

} // namespace

TEST_F(EntityCache, AbsentEntriesAnswerNothing)
{
    EXPECT_EQ(runTask(cache.get(QStringLiteral("children"), QStringLiteral("nope"))), std::nullopt);
    EXPECT_TRUE(runTask(cache.list(QStringLiteral("children"))).isEmpty());
}

TEST_F(EntityCache, PutReplacesTheDocument)
{
    runTask(
        cache.put(QStringLiteral("children"), QStringLiteral("c1"), doc(QStringLiteral("c1"), QStringLiteral("Ann"))));
    runTask(
        cache.put(QStringLiteral("children"), QStringLiteral("c1"), doc(QStringLiteral("c1"), QStringLiteral("Anna"))));
    EXPECT_EQ(runTask(cache.get(QStringLiteral("children"), QStringLiteral("c1"))),
              std::optional<QJsonObject>(doc(QStringLiteral("c1"), QStringLiteral("Anna"))));
    // Same row id under another type is another entry.
    EXPECT_EQ(runTask(cache.get(QStringLiteral("classes"), QStringLiteral("c1"))), std::nullopt);
}

// Which scope an entry ends in after a sequence of writes.
TEST_F(EntityCache, AnEntryBelongsToTheScopeOfItsLastScopedWrite)
{
    using Scope = std::optional<QString>;
    const Scope school = QStringLiteral("school:s1");
    const Scope classA = QStringLiteral("class:k1");
    struct Case {
        const char *name;
        std::vector<Scope> writes;
        Scope expected;
    };
    // A write without a scope leaves the stored one alone, and a write with a scope replaces it.
    // For example school, none, classA ends in classA, while classA, none stays in classA.
    const std::vector<Case> cases = {
        {"school list then class list", {school, classA}, classA},
        {"class list then a read of the one child", {classA, std::nullopt}, classA},
        {"school, one child, class", {school, std::nullopt, classA}, classA},
        {"one child read first, then a list", {std::nullopt, school}, school},
        {"only ever read alone", {std::nullopt}, std::nullopt},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one database, so each takes its own row id, child-1 to child-5;
        // otherwise a scope left by one case would carry into the next.
        const QString id = QStringLiteral("child-%1").arg(++n);
        // The name records the index of the write, so after three writes the stored document must
        // be named 2.
        for (size_t i = 0; i < c.writes.size(); ++i)
            runTask(cache.put(QStringLiteral("children"), id, doc(id, QString::number(i)), c.writes[i]));
        EXPECT_EQ(storedScope(QStringLiteral("children"), id), c.expected);
        // An entry is listed under its current scope and has left the earlier one. When no scope
        // was ever given, the comparison is false for both keys, so the entry must appear in
        // neither listing.
        for (const Scope &scope : {school, classA}) {
            const QStringList listed = ids(runTask(cache.list(QStringLiteral("children"), scope)));
            EXPECT_EQ(listed.contains(id), scope == c.expected) << scope->toStdString();
        }
        // The document is always the last one written.
        const auto got = runTask(cache.get(QStringLiteral("children"), id));
        ASSERT_TRUE(got);
        EXPECT_EQ(got->value(QStringLiteral("name")).toString(), QString::number(c.writes.size() - 1));
    }
    // Without a scope key, every entry of the type, of every scope and of none.
    EXPECT_EQ(runTask(cache.list(QStringLiteral("children"))).size(), qsizetype(cases.size()));
}

TEST_F(EntityCache, ListIsNewestFirstAndHonoursTheLimit)
{
    const QString type = QStringLiteral("announcements");
    // The rows go in as old, new, mid, so neither insertion order nor its reverse gives the
    // expected new, mid, old; only sorting by time does.
    store(type, QStringLiteral("old"), R"({"id":"old"})", QStringLiteral("school:1"), 1000);
    store(type, QStringLiteral("new"), R"({"id":"new"})", QStringLiteral("school:1"), 3000);
    store(type, QStringLiteral("mid"), R"({"id":"mid"})", QStringLiteral("school:1"), 2000);
    // This row and the next are newer than the three above but differ in scope or type. They would
    // head the first listing if either filter were missing.
    store(type, QStringLiteral("other"), R"({"id":"other"})", QStringLiteral("school:2"), 4000);
    store(QStringLiteral("incidents"), QStringLiteral("x"), R"({"id":"x"})", QStringLiteral("school:1"), 5000);

    EXPECT_EQ(ids(runTask(cache.list(type, QStringLiteral("school:1")))),
              QStringList({QStringLiteral("new"), QStringLiteral("mid"), QStringLiteral("old")}));
    // The limit applies after sorting: of the times 3000, 2000 and 1000, the first two remain and
    // the oldest is dropped.
    EXPECT_EQ(ids(runTask(cache.list(type, QStringLiteral("school:1"), 2))),
              QStringList({QStringLiteral("new"), QStringLiteral("mid")}));
    EXPECT_EQ(
        ids(runTask(cache.list(type))),
        QStringList({QStringLiteral("other"), QStringLiteral("new"), QStringLiteral("mid"), QStringLiteral("old")}));
    // Scope keys are plain strings: no prefix matching.
    EXPECT_TRUE(runTask(cache.list(type, QStringLiteral("school:"))).isEmpty());
}

TEST_F(EntityCache, UndecodablePayloadsAreSkippedWithALogLine)
{
    const QString type = QStringLiteral("children");
    store(type, QStringLiteral("good"), R"({"id":"good"})", QStringLiteral("class:1"), 3000);
    // One payload is valid JSON of the wrong kind and the next is cut off in the middle, which
    // gives two different reasons in the log. Neither stops the good entry from being listed.
    store(type, QStringLiteral("array"), QStringLiteral("[]"), QStringLiteral("class:1"), 2000);
    store(type, QStringLiteral("broken"), QStringLiteral("{\"id\":"), QStringLiteral("class:1"), 1000);

    LogCapture log;
    EXPECT_EQ(ids(runTask(cache.list(type, QStringLiteral("class:1")))), QStringList({QStringLiteral("good")}));
    const QStringList lines = log.linesStartingWith(QStringLiteral("[EntityCache]"));
    // The log lines follow the listing order, newest first, so the array stored at 2000 is
    // reported before the broken text stored at 1000.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("[EntityCache] decode failed for children/array: not a JSON object"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("[EntityCache] decode failed for children/broken: invalid JSON: ")));

    // Empties the capture so that the check below sees the line from get alone. To its caller, get
    // answers for an undecodable entry just as it does for an absent one; the log line is what
    // tells them apart.
    log.clear();
    EXPECT_EQ(runTask(cache.get(type, QStringLiteral("array"))), std::nullopt);
    EXPECT_EQ(log.lines(),
              QStringList({QStringLiteral("[EntityCache] decode failed for children/array: not a JSON object")}));
}

TEST_F(EntityCache, PutManyWritesAllOrNothing)
{
    const QString type = QStringLiteral("classes");
    QJsonArray items;
    for (int i = 0; i < 5; ++i)
        items.append(doc(QStringLiteral("k%1").arg(i)));
    // The service takes each row id from the item itself through the function passed in, here the
    // id field, so the items become k0 to k4.
    runTask(cache.putMany(type, items, &EntityCacheService::idField, QStringLiteral("school:1")));
    EXPECT_EQ(runTask(cache.list(type, QStringLiteral("school:1"))).size(), 5);

    // An id that is not text fails the call with nothing written.
    QJsonArray bad;
    bad.append(doc(QStringLiteral("n1")));
    // The bad item comes second on purpose: the valid n1 before it must not remain in the table
    // when the call fails.
    bad.append(QJsonObject{{QStringLiteral("id"), 42}});
    EXPECT_THROW(runTask(cache.putMany(QStringLiteral("other"), bad, &EntityCacheService::idField)), DecodeError);
    EXPECT_TRUE(runTask(cache.list(QStringLiteral("other"))).isEmpty());

    // Without a scope key the items keep the scope they had.
    runTask(cache.putMany(type, items, &EntityCacheService::idField));
    EXPECT_EQ(runTask(cache.list(type, QStringLiteral("school:1"))).size(), 5);
}

// A batch write stores the same bytes as single writes, whatever the text.
TEST_F(EntityCache, PutManyStoresTheBytesPutStores)
{
    const QString type = QStringLiteral("kinders·ë");
    // This character lies outside the 16-bit range, so it takes two units in a QString and four
    // bytes in UTF-8, which tests the conversion of the scope key.
    const QString scope = QStringLiteral("skool:") + QString::fromUcs4(U"\U0001F476");
    // The texts cover letters beyond ASCII, an embedded NUL that would cut off a C string,
    // characters that JSON must escape, and a null string.
    const QString names[] = {
        QStringLiteral("Zoë Thandiwé ž"),
        QStringLiteral("nul") + QChar(u'\0') + QStringLiteral("inside"),
        QStringLiteral("\"quoted\" \\ back"),
        QString(),
    };
    QTemporaryDir otherDir;
    // A second database in its own directory receives the single writes, so the two ways of
    // writing can be compared row by row without overwriting each other.
    AppDatabase other(otherDir.path());
    EntityCacheService single(other);
    QJsonArray items;
    for (int i = 0; i < 4; ++i) {
        // The suffix keeps the ids distinct and never empty: the null name gives the id #3.
        const QString id = names[i] + QStringLiteral("#%1").arg(i);
        items.append(doc(id, names[i]));
        runTask(single.put(type, id, doc(id, names[i]), scope));
    }
    runTask(cache.putMany(type, items, &EntityCacheService::idField, scope));

    for (int i = 0; i < 4; ++i) {
        const QString id = names[i] + QStringLiteral("#%1").arg(i);
        // The id is traced as hex because one of them contains a NUL, which could cut the message
        // short.
        SCOPED_TRACE(id.toUtf8().toHex().toStdString());
        EXPECT_EQ(runTask(cache.get(type, id)), std::optional(doc(id, names[i])));
    }
    // Reads the columns with plain SQL, since decoding through get could hide differences in the
    // stored bytes. Hex shows the bytes and typeof the storage class, because text and a blob with
    // equal bytes have the same hex. The ordering makes the two results comparable, and the update
    // time is left out because the databases are written at different moments.
    const auto stored = [&type](AppDatabase &database) {
        return runTask(database.database().run([type](platform::sqlite::Connection &c) {
            QStringList out;
            for (const auto &row :
                 c.query(QStringLiteral("SELECT typeof(entity_type) || typeof(row_id) || typeof(payload_json) || "
                                        "typeof(scope_key) || ' ' || hex(entity_type) || ' ' || hex(row_id) || ' ' || "
                                        "hex(payload_json) || ' ' || hex(scope_key) AS stored "
                                        "FROM entity_cache WHERE entity_type = ? ORDER BY row_id"),
                         {type}))
                out << row.text(u"stored");
            return out;
        }));
    };
    const QStringList batch = stored(db);
    // Checked before the first row is indexed, and it also makes sure that the comparison at the
    // end is not between two empty lists.
    ASSERT_EQ(batch.size(), 4);
    EXPECT_TRUE(batch[0].startsWith(QStringLiteral("texttexttexttext ")));
    EXPECT_EQ(batch, stored(other));
}

TEST_F(EntityCache, PutManyOfNothingSendsNothing)
{
    runTask(db.close());
    // The database refuses every statement now; an empty write never asks it.
    runTask(cache.putMany(QStringLiteral("classes"), QJsonArray(), &EntityCacheService::idField));
    QJsonArray one;
    one.append(doc(QStringLiteral("k")));
    // The same call with one item does fail, which proves that the database is really closed and
    // that the empty write passed because it sent nothing.
    EXPECT_THROW(runTask(cache.putMany(QStringLiteral("classes"), one, &EntityCacheService::idField)), DatabaseError);
}

// The three roles have two different scopes and none at all, and all must go. The profile's row id
// equals the scope key of r1, so its survival shows that clearing goes by type.
TEST_F(EntityCache, ClearRemovesTheWholeTypeOnly)
{
    runTask(cache.put(QStringLiteral("user_roles"), QStringLiteral("r1"), doc(QStringLiteral("r1")),
                      QStringLiteral("user-a")));
    runTask(cache.put(QStringLiteral("user_roles"), QStringLiteral("r2"), doc(QStringLiteral("r2")),
                      QStringLiteral("user-b")));
    runTask(cache.put(QStringLiteral("user_roles"), QStringLiteral("r3"), doc(QStringLiteral("r3"))));
    runTask(cache.put(QStringLiteral("user_profile"), QStringLiteral("user-a"), doc(QStringLiteral("user-a"))));
    runTask(cache.clear(QStringLiteral("user_roles")));
    EXPECT_TRUE(runTask(cache.list(QStringLiteral("user_roles"))).isEmpty());
    EXPECT_TRUE(runTask(cache.get(QStringLiteral("user_profile"), QStringLiteral("user-a"))).has_value());
}
