// A school with one class, one child and a signed-in teacher of that class,
// and the helpers the sync tests use to queue operations and read both sides.
#pragma once

#include "app/core/db/app_database.h"
#include "app/core/sync/outbox_service.h"
#include "app/core/sync/sync_worker.h"
#include "platform/desktop/fake_connectivity_source.h"
#include "tests/app/support/app_test_scope.h"
#include "tests/backend/support/backend_fixture.h"

#include <QJsonArray>
#include <QJsonObject>
#include <memory>
#include <optional>
#include <vector>

namespace zumbel::test {

struct SyncWorld {
    QString schoolId;
    QString classId;
    QString childId;
    TestUser teacher;
};

// A fresh school, class, child and teacher on the stand-in.
SyncWorld makeSyncWorld();

// Signs the scope's client in as user (fails the test on error).
void signInAs(AppTestScope &scope, const TestUser &user);

// A second scope that holds the first one's session and local folder but whose
// backend is unreachable.
AppTestScope::Options unreachableOptions(const AppTestScope &signedIn);

std::shared_ptr<AppDatabase> databaseOf(AppTestScope &scope);
std::shared_ptr<OutboxService> outboxOf(AppTestScope &scope);

// A worker over the scope's database and outbox, not started.
std::shared_ptr<SyncWorker> makeWorker(AppTestScope &scope,
                                       std::shared_ptr<platform::desktop::ConnectivitySource> source = {});

void enqueue(AppTestScope &scope, const QString &entity, const QString &operation, const QString &rowId,
             std::optional<QJsonObject> payload = std::nullopt);
// Every operation, set aside or not, in queue order.
std::vector<PendingOperation> queueOf(AppTestScope &scope);

// Backend rows of table with this id (read as service role).
QJsonArray backendRows(const QString &table, const QString &id);
QJsonArray backendRowsWhere(const QString &table, const QString &filter);
// Inserts a row as service role; answers the stored row.
QJsonObject insertBackendRow(const QString &table, const QJsonObject &row);

// Payloads as the repositories queue them.
QJsonObject incidentPayload(const SyncWorld &world, const QString &id);
QJsonObject dailyLogPayload(const SyncWorld &world, const QString &logDate);
QJsonObject sleepPayload(const SyncWorld &world, const QString &id, const QString &dailyLogId);
QJsonObject nappyPayload(const SyncWorld &world, const QString &id, const QString &dailyLogId,
                         const QString &type = QStringLiteral("wet"));
QJsonObject milkPayload(const SyncWorld &world, const QString &id, const QString &dailyLogId);

} // namespace zumbel::test
