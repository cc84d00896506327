// Shared set-up of the repository tests: a fresh school with a class, an
// administrator signed in, children made on the backend, and views of the
// local tables and of the backend's rows.
#pragma once

#include "app/core/db/app_database.h"
#include "tests/app/support/app_test_scope.h"
#include "tests/backend/support/backend_fixture.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <vector>

namespace zumbel::test {

struct TestSchool {
    QString id;
    QString classId;
    TestUser admin;
};

// A new school, one class and an administrator of the school.
TestSchool freshSchool();

// A child of the school made with the service role; answers its id.
QString addChild(const QString &schoolId, const QString &classId, const QString &firstName,
                 const QJsonObject &extra = {});

// Inserts rows with the service role; answers the stored rows.
QJsonArray serviceInsert(const QString &table, const QJsonValue &rows);
// Rows of a table read with the service role; query is the part after "?".
QJsonArray serviceRows(const QString &table, const QString &query);

// A scope over the same stores and folder whose backend cannot be reached.
// Defined with the staff school helpers (tests/app/support).
void signIn(AppTestScope &scope, const TestUser &user);

AppTestScope::Options offlineOptions(const AppTestScope &scope);

AppDatabase &database(AppTestScope &scope);
std::vector<PendingOperation> pendingOperations(AppTestScope &scope);
std::vector<DailyLogsCacheData> localLogs(AppTestScope &scope);

QJsonObject jsonObject(const std::optional<QString> &text);

} // namespace zumbel::test
