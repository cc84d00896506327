// A fresh school on the stand-in with one signed-in staff member, and rows
// written as the service role for the repositories to read.
#pragma once

#include "tests/app/support/app_test_scope.h"
#include "tests/backend/support/backend_fixture.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <memory>
#include <optional>

namespace zumbel::test {

// Rows as the service role: inserted rows come back as stored.
QJsonObject serviceInsert(const QString &table, const QJsonObject &row);
QJsonArray serviceInsertMany(const QString &table, const QJsonArray &rows);
// GET /rest/v1/<pathAndQuery>.
QJsonArray serviceSelect(const QString &pathAndQuery);

struct StaffSchool {
    QString schoolId;
    QString classId;
    TestUser staff;
};

// A school with one class and a staff member of the role (bound to the class
// when classBound).
StaffSchool freshStaffSchool(const QString &role, bool classBound = false);

// Signs the staff member in on the scope's client.
void signIn(AppTestScope &scope, const TestUser &user);

// A second scope over the same session and local database whose backend
// cannot be reached.
std::unique_ptr<AppTestScope> offlineScope(const AppTestScope &online);

QString addFamily(const QString &schoolId, const QString &name);
QString addChild(const QString &schoolId, const std::optional<QString> &classId, const std::optional<QString> &familyId,
                 const QString &firstName, const QString &dateOfBirth, bool active = true);

// A thread and a message, as the service role; each answers its id.
QString addThread(const QString &schoolId, const std::optional<QString> &childId, const QString &subject,
                  const QString &createdAt, bool closed = false);
QString addMessage(const QString &threadId, const QString &senderId, const QString &body, const QString &createdAt,
                   const QJsonValue &readAt = QJsonValue());

} // namespace zumbel::test
