/*
 * Seeds a school, child and daily log through the backend helpers and reads them back, so daily
 * log tests can arrange and check state without driving the screens. freshLogDay comes first: the
 * LogDay it returns carries the ids and date the other helpers build rows or filters from.
 * storeLog runs before storeEntries, which needs the log's id. listedLog looks through the app's
 * own repository, while backendLog and backendEntries query the tables.
 */
#include "tests/app/features/daily_log/daily_log_test_support.h"

#include "app/features/daily_log/daily_log_providers.h"
#include "platform/core/date_time.h"
#include "tests/support/run_task.h"

namespace zumbel::test {

LogDay freshLogDay(const QString &firstName)
{
    LogDay day;
    day.school = freshSchool();
    // Built here rather than read back, so it holds just the fields set below.
    Child::Fields fields;
    fields.id = addChild(day.school.id, day.school.classId, firstName);
    fields.schoolId = day.school.id;
    fields.classId = day.school.classId;
    fields.firstName = firstName;
    fields.lastName = QStringLiteral("Tester");
    fields.dateOfBirth = QDate(2022, 5, 17);
    day.child = Child(fields);
    return day;
}

std::unique_ptr<AppTestScope> signedIn(const LogDay &day, AppTestScope::Options options)
{
    auto scope = std::make_unique<AppTestScope>(std::move(options));
    signIn(*scope, day.school.admin);
    return scope;
}

QString storeLog(const LogDay &day, const QJsonObject &extra)
{
    QJsonObject row{{"child_id", day.child.id()},
                    {"school_id", day.school.id},
                    {"class_id", day.school.classId},
                    {"log_date", platform::core::formatDate(day.date)}};
    // insert replaces a key that is already there, so extra can also override a required column
    // such as log_date.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        row.insert(it.key(), it.value());
    return serviceInsert(QStringLiteral("daily_logs"), row).at(0).toObject().value("id").toString();
}

void storeEntries(const QString &table, const LogDay &day, const QString &logId, const QJsonArray &rows)
{
    QJsonArray full;
    for (const QJsonValue &row : rows) {
        QJsonObject object = row.toObject();
        // Set after the caller's values, so these two ids win over any already in the row.
        object.insert("child_id", day.child.id());
        object.insert("daily_log_id", logId);
        full.append(object);
    }
    serviceInsert(table, full);
}

std::optional<DailyLog> listedLog(AppTestScope &scope, const LogDay &day)
{
    auto repository = scope.container().read(dailyLogRepositoryProvider);
    for (const DailyLog &log : runTask(repository->getLogsForClass(day.school.classId, day.date)))
        if (log.childId() == day.child.id())
            return log;
    return std::nullopt;
}

QJsonObject backendLog(const LogDay &day)
{
    const QJsonArray rows = serviceRows(
        QStringLiteral("daily_logs"),
        QStringLiteral("child_id=eq.%1&log_date=eq.%2").arg(day.child.id(), platform::core::formatDate(day.date)));
    return rows.isEmpty() ? QJsonObject() : rows.at(0).toObject();
}

QJsonArray backendEntries(const QString &table, const LogDay &day, const QString &order)
{
    return serviceRows(table, QStringLiteral("child_id=eq.%1&order=%2.asc").arg(day.child.id(), order));
}

QDateTime at(const QDate &date, int hour, int minute)
{
    // Local time, which QDateTime assumes when given no time zone.
    return QDateTime(date, QTime(hour, minute));
}

// count_ is declared before subscription_, so it is already 0 if the callback runs during listen.
// The callback keeps this, so the object must stay where it was built.
ListUpdates::ListUpdates(AppTestScope &scope)
    : subscription_(scope.container().listen(classDailyLogNotifierProvider, [this](const auto *, const auto &value) {
          if (!value.isLoading())
              ++count_;
      }))
{
}

bool ListUpdates::waitFor(int count)
{
    // count is a total since construction, not a number of further changes: after two updates,
    // waitFor(2) is already met.
    return waitUntil([&] { return count_ >= count; });
}

} // namespace zumbel::test
