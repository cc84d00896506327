/*
 * Builds the backend rows, app scopes and payloads that the sync tests start from, and reads both
 * sides back afterwards. Backend rows are written and read over REST with service requests,
 * outside the client of the scope, so a check does not depend on what the signed-in teacher may
 * see. The local side goes through the providers of the scope, so a worker from makeWorker and the
 * queue helpers share one database and one outbox.
 */
#include "tests/app/core/sync/sync_test_support.h"

#include "app/core/db/database_providers.h"
#include "platform/core/uuid.h"
#include "tests/support/run_task.h"

#include <QJsonDocument>
#include <gtest/gtest.h>
#include <stdexcept>

namespace zumbel::test {

// The order follows the references: the class needs the school, the child needs both, and the
// teacher's role is granted for that class. The child's last name is unique, its first name is
// always Nomsa.
SyncWorld makeSyncWorld()
{
    SyncWorld world;
    world.schoolId = createSchool();
    world.classId = createClass(world.schoolId);
    const QJsonObject child{{"school_id", world.schoolId},
                            {"class_id", world.classId},
                            {"first_name", "Nomsa"},
                            {"last_name", uniqueName("Child")},
                            {"date_of_birth", "2022-03-04"}};
    world.childId = insertBackendRow(QStringLiteral("children"), child).value("id").toString();
    world.teacher = signUpUser(QStringLiteral("teacher"));
    grantRole(world.teacher, world.schoolId, QStringLiteral("teacher"), world.classId);
    return world;
}

// A failed ASSERT leaves only this function, not the test that called it; the caller goes on with
// a scope that has no session.
void signInAs(AppTestScope &scope, const TestUser &user)
{
    runTask(scope.client().auth().signInWithPassword(user.email, user.password));
    ASSERT_TRUE(scope.client().auth().session().has_value());
}

// Only the address differs from the options of a plain restart, so the session and the queue are
// the ones of the signed-in scope.
AppTestScope::Options unreachableOptions(const AppTestScope &signedIn)
{
    AppTestScope::Options options = signedIn.restartOptions();
    options.url = unreachableUrl();
    return options;
}

std::shared_ptr<AppDatabase> databaseOf(AppTestScope &scope)
{
    return scope.container().read(appDatabaseProvider);
}

std::shared_ptr<OutboxService> outboxOf(AppTestScope &scope)
{
    return scope.container().read(outboxServiceProvider);
}

std::shared_ptr<SyncWorker> makeWorker(AppTestScope &scope,
                                       std::shared_ptr<platform::desktop::ConnectivitySource> source)
{
    return std::make_shared<SyncWorker>(databaseOf(scope), outboxOf(scope), scope.client(), std::move(source));
}

void enqueue(AppTestScope &scope, const QString &entity, const QString &operation, const QString &rowId,
             std::optional<QJsonObject> payload)
{
    runTask(outboxOf(scope)->enqueue(entity, operation, rowId, std::move(payload)));
}

std::vector<PendingOperation> queueOf(AppTestScope &scope)
{
    const platform::sqlite::Query byId({}, {platform::sqlite::asc(QStringLiteral("id"))});
    return runTask(databaseOf(scope)->pendingOperations().select(byId));
}

// The filter goes into the address as it stands, in PostgREST form, with conditions joined by an
// ampersand, such as child_id=eq.X&log_date=eq.Y. An answer other than 200 throws, so a failed
// read cannot pass for an empty table.
QJsonArray backendRowsWhere(const QString &table, const QString &filter)
{
    const HttpReply reply = serviceRequest("GET", QStringLiteral("/rest/v1/%1?%2").arg(table, filter));
    if (reply.status != 200)
        throw std::runtime_error("backend read failed: " + reply.body.toStdString());
    return reply.json().toArray();
}

QJsonArray backendRows(const QString &table, const QString &id)
{
    return backendRowsWhere(table, QStringLiteral("id=eq.") + id);
}

// The Prefer header makes PostgREST answer with the stored rows, as an array even for one row,
// hence at(0). This is how callers learn an id that the backend chose.
QJsonObject insertBackendRow(const QString &table, const QJsonObject &row)
{
    const HttpReply reply = serviceRequest("POST", QStringLiteral("/rest/v1/%1").arg(table),
                                           QJsonDocument(row).toJson(QJsonDocument::Compact),
                                           {{"Prefer", "return=representation"}, {"Content-Type", "application/json"}});
    if (reply.status != 201)
        throw std::runtime_error("backend insert failed: " + reply.body.toStdString());
    return reply.json().toArray().at(0).toObject();
}

QJsonObject incidentPayload(const SyncWorld &world, const QString &id)
{
    return {{"id", id},
            {"child_id", world.childId},
            {"school_id", world.schoolId},
            {"class_id", world.classId},
            {"severity", "minor"},
            {"occurred_at", "2024-05-06T10:15:00"},
            {"description", "Bumped a knee"},
            {"action_taken", "Ice pack"},
            {"first_aid_given", true},
            {"reported_by", world.teacher.id}};
}

// Holds no id: the backend finds or makes the day by child and date and may keep it under an id
// other than the local one. The arrival follows the date, so 2024-05-06 gives 2024-05-06T07:45:00.
QJsonObject dailyLogPayload(const SyncWorld &world, const QString &logDate)
{
    return {{"child_id", world.childId}, {"school_id", world.schoolId},
            {"class_id", world.classId}, {"log_date", logDate},
            {"is_present", true},        {"arrival_time", logDate + QStringLiteral("T07:45:00")},
            {"arrival_mood", "happy"}};
}

// A nap still open, its end null. The day is not checked here; tests pass an unknown one to have
// the backend refuse the row.
QJsonObject sleepPayload(const SyncWorld &world, const QString &id, const QString &dailyLogId)
{
    return {{"id", id},
            {"child_id", world.childId},
            {"daily_log_id", dailyLogId},
            {"sleep_start", "2024-05-06T12:00:00"},
            {"sleep_end", QJsonValue::Null}};
}

// The type is passed on unchecked, so a test can queue a value that the backend's constraint
// refuses.
QJsonObject nappyPayload(const SyncWorld &world, const QString &id, const QString &dailyLogId, const QString &type)
{
    return {{"id", id},
            {"child_id", world.childId},
            {"daily_log_id", dailyLogId},
            {"entry_time", "2024-05-06T09:30:00"},
            {"nappy_type", type},
            {"notes", QJsonValue::Null}};
}

QJsonObject milkPayload(const SyncWorld &world, const QString &id, const QString &dailyLogId)
{
    return {{"id", id},
            {"child_id", world.childId},
            {"daily_log_id", dailyLogId},
            {"entry_time", "2024-05-06T11:00:00"},
            {"milk_type", "bottle"},
            {"milk_source", "formula"},
            {"amount_ml", 120},
            {"notes", QJsonValue::Null}};
}

} // namespace zumbel::test
