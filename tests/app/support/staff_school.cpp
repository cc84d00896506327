/*
 * Writes and reads backend rows for tests through REST requests and gives back the stored rows or
 * their ids. The add functions build one JSON row and pass it to serviceInsert, which wraps it in
 * an array for serviceInsertMany. Inserts and selects both end in rowsOrThrow, so a refused
 * request stops the test with an exception instead of yielding an empty id. Parents come first: a
 * school before its classes and families, a thread before its messages.
 */
#include "tests/app/support/staff_school.h"

#include "tests/support/run_task.h"

#include <QJsonDocument>
#include <gtest/gtest.h>
#include <stdexcept>

namespace zumbel::test {

namespace {

QJsonArray rowsOrThrow(const HttpReply &reply, const QString &what)
{
    // Passes only a status from 200 to 299 with a JSON array as the body. A 204 without a body and
    // a 200 carrying an object both throw, with the status and the reply text in the message.
    if (reply.status < 200 || reply.status > 299 || !reply.json().isArray())
        throw std::runtime_error(QStringLiteral("%1 failed (%2): %3")
                                     .arg(what)
                                     .arg(reply.status)
                                     .arg(QString::fromUtf8(reply.body))
                                     .toStdString());
    return reply.json().toArray();
}

} // namespace

QJsonArray serviceInsertMany(const QString &table, const QJsonArray &rows)
{
    // The Prefer header asks for the stored rows in the reply. rowsOrThrow needs that array, and
    // the add functions read the generated ids from it.
    const HttpReply reply = serviceRequest("POST", QStringLiteral("/rest/v1/") + table, QJsonDocument(rows).toJson(),
                                           {{"Prefer", "return=representation"}});
    return rowsOrThrow(reply, QStringLiteral("insert into ") + table);
}

QJsonObject serviceInsert(const QString &table, const QJsonObject &row)
{
    return serviceInsertMany(table, QJsonArray{row}).at(0).toObject();
}

QJsonArray serviceSelect(const QString &pathAndQuery)
{
    return rowsOrThrow(serviceRequest("GET", QStringLiteral("/rest/v1/") + pathAndQuery), pathAndQuery);
}

StaffSchool freshStaffSchool(const QString &role, bool classBound)
{
    StaffSchool school;
    school.schoolId = createSchool();
    school.classId = createClass(school.schoolId);
    school.staff = signUpUser(role);
    // The class is created either way; classBound only decides whether the grant names it.
    grantRole(school.staff, school.schoolId, role, classBound ? school.classId : QString());
    return school;
}

void signIn(AppTestScope &scope, const TestUser &user)
{
    runTask(scope.client().auth().signInWithPassword(user.email, user.password));
}

std::unique_ptr<AppTestScope> offlineScope(const AppTestScope &online)
{
    // The options are a separate object, so only the new scope gets the unreachable address and
    // the online one keeps its own.
    AppTestScope::Options options = online.restartOptions();
    options.url = unreachableUrl();
    return std::make_unique<AppTestScope>(options);
}

QString addFamily(const QString &schoolId, const QString &name)
{
    return serviceInsert(QStringLiteral("families"), {{"school_id", schoolId}, {"display_name", name}})
        .value(QStringLiteral("id"))
        .toString();
}

QString addChild(const QString &schoolId, const std::optional<QString> &classId, const std::optional<QString> &familyId,
                 const QString &firstName, const QString &dateOfBirth, bool active)
{
    // An absent class or family is sent as JSON null, so its key is always in the row and the
    // column is set to null rather than left to a default.
    const QJsonObject row{{"school_id", schoolId},
                          {"class_id", classId ? QJsonValue(*classId) : QJsonValue()},
                          {"family_id", familyId ? QJsonValue(*familyId) : QJsonValue()},
                          {"first_name", firstName},
                          {"last_name", QStringLiteral("Test")},
                          {"date_of_birth", dateOfBirth},
                          {"is_active", active}};
    return serviceInsert(QStringLiteral("children"), row).value(QStringLiteral("id")).toString();
}

QString addThread(const QString &schoolId, const std::optional<QString> &childId, const QString &subject,
                  const QString &createdAt, bool closed)
{
    return serviceInsert(QStringLiteral("message_threads"),
                         {{"school_id", schoolId},
                          {"child_id", childId ? QJsonValue(*childId) : QJsonValue()},
                          {"subject", subject},
                          {"created_at", createdAt},
                          {"is_closed", closed}})
        .value(QStringLiteral("id"))
        .toString();
}

QString addMessage(const QString &threadId, const QString &senderId, const QString &body, const QString &createdAt,
                   const QJsonValue &readAt)
{
    // createdAt is the caller's, so a test can fix the order of messages whatever the order of
    // inserts. readAt goes in as given, which is JSON null when the caller leaves it out.
    return serviceInsert(QStringLiteral("messages"),
                         {{"thread_id", threadId},
                          {"sender_id", senderId},
                          {"body", body},
                          {"created_at", createdAt},
                          {"read_at", readAt}})
        .value(QStringLiteral("id"))
        .toString();
}

} // namespace zumbel::test
