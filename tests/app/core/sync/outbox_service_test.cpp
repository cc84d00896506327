/*
 * Drives OutboxService against a real database in a temporary folder and checks the table behind
 * it as well as the answers of the service. An operation goes in through enqueue, is offered by
 * nextPending in id order, and then either leaves through markSuccess or counts up through
 * markFailed until the fifth failure sets it aside. Set-aside rows stay in the table but are
 * skipped by nextPending, hasPending and the watched count. The last two tests work as a pair: one
 * starts this same program again to run the other, kills it, and reads what it left on disk.
 */
#include "app/core/sync/outbox_service.h"

#include "app/core/db/app_database.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_task.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>

using namespace zumbel;
using zumbel::platform::sqlite::asc;
using zumbel::platform::sqlite::Filter;
using zumbel::platform::sqlite::Query;
using zumbel::test::LogCapture;
using zumbel::test::runTask;
using zumbel::test::waitUntil;

namespace {

// Members are built in this order and destroyed in reverse: the database needs the folder, the
// outbox needs the database, and the database must be gone before the folder is removed.
class Outbox : public ::testing::Test {
protected:
    // Reads the table directly instead of through the service, so set-aside operations are
    // included. Ordered by id, so front() is the oldest operation and back() the one queued last.
    std::vector<PendingOperation> all()
    {
        return runTask(db.pendingOperations().select(Query({}, {asc(QStringLiteral("id"))})));
    }

    QTemporaryDir dir;
    AppDatabase db{dir.path()};
    OutboxService outbox{db};
};

} // namespace

TEST_F(Outbox, EnqueueStoresTheOperationThenLogs)
{
    LogCapture log;
    runTask(outbox.enqueue(QStringLiteral("sleep_entry"), QStringLiteral("delete"), QStringLiteral("e1")));
    runTask(outbox.enqueue(QStringLiteral("daily_log"), QStringLiteral("upsert"), QStringLiteral("log-1"),
                           QJsonObject{{QStringLiteral("notes"), QStringLiteral("it's \"fine\"")}}));
    runTask(outbox.enqueue(QStringLiteral("incident"), QStringLiteral("insert"), QStringLiteral("i1"), QJsonObject()));
    EXPECT_EQ(log.lines(),
              QStringList({QStringLiteral("[Outbox] enqueued sleep_entry/delete rowId=e1"),
                           QStringLiteral("[Outbox] enqueued daily_log/upsert rowId=log-1"),
                           QStringLiteral("[Outbox] enqueued incident/insert rowId=i1")}));
    const auto ops = all();
    ASSERT_EQ(ops.size(), 3u);
    EXPECT_EQ(ops[0].entity, QStringLiteral("sleep_entry"));
    EXPECT_EQ(ops[0].operation, QStringLiteral("delete"));
    EXPECT_EQ(ops[0].rowId, QStringLiteral("e1"));
    // No payload and an empty payload are stored differently: the delete queued without one holds
    // null, while the incident queued with an empty object holds the text {}.
    EXPECT_EQ(ops[0].payloadJson, std::nullopt);
    EXPECT_EQ(ops[1].payloadJson, std::optional<QString>(R"({"notes":"it's \"fine\""})"));
    EXPECT_EQ(ops[2].payloadJson, std::optional<QString>("{}"));
    for (const PendingOperation &op : ops) {
        EXPECT_EQ(op.attemptCount, 0);
        EXPECT_FALSE(op.deadLettered);
    }
}

TEST_F(Outbox, FailuresCountUpToTheFifthThenSetAside)
{
    runTask(outbox.enqueue(QStringLiteral("incident"), QStringLiteral("insert"), QStringLiteral("i1"), QJsonObject()));
    const qint64 id = all().front().id;
    for (int attempt = 1; attempt <= 5; ++attempt) {
        SCOPED_TRACE(attempt);
        const auto next = runTask(outbox.nextPending());
        ASSERT_TRUE(next.has_value());
        // markFailed stores the count it is given plus one, so the count just read has to be
        // handed back. The fifth round passes 4, which becomes 5 and sets the operation aside.
        runTask(outbox.markFailed(next->id, QStringLiteral("refused %1").arg(attempt), next->attemptCount));
        const PendingOperation op = all().front();
        EXPECT_EQ(op.attemptCount, attempt);
        EXPECT_EQ(op.deadLettered, attempt == 5);
        EXPECT_EQ(op.lastError, std::optional<QString>(QStringLiteral("refused %1").arg(attempt)));
        ASSERT_TRUE(op.lastAttemptAt.has_value());
        EXPECT_LE(qAbs(op.lastAttemptAt->secsTo(QDateTime::currentDateTime())), 2);
    }
    // Set aside for good: kept, never offered again.
    EXPECT_EQ(runTask(outbox.nextPending()), std::nullopt);
    EXPECT_EQ(all().size(), 1u);
    EXPECT_EQ(all().front().id, id);

    // The count comes from the caller, not from the row.
    runTask(outbox.enqueue(QStringLiteral("incident"), QStringLiteral("insert"), QStringLiteral("i2"), QJsonObject()));
    const qint64 second = all().back().id;
    // The row itself still says 0 here: passing 3 gives 4, one short of the limit, and passing 9
    // below gives 10, so going beyond the fifth failure sets aside just as reaching it does.
    runTask(outbox.markFailed(second, QStringLiteral("x"), 3));
    EXPECT_EQ(all().back().attemptCount, 4);
    EXPECT_FALSE(all().back().deadLettered);
    runTask(outbox.markFailed(second, QStringLiteral("x"), 9));
    EXPECT_TRUE(all().back().deadLettered);
}

TEST_F(Outbox, SuccessDeletesAndMissingIdsChangeNothing)
{
    runTask(
        outbox.enqueue(QStringLiteral("milk_entry"), QStringLiteral("insert"), QStringLiteral("m1"), QJsonObject()));
    runTask(outbox.enqueue(QStringLiteral("milk_entry"), QStringLiteral("delete"), QStringLiteral("m1")));
    const auto before = all();
    runTask(outbox.markSuccess(999));
    runTask(outbox.markFailed(999, QStringLiteral("x"), 0));
    EXPECT_EQ(all(), before);
    runTask(outbox.markSuccess(before.front().id));
    const auto after = all();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after.front().operation, QStringLiteral("delete"));
}

// Operations go out in the order they were queued, even when the clock was
// set back between them (their created_at then runs backwards).
TEST(OutboxOrder, NextPendingFollowsTheQueueWhateverTheClockSays)
{
    QTemporaryDir dir;
    AppDatabase db{dir.path()};
    // The service's clock reads this variable by reference, so moving it back an hour below makes
    // the third and fourth operations look older than the first two.
    QDateTime now = QDateTime(QDate(2026, 3, 2), QTime(14, 0));
    OutboxService outbox{db, [&now] { return now; }};
    const QJsonObject payload;
    runTask(outbox.enqueue(QStringLiteral("daily_log"), QStringLiteral("upsert"), QStringLiteral("morning"), payload));
    runTask(outbox.enqueue(QStringLiteral("milk_entry"), QStringLiteral("insert"), QStringLiteral("bottle"), payload));
    now = now.addSecs(-3600);
    runTask(outbox.enqueue(QStringLiteral("daily_log"), QStringLiteral("upsert"), QStringLiteral("final"), payload));
    runTask(outbox.enqueue(QStringLiteral("milk_entry"), QStringLiteral("delete"), QStringLiteral("bottle")));
    // Written straight into the table, already set aside. The loop below must end although this
    // row is still there.
    PendingOperationsCompanion setAside = PendingOperationsCompanion::insert("nappy_entry", "insert", "set-aside");
    setAside.deadLettered = true;
    runTask(db.pendingOperations().insert(setAside));
    QStringList order;
    // Each round deletes what it was offered; without markSuccess nextPending would offer the same
    // operation again and the loop would not end.
    while (auto next = runTask(outbox.nextPending())) {
        order << next->rowId + "/" + next->operation;
        runTask(outbox.markSuccess(next->id));
    }
    EXPECT_EQ(order, QStringList({"morning/upsert", "bottle/insert", "final/upsert", "bottle/delete"}));
}

TEST_F(Outbox, HasPendingLooksAtTheGivenEntitiesAndSkipsSetAside)
{
    const QStringList logs{QStringLiteral("daily_log"), QStringLiteral("nappy_entry")};
    EXPECT_FALSE(runTask(outbox.hasPending(logs)));
    PendingOperationsCompanion setAside = PendingOperationsCompanion::insert("nappy_entry", "delete", "n1");
    setAside.deadLettered = true;
    runTask(db.pendingOperations().insert(setAside));
    runTask(outbox.enqueue(QStringLiteral("incident"), QStringLiteral("insert"), QStringLiteral("i1"), QJsonObject()));
    EXPECT_FALSE(runTask(outbox.hasPending(logs)));
    EXPECT_TRUE(runTask(outbox.hasPending({QStringLiteral("incident")})));
    // An empty list of entities matches nothing, even though an incident is waiting at this point.
    EXPECT_FALSE(runTask(outbox.hasPending({})));

    runTask(
        outbox.enqueue(QStringLiteral("nappy_entry"), QStringLiteral("insert"), QStringLiteral("n2"), QJsonObject()));
    EXPECT_TRUE(runTask(outbox.hasPending(logs)));
}

TEST_F(Outbox, PendingCountFollowsTheQueue)
{
    std::vector<qint64> counts;
    auto subscription = outbox.watchPendingCount([&](qint64 n) { counts.push_back(n); });
    // Compares only the latest count, since how many notifications lead up to it is left open. The
    // check for emptiness comes first because back() on an empty vector is undefined.
    auto settlesAt = [&](qint64 n) { return waitUntil([&] { return !counts.empty() && counts.back() == n; }); };
    ASSERT_TRUE(settlesAt(0));

    runTask(outbox.enqueue(QStringLiteral("incident"), QStringLiteral("insert"), QStringLiteral("i1"), QJsonObject()));
    ASSERT_TRUE(settlesAt(1));
    runTask(outbox.enqueue(QStringLiteral("incident"), QStringLiteral("insert"), QStringLiteral("i2"), QJsonObject()));
    ASSERT_TRUE(settlesAt(2));
    const auto first = all().front();
    runTask(outbox.markFailed(first.id, QStringLiteral("x"), 3));
    // The count is already 2, so waiting for 2 would prove nothing. An empty job on the database
    // and one pass of the event loop give a wrong notification from markFailed the time to arrive
    // before the check.
    runTask(db.database().run([](platform::sqlite::Connection &) {}));
    QCoreApplication::processEvents();
    EXPECT_EQ(counts.back(), 2); // a fourth failure still waits
    runTask(outbox.markFailed(first.id, QStringLiteral("x"), 4));
    ASSERT_TRUE(settlesAt(1)); // the fifth sets it aside
    runTask(outbox.markSuccess(all().back().id));
    ASSERT_TRUE(settlesAt(0));
    EXPECT_EQ(all().size(), 1u); // the set-aside one stays, uncounted
}

// Killed with SIGKILL the moment enqueue has returned: nothing is lost.
TEST(OutboxDurability, EnqueuedOperationsSurviveAKilledProcess)
{
    QTemporaryDir dir;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZUMBEL_OUTBOX_CHILD_DIR"), dir.path());
    child.setProcessEnvironment(env);
    // The child is this same test program, limited by the filter to the one test that does the
    // queueing; the folder reaches it through the environment.
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QStringLiteral("--gtest_filter=OutboxDurability.ChildEnqueuesThenWaits")});
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start();
    ASSERT_TRUE(child.waitForStarted());
    QByteArray out;
    // Ends on the marker or when the child stops running, so a child that fails early fails the
    // test below instead of hanging it. The output is gathered because the marker may arrive in
    // pieces.
    while (!out.contains("enqueued-all") && child.state() == QProcess::Running) {
        child.waitForReadyRead(200);
        out += child.readAllStandardOutput();
    }
    ASSERT_TRUE(out.contains("enqueued-all")) << out.toStdString();
    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished());
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    AppDatabase db(dir.path());
    const auto ops = runTask(db.pendingOperations().select(Query({}, {asc(QStringLiteral("id"))})));
    ASSERT_EQ(ops.size(), 20u);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(ops[size_t(i)].rowId, QStringLiteral("row-%1").arg(i));
        EXPECT_EQ(ops[size_t(i)].payloadJson, std::optional<QString>(QStringLiteral("{\"n\":%1}").arg(i)));
    }
}

// The child half of the test above; does nothing when run on its own.
TEST(OutboxDurability, ChildEnqueuesThenWaits)
{
    const QString dir = qEnvironmentVariable("ZUMBEL_OUTBOX_CHILD_DIR");
    // The variable is set only by the parent test, so an ordinary run of the whole program skips
    // this one instead of sleeping a minute.
    if (dir.isEmpty())
        GTEST_SKIP() << "runs as the child of EnqueuedOperationsSurviveAKilledProcess";
    AppDatabase db(dir);
    OutboxService outbox(db);
    for (int i = 0; i < 20; ++i)
        runTask(outbox.enqueue(QStringLiteral("incident"), QStringLiteral("insert"), QStringLiteral("row-%1").arg(i),
                               QJsonObject{{QStringLiteral("n"), i}}));
    std::printf("enqueued-all\n");
    // Output to a pipe is buffered, so without the flush the marker would stay in this process
    // while it sleeps. It is printed after the last enqueue has returned, which is the promise the
    // parent tests.
    std::fflush(stdout);
    // Stays alive with the database still open, so that the kill strikes before any destructor
    // could write something out. The limit ends the child if nobody kills it.
    QThread::sleep(60);
}
