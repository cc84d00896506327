// The entity cache and the outbox against the same work written as a plain
// loop over the SQLite C API, in one run, on the same disk. Compare each
// "Ours" line with its "Plain" line.
#include "app/core/db/app_database.h"
#include "app/core/sync/entity_cache_service.h"
#include "app/core/sync/outbox_service.h"
#include "platform/core/json_reader.h"
#include "tests/support/run_task.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <sqlite3.h>

using namespace zumbel;
using zumbel::test::runTask;

namespace {

// Rows per batch in the cache benchmarks, and writes per side in one iteration of the outbox
// benchmark.
constexpr int kCount = 1000;

// The ids child-0 to child-999 are distinct, so one batch makes 1000 rows and writing it again
// updates those same rows.
QJsonArray documents()
{
    QJsonArray items;
    for (int i = 0; i < kCount; ++i)
        items.append(QJsonObject{
            {QStringLiteral("id"), QStringLiteral("child-%1").arg(i)},
            {QStringLiteral("first_name"), QStringLiteral("Name %1").arg(i)},
            {QStringLiteral("last_name"), QStringLiteral("Surname")},
            {QStringLiteral("class_id"), QStringLiteral("class-1")},
            {QStringLiteral("date_of_birth"), QStringLiteral("2021-04-05")},
            {QStringLiteral("allergies"), QJsonArray{QStringLiteral("nuts")}},
            {QStringLiteral("is_active"), true},
            {QStringLiteral("sort"), i},
        });
    return items;
}

// A plain connection with the same entity_cache and pending_operations tables,
// opened as ours is: used by one thread at a time, so without SQLite's mutex.
class Plain {
public:
    // The tables come from the application's own definitions, so a schema change reaches both
    // sides of the comparison.
    explicit Plain(const QString &path)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        exec(entityCacheDef().createStatement());
        exec(pendingOperationsDef().createStatement());
    }
    // sqlite3_close refuses to close a connection that still has prepared statements, so callers
    // finalize theirs first.
    ~Plain() { sqlite3_close(db_); }
    void exec(const QString &sql) { sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, nullptr); }
    // The caller owns the statement and must finalize it. The length -1 makes SQLite read the text
    // up to its terminating zero.
    sqlite3_stmt *prepare(const char *sql)
    {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db_, sql, -1, &st, nullptr);
        return st;
    }
    sqlite3 *db_ = nullptr;
};

// SQLITE_TRANSIENT makes SQLite copy the bytes during the call, which is needed because utf8 is
// gone when this returns. Parameter indexes start at 1.
void bindText(sqlite3_stmt *st, int index, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(st, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// Each pair runs ours and the plain loop alternately within every iteration,
// so both see the same disk (fsync times on a shared machine swing widely);
// the counters give the time of each side and the ratio ours / plain.
using Clock = std::chrono::steady_clock;

// Both fields are running totals in milliseconds over the iterations; report() turns them into
// means.
struct Pair {
    double ours = 0;
    double plain = 0;

    template<typename F>
    static double time(F &&work)
    {
        const auto start = Clock::now();
        work();
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }

    // With 30 ms and 20 ms collected over two iterations this reports 15, 10 and a ratio of 1.5.
    // The ratio is 0 when no plain time was recorded, which avoids a division by zero.
    void report(benchmark::State &state) const
    {
        const double n = double(state.iterations());
        state.counters["ours_ms"] = ours / n;
        state.counters["plain_ms"] = plain / n;
        state.counters["ratio"] = plain > 0 ? ours / plain : 0;
    }
};

// A row whose type and id already exist is updated in place from excluded, the row that was to be
// inserted. Repeated iterations therefore do not grow the table.
const char *kUpsertCache =
    "INSERT INTO \"entity_cache\" (\"entity_type\", \"row_id\", \"payload_json\", \"scope_key\", \"updated_at\") "
    "VALUES (?, ?, ?, ?, ?) ON CONFLICT (\"entity_type\", \"row_id\") DO UPDATE SET "
    "\"payload_json\" = excluded.\"payload_json\", \"scope_key\" = excluded.\"scope_key\", "
    "\"updated_at\" = excluded.\"updated_at\"";

// What a hand-written loop would do: the texts bound as UTF-8 with no copy,
// the payload straight from the JSON writer, one transaction.
void plainPutMany(Plain &plain, sqlite3_stmt *st, const QJsonArray &items)
{
    const QByteArray type = QByteArrayLiteral("children");
    const QByteArray scope = QByteArrayLiteral("school:1");
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // One transaction around the batch means one commit for the 1000 rows instead of one per row.
    plain.exec(QStringLiteral("BEGIN"));
    for (const QJsonValue &item : items) {
        const QByteArray id = item.toObject().value(QStringLiteral("id")).toString().toUtf8();
        const QByteArray payload = platform::core::toJsonText(item);
        // SQLITE_STATIC leaves SQLite pointing at these buffers, so they must stay alive and
        // unchanged through the step. id and payload die at the end of the pass, and the next pass
        // binds new ones before it steps again.
        sqlite3_bind_text64(st, 1, type.constData(), sqlite3_uint64(type.size()), SQLITE_STATIC, SQLITE_UTF8);
        sqlite3_bind_text64(st, 2, id.constData(), sqlite3_uint64(id.size()), SQLITE_STATIC, SQLITE_UTF8);
        sqlite3_bind_text64(st, 3, payload.constData(), sqlite3_uint64(payload.size()), SQLITE_STATIC, SQLITE_UTF8);
        sqlite3_bind_text64(st, 4, scope.constData(), sqlite3_uint64(scope.size()), SQLITE_STATIC, SQLITE_UTF8);
        sqlite3_bind_int64(st, 5, now);
        sqlite3_step(st);
        // A statement that has been stepped must be reset before it can take new bindings.
        sqlite3_reset(st);
    }
    plain.exec(QStringLiteral("COMMIT"));
}

void BM_PutMany(benchmark::State &state)
{
    QTemporaryDir dir;
    // Declared after the directory, so both databases are closed before their files are removed.
    AppDatabase db(dir.path());
    EntityCacheService cache(db);
    Plain plain(dir.filePath(QStringLiteral("plain.sqlite")));
    sqlite3_stmt *st = plain.prepare(kUpsertCache);
    const QJsonArray items = documents();
    // An untimed read, so the cost of first using the database is not charged to the first
    // putMany. The plain side is already open and prepared by now.
    runTask(cache.list(QStringLiteral("warm-up")));
    Pair pair;
    for (auto _ : state) {
        // runTask waits for the task to finish, so the time covers the completed write and not
        // just its start.
        pair.ours += Pair::time([&] {
            runTask(cache.putMany(QStringLiteral("children"), items, &EntityCacheService::idField,
                                  QStringLiteral("school:1")));
        });
        pair.plain += Pair::time([&] { plainPutMany(plain, st, items); });
    }
    sqlite3_finalize(st);
    pair.report(state);
}

// Both sides are filled with the same 1000 documents before the loop, so the timings cover reading
// and parsing alone.
void BM_List(benchmark::State &state)
{
    QTemporaryDir dir;
    AppDatabase db(dir.path());
    EntityCacheService cache(db);
    Plain plain(dir.filePath(QStringLiteral("plain.sqlite")));
    const QJsonArray items = documents();
    runTask(cache.putMany(QStringLiteral("children"), items, &EntityCacheService::idField, QStringLiteral("school:1")));
    sqlite3_stmt *upsert = plain.prepare(kUpsertCache);
    plainPutMany(plain, upsert, items);
    sqlite3_finalize(upsert);
    sqlite3_stmt *st = plain.prepare(
        "SELECT \"entity_type\", \"row_id\", \"payload_json\", \"scope_key\", \"updated_at\" FROM \"entity_cache\" "
        "WHERE (\"entity_type\" = ? AND \"scope_key\" = ?) ORDER BY \"updated_at\" DESC");
    Pair pair;
    for (auto _ : state) {
        pair.ours += Pair::time([&] {
            const QList<QJsonObject> listed = runTask(
                cache.list(QStringLiteral("children"), QStringLiteral("school:1")));
            // Marks the run as failed, so that an incomplete read cannot pass for a fast one.
            if (listed.size() != kCount)
                state.SkipWithError("wrong count");
        });
        pair.plain += Pair::time([&] {
            QList<QJsonObject> listed;
            bindText(st, 1, QStringLiteral("children"));
            bindText(st, 2, QStringLiteral("school:1"));
            while (sqlite3_step(st) == SQLITE_ROW) {
                // Result columns count from 0, so 2 is payload_json. The pointer is valid only
                // until the next step or reset, hence the QByteArray copy; the byte count is asked
                // for after the text so that it matches the UTF-8 form.
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st, 2));
                const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text, sqlite3_column_bytes(st, 2)));
                if (doc.isObject())
                    listed.append(doc.object());
            }
            // Ends this read and makes the statement ready for the next iteration.
            sqlite3_reset(st);
            if (listed.size() != kCount)
                state.SkipWithError("wrong count");
        });
    }
    sqlite3_finalize(st);
    pair.report(state);
}

void BM_Enqueue(benchmark::State &state)
{
    QTemporaryDir dir;
    AppDatabase db(dir.path());
    OutboxService outbox(db);
    Plain plain(dir.filePath(QStringLiteral("plain.sqlite")));
    // The same kind of untimed first use as in BM_PutMany, here on an empty outbox.
    runTask(outbox.nextPending());
    const QJsonObject payload = documents().first().toObject();
    sqlite3_stmt *st = plain.prepare(
        "INSERT INTO \"pending_operations\" (\"created_at\", \"entity\", \"operation\", \"row_id\", \"payload_json\") "
        "VALUES (?, ?, ?, ?, ?)");
    Pair pair;
    for (auto _ : state) {
        // One by one, alternating, each awaited before the next, as a
        // repository queues its writes. Each write is waited for on its own:
        // a thousand disk syncs on a busy machine can outlast any one wait.
        for (int i = 0; i < kCount; ++i) {
            // The coroutine reaches its captures through the lambda object. That temporary lives
            // until the end of this full expression, and so until runTask has seen the task
            // through.
            runTask([&]() -> QCoro::Task<void> {
                // Timed inside the coroutine, so what runTask does around it is left out of our
                // side.
                const auto start = Clock::now();
                auto task = outbox.enqueue(QStringLiteral("incident"), QStringLiteral("insert"), QString::number(i),
                                           payload);
                co_await task;
                pair.ours += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            }());
            pair.plain += Pair::time([&] {
                sqlite3_bind_int64(st, 1, QDateTime::currentSecsSinceEpoch());
                bindText(st, 2, QStringLiteral("incident"));
                bindText(st, 3, QStringLiteral("insert"));
                bindText(st, 4, QString::number(i));
                bindText(st, 5, QString::fromUtf8(platform::core::toJsonText(payload)));
                // No transaction is open, so this insert commits by itself: 1000 commits per
                // iteration, against one in plainPutMany.
                sqlite3_step(st);
                sqlite3_reset(st);
            });
        }
    }
    sqlite3_finalize(st);
    pair.report(state);
}

} // namespace

BENCHMARK(BM_PutMany)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_List)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// Two iterations already make 2000 separate writes on each side, so the count is fixed instead of
// being driven by a minimum time.
BENCHMARK(BM_Enqueue)->Unit(benchmark::kMillisecond)->Iterations(2);
