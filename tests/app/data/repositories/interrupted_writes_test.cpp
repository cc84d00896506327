// Writes that got further than the program heard: sent again after the
// connection dropped and meeting their own row, made under a log id that has
// since moved onto the backend's, or cut short between the local write and
// the queue.
#include "app/core/db/daily_log_moves.h"
#include "app/core/db/database_providers.h"
#include "app/core/sync/sync_worker.h"
#include "app/data/repositories/daily_log_local_store.h"
#include "app/features/daily_log/daily_log_providers.h"
#include "app/features/incidents/incident_providers.h"
#include "app/features/incidents/incident_submission.h"
#include "platform/core/date_time.h"
#include "platform/core/uuid.h"
#include "tests/app/support/staff_school.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

// Puts a write into the state an interruption leaves behind, then lets the app finish it and
// compares the backend with the local queue. Day supplies a school, a child and a date. backendLog
// and the service helpers place rows on the backend directly, while the repositories, the outbox
// and the sync worker act through a signed-in AppTestScope. The tests end on the same two
// questions: which rows the backend holds now, and whether the queue is empty. The log id matters
// most, since an entry written under a local id has to arrive under the id the backend's log
// carries.
struct Day {
    StaffSchool school = freshStaffSchool(QStringLiteral("teacher"), true);
    QString child = addChild(school.schoolId, school.classId, std::nullopt, QStringLiteral("Zola"), "2022-02-02");
    QDate date = QDate(2026, 3, 2);
};

// Reads the pending operations straight from the scope's local database. An empty list after a
// write shows that it reached the backend at once and was not put aside for a later drain.
std::vector<PendingOperation> queued(AppTestScope &scope)
{
    return runTask(scope.container().read(appDatabaseProvider)->pendingOperations().select());
}

// Joins table and filter into one request, for example `milk_entries?id=eq.` followed by the id,
// so the checks see what the backend stores and not what a repository answered.
QJsonArray rows(const QString &table, const QString &query)
{
    return serviceSelect(table + u'?' + query);
}

// Stores the day's log on the backend without going through the app. No id is passed, so the one
// in the answer is the id the tests have to use.
QString backendLog(const Day &day)
{
    return serviceInsert(QStringLiteral("daily_logs"),
                         {{"child_id", day.child},
                          {"school_id", day.school.schoolId},
                          {"class_id", day.school.classId},
                          {"log_date", platform::core::formatDate(day.date)}})
        .value("id")
        .toString();
}

} // namespace

// The network layer sends a request again when the connection drops before
// the answer; the second send then meets the row of the first.
TEST(InterruptedWrites, AnInsertMeetingItsOwnEarlierRowCountsAsStored)
{
    const Day day;
    AppTestScope scope;
    signIn(scope, day.school.staff);
    auto &container = scope.container();
    const QString id = platform::core::newUuidV4();
    // Stands in for the repositories' id generator. Because it returns the same id that storeFirst
    // has already used, the write is bound to meet that row, just as a repeated request would.
    auto sameId = [id] { return id; };

    // storeFirst plays the first send, whose answer was lost, and write plays the second. They
    // have to run in that order, and table says where the shared id is looked up afterwards.
    struct Case {
        const char *what;
        std::function<void()> storeFirst;
        std::function<void()> write;
        QString table;
    };
    const QString logId = backendLog(day);
    // The third case needs an id of its own for the incident, because there the shared id belongs
    // to the incident_children row.
    const QString incidentId = platform::core::newUuidV4();
    const Case cases[] = {
        {"an incident",
         [&] {
             serviceInsert(QStringLiteral("incidents"),
                           {{"id", id},
                            {"child_id", day.child},
                            {"school_id", day.school.schoolId},
                            {"occurred_at", "2026-03-02T09:00:00"},
                            {"description", "fell"},
                            {"action_taken", "ice"},
                            {"reported_by", day.school.staff.id}});
         },
         [&] {
             // Built by hand and not read from its provider, so that the fixed id generator can be
             // passed in.
             IncidentsRepository repo(scope.client(), container.read(appDatabaseProvider),
                                      container.read(outboxServiceProvider), container.read(entityCacheServiceProvider),
                                      sameId);
             const Incident made = runTask(repo.createIncident(day.child, day.school.schoolId, std::nullopt, "minor",
                                                               QDateTime(day.date, QTime(9, 0)), "fell", std::nullopt,
                                                               "ice", true, std::nullopt, day.school.staff.id));
             // Shows that the fixed id was really used. With a fresh id the write would add a
             // second row unnoticed, since the count below looks only at the shared id and would
             // still be 1.
             EXPECT_EQ(made.id(), id);
         },
         QStringLiteral("incidents")},
        {"a bottle",
         [&] {
             serviceInsert(QStringLiteral("milk_entries"),
                           {{"id", id},
                            {"child_id", day.child},
                            {"daily_log_id", logId},
                            {"entry_time", "2026-03-02T08:00:00"},
                            {"milk_type", "bottle"},
                            {"milk_source", "formula"}});
         },
         [&] {
             // The write gives an amount of 90 that the stored row lacks. The two meet by id
             // alone, and the test makes no claim about which amount is kept.
             DailyLogRepository repo(scope.client(), container.read(appDatabaseProvider),
                                     container.read(outboxServiceProvider), sameId);
             const MilkEntry made = runTask(repo.addMilkEntry(day.child, logId, QDateTime(day.date, QTime(8, 0)), 90,
                                                              MilkSource::formula, std::nullopt));
             EXPECT_EQ(made.id(), id);
         },
         QStringLiteral("milk_entries")},
        {"the involved children",
         [&] {
             // The incident has to exist before the incident_children row that refers to it. It is
             // stored under incidentId, so the clean-up by the shared id leaves it in place.
             serviceInsert(QStringLiteral("incidents"),
                           {{"id", incidentId},
                            {"child_id", day.child},
                            {"school_id", day.school.schoolId},
                            {"occurred_at", "2026-03-02T09:00:00"},
                            {"description", "bump"},
                            {"action_taken", "hug"},
                            {"reported_by", day.school.staff.id}});
             serviceInsert(QStringLiteral("incident_children"),
                           {{"id", id}, {"incident_id", incidentId}, {"child_id", day.child}});
         },
         [&] {
             // Gives back nothing to compare, so this case rests on the checks in the loop: no
             // exception, an empty queue and a single row.
             runTask(sendInvolvedChildren(scope.client(), *container.read(outboxServiceProvider), incidentId,
                                          {{day.child, QString()}}, sameId));
         },
         QStringLiteral("incident_children")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.storeFirst();
        EXPECT_NO_THROW(c.write());
        // A clash taken for an ordinary failed send could leave an operation in the queue, so not
        // throwing is not enough.
        EXPECT_TRUE(queued(scope).empty());
        EXPECT_EQ(rows(c.table, "id=eq." + id).size(), 1);
        serviceRequest("DELETE", QStringLiteral("/rest/v1/%1?id=eq.%2").arg(c.table, id));
    }
}

// The screen keeps the log it was answered offline, under its local id; the
// drain then moves the log onto the backend's id.
TEST(InterruptedWrites, EntriesFollowALogThatMovedOntoItsBackendId)
{
    const Day day;
    AppTestScope scope;
    signIn(scope, day.school.staff);
    QString localId;
    {
        // The offline scope lives only inside this block. The log it queues is later sent by the
        // online scope's worker, which works because both use the same local data.
        auto offline = offlineScope(scope);
        DailyLogRepository repo(offline->client(), offline->container().read(appDatabaseProvider),
                                offline->container().read(outboxServiceProvider));
        localId = runTask(repo.markPresent(day.child, day.school.classId, day.date, day.school.schoolId, std::nullopt))
                      .log.id();
    }
    runTask(scope.container().read(syncWorkerProvider)->drain());
    const QJsonArray logs = rows("daily_logs", "child_id=eq." + day.child);
    ASSERT_EQ(logs.size(), 1);
    // Stops the test if the id did not change, because the nap below would then prove nothing
    // about following a move.
    ASSERT_NE(logs.at(0)["id"].toString(), localId);

    auto repo = scope.container().read(dailyLogRepositoryProvider);
    // Uses the local id on purpose, although the backend knows the log only under its own id by
    // now.
    const SleepEntry nap = runTask(repo->startSleepAtTime(day.child, localId, QDateTime(day.date, QTime(12, 0)),
                                                          QDateTime(day.date, QTime(13, 0)), std::nullopt));

    const QJsonArray naps = rows("sleep_entries", "id=eq." + nap.id());
    ASSERT_EQ(naps.size(), 1);
    // Both values come from the backend, so the nap hangs on the log that is really there.
    EXPECT_EQ(naps.at(0)["daily_log_id"], logs.at(0)["id"]);
    EXPECT_TRUE(queued(scope).empty());
}

// The program ended after the log's local write and before it queued: the
// local log exists, nothing will ever send it.
TEST(InterruptedWrites, AnEntryOnALogThatNeverQueuedSendsTheLogFirst)
{
    const Day day;
    AppTestScope scope;
    signIn(scope, day.school.staff);
    auto &container = scope.container();
    const QString localId = platform::core::newUuidV4();
    DailyLogLocalStore store(container.read(appDatabaseProvider));
    // Writes the local row only and skips the outbox, which gives the state after the
    // interruption. The teacher's note serves as a marker to be found again on the backend.
    runTask(store.upsertRow(localId,
                            {{"child_id", day.child},
                             {"school_id", day.school.schoolId},
                             {"class_id", day.school.classId},
                             {"log_date", platform::core::formatDate(day.date)},
                             {"is_present", true},
                             {"teacher_note", "left early"}}));

    auto repo = container.read(dailyLogRepositoryProvider);
    const NappyEntry change = runTask(
        repo->addNappyEntry(day.child, localId, QDateTime(day.date, QTime(9, 30)), NappyType::wet, std::nullopt));

    const QJsonArray logs = rows("daily_logs", "child_id=eq." + day.child);
    ASSERT_EQ(logs.size(), 1);
    // The note shows that the stored local row was sent, and not a bare log made up from the child
    // and the date.
    EXPECT_EQ(logs.at(0)["teacher_note"], "left early");
    const QJsonArray changes = rows("nappy_entries", "id=eq." + change.id());
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.at(0)["daily_log_id"], logs.at(0)["id"]);
    EXPECT_TRUE(queued(scope).empty());
}

// The move can land between an entry's look-up of its log and its queuing.
TEST(InterruptedWrites, AQueuedEntryUnderAMovedLogGoesOutUnderTheLogsIdNow)
{
    const Day day;
    AppTestScope scope;
    signIn(scope, day.school.staff);
    auto &container = scope.container();
    const QString backendId = backendLog(day);
    const QString localId = platform::core::newUuidV4();
    // Records the move from localId to backendId by hand, with no local log needed. The drain has
    // this record to go by when it meets the old id.
    runTask(container.read(appDatabaseProvider)->database().run([&](platform::sqlite::Connection &c) {
        recordDailyLogMove(c, localId, backendId);
    }));
    const QString entryId = platform::core::newUuidV4();
    // Queues the entry directly, past the repository and its look-up of the log, so the payload
    // still names the old log id when the drain begins.
    runTask(container.read(outboxServiceProvider)
                ->enqueue(QStringLiteral("milk_entry"), QStringLiteral("insert"), entryId,
                          QJsonObject{{"id", entryId},
                                      {"child_id", day.child},
                                      {"daily_log_id", localId},
                                      {"entry_time", "2026-03-02T08:00:00"},
                                      {"milk_type", "bottle"},
                                      {"milk_source", "formula"},
                                      {"amount_ml", QJsonValue()},
                                      {"notes", QJsonValue()}}));

    runTask(container.read(syncWorkerProvider)->drain());

    const QJsonArray bottles = rows("milk_entries", "id=eq." + entryId);
    ASSERT_EQ(bottles.size(), 1);
    // The queued payload said localId, so finding backendId here means the id was exchanged on the
    // way out.
    EXPECT_EQ(bottles.at(0)["daily_log_id"], backendId);
    EXPECT_TRUE(queued(scope).empty());
}
