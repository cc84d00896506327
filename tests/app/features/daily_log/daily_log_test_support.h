// Shared pieces of the daily care log tests: a school with a child on the
// stand-in, its stored day, and the opened log as the class's list holds it.
#pragma once

#include "app/data/models/child.h"
#include "app/data/models/daily_log.h"
#include "tests/app/data/repositories/repository_test_support.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <memory>
#include <optional>

namespace zumbel::test {

struct LogDay {
    TestSchool school;
    Child child{Child::Fields{}};
    QDate date = QDate::currentDate();
};

// A fresh school with one child in its class.
LogDay freshLogDay(const QString &firstName = QStringLiteral("Ayanda"));
std::unique_ptr<AppTestScope> signedIn(const LogDay &day, AppTestScope::Options options = {});

// Stores the child's log of the day (extra columns over the required ones)
// and answers its id.
QString storeLog(const LogDay &day, const QJsonObject &extra);
void storeEntries(const QString &table, const LogDay &day, const QString &logId, const QJsonArray &rows);

// The child's log as the class's list would hold it (read through the scope).
std::optional<DailyLog> listedLog(AppTestScope &scope, const LogDay &day);

// Backend rows of the child's day.
QJsonObject backendLog(const LogDay &day);
QJsonArray backendEntries(const QString &table, const LogDay &day, const QString &order);

QDateTime at(const QDate &date, int hour, int minute);

// Counts the settled changes of the class's list. A save puts its log into
// the list once, at its end: waiting for it lets a test end without a write
// still running against its scope.
class ListUpdates {
public:
    explicit ListUpdates(AppTestScope &scope);
    int count() const { return count_; }
    bool waitFor(int count);

private:
    int count_ = 0;
    platform::state::ProviderSubscription subscription_;
};

} // namespace zumbel::test
