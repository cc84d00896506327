/*
 * Puts rows on the backend and reads them back for the repository tests, and opens the local
 * tables of a test scope. Backend inserts and reads go through serviceRequest and throw on an
 * unexpected status, so a failed set-up stops a test at its cause and not in a later check. A
 * child needs a school, so freshSchool or its equivalent comes before addChild. The helpers keep
 * no state: what they see depends on the ids or the scope passed in.
 */
#include "tests/app/data/repositories/repository_test_support.h"

#include "app/core/db/database_providers.h"
#include "platform/core/json_reader.h"
#include "tests/support/run_task.h"

#include <QJsonDocument>
#include <QUrl>
#include <gtest/gtest.h>

namespace zumbel::test {

// The order is fixed: the class needs the school's id, and the role needs both the user and the
// school.
TestSchool freshSchool()
{
    TestSchool school;
    school.id = createSchool();
    school.classId = createClass(school.id);
    school.admin = signUpUser(QStringLiteral("admin"));
    grantRole(school.admin, school.id, QStringLiteral("admin"));
    return school;
}

QJsonArray serviceInsert(const QString &table, const QJsonValue &rows)
{
    const QByteArray body = rows.isArray() ? QJsonDocument(rows.toArray()).toJson()
                                           : QJsonDocument(rows.toObject()).toJson();
    // The Prefer header makes the backend return the stored rows, generated ids included, as an
    // array even for one object.
    const HttpReply reply = serviceRequest("POST", QStringLiteral("/rest/v1/") + table, body,
                                           {{"Prefer", "return=representation"}, {"Content-Type", "application/json"}});
    if (reply.status != 201)
        throw std::runtime_error(("insert into " + table + " failed: ").toStdString() + reply.body.toStdString());
    return reply.json().toArray();
}

QJsonArray serviceRows(const QString &table, const QString &query)
{
    const HttpReply reply = serviceRequest("GET", QStringLiteral("/rest/v1/") + table + QLatin1Char('?') + query);
    if (reply.status != 200)
        throw std::runtime_error(("read of " + table + " failed: ").toStdString() + reply.body.toStdString());
    return reply.json().toArray();
}

QString addChild(const QString &schoolId, const QString &classId, const QString &firstName, const QJsonObject &extra)
{
    QJsonObject row{{QStringLiteral("school_id"), schoolId},
                    {QStringLiteral("class_id"), classId.isEmpty() ? QJsonValue() : QJsonValue(classId)},
                    {QStringLiteral("first_name"), firstName},
                    {QStringLiteral("last_name"), QStringLiteral("Tester")},
                    {QStringLiteral("date_of_birth"), QStringLiteral("2022-05-17")}};
    // Runs after the defaults, so a key in extra replaces them: {"last_name":"Smit"} wins over
    // Tester.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        row.insert(it.key(), it.value());
    return serviceInsert(QStringLiteral("children"), row).at(0).toObject().value(QStringLiteral("id")).toString();
}

AppTestScope::Options offlineOptions(const AppTestScope &scope)
{
    AppTestScope::Options options = scope.restartOptions();
    options.url = unreachableUrl();
    return options;
}

AppDatabase &database(AppTestScope &scope)
{
    return *scope.container().read(appDatabaseProvider);
}

std::vector<PendingOperation> pendingOperations(AppTestScope &scope)
{
    // Sorted by id, so tests can rely on positions; localLogs asks for no order.
    return runTask(database(scope).pendingOperations().select(
        platform::sqlite::Query({}, {platform::sqlite::asc(QStringLiteral("id"))})));
}

std::vector<DailyLogsCacheData> localLogs(AppTestScope &scope)
{
    return runTask(database(scope).dailyLogsCache().select());
}

QJsonObject jsonObject(const std::optional<QString> &text)
{
    if (!text)
        return {};
    return platform::core::parseJsonText(text->toUtf8()).toObject();
}

} // namespace zumbel::test
