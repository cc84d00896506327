/*
 * Runs SyncWorker against a backend with a real local database and checks both ends: what the
 * queue still holds and what the backend stored. Most tests queue operations, drain once, and
 * compare attempts, log lines and rows. Where an answer has to be refused, changed, delayed or
 * counted, a RewritingTransport sits between client and backend, and a second scope is opened from
 * the restart options of the first, sharing its session and local folder. Because of that shared
 * queue, tests that loop over cases take their leftovers out before the next case. The last tests
 * cover what starts a drain: the start itself, connectivity reports and signing in.
 */
#include "app/core/db/database_providers.h"
#include "app/core/sync/connectivity_providers.h"
#include "app/core/sync/day_change.h"
#include "app/core/sync/sync_notices.h"
#include "app/core/sync/sync_worker.h"
#include "app/data/repositories/incident_repository.h"
#include "app/features/daily_log/daily_log_providers.h"
#include "app/features/shell/sync_pending_banner.h"
#include "platform/core/errors.h"
#include "platform/core/json_reader.h"
#include "platform/core/uuid.h"
#include "tests/app/core/sync/sync_test_support.h"
#include "tests/app/support/day_changes.h"
#include "tests/app/support/rewriting_transport.h"
#include "tests/app/support/staff_school.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;
using platform::core::newUuidV4;
using platform::desktop::ConnectionType;
using platform::desktop::ConnectionTypes;
using platform::desktop::FakeConnectivitySource;

namespace {

// Each test gets its own school and a scope signed in as the teacher of its class, so what the
// worker sends is judged by the teacher's rights, not by those of the service role that the
// backend helpers use.
class SyncWorkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        world = makeSyncWorld();
        scope = std::make_unique<AppTestScope>();
        signInAs(*scope, world.teacher);
    }

    // Waits for the drain that this call starts. If the worker is already draining, the call
    // returns at once and the other drain may still be going, so such tests wait on running() as
    // well.
    void drainOnce(SyncWorker &worker) { runTask(worker.drain(), std::chrono::seconds(30)); }

    QStringList syncLines(const LogCapture &log) const { return log.linesStartingWith(QStringLiteral("[Sync]")); }

    SyncWorld world;
    std::unique_ptr<AppTestScope> scope;
};

// The label is the worker's own word for the kind and not always the queued entity: incident and
// daily_log stay as they are, while sleep_entry is logged as sleep_entries and incident_child as
// incident_children.
QString opLine(const QString &label, const QString &operation, qint64 id)
{
    return QStringLiteral("[Sync] %1 %2 ok (opId=%3)").arg(label, operation).arg(id);
}

// Meant for operations that hold a payload: one without is parsed as empty text, so tests check a
// delete through payloadJson itself.
QJsonObject payloadOf(const PendingOperation &op)
{
    return platform::core::parseJsonText(op.payloadJson.value_or(QString()).toUtf8()).toObject();
}

} // namespace

// Inserts, an update and deletions of one day go out in the order they were
// queued, all within one second, and each leaves the queue once accepted.
TEST_F(SyncWorkerTest, SendsEveryKindOldestFirstAndEmptiesTheQueue)
{
    // The day is stored first because the naps, nappies and bottles queued below name its id; the
    // backend refuses an entry whose day it does not know.
    const QString logId = insertBackendRow("daily_logs", dailyLogPayload(world, "2024-05-06")).value("id").toString();
    const QString incident = newUuidV4(), involved = newUuidV4(), sleep = newUuidV4(), nappy = newUuidV4(),
                  milk = newUuidV4(), gone = newUuidV4();

    // Same child and date as the stored day, so the upsert changes that row instead of adding one.
    // The added note is how the test sees that it arrived.
    QJsonObject later = dailyLogPayload(world, "2024-05-06");
    later.insert("teacher_note", "Slept well");
    QJsonObject sleepEnd{{"sleep_end", "2024-05-06T13:10:00"}};
    enqueue(*scope, "incident", "insert", incident, incidentPayload(world, incident));
    enqueue(*scope, "incident_child", "insert", involved,
            QJsonObject{{"id", involved}, {"incident_id", incident}, {"child_id", world.childId}});
    enqueue(*scope, "daily_log", "upsert", logId, later);
    enqueue(*scope, "sleep_entry", "insert", sleep, sleepPayload(world, sleep, logId));
    enqueue(*scope, "sleep_entry", "update", sleep, sleepEnd);
    enqueue(*scope, "nappy_entry", "insert", nappy, nappyPayload(world, nappy, logId));
    enqueue(*scope, "nappy_entry", "delete", nappy);
    enqueue(*scope, "milk_entry", "insert", milk, milkPayload(world, milk, logId));
    enqueue(*scope, "milk_entry", "delete", gone); // never existed: the delete matches nothing
    // Read before the drain, since a sent operation is deleted from the queue and its id is needed
    // for the expected log lines.
    const auto queued = queueOf(*scope);
    ASSERT_EQ(queued.size(), 9u);

    LogCapture log;
    auto worker = makeWorker(*scope);
    drainOnce(*worker);

    EXPECT_TRUE(queueOf(*scope).empty());
    const QStringList expected{
        opLine("incident", "insert", queued[0].id),      opLine("incident_children", "insert", queued[1].id),
        opLine("daily_log", "upsert", queued[2].id),     opLine("sleep_entries", "insert", queued[3].id),
        opLine("sleep_entries", "update", queued[4].id), opLine("nappy_entries", "insert", queued[5].id),
        opLine("nappy_entries", "delete", queued[6].id), opLine("milk_entries", "insert", queued[7].id),
        opLine("milk_entries", "delete", queued[8].id),
    };
    // The whole list is compared, so this proves the order and also that nothing was sent twice
    // and no other line was written.
    EXPECT_EQ(syncLines(log), expected);

    EXPECT_EQ(backendRows("incidents", incident).size(), 1);
    EXPECT_EQ(backendRows("incident_children", involved).size(), 1);
    const QJsonArray logs = backendRows("daily_logs", logId);
    ASSERT_EQ(logs.size(), 1);
    EXPECT_EQ(logs[0].toObject().value("teacher_note").toString(), "Slept well");
    const QJsonArray naps = backendRows("sleep_entries", sleep);
    ASSERT_EQ(naps.size(), 1);
    EXPECT_FALSE(naps[0].toObject().value("sleep_end").isNull()) << "the update came after the insert";
    EXPECT_TRUE(backendRows("nappy_entries", nappy).isEmpty()) << "the delete came after the insert";
    EXPECT_EQ(backendRows("milk_entries", milk).size(), 1);
}

// Each kind of failure: what is recorded on the failing operation, and that
// the operation behind it is not sent.
TEST_F(SyncWorkerTest, StopsAtTheFirstFailureAndRecordsIt)
{
    struct Case {
        const char *what;
        QString entity;
        QString operation;
        std::optional<QJsonObject> payload;
        std::optional<QString> rawPayload; // stored as is, bypassing the encoder
        QString line; // the log line the failure writes, if any
        QString error; // the recorded error; empty: any non-empty text
    };
    // An id that no daily log has, so the first case is a well-formed insert that only the backend
    // can refuse.
    const QString unknownLog = newUuidV4();
    const QString logId = insertBackendRow("daily_logs", dailyLogPayload(world, "2024-05-06")).value("id").toString();
    const Case cases[] = {
        {"refused by the backend's row rules",
         "sleep_entry",
         "insert",
         sleepPayload(world, newUuidV4(), unknownLog),
         std::nullopt,
         {},
         {}},
        {"refused by a check constraint",
         "nappy_entry",
         "insert",
         nappyPayload(world, newUuidV4(), logId, "purple"),
         std::nullopt,
         {},
         {}},
        {"unknown entity", "weekly_content", "insert", QJsonObject{{"id", "x"}}, std::nullopt,
         "[Sync] unknown entity: weekly_content", "dispatch returned false"},
        {"daily log with another operation", "daily_log", "delete", std::nullopt, std::nullopt,
         "[Sync] unsupported daily_log op: delete", "dispatch returned false"},
        {"incident with another operation", "incident", "update", QJsonObject{}, std::nullopt,
         "[Sync] unsupported incident op: update", "dispatch returned false"},
        {"entry with an unknown operation", "sleep_entry", "merge", QJsonObject{}, std::nullopt,
         "[Sync] unsupported sleep_entries op: merge", "dispatch returned false"},
        {"payload that is not JSON",
         "incident",
         "insert",
         std::nullopt,
         QStringLiteral("{not json"),
         "[Sync] dispatch exception for op ",
         {}},
        {"payload that is not an object",
         "incident",
         "insert",
         std::nullopt,
         QStringLiteral("[1, 2]"),
         "[Sync] dispatch exception for op ",
         {}},
    };
    // One worker serves all the cases, so each case after the first also shows that a drain which
    // stopped on a failure does not keep the next one from running.
    auto worker = makeWorker(*scope);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString first = newUuidV4(), behind = newUuidV4();
        // Three operations per case: a good one, the failing one, and a good one behind it. The
        // first proves that the drain got going, the last that it stopped.
        enqueue(*scope, "incident", "insert", first, incidentPayload(world, first));
        if (c.rawPayload) {
            // The outbox encodes a JSON object, so text that is not one can only get into the
            // queue by writing the row directly. Its row id is of no interest here.
            auto record = PendingOperationsCompanion::insert(c.entity, c.operation, newUuidV4());
            record.payloadJson = std::optional<QString>(*c.rawPayload);
            runTask(databaseOf(*scope)->pendingOperations().insert(std::move(record)));
        } else {
            enqueue(*scope, c.entity, c.operation, newUuidV4(), c.payload);
        }
        enqueue(*scope, "incident", "insert", behind, incidentPayload(world, behind));
        // Ids rise in queue order, so index 1 is the failing operation. After the drain it is at
        // the front, because the one before it was sent and deleted.
        const qint64 failingId = queueOf(*scope)[1].id;

        LogCapture log;
        drainOnce(*worker);

        const auto queue = queueOf(*scope);
        ASSERT_EQ(queue.size(), 2u);
        EXPECT_EQ(queue[0].id, failingId);
        EXPECT_EQ(queue[0].attemptCount, 1);
        EXPECT_FALSE(queue[0].deadLettered);
        ASSERT_TRUE(queue[0].lastError.has_value());
        EXPECT_FALSE(queue[0].lastError->isEmpty());
        if (!c.error.isEmpty()) {
            EXPECT_EQ(*queue[0].lastError, c.error);
        }
        EXPECT_TRUE(queue[0].lastAttemptAt.has_value());
        // The operation behind was not even tried: its attempts stay 0 and, below, the backend has
        // no row for it.
        EXPECT_EQ(queue[1].attemptCount, 0);
        EXPECT_EQ(backendRows("incidents", first).size(), 1);
        EXPECT_TRUE(backendRows("incidents", behind).isEmpty());

        const QStringList lines = syncLines(log);
        // The first line is always the ok of the good incident. A refusal by the backend adds
        // none, so those cases expect 1 line; the others add the line of their failure and expect
        // 2.
        ASSERT_EQ(lines.size(), c.line.isEmpty() ? 1 : 2) << lines.join('\n').toStdString();
        if (!c.line.isEmpty()) {
            // A line that ends in "op " is only the beginning, since the id is not known when the
            // table of cases is written. For id 7 the full line is the prefix, then "7: ", then
            // the same text that was recorded as the last error.
            if (c.line.endsWith(QLatin1String("op "))) {
                EXPECT_EQ(lines[1], QStringLiteral("%1%2: %3").arg(c.line).arg(failingId).arg(*queue[0].lastError));
            } else {
                EXPECT_EQ(lines[1], c.line);
            }
        }

        // Clear the way for the next case.
        runTask(outboxOf(*scope)->markSuccess(queue[0].id));
        // The operation behind is valid and would be sent by the next drain, which would then
        // write a line that the next case does not expect.
        runTask(outboxOf(*scope)->markSuccess(queue[1].id));
    }
}

// Five answered refusals set the operation aside; the same drain goes on with
// what was behind it.
TEST_F(SyncWorkerTest, FifthRefusalSetsTheOperationAsideAndUnblocksTheQueue)
{
    const QString bad = newUuidV4(), behind = newUuidV4();
    // The nap names a day that does not exist, so the backend refuses it on every drain with an
    // answer of its own.
    enqueue(*scope, "sleep_entry", "insert", bad, sleepPayload(world, bad, newUuidV4()));
    enqueue(*scope, "incident", "insert", behind, incidentPayload(world, behind));
    auto worker = makeWorker(*scope);
    // Up to the fourth refusal the operation keeps its place at the front, and each drain stops
    // there, so the incident behind it stays unsent.
    for (int attempt = 1; attempt <= 4; ++attempt) {
        drainOnce(*worker);
        const auto queue = queueOf(*scope);
        ASSERT_EQ(queue.size(), 2u);
        EXPECT_EQ(queue[0].attemptCount, attempt);
        EXPECT_FALSE(queue[0].deadLettered);
        EXPECT_TRUE(backendRows("incidents", behind).isEmpty()) << attempt;
    }
    // The fifth refusal brings the count from 4 to 5 and sets the operation aside, and the same
    // drain must then go on to the incident.
    drainOnce(*worker);
    EXPECT_EQ(backendRows("incidents", behind).size(), 1) << "sent by the drain that set the refused one aside";
    const auto queue = queueOf(*scope);
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_TRUE(queue[0].deadLettered);
    EXPECT_EQ(queue[0].attemptCount, 5);
    EXPECT_EQ(backendRows("incidents", behind).size(), 1);
}

// Answers that are not the backend's own (a captive portal, a proxy, a
// gateway while the backend is maintained) refuse every request, or every
// write, alike: no refusal, however often the drain meets them. The backend's
// own refusal counts, and so does an answer without its code that refuses one
// write while the backend takes others (a filter on the way): after the fifth
// the write is set aside and the writes behind it go.
TEST_F(SyncWorkerTest, OnlyTheBackendsOwnAnswerOrOneWriteRefusedAloneCountsAsARefusal)
{
    // The requests refused: every one to the backend, every write (reads let
    // through), or the first incident's insert alone.
    enum class Refusing { Everything, Writes, ThisWrite, AllButGetAndPost };
    // refusing says which requests get the false answer, refused whether the drain should count
    // it. The two differ on purpose: the same 403 page counts when it meets one write alone and
    // does not when it meets all writes.
    struct Case {
        const char *what;
        int status;
        QByteArray body;
        Refusing refusing;
        bool refused;
        // The first write queued is a delete, not an insert.
        bool deletes = false;
    };
    const Case cases[] = {
        {"a captive portal's redirect", 302, "<html><a href=\"http://portal/\">Sign in</a></html>",
         Refusing::Everything, false},
        {"a captive portal's page, its redirect followed", 200, "<html><form>Sign in</form></html>",
         Refusing::Everything, false},
        {"a proxy that denies", 403, "<html>Access denied by policy</html>", Refusing::Everything, false},
        {"a proxy asking for credentials", 407, "", Refusing::Everything, false},
        {"a gateway without the route", 404, R"({"message":"no Route matched with those values"})",
         Refusing::Everything, false},
        {"a proxy that lets reads through and denies every write", 403, "<html>Access denied by policy</html>",
         Refusing::Writes, false},
        {"a filter that refuses this write alone", 403, "<html>Request blocked</html>", Refusing::ThisWrite, true},
        {"a filter's page for this write alone, its redirect followed", 200, "<html>Request blocked</html>",
         Refusing::ThisWrite, true},
        {"the backend's row rules", 403, R"({"code":"42501","message":"new row violates row-level security policy"})",
         Refusing::ThisWrite, true},
        {"a proxy allowing GET and POST refuses a queued delete", 403, "<html>Method not allowed</html>",
         Refusing::AllButGetAndPost, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString incident = newUuidV4(), behind = newUuidV4();
        // The answer function stands before the backend: an empty result lets the request through,
        // a response is handed to the client without the backend ever seeing the request.
        auto transport = std::make_shared<RewritingTransport>();
        transport->answer =
            [&c, &incident](
                const platform::backend::HttpRequest &request) -> std::optional<platform::backend::HttpResponse> {
            // Limited to table requests, so that signing in and refreshing the session still work
            // in the cases where everything is refused.
            const bool toBackend = request.url.path().startsWith(QStringLiteral("/rest/v1/"));
            bool meant = false;
            switch (c.refusing) {
            case Refusing::Everything:
                meant = toBackend;
                break;
            case Refusing::Writes:
                meant = toBackend && request.method != "GET";
                break;
            // Recognised by the incident's id in the body. The other queued incident has another
            // id and passes, as does a write that does not name this row.
            case Refusing::ThisWrite:
                meant = RewritingTransport::isTable(request, "POST", QStringLiteral("incidents")) &&
                    request.body.contains(incident.toUtf8());
                break;
            // Only the queued delete falls under this. The incident behind it is a POST and can
            // pass, so the delete is refused by its method and still has to count in the end.
            case Refusing::AllButGetAndPost:
                meant = toBackend && request.method != "GET" && request.method != "POST";
                break;
            }
            if (!meant)
                return std::nullopt;
            platform::backend::HttpResponse response = RewritingTransport::jsonResponse(c.status, c.body);
            if (c.status == 302)
                response.headers.append(qMakePair(QByteArray("Location"), QByteArray("http://portal/")));
            // The headers are replaced and not added to, so that the page is labelled as HTML
            // only. Status 200 alone must not make the worker take the write for stored.
            if (c.status == 200)
                response.headers = {qMakePair(QByteArray("Content-Type"), QByteArray("text/html; charset=utf-8"))};
            return response;
        };
        // The restart options keep the session and the local folder, so this scope works on the
        // same queue as the fixture's scope, only through the rewriting transport.
        AppTestScope::Options options = scope->restartOptions();
        options.transport = transport;
        AppTestScope answered(options);
        if (c.deletes)
            enqueue(answered, "milk_entry", "delete", incident, std::nullopt);
        else
            enqueue(answered, "incident", "insert", incident, incidentPayload(world, incident));
        enqueue(answered, "incident", "insert", behind, incidentPayload(world, behind));
        auto worker = makeWorker(answered);
        // When the answer counts, the attempts follow the drains: 1, 2, 3, 4, 5. When it does not,
        // they stay 0 however often the drain runs.
        for (int drain = 1; drain <= 5; ++drain) {
            drainOnce(*worker);
            EXPECT_EQ(queueOf(answered).front().attemptCount, c.refused ? drain : 0) << drain;
        }
        EXPECT_EQ(queueOf(answered).front().deadLettered, c.refused);
        // One drain more than the limit: with the first write set aside, the incident behind it
        // must be gone by now at the latest. Where nothing was counted, both writes are still
        // queued.
        drainOnce(*worker);
        const auto queue = queueOf(answered);
        ASSERT_FALSE(queue.empty());
        EXPECT_EQ(queue.size(), c.refused ? 1u : 2u) << "the write behind it was sent once it was set aside";
        EXPECT_EQ(backendRows("incidents", behind).size(), c.refused ? 1 : 0);
        EXPECT_TRUE(backendRows("incidents", incident).isEmpty()) << "never counted as stored";
        for (const PendingOperation &op : queue)
            runTask(outboxOf(answered)->markSuccess(op.id));
    }
}

// A filter on the way refuses one queued write alone, of each kind: the
// backend takes the write that changes nothing on that kind's table under the
// teacher's rights, so the refusal counts.
TEST_F(SyncWorkerTest, AWriteRefusedAloneCountsForEveryKind)
{
    // The rows that the queued writes refer to are stored up front: the day for the entries, the
    // incident for the involved child, the nap for the update. Otherwise the backend itself could
    // refuse and the filter would not be what is tested.
    const QString logId = insertBackendRow("daily_logs", dailyLogPayload(world, "2024-05-08")).value("id").toString();
    const QString incident = newUuidV4(), sleep = newUuidV4();
    insertBackendRow("incidents", incidentPayload(world, incident));
    insertBackendRow("sleep_entries", sleepPayload(world, sleep, logId));
    struct Row {
        QString entity, operation, rowId;
        QJsonObject payload;
        // Empty means that the row id marks the write. The daily log needs its date instead,
        // because its payload carries no id.
        QByteArray marker; // in the refused write's address or body alone
    };
    const QString involved = newUuidV4(), nap = newUuidV4(), nappy = newUuidV4(), milk = newUuidV4();
    const Row rows[] = {
        {"incident", "insert", newUuidV4(), {}, {}},
        {"incident_child",
         "insert",
         involved,
         {{"id", involved}, {"incident_id", incident}, {"child_id", world.childId}},
         {}},
        {"daily_log", "upsert", newUuidV4(), dailyLogPayload(world, "2024-05-09"), "2024-05-09"},
        {"sleep_entry", "insert", nap, sleepPayload(world, nap, logId), {}},
        {"sleep_entry", "update", sleep, {{"sleep_end", "2024-05-08T13:10:00"}}, {}},
        {"nappy_entry", "insert", nappy, nappyPayload(world, nappy, logId, "wet"), {}},
        {"milk_entry", "insert", milk, milkPayload(world, milk, logId), {}},
        {"milk_entry", "delete", newUuidV4(), {}, {}},
    };
    // Taken by copy, since the payload of the incident is filled in below: it has to contain the
    // row id, which is made only inside the table of rows.
    for (Row row : rows) {
        SCOPED_TRACE((row.entity + ' ' + row.operation).toStdString());
        if (row.entity == "incident")
            row.payload = incidentPayload(world, row.rowId);
        const QByteArray marker = row.marker.isEmpty() ? row.rowId.toUtf8() : row.marker;
        auto transport = std::make_shared<RewritingTransport>();
        // Filled by the transport with each request, other than a GET, that does not carry the
        // marker. Only one real write is queued, so whatever lands here is a request the worker
        // made to find out whether the backend takes writes at all.
        QByteArrayList probes; // the methods of the writes that change nothing
        transport->answer =
            [&marker,
             &probes](const platform::backend::HttpRequest &request) -> std::optional<platform::backend::HttpResponse> {
            if (request.method == "GET")
                return std::nullopt;
            // Address and body are both searched: an update or a delete names its row in the
            // address, an insert in the body.
            if (!(request.body.contains(marker) || request.url.toString().toUtf8().contains(marker))) {
                probes << request.method;
                return std::nullopt;
            }
            return RewritingTransport::jsonResponse(403, "<html>Request blocked</html>");
        };
        AppTestScope::Options options = scope->restartOptions();
        options.transport = transport;
        AppTestScope answered(options);
        // The delete has an empty payload in the table and is queued with none at all, as the
        // other tests queue their deletes.
        enqueue(answered, row.entity, row.operation, row.rowId,
                row.payload.isEmpty() ? std::nullopt : std::optional(row.payload));
        auto worker = makeWorker(answered);
        drainOnce(*worker);
        const auto queue = queueOf(answered);
        ASSERT_EQ(queue.size(), 1u);
        // A single drain is enough for the count. It needs the probe to succeed, since a 403 page
        // by itself does not tell a filter for one write from a proxy that denies them all.
        EXPECT_EQ(queue.front().attemptCount, 1);
        // Inserts and upserts go as POST, updates as PATCH and deletes as DELETE. A probe with
        // another method would prove little, as a proxy may allow one method and deny the next.
        const QByteArray method = row.operation == "update" ? "PATCH" : row.operation == "delete" ? "DELETE" : "POST";
        EXPECT_EQ(probes, QByteArrayList{method}) << "probed with the write's own method alone";
        runTask(outboxOf(answered)->markSuccess(queue.front().id));
    }
}

// A change of a child's day that a filter on the way refuses with a page,
// as an update of a stored day and as the making of a new one, queued first
// of three: the two days behind it go in the first drain, the refused one is
// counted once a drain and set aside at the fifth, and the banner names it.
TEST_F(SyncWorkerTest, ADayChangeRefusedByAPageHoldsNothingAndIsSetAsideAfterItsTries)
{
    // The two cases use dates of their own, because both work on the same child and days of the
    // first case stay on the backend.
    struct Case {
        const char *what;
        QString refusedDate;
        bool stored; // a day stored before: the change updates it
        QStringList laterDates;
    };
    const Case cases[] = {
        {"update of a stored day", "2024-06-03", true, {"2024-06-05", "2024-06-07"}},
        {"a new day", "2024-06-04", false, {"2024-06-06", "2024-06-08"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.stored)
            insertBackendRow("daily_logs",
                             QJsonObject{{"child_id", world.childId},
                                         {"school_id", world.schoolId},
                                         {"class_id", world.classId},
                                         {"log_date", c.refusedDate}});
        auto transport = std::make_shared<RewritingTransport>();
        // The date marks the refused day. A request that carries several days is refused as a
        // whole if this date is among them, so the later days can be stored only by a request that
        // leaves it out.
        const QByteArray marker = c.refusedDate.toUtf8();
        transport->answer =
            [&](const platform::backend::HttpRequest &request) -> std::optional<platform::backend::HttpResponse> {
            const bool refused = request.method == "POST" &&
                (request.body.contains(marker) || request.url.toString().toUtf8().contains(marker));
            if (!refused)
                return std::nullopt;
            return RewritingTransport::jsonResponse(403, "<html>Request blocked</html>");
        };
        AppTestScope::Options options = scope->restartOptions();
        options.transport = transport;
        AppTestScope answered(options);
        // Builds the payload of a day change: the key fields of the day, then one field with its
        // new value and the value shown before. The empty last argument says that no breakfast was
        // shown until now.
        const auto change = [&](const QString &date) {
            DayChange day;
            day.day = QJsonObject{{"child_id", world.childId},
                                  {"school_id", world.schoolId},
                                  {"class_id", world.classId},
                                  {"log_date", date}};
            day.set(QStringLiteral("breakfast_status"), QStringLiteral("ate_well"), QJsonValue());
            return day.payload();
        };
        enqueue(answered, "daily_log", "upsert", newUuidV4(), change(c.refusedDate));
        for (const QString &date : c.laterDates)
            enqueue(answered, "daily_log", "upsert", newUuidV4(), change(date));
        auto worker = makeWorker(answered);
        // The first round already sends the later days. The rounds after it must raise only the
        // count of the refused day and leave the stored days alone, and only the last round sets
        // it aside.
        for (int drain = 1; drain <= OutboxService::kMaxAttempts; ++drain) {
            SCOPED_TRACE(drain);
            drainOnce(*worker);
            const auto queue = queueOf(answered);
            ASSERT_EQ(queue.size(), 1u) << "the days behind it went in the first drain";
            EXPECT_EQ(queue.front().attemptCount, drain);
            EXPECT_EQ(queue.front().deadLettered, drain == OutboxService::kMaxAttempts);
            for (const QString &date : c.laterDates) {
                // Checked in every round, not only the first, and it must be exactly one row: a
                // later drain neither removes the day nor stores it twice.
                const QJsonArray later = backendRowsWhere(
                    "daily_logs", QStringLiteral("child_id=eq.%1&log_date=eq.%2").arg(world.childId, date));
                ASSERT_EQ(later.size(), 1) << date.toStdString();
                EXPECT_EQ(later.at(0).toObject().value("breakfast_status").toString(), "ate_well");
            }
        }
        const QJsonArray refused = backendRowsWhere(
            "daily_logs", QStringLiteral("child_id=eq.%1&log_date=eq.%2").arg(world.childId, c.refusedDate));
        // Both cases come down to null: the new day has no row at all, and the day stored before
        // has a row whose breakfast was never filled in.
        EXPECT_EQ(refused.isEmpty() ? QJsonValue() : refused.at(0).toObject().value("breakfast_status"), QJsonValue())
            << "never stored";

        // Built after the last drain, so the banner has to find the set-aside operation in the
        // database. Only the ends of its text are compared, because the child's last name is
        // different in every run.
        SyncPendingBanner banner(answered.container());
        EXPECT_TRUE(waitUntil([&] {
            return banner.text().startsWith("Nomsa ") &&
                banner.text().endsWith("'s breakfast could not be sent and was set aside");
        })) << banner.text().toStdString();
        for (const PendingOperation &op : queueOf(answered))
            runTask(outboxOf(answered)->markSuccess(op.id));
    }
}

// A write the drain passes over stays queued: one refused on the way (a
// filter's page) and one from before the update that this account may not
// write. A teacher's change of another day made meanwhile, online, is stored
// without a further drain being asked for.
TEST_F(SyncWorkerTest, AChangeMadeWhileAWriteIsPassedOverIsStoredWithoutAnotherDrain)
{
    // In the first case the transport refuses the waiting write. In the second the transport lets
    // everything through and the worker itself has to pass the write over.
    struct Case {
        const char *what;
        QString waitingDate;
        bool ofNoAccount; // queued before accounts were recorded, of a child this account may not write
        QString laterDate;
    };
    const Case cases[] = {
        {"refused on the way by a page", "2024-07-01", false, "2024-07-02"},
        {"from before the update, not this account's to write", "2024-07-03", true, "2024-07-04"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto transport = std::make_shared<RewritingTransport>();
        const QByteArray marker = c.waitingDate.toUtf8();
        transport->answer =
            [&](const platform::backend::HttpRequest &request) -> std::optional<platform::backend::HttpResponse> {
            if (c.ofNoAccount || request.method != "POST" || !request.body.contains(marker))
                return std::nullopt;
            return RewritingTransport::jsonResponse(403, "<html>Request blocked</html>");
        };
        AppTestScope::Options options = scope->restartOptions();
        options.transport = transport;
        AppTestScope answered(options);
        // A new id that belongs to no stored child, so the signed-in teacher has no right to write
        // this day.
        const QString child = c.ofNoAccount ? newUuidV4() : world.childId;
        DayChange waiting = DailyLogRepository::dayOf(child, world.classId,
                                                      QDate::fromString(c.waitingDate, Qt::ISODate), world.schoolId);
        waiting.set(QStringLiteral("breakfast_status"), QStringLiteral("ate_well"), QJsonValue());
        const QString waitingRow = newUuidV4();
        // Builds the record as the outbox would queue it, without inserting it, so that the
        // account can be taken out first. Without an account it looks like an operation from
        // before accounts were recorded.
        PendingOperationsCompanion record = outboxOf(answered)->operation(
            QStringLiteral("daily_log"), QStringLiteral("upsert"), waitingRow, waiting.payload());
        if (c.ofNoAccount)
            record.accountId = std::optional<QString>();
        runTask(databaseOf(answered)->pendingOperations().insert(std::move(record)));

        // The program's worker, its drains on start and on the queue done.
        auto worker = answered.container().read(syncWorkerProvider);
        // The worker may already be draining from its start, and then this call returns at once.
        // The wait for running() to end is what makes sure that the waiting write has been met.
        drainOnce(*worker);
        ASSERT_TRUE(waitUntil([&] { return !worker->running(); }));
        ASSERT_EQ(queueOf(answered).size(), 1u);
        // The refusal by a page counts as an attempt, so the count is no longer 0. The write
        // without an account is passed over and keeps 0.
        EXPECT_EQ(queueOf(answered).front().attemptCount == 0, c.ofNoAccount) << "refused on the way, it counts";

        auto repository = answered.container().read(dailyLogRepositoryProvider);
        const QDate later = QDate::fromString(c.laterDate, Qt::ISODate);
        // The change goes through the repository as in the program. From here on the test asks for
        // no drain, so the change can reach the backend only if the repository or the worker sees
        // to it.
        runTask(repository->changeDay(
            newDayChange(world.childId, world.classId, later, world.schoolId, {{"breakfast_status", "ate_some"}})));
        const auto stored = [&] {
            const QJsonArray rows = backendRowsWhere(
                "daily_logs", QStringLiteral("child_id=eq.%1&log_date=eq.%2").arg(world.childId, c.laterDate));
            return rows.size() == 1 && rows.at(0).toObject().value("breakfast_status").toString() == "ate_some";
        };
        EXPECT_TRUE(waitUntil(stored)) << "left in the queue behind the write passed over";
        // The backend can hold the row before the local queue has dropped its operation, so the
        // queue gets its own wait.
        ASSERT_TRUE(waitUntil([&] { return queueOf(answered).size() == 1u; }));
        EXPECT_EQ(queueOf(answered).front().rowId, waitingRow) << "the write passed over waits";
        for (const PendingOperation &op : queueOf(answered))
            runTask(outboxOf(answered)->markSuccess(op.id));
    }
}

// A meal chosen offline, then corrected before the drain, while another
// device stored a value of its own: the banner tells the field only when the
// last choice is not what stays, and tells it once.
TEST_F(SyncWorkerTest, AKeptNoticeTellsOnlyTheLastChoiceThatWasNotStored)
{
    // The device's choices and the other device's value are all for the same lunch. told lists the
    // values that stayed against the last choice, one for each expected notice.
    struct Case {
        const char *what;
        QString storedElsewhere;
        QStringList choices; // in the order this device made them
        QStringList told; // the values of the notices after the drain
    };
    const Case cases[] = {
        {"corrected to what another device stored", "ate_well", {"ate_some", "ate_well"}, {}},
        {"corrected to a third value", "ate_none", {"ate_some", "ate_well"}, {"ate_none"}},
        {"one choice kept out", "ate_none", {"ate_some"}, {"ate_none"}},
    };
    // Each case gets its own day, 2024-06-10, 11 and 12, so neither stored rows nor notices of one
    // case can meet those of another.
    int day = 10;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString date = QStringLiteral("2024-06-%1").arg(day++);
        insertBackendRow("daily_logs",
                         QJsonObject{{"child_id", world.childId},
                                     {"school_id", world.schoolId},
                                     {"class_id", world.classId},
                                     {"log_date", date},
                                     {"lunch_status", c.storedElsewhere}});
        // Each change records what the screen showed when it was made. For the choices ate_some,
        // ate_well the first is recorded over nothing and the second over ate_some, although the
        // backend holds the other device's value all along.
        QJsonValue shown; // the device showed no lunch, then its own choices
        for (const QString &choice : c.choices) {
            DayChange change;
            change.day = QJsonObject{{"child_id", world.childId},
                                     {"school_id", world.schoolId},
                                     {"class_id", world.classId},
                                     {"log_date", date}};
            change.set(QStringLiteral("lunch_status"), choice, shown);
            enqueue(*scope, "daily_log", "upsert", newUuidV4(), change.payload());
            shown = choice;
        }
        auto worker = makeWorker(*scope);
        drainOnce(*worker);
        // A choice that is kept out is not a failure: its operation leaves the queue like a stored
        // one, and only the notice remains of it.
        EXPECT_TRUE(queueOf(*scope).empty());
        const QList<KeptNotice> notices = runTask(
            databaseOf(*scope)->database().run([](platform::sqlite::Connection &db) { return keptNotices(db); }));
        QStringList told;
        for (const KeptNotice &notice : notices)
            if (notice.logDate == date)
                told << notice.kept.value("lunch_status").toString();
        // With ate_none stored elsewhere, two choices still give one notice, for the last of them.
        // With ate_well stored elsewhere, the last choice equals what stays, so the first one
        // gives no notice either.
        EXPECT_EQ(told, c.told);
        QStringList ids;
        for (const KeptNotice &notice : notices)
            ids << notice.id;
        // Taken away through the same function that removes them for good, so the next case starts
        // without notices.
        runTask(dismissKeptNotices(*databaseOf(*scope), ids));
    }
}

// An involved child's message corrected while its row is on its way, or
// after a send whose answer was lost: the drain sends the row again, and the
// backend keeps the corrected message.
TEST_F(SyncWorkerTest, AMessageCorrectedWhileItsRowIsSentIsStored)
{
    // storedBefore stands for the lost answer: the backend already has the old message while the
    // insert is still queued here.
    struct Case {
        const char *what;
        bool storedBefore;
    };
    for (const Case &c :
         {Case{"replaced while the insert is answered", false}, Case{"replaced after a lost answer", true}}) {
        SCOPED_TRACE(c.what);
        const QString incident = newUuidV4(), involved = newUuidV4();
        insertBackendRow("incidents", incidentPayload(world, incident));
        const auto rowWith = [&](const char *message) {
            return QJsonObject{{"id", involved},
                               {"incident_id", incident},
                               {"child_id", world.childId},
                               {"role", "involved"},
                               {"parent_message", message}};
        };
        if (c.storedBefore)
            insertBackendRow("incident_children", rowWith("Old message"));
        auto transport = std::make_shared<RewritingTransport>();
        AppTestScope::Options options = scope->restartOptions();
        options.transport = transport;
        AppTestScope sending(options);
        enqueue(sending, "incident_child", "insert", involved, rowWith("Old message"));
        // Replaces the payload of the operation still in the queue and answers how many it
        // changed. The 1 expected by the callers shows that the operation was still there to be
        // corrected.
        const auto correct = [&] {
            return runTask(outboxOf(sending)->replacePayload("incident_child", involved, rowWith("New message")));
        };
        if (c.storedBefore) {
            // Corrected before the drain: the insert then carries the new message but meets a
            // stored row with the old one. Taking that row as already sent would lose the
            // correction.
            EXPECT_EQ(correct(), 1);
        } else {
            // The backend has stored the row; its answer is on the way back.
            transport->rewrite = [&](const platform::backend::HttpRequest &request, platform::backend::HttpResponse &) {
                // Corrected between the storing and the answer: the worker still holds the old
                // payload, so on success it has to notice that the queued one is no longer what it
                // sent.
                if (RewritingTransport::isTable(request, "POST", QStringLiteral("incident_children"))) {
                    EXPECT_EQ(correct(), 1);
                }
            };
        }
        drainOnce(*makeWorker(sending));
        // The operation must also be gone in the end; the row is sent again and does not stay
        // queued with its new message.
        EXPECT_TRUE(queueOf(sending).empty());
        const QJsonArray rows = backendRows("incident_children", involved);
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0]["parent_message"].toString(), "New message");
    }
}

// A press of the report form whose involved row was set aside for good, or
// was stored by the drain with an older message, stores what was pressed.
TEST_F(SyncWorkerTest, APressOverASetAsideOrSentRowStoresWhatWasPressed)
{
    // Two ways for the form to meet its own earlier row: the operation is still in the table but
    // no longer offered, or it is gone and the backend has the row with the old message.
    struct Case {
        const char *what;
        bool setAside; // else sent by the drain
    };
    for (const Case &c : {Case{"set aside", true}, Case{"sent by the drain", false}}) {
        SCOPED_TRACE(c.what);
        const QString incident = newUuidV4(), involved = newUuidV4();
        insertBackendRow("incidents", incidentPayload(world, incident));
        enqueue(*scope, "incident_child", "insert", involved,
                QJsonObject{{"id", involved},
                            {"incident_id", incident},
                            {"child_id", world.childId},
                            {"role", "involved"},
                            {"parent_message", "Old message"}});
        const qint64 op = queueOf(*scope).back().id;
        if (c.setAside) {
            // Passing one less than the limit makes this single call the last failure, 4 becoming
            // 5, so the operation is set aside without any drain.
            runTask(outboxOf(*scope)->markFailed(op, QStringLiteral("refused"), OutboxService::kMaxAttempts - 1));
        } else {
            drainOnce(*makeWorker(*scope));
        }

        // Tells the form which row it already made for this child. The press uses the same id
        // again, which is why the backend must end up with one row and not two.
        auto rowIds = std::make_shared<QHash<QString, QString>>();
        rowIds->insert(world.childId, involved);
        runTask(sendInvolvedChildren(scope->client(), *outboxOf(*scope), incident,
                                     {{world.childId, QStringLiteral("Pressed")}}, {}, rowIds));
        const QJsonArray rows = backendRows("incident_children", involved);
        // The count is checked first because the loop below would pass without a single row.
        EXPECT_EQ(rows.size(), 1);
        for (const QJsonValue &row : rows)
            EXPECT_EQ(row["parent_message"].toString(), "Pressed");
        for (const PendingOperation &left : queueOf(*scope))
            EXPECT_TRUE(left.deadLettered) << "nothing else waits";
        // After the drain the operation no longer exists, and markSuccess on an unknown id changes
        // nothing, so one call serves both cases.
        runTask(outboxOf(*scope)->markSuccess(op));
    }
}

// With no answer from the backend the operations keep their attempts, however
// often the drain runs, and go out once the backend answers again.
TEST_F(SyncWorkerTest, UnreachableBackendCountsNothing)
{
    const QString incident = newUuidV4();
    enqueue(*scope, "incident", "insert", incident, incidentPayload(world, incident));
    enqueue(*scope, "daily_log", "upsert", newUuidV4(), dailyLogPayload(world, "2024-05-07"));
    {
        // Opened on the folder of the fixture's scope, so it drains the two operations queued
        // above. The inner block closes this scope before the reachable one drains the same queue.
        AppTestScope offline(unreachableOptions(*scope));
        ASSERT_TRUE(offline.client().auth().session().has_value());
        LogCapture log;
        auto worker = makeWorker(offline);
        // Six drains, one more than the five failures that set an operation aside: if an
        // unreachable backend were counted, the first operation would be lost by now.
        for (int i = 0; i < 6; ++i)
            drainOnce(*worker);
        for (const PendingOperation &op : queueOf(offline)) {
            EXPECT_EQ(op.attemptCount, 0) << op.entity.toStdString();
            EXPECT_FALSE(op.lastError.has_value());
            EXPECT_FALSE(op.deadLettered);
        }
        // Being unreachable is an ordinary state, so the worker stays silent about it instead of
        // writing a line for each drain.
        EXPECT_TRUE(syncLines(log).isEmpty()) << syncLines(log).join('\n').toStdString();
    }
    auto worker = makeWorker(*scope);
    drainOnce(*worker);
    EXPECT_TRUE(queueOf(*scope).empty());
    EXPECT_EQ(backendRows("incidents", incident).size(), 1);
}

// An insert whose row is already stored (its first send got through, the
// answer did not) counts as sent.
TEST_F(SyncWorkerTest, InsertOfAnAlreadyStoredRowCountsAsSent)
{
    // The day and the incident are stored first, because the rows below refer to them. The
    // incident is itself one of the cases, so the loop that stores the others leaves it out.
    const QString logId = insertBackendRow("daily_logs", dailyLogPayload(world, "2024-05-08")).value("id").toString();
    const QString incident = newUuidV4();
    insertBackendRow("incidents", incidentPayload(world, incident));
    struct Case {
        QString entity;
        QString label;
        QString table;
        QJsonObject payload;
    };
    const QString nap = newUuidV4(), nappy = newUuidV4(), milk = newUuidV4(), involved = newUuidV4();
    const QJsonObject involvedRow{{"id", involved}, {"incident_id", incident}, {"child_id", world.childId}};
    // The table is also the queue order, so queued[i] belongs to cases[i]. The involved child
    // stands last, and so its additional update is the last line of the log.
    const Case cases[] = {
        {"incident", "incident", "incidents", incidentPayload(world, incident)},
        {"sleep_entry", "sleep_entries", "sleep_entries", sleepPayload(world, nap, logId)},
        {"nappy_entry", "nappy_entries", "nappy_entries", nappyPayload(world, nappy, logId)},
        {"milk_entry", "milk_entries", "milk_entries", milkPayload(world, milk, logId)},
        {"incident_child", "incident_children", "incident_children", involvedRow},
    };
    for (const Case &c : cases)
        if (c.entity != "incident")
            insertBackendRow(c.table, c.payload);

    for (const Case &c : cases)
        enqueue(*scope, c.entity, "insert", c.payload.value("id").toString(), c.payload);
    const auto queued = queueOf(*scope);

    LogCapture log;
    auto worker = makeWorker(*scope);
    drainOnce(*worker);

    EXPECT_TRUE(queueOf(*scope).empty());
    QStringList expected;
    for (size_t i = 0; i < std::size(cases); ++i)
        expected << opLine(cases[i].label, "insert", queued[i].id);
    // An involved child's row goes again as an update: its message may have
    // been corrected since the send whose answer was lost.
    expected << opLine("incident_children", "update", queued.back().id);
    // Six lines for five operations: one insert for each, already stored or not, and the update of
    // the involved child under the id of its insert.
    EXPECT_EQ(syncLines(log), expected);
    // One row for each id: sending the insert again has added nothing.
    for (const Case &c : cases)
        EXPECT_EQ(backendRows(c.table, c.payload.value("id").toString()).size(), 1) << c.table.toStdString();
}

// Two drains asked for together: the second returns at once, the first sends
// everything, including what is queued while it runs.
TEST_F(SyncWorkerTest, ConcurrentDrainsAreSingleFlight)
{
    QStringList ids;
    for (int i = 0; i < 3; ++i) {
        ids << newUuidV4();
        enqueue(*scope, "incident", "insert", ids.last(), incidentPayload(world, ids.last()));
    }
    auto worker = makeWorker(*scope);
    LogCapture log;
    // A QCoro task starts running when it is called, so the worker is already marked as running
    // before anything here waits for it.
    auto first = worker->drain();
    EXPECT_TRUE(worker->running());
    // It has to return without waiting, or its caller would hang on the work of the first. The
    // request is not dropped: the worker remembers it and goes round again.
    auto second = worker->drain();
    EXPECT_TRUE(second.isReady()) << "a drain asked for during another returns at once";

    // Queued while the first drain is sending.
    ids << newUuidV4();
    auto late = outboxOf(*scope)->enqueue("incident", "insert", ids.last(), incidentPayload(world, ids.last()));
    // Waiting for the enqueue runs the event loop, in which the first drain goes on sending, so
    // the fourth incident joins the queue in the middle of it.
    runTask(std::move(late));
    runTask(std::move(first), std::chrono::seconds(30));

    // The drain asked for during it goes round once more, and finds nothing.
    EXPECT_TRUE(waitUntil([&] { return !worker->running(); }, std::chrono::seconds(20)));
    EXPECT_TRUE(queueOf(*scope).empty());
    // Four lines for four incidents: neither the second drain nor the extra round sent one again.
    EXPECT_EQ(syncLines(log).size(), 4);
    for (const QString &id : ids)
        EXPECT_EQ(backendRows("incidents", id).size(), 1);
}

// The network comes back while a drain's request is failing: that drain ends
// on the failure, and the drain the online list asked for runs after it
// rather than being lost to it.
TEST_F(SyncWorkerTest, ADrainAskedForWhileOneIsFailingRunsAfterIt)
{
    auto transport = std::make_shared<RewritingTransport>();
    AppTestScope::Options options = scope->restartOptions();
    options.transport = transport;
    AppTestScope app(options);
    const QString incident = newUuidV4();
    enqueue(app, "incident", "insert", incident, incidentPayload(world, incident));
    auto worker = makeWorker(app);
    // Makes the transport fail only once. The repeated insert then goes through to the backend, so
    // the row can arrive only if a second drain runs.
    bool failed = false;
    transport->answer =
        [&](const platform::backend::HttpRequest &request) -> std::optional<platform::backend::HttpResponse> {
        // Only the insert of the incident is made to fail; other requests of the worker pass as
        // usual.
        if (failed || !RewritingTransport::isTable(request, "POST", QStringLiteral("incidents")))
            return std::nullopt;
        failed = true;
        // Asked for inside the failing request, while the first drain is certainly still running.
        // This is the moment at which a request for a drain could be forgotten.
        EXPECT_TRUE(worker->drain().isReady()) << "a drain asked for during another returns at once";
        // Status 0 with the code network is how a connection that gave no answer is reported, so
        // the drain ends without a refusal by the backend.
        throw platform::core::BackendError(0, QStringLiteral("network"), QStringLiteral("Connection refused"));
    };
    drainOnce(*worker);
    EXPECT_TRUE(failed);
    // The test asks for no drain of its own here: the one requested inside the transport has to
    // start by itself and empty the queue.
    EXPECT_TRUE(waitUntil([&] { return queueOf(app).empty() && !worker->running(); }, std::chrono::seconds(20)));
    EXPECT_EQ(backendRows("incidents", incident).size(), 1);
}

// Changes of several children's days queued one after another (an offline
// "All present") go in one request; each day is decided on its own, so one
// the account may not write is refused alone and the others are sent.
TEST_F(SyncWorkerTest, QueuedChangesOfSeveralDaysGoInOneRequest)
{
    // The stranger stands in the middle on purpose, so that a day before it and a day after it
    // show that neither is lost along with it.
    struct Case {
        const char *what;
        bool strangerAmongThem; // the second child is of another school
    };
    for (const Case &c : {Case{"children of the class", false}, Case{"one child of another school", true}}) {
        SCOPED_TRACE(c.what);
        const QString second = c.strangerAmongThem
            ? addChild(freshStaffSchool(QStringLiteral("teacher")).schoolId, std::nullopt, std::nullopt,
                       QStringLiteral("Stranger"), QStringLiteral("2022-01-01"))
            : addChild(world.schoolId, world.classId, std::nullopt, QStringLiteral("Second"),
                       QStringLiteral("2022-01-01"));
        const QString third = addChild(world.schoolId, world.classId, std::nullopt, QStringLiteral("Third"),
                                       QStringLiteral("2022-01-01"));
        auto transport = std::make_shared<RewritingTransport>();
        int dayRequests = 0;
        // Counts the requests that change days and answers none of them itself; with an empty
        // result each one goes on to the backend.
        transport->answer = [&](const platform::backend::HttpRequest &request) {
            dayRequests += RewritingTransport::isDayChange(request) ? 1 : 0;
            return std::optional<platform::backend::HttpResponse>();
        };
        AppTestScope::Options options = scope->restartOptions();
        options.transport = transport;
        AppTestScope app(options);
        const QDate day(2024, 6, 10);
        // Queued directly after one another with nothing in between, as one press for the whole
        // class would leave them.
        for (const QString &child : {world.childId, second, third})
            enqueue(app, "daily_log", "upsert", newUuidV4(),
                    newDayChange(child, world.classId, day, world.schoolId).payload());
        drainOnce(*makeWorker(app));

        // One request even with the refused day among the three: the backend answers for each day,
        // and the worker does not have to send the others again.
        EXPECT_EQ(dayRequests, 1);
        const auto stored = [&](const QString &child) {
            return backendRowsWhere("daily_logs", QStringLiteral("child_id=eq.%1&log_date=eq.2024-06-10").arg(child))
                       .size() == 1;
        };
        EXPECT_TRUE(stored(world.childId));
        EXPECT_TRUE(stored(third)) << "the day after a refused one is still sent";
        EXPECT_EQ(stored(second), !c.strangerAmongThem);
        const auto queue = queueOf(app);
        if (c.strangerAmongThem) {
            ASSERT_EQ(queue.size(), 1u);
            EXPECT_EQ(queue[0].attemptCount, 1) << "the refused day counts alone";
            runTask(outboxOf(app)->markSuccess(queue[0].id));
        } else {
            EXPECT_TRUE(queue.empty());
        }
    }
}

// A local database failure ends the drain with its line and lets the next
// trigger drain again.
TEST_F(SyncWorkerTest, LocalDatabaseFailureEndsTheDrain)
{
    auto worker = makeWorker(*scope);
    // Closed only after the worker was made, so the failure comes from its first access to the
    // queue during the drain.
    runTask(databaseOf(*scope)->close());
    LogCapture log;
    drainOnce(*worker);
    // The mark for a running drain has to be taken back after a failure as well. If it stayed,
    // each later drain would return at once and nothing more would be sent.
    EXPECT_FALSE(worker->running());
    const QStringList lines = syncLines(log);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("[Sync] drain crashed: ")) << lines[0].toStdString();
    drainOnce(*worker);
    // The second line proves that the second drain really ran and met the closed database again,
    // instead of returning early.
    EXPECT_EQ(syncLines(log).size(), 2);
}

// ---- Daily logs first created on this device --------------------------------

namespace {

// Ids of a day that exists only on this device and of its three entries. The entries name the day
// by localId until the backend's id takes its place.
struct LocalDay {
    QString localId;
    QString nap;
    QString nappy;
    QString milk;
};

// What the daily-log repository leaves behind after an offline mark-present
// and three offline entries: a local row K, entry rows naming K.
LocalDay writeLocalDay(AppTestScope &scope, const SyncWorld &world, const QString &logDate)
{
    // Four different new ids, in the order of the struct: the day, the nap, the nappy and the
    // bottle.
    LocalDay day{newUuidV4(), newUuidV4(), newUuidV4(), newUuidV4()};
    auto db = databaseOf(scope);
    DailyLogsCacheCompanion row;
    row.id = day.localId;
    row.childId = world.childId;
    row.schoolId = world.schoolId;
    row.classId = world.classId;
    row.logDate = logDate;
    row.isPresent = std::optional<bool>(true);
    row.arrivalTime = std::optional<QString>(logDate + "T07:45:00");
    row.arrivalMood = std::optional<QString>("happy");
    // The stored payload has no id, like the one that is queued. The test below expects the worker
    // to add the backend's id to it.
    row.payloadJson = std::optional<QString>(
        QString::fromUtf8(platform::core::toJsonText(dailyLogPayload(world, logDate))));
    runTask(db->dailyLogsCache().insertOnConflictUpdate(std::move(row)));
    runTask(db->sleepEntriesCache().insert(
        SleepEntriesCacheCompanion::insert(day.nap, world.childId, day.localId, "2024-05-06T12:00:00")));
    runTask(db->nappyEntriesCache().insert(
        NappyEntriesCacheCompanion::insert(day.nappy, world.childId, day.localId, "2024-05-06T09:30:00", "wet")));
    runTask(db->milkEntriesCache().insert(
        MilkEntriesCacheCompanion::insert(day.milk, world.childId, day.localId, "2024-05-06T11:00:00", "bottle")));
    return day;
}

// Returns all the cached days of the child. A test that has written more than one date has to pick
// out its own.
std::vector<DailyLogsCacheData> localLogs(AppTestScope &scope, const QString &childId)
{
    return runTask(databaseOf(scope)->dailyLogsCache().select(
        platform::sqlite::Query(platform::sqlite::Filter::eq("child_id", childId))));
}

} // namespace

// The backend keeps the day under its own id: after the upsert, the entries
// still queued and the local rows name that id, and the local day is one row.
TEST_F(SyncWorkerTest, DailyLogCreatedOfflineTakesTheBackendId)
{
    // The second case leaves two local rows for one date before the drain, one under the local id
    // and one under the backend's, which have to become a single row.
    struct Case {
        const char *what;
        bool backendHasTheDay; // an earlier online read cached it under the backend id
    };
    const Case cases[] = {{"day new to the backend", false}, {"day the backend already had", true}};
    int dayOfMonth = 10;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString date = QStringLiteral("2024-05-%1").arg(dayOfMonth++);
        const LocalDay day = writeLocalDay(*scope, world, date);
        QString existingId;
        if (c.backendHasTheDay) {
            QJsonObject stored = dailyLogPayload(world, date);
            // The backend's copy differs from the offline day in attendance and has a note the
            // offline day lacks, so the merged row shows which side each field came from.
            stored.insert("is_present", false);
            stored.insert("teacher_note", "Brought a hat");
            existingId = insertBackendRow("daily_logs", stored).value("id").toString();
            stored.insert("id", existingId);
            DailyLogsCacheCompanion copy;
            copy.id = existingId;
            copy.childId = world.childId;
            copy.schoolId = world.schoolId;
            copy.classId = world.classId;
            copy.logDate = date;
            copy.isPresent = std::optional<bool>(false);
            copy.notes = std::optional<QString>("Brought a hat");
            copy.payloadJson = std::optional<QString>(QString::fromUtf8(platform::core::toJsonText(stored)));
            runTask(databaseOf(*scope)->dailyLogsCache().insertOnConflictUpdate(std::move(copy)));
        }
        const QString otherLog = newUuidV4(), otherNap = newUuidV4();
        enqueue(*scope, "daily_log", "upsert", day.localId, dailyLogPayload(world, date));
        // A blocker for its unknown day: the drain sends the upsert, stops here, and leaves the
        // entries in the queue, where their changed day id can be read.
        enqueue(*scope, "sleep_entry", "insert", newUuidV4(), sleepPayload(world, newUuidV4(), otherLog)); // fails
        enqueue(*scope, "sleep_entry", "insert", day.nap, sleepPayload(world, day.nap, day.localId));
        enqueue(*scope, "nappy_entry", "insert", day.nappy, nappyPayload(world, day.nappy, day.localId));
        // Belongs to another unknown day. It must keep its day id, which proves that only entries
        // naming this local day are rewritten.
        enqueue(*scope, "milk_entry", "insert", otherNap, milkPayload(world, otherNap, otherLog));
        enqueue(*scope, "nappy_entry", "delete", day.nappy);

        auto worker = makeWorker(*scope);
        drainOnce(*worker);

        const QJsonArray stored = backendRowsWhere(
            "daily_logs", QStringLiteral("child_id=eq.%1&log_date=eq.%2").arg(world.childId, date));
        ASSERT_EQ(stored.size(), 1);
        const QString backendId = stored[0].toObject().value("id").toString();
        // Without this the test could pass with nothing rewritten, because the local and the
        // backend id would be the same.
        ASSERT_NE(backendId, day.localId);
        if (c.backendHasTheDay) {
            EXPECT_EQ(backendId, existingId);
        }

        // The queue: the upsert is gone, the failing insert blocks the rest.
        const auto queue = queueOf(*scope);
        // Six were queued and the upsert was sent. What remains is the blocker at 0, the nap at 1,
        // the nappy at 2, the other day's bottle at 3 and the delete without a payload at 4.
        ASSERT_EQ(queue.size(), 5u);
        EXPECT_EQ(queue[0].attemptCount, 1);
        EXPECT_EQ(payloadOf(queue[1]).value("daily_log_id").toString(), backendId);
        EXPECT_EQ(payloadOf(queue[2]).value("daily_log_id").toString(), backendId);
        EXPECT_EQ(payloadOf(queue[3]).value("daily_log_id").toString(), otherLog) << "another log's entry is left";
        EXPECT_FALSE(queue[4].payloadJson.has_value());
        // Compares the entire payload, so a rewrite that dropped or changed another field, such as
        // the null end of the nap, would be seen.
        EXPECT_EQ(payloadOf(queue[1]), sleepPayload(world, day.nap, backendId)) << "nothing else changes";

        // The local entries follow the log.
        auto db = databaseOf(*scope);
        // Index 0 is enough because the table holds one nap: each case empties the entry tables at
        // its end.
        EXPECT_EQ(runTask(db->sleepEntriesCache().select())[0].dailyLogId, backendId);
        for (const auto &entry : runTask(db->nappyEntriesCache().select()))
            EXPECT_EQ(entry.dailyLogId, backendId);
        for (const auto &entry : runTask(db->milkEntriesCache().select()))
            EXPECT_EQ(entry.dailyLogId, backendId);

        // One local row for the day, under the backend id, with the offline
        // attendance over what was cached for it before.
        std::vector<DailyLogsCacheData> rows;
        // The day of the first case is still cached during the second, so the rows are narrowed to
        // this case's date.
        for (const auto &row : localLogs(*scope, world.childId))
            if (row.logDate == date)
                rows.push_back(row);
        ASSERT_EQ(rows.size(), 1u);
        const DailyLogsCacheData &row = rows[0];
        EXPECT_EQ(row.id, backendId);
        EXPECT_EQ(row.isPresent, std::optional<bool>(true));
        EXPECT_EQ(row.arrivalMood, std::optional<QString>("happy"));
        EXPECT_EQ(row.arrivalTime, std::optional<QString>(date + "T07:45:00"));
        EXPECT_EQ(row.classId, world.classId);
        // The note exists only in the copy cached earlier. It must survive the merge, while the
        // attendance above comes from the offline day.
        EXPECT_EQ(row.notes, c.backendHasTheDay ? std::optional<QString>("Brought a hat") : std::nullopt);
        const QJsonObject payload = platform::core::parseJsonText(row.payloadJson.value_or("").toUtf8()).toObject();
        EXPECT_EQ(payload.value("id").toString(), backendId);
        EXPECT_EQ(payload.value("is_present"), QJsonValue(true));
        // The stored JSON has to follow the columns: it carries the backend's id and the offline
        // attendance, and keeps the teacher's note only where the backend had one.
        EXPECT_EQ(payload.contains("teacher_note"), c.backendHasTheDay);

        // With the blocker out of the way the entries reach the backend log.
        runTask(outboxOf(*scope)->markSuccess(queue[0].id));
        // The bottle of the other day would be refused like the blocker, so it is taken out as
        // well before the remaining three are sent.
        runTask(outboxOf(*scope)->markSuccess(queue[3].id));
        drainOnce(*worker);
        EXPECT_TRUE(queueOf(*scope).empty());
        const QJsonArray naps = backendRows("sleep_entries", day.nap);
        ASSERT_EQ(naps.size(), 1);
        EXPECT_EQ(naps[0].toObject().value("daily_log_id").toString(), backendId);
        // Empty because the queued insert and the delete behind it were both sent, in that order.
        EXPECT_TRUE(backendRows("nappy_entries", day.nappy).isEmpty());

        // Clean local tables for the next case.
        runTask(db->sleepEntriesCache().remove({}));
        // The checks above expect each entry in these tables to name the day of the current case,
        // so entries of an earlier case would fail them.
        runTask(db->nappyEntriesCache().remove({}));
        runTask(db->milkEntriesCache().remove({}));
    }
}

// A day whose local id is already the backend's changes nothing locally.
TEST_F(SyncWorkerTest, DailyLogUnderTheBackendIdStaysAsItIs)
{
    const QString date = QStringLiteral("2024-05-20");
    const LocalDay day = writeLocalDay(*scope, world, date);
    QJsonObject row = dailyLogPayload(world, date);
    // The backend row is given the local id, so the upsert answers with the id the device already
    // uses and there is nothing to rename.
    row.insert("id", day.localId);
    insertBackendRow("daily_logs", row);
    enqueue(*scope, "daily_log", "upsert", day.localId, dailyLogPayload(world, date));
    // Taken before the drain and compared whole afterwards, so a needless rewrite of any column
    // would show.
    const auto before = localLogs(*scope, world.childId);

    auto worker = makeWorker(*scope);
    drainOnce(*worker);

    EXPECT_TRUE(queueOf(*scope).empty());
    EXPECT_EQ(localLogs(*scope, world.childId), before);
    EXPECT_EQ(runTask(databaseOf(*scope)->sleepEntriesCache().select())[0].dailyLogId, day.localId);
}

// ---- Triggers -------------------------------------------------------------------

// Through the provider: a drain on start, and one on every reported list that
// holds Wi-Fi, mobile or Ethernet, whether or not the one before was online.
TEST_F(SyncWorkerTest, DrainsOnStartAndOnEachOnlineList)
{
    auto source = std::make_shared<FakeConnectivitySource>(ConnectionTypes{ConnectionType::Wifi});
    AppTestScope::Options options = scope->restartOptions();
    // Puts the test's own source in the place of the system's, so the worker from the provider
    // hears exactly the lists set here.
    options.overrides.push_back(connectivitySourceProvider.overrideWithValue(source));
    AppTestScope app(options);
    ASSERT_TRUE(app.client().auth().session().has_value());

    const QString atStart = newUuidV4();
    // Queued before the worker is first read from its provider, so it is the start drain that has
    // to send it.
    enqueue(app, "incident", "insert", atStart, incidentPayload(world, atStart));
    auto worker = app.container().read(syncWorkerProvider);
    ASSERT_TRUE(waitUntil([&] { return queueOf(app).empty() && !worker->running(); }, std::chrono::seconds(20)));
    EXPECT_EQ(backendRows("incidents", atStart).size(), 1);

    struct Step {
        ConnectionTypes types;
        bool drains;
    };
    // Several online lists follow each other directly, so a worker that drained only on the change
    // from offline to online would fail. A VPN, Bluetooth or satellite alone does not count as
    // online, but a VPN together with Ethernet does.
    const Step steps[] = {
        {{ConnectionType::None}, false},
        {{ConnectionType::Wifi}, true},
        {{ConnectionType::Wifi, ConnectionType::Ethernet}, true},
        {{ConnectionType::Ethernet}, true},
        {{ConnectionType::Mobile}, true},
        {{ConnectionType::Vpn}, false},
        {{ConnectionType::Bluetooth}, false},
        {{ConnectionType::Satellite, ConnectionType::Other}, false},
        {{ConnectionType::Vpn, ConnectionType::Ethernet}, true},
        {{}, false},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(::testing::Message() << "list of " << step.types.size() << " drains=" << step.drains);
        const QString id = newUuidV4();
        // Queueing through the outbox does not itself start a drain, as the offline steps show, so
        // what is sent afterwards is owed to the reported list.
        enqueue(app, "incident", "insert", id, incidentPayload(world, id));
        LogCapture log;
        source->setTypes(step.types);
        // Read directly after setTypes, without running the event loop: the worker hears the list
        // and writes its line within that call.
        const QStringList lines = log.linesStartingWith("[Sync] connectivity restored — draining");
        if (step.drains) {
            EXPECT_EQ(lines.size(), 1);
            // The queue must become empty, so the step with VPN and Ethernet sends four incidents:
            // its own and the three left by the offline steps before it.
            EXPECT_TRUE(
                waitUntil([&] { return queueOf(app).empty() && !worker->running(); }, std::chrono::seconds(20)));
        } else {
            EXPECT_TRUE(lines.isEmpty());
            EXPECT_FALSE(worker->running());
            EXPECT_FALSE(queueOf(app).empty());
        }
    }
    // The last online step emptied the queue, so only the incident of the empty list is left and
    // not one from each offline step.
    EXPECT_TRUE(queueOf(app).size() == 1u) << "the last, offline list leaves its operation queued";
}

// Signed out, no drain sends anything (the writes would be refused and burn
// their attempts); signing in starts one.
TEST(SyncWorkerSignIn, WaitsForSomeoneToSignIn)
{
    const SyncWorld world = makeSyncWorld();
    // Starts offline, so that the change to Wi-Fi below is a real online report coming while
    // nobody is signed in.
    auto source = std::make_shared<FakeConnectivitySource>(ConnectionTypes{ConnectionType::None});
    AppTestScope::Options options;
    options.overrides.push_back(connectivitySourceProvider.overrideWithValue(source));
    AppTestScope app(options);
    ASSERT_FALSE(app.client().auth().session().has_value());

    const QString id = newUuidV4();
    enqueue(app, "incident", "insert", id, incidentPayload(world, id));
    LogCapture log;
    auto worker = app.container().read(syncWorkerProvider);
    QCoreApplication::processEvents(); // the start drain
    // Asked for directly as well, so that the start, a direct call and a connectivity report are
    // all tried without a session.
    runTask(worker->drain());
    source->setTypes({ConnectionType::Wifi});
    EXPECT_FALSE(worker->running());
    auto queue = queueOf(app);
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue[0].attemptCount, 0);
    EXPECT_TRUE(backendRows("incidents", id).isEmpty());
    // The online list is still heard and logged, but no line of a sent or failed operation follows
    // it.
    EXPECT_EQ(log.linesStartingWith("[Sync]"), QStringList{"[Sync] connectivity restored — draining"});

    // Nothing but the sign-in happens here: the test asks for no further drain and reports no new
    // list, yet the incident has to go out.
    signInAs(app, world.teacher);
    EXPECT_TRUE(waitUntil([&] { return queueOf(app).empty() && !worker->running(); }, std::chrono::seconds(20)));
    EXPECT_EQ(backendRows("incidents", id).size(), 1);
}

// Nothing queued: the start drain ends without a line.
TEST_F(SyncWorkerTest, StartWithAnEmptyQueueWritesNothing)
{
    auto source = std::make_shared<FakeConnectivitySource>();
    LogCapture log;
    auto worker = makeWorker(*scope, source);
    // start() only schedules the first drain, so a caller can finish its own setup before anything
    // is sent.
    worker->start();
    EXPECT_FALSE(worker->running()) << "the start drain waits for the event loop";
    QCoreApplication::processEvents();
    // One pass of the event loop has started the drain, which is now waiting for its first answer
    // and so still counts as running.
    EXPECT_TRUE(worker->running());
    EXPECT_TRUE(waitUntil([&] { return !worker->running(); }));
    EXPECT_TRUE(log.linesStartingWith("[Sync]").isEmpty());
    worker->stop();
    // An online list after stop() would otherwise be logged as restored, even with nothing queued,
    // so the silent log shows that the worker no longer listens.
    source->setTypes({ConnectionType::Ethernet});
    EXPECT_TRUE(log.linesStartingWith("[Sync]").isEmpty()) << "stopped: connectivity is no longer heard";
}
