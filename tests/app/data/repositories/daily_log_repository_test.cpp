/*
 * Runs DailyLogRepository against a test backend and a local database, checking whether reads and
 * writes end up on the backend, in the cache tables, in the outbox or in the log. A test makes a
 * fresh school, signs in one AppTestScope and often opens others on its stores, offline or with
 * the url cleared to go online. What one scope queued still waits in the next, where a drain sends
 * it. Service calls write past the repository as another device would, and RewritingTransport
 * hooks replace answers. The order of listing, saving, storing elsewhere and draining decides what
 * each test proves.
 */
#include "app/core/db/database_providers.h"
#include "app/core/sync/sync_worker.h"
#include "app/data/repositories/daily_log_repository.h"
#include "platform/core/date_time.h"
#include "platform/core/errors.h"
#include "platform/core/uuid.h"
#include "tests/app/data/repositories/repository_test_support.h"
#include "tests/app/support/day_changes.h"
#include "tests/app/support/outbox_drain.h"
#include "tests/app/support/rewriting_transport.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_task.h"

#include <QJsonDocument>
#include <QTest>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;
using platform::core::formatDate;
using platform::sqlite::Filter;
using platform::sqlite::Query;

namespace {

// Prefix used to pick the repository's own lines out of a log capture. The repository logs when it
// falls back to the cache or the outbox, so an empty match is how the online tests show that no
// fallback happened.
const QString kLine = QStringLiteral("[DailyLog] ");

// Returns a new repository over the scope's client, database and outbox. Repositories made from
// one scope therefore share cache and queue, and a test may build one per call. Neither an id
// source nor a drain is passed: a write that finds earlier ones of the day queued joins the queue
// instead of sending them first. Tests that need either build their repository by hand.
DailyLogRepository repository(AppTestScope &scope)
{
    auto &container = scope.container();
    return DailyLogRepository(scope.client(), container.read(appDatabaseProvider),
                              container.read(outboxServiceProvider));
}

// Gives the keys in the same order as sorted() gives the expected lists, so that the two compare
// with ==. A queued deletion has no payload and is expected to come out as an empty list.
QStringList keysOf(const std::optional<QString> &payload)
{
    QStringList keys = jsonObject(payload).keys();
    keys.sort();
    return keys;
}

// Takes the list by value, so a braced list or a temporary can be passed and the caller's list
// keeps its order. Used on both sides of a comparison where the order of entries is not part of
// the rule under test.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Works for nappy, milk and sleep entries alike, since id() is all it asks of them. The ids keep
// the order of the entries; where two or more are expected the callers sort them.
template<typename Entry>
QStringList idsOf(const QList<Entry> &entries)
{
    QStringList ids;
    for (const Entry &entry : entries)
        ids << entry.id();
    return ids;
}

// The pointer leads into the list passed in, so the list must be a named variable that outlives
// it; a call on a temporary list would leave it dangling. Null means the child has no log in the
// list, which the tests assert on before they dereference.
const DailyLog *logOf(const QList<DailyLog> &logs, const QString &childId)
{
    for (const DailyLog &log : logs)
        if (log.childId() == childId)
            return &log;
    return nullptr;
}

// A QDateTime built from a date and a time alone is in local time, so the hours in the tests are
// those of the machine that runs them. Comparisons with times that come back are made on QDateTime
// or through formatInstant, not on hand-written text.
QDateTime at(const QDate &day, int hour, int minute)
{
    return QDateTime(day, QTime(hour, minute));
}

// The setting of a test: one school with a class, two children in it and one date. The date is
// taken once, when the object is made, so a test that runs past midnight still reads and writes
// the same day throughout.
struct Day {
    TestSchool school;
    QString first; // child
    QString second; // child
    QDate date = QDate::currentDate();
};

// Builds the setting anew instead of sharing it, because rows stored on the backend outlast a
// scope. Tests that loop over cases call it once per case where they count rows by child id, so
// what an earlier case stored cannot add to the count.
Day freshDay()
{
    Day day;
    day.school = freshSchool();
    day.first = addChild(day.school.id, day.school.classId, QStringLiteral("Ayanda"));
    day.second = addChild(day.school.id, day.school.classId, QStringLiteral("Brent"));
    return day;
}

// The first child's log for the day, empty, stored on the backend; its id.
QString storeEmptyLog(const Day &day)
{
    // Only the columns that identify the day are given. The insert answers the stored rows as an
    // array, and the id is read from the single one, so callers can attach entries to a log the
    // backend already knows.
    return serviceInsert(QStringLiteral("daily_logs"),
                         QJsonObject{{"child_id", day.first},
                                     {"school_id", day.school.id},
                                     {"class_id", day.school.classId},
                                     {"log_date", formatDate(day.date)}})
        .at(0)
        .toObject()
        .value("id")
        .toString();
}

// Signs the administrator in and keeps the session in the scope's stores.
std::unique_ptr<AppTestScope> signedInScope(const Day &day)
{
    // Held by pointer so that a test can end the scope with reset() before opening another on the
    // same stores. Used as a temporary inside offlineOptions(*signedInScope(day)), it lives to the
    // end of that statement: the options are taken while it exists, and it is gone before the next
    // scope opens.
    auto scope = std::make_unique<AppTestScope>();
    signIn(*scope, day.school.admin);
    return scope;
}

// Stores fields on the first child's day as another device does, making the
// day when there is none.
void storeElsewhere(const Day &day, const QJsonObject &fields)
{
    // Goes through the service calls and not through a repository, so this device's cache and
    // queue learn nothing of the change. That gap is what the conflict tests are built on: the
    // device still holds the older day while the backend has a newer one.
    const QJsonArray rows = serviceRows("daily_logs", "child_id=eq." + day.first);
    if (!rows.isEmpty()) {
        // A PATCH touches only the columns in its body. Storing {"arrival_mood": "tired"} over a
        // present child with a note leaves the presence and the note as they were, so a case can
        // name just the field that the other device changed.
        serviceRequest("PATCH", "/rest/v1/daily_logs?id=eq." + rows.at(0)["id"].toString(),
                       QJsonDocument(fields).toJson(QJsonDocument::Compact), {{"Content-Type", "application/json"}});
        return;
    }
    // The identifying columns are laid over the caller's fields, so the row belongs to the first
    // child's day whatever the fields hold.
    QJsonObject row = fields;
    row.insert("child_id", day.first);
    row.insert("school_id", day.school.id);
    row.insert("class_id", day.school.classId);
    row.insert("log_date", formatDate(day.date));
    serviceInsert(QStringLiteral("daily_logs"), row);
}

// A save of a child's day the list showed without a log: present, arriving
// now, with fields chosen over none.
DailyLog arrive(DailyLogRepository &repo, const Day &day, const QString &child, const QJsonObject &fields = {})
{
    // changeDay answers a DayWrite, of which only the log is passed on. Tests that also look at
    // whether the write was queued, or which fields were kept from another device, call the
    // repository directly.
    return runTask(repo.changeDay(newDayChange(child, day.school.classId, day.date, day.school.id, fields))).log;
}

// A save of fields changed over the day as shown.
DailyLog edit(DailyLogRepository &repo, const Day &day, const DailyLog &shown, const QJsonObject &fields)
{
    // The day given as shown matters as much as the fields: the change records what each field was
    // chosen over, and the backend row is compared with that. Passing a newer day than the one
    // this device really listed would hide a conflict instead of testing it.
    return runTask(
               repo.changeDay(editChange(shown.childId(), day.school.classId, day.date, day.school.id, shown, fields)))
        .log;
}

// The first child's day as an editor opened on a scope of options finds it
// in the class's list; none without a log.
std::optional<DailyLog> listedDay(const AppTestScope::Options &options, const Day &day)
{
    // Opens a scope just for the listing and closes it on return, so the caller can open the next
    // one on the same stores. The log is copied out of the list, because the pointer from logOf
    // dies with it. The read also fills the local copy that a later offline save starts from.
    AppTestScope scope(options);
    const QList<DailyLog> listed = runTask(repository(scope).getLogsForClass(day.school.classId, day.date));
    const DailyLog *log = logOf(listed, day.first);
    return log ? std::optional<DailyLog>(*log) : std::nullopt;
}

// The editor's save of a chosen arrival mood, with also's changes, over the
// day it was opened with.
DailyLog saveMood(DailyLogRepository &repo, const Day &day, const std::optional<DailyLog> &opened, const char *mood,
                  QJsonObject also = {})
{
    // The parameter is a copy, so adding the mood does not change the caller's object. The mood
    // goes in last and wins over one already there; with {"teacher_note": "Queued note"} the save
    // carries two fields, and the backend decides on each of them separately.
    also.insert("arrival_mood", mood);
    return runTask(repo.changeDay(editChange(day.first, day.school.classId, day.date, day.school.id, opened, also)))
        .log;
}

// The editor's save of an absence over the day it was opened with.
DailyLog saveAbsent(DailyLogRepository &repo, const Day &day, const std::optional<DailyLog> &opened)
{
    // Has the same parameters as the save functions in the case tables further down, so that its
    // address can stand in a table beside the lambdas that choose a mood.
    return runTask(repo.markAbsent(day.first, day.school.classId, day.date, day.school.id, opened)).log;
}

// Writes the cache row directly, past the repository, so nothing is queued for it. Whether the row
// counts as waiting to be sent is left to the caller, who enqueues an operation under the same id
// or does not. The fixed type and note do not matter to the checks, which compare ids.
void insertLocalNappy(AppTestScope &scope, const QString &id, const QString &childId, const QString &logId,
                      const QString &time)
{
    auto row = NappyEntriesCacheCompanion::insert(id, childId, logId, time, QStringLiteral("dirty"),
                                                  std::optional<QString>(QStringLiteral("local")));
    runTask(database(scope).nappyEntriesCache().insert(std::move(row)));
}

} // namespace

// Reads one day twice over the same stores. The online read joins the backend's entries with the
// local ones by id: backendNappy is on both sides and shows once, localNappy only here and is
// added. The offline read then has to answer from what the first one stored.
TEST(DailyLogRepository, OnlineReadKeepsALocalCopyThatAnswersOfflineWithTheEntriesMadeHere)
{
    const Day day = freshDay();
    const QJsonObject stored = serviceInsert(QStringLiteral("daily_logs"),
                                             QJsonObject{{"child_id", day.first},
                                                         {"school_id", day.school.id},
                                                         {"class_id", day.school.classId},
                                                         {"log_date", formatDate(day.date)},
                                                         {"arrival_time", "2025-03-04T07:30:00Z"},
                                                         {"lunch_status", "ate_well"},
                                                         {"teacher_note", "Painted"},
                                                         {"nappy_pees", 2}})
                                   .at(0)
                                   .toObject();
    const QString logId = stored.value("id").toString();
    const QString backendNappy = serviceInsert(QStringLiteral("nappy_entries"),
                                               QJsonObject{{"child_id", day.first},
                                                           {"daily_log_id", logId},
                                                           {"entry_time", "2025-03-04T09:00:00Z"},
                                                           {"nappy_type", "wet"}})
                                     .at(0)
                                     .toObject()
                                     .value("id")
                                     .toString();
    const QString localNappy = platform::core::newUuidV4();

    auto online = signedInScope(day);
    // One entry made here and still waiting to be sent, one that the backend already has.
    insertLocalNappy(*online, localNappy, day.first, logId, QStringLiteral("2025-03-04T10:15:00.000"));
    // The queued insert is what keeps the local nappy in an online read. Without a waiting
    // operation, an entry the backend does not return counts as deleted elsewhere and is dropped.
    // The empty payload does no harm, as nothing in this test drains the queue.
    runTask(online->container()
                .read(outboxServiceProvider)
                ->enqueue(QStringLiteral("nappy_entry"), QStringLiteral("insert"), localNappy, QJsonObject()));
    insertLocalNappy(*online, backendNappy, day.first, logId, QStringLiteral("2025-03-04T09:00:00.000"));

    {
        LogCapture log;
        auto repo = repository(*online);
        // The empty day is read first, so the count of one local row further down also shows that
        // a day without logs leaves no row behind.
        EXPECT_TRUE(runTask(repo.getLogsForClass(day.school.classId, day.date.addDays(-1))).isEmpty());
        const QList<DailyLog> logs = runTask(repo.getLogsForClass(day.school.classId, day.date));
        ASSERT_EQ(logs.size(), 1);
        EXPECT_EQ(logs[0].id(), logId);
        EXPECT_EQ(logs[0].lunchStatus(), MealStatus::ateWell);
        EXPECT_EQ(logs[0].nappyPees(), 2);
        EXPECT_EQ(sorted(idsOf(logs[0].nappyEntries())), sorted({backendNappy, localNappy}));
        EXPECT_TRUE(log.linesStartingWith(kLine).isEmpty()) << log.lines().join('\n').toStdString();

        const auto rows = localLogs(*online);
        ASSERT_EQ(rows.size(), 1u) << "an empty day writes nothing";
        // The payload is expected to be exactly what the log would send in an upsert, with the id
        // added. Comparing whole objects catches a field that is left out as well as one too many.
        // The columns beside it are checked on their own, since a row without a usable payload is
        // read from them.
        QJsonObject expected = logs[0].toUpsertMap();
        expected.insert("id", logId);
        EXPECT_EQ(jsonObject(rows[0].payloadJson), expected);
        EXPECT_EQ(rows[0].notes, QStringLiteral("Painted"));
        EXPECT_EQ(rows[0].arrivalTime, platform::core::formatInstant(*logs[0].arrivalTime()));
        EXPECT_FALSE(rows[0].mealsJson.has_value());
    }
    // The options are taken while the scope still exists, and the scope is ended before the next
    // one opens on the same stores.
    const AppTestScope::Options offline = offlineOptions(*online);
    online.reset();

    AppTestScope scope(offline);
    LogCapture log;
    const QList<DailyLog> logs = runTask(repository(scope).getLogsForClass(day.school.classId, day.date));
    ASSERT_EQ(logs.size(), 1);
    EXPECT_EQ(logs[0].id(), logId);
    EXPECT_EQ(logs[0].teacherNote(), QStringLiteral("Painted"));
    EXPECT_EQ(logs[0].nappyPees(), 2);
    // The arrival time was found in the row's own column above, yet a log built from the copy is
    // expected to come back without it. Code that shows an arrival time offline cannot count on a
    // day that was only read, not written, on this device.
    EXPECT_FALSE(logs[0].arrivalTime().has_value()) << "the copy of a backend read holds no arrival time";
    // Only the entries of the local tables: the backend's own are not copied.
    EXPECT_EQ(sorted(idsOf(logs[0].nappyEntries())), sorted({backendNappy, localNappy}));
    const QStringList lines = log.linesStartingWith(kLine);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("[DailyLog] getLogsForClass offline → cache: ")) << lines[0].toStdString();
    // Being longer than the prefix means that a reason follows it; the text of the reason is left
    // open, as it depends on how the connection failed.
    EXPECT_GT(lines[0].size(), QStringLiteral("[DailyLog] getLogsForClass offline → cache: ").size());
}

// Lays rows straight into the cache and reads them with the backend out of reach. A payload that
// parses and has the required keys is used whole; with anything less, the log is built from the
// columns. One bad row must not make the read throw or lose the day.
TEST(DailyLogRepository, OfflineReadBuildsLogsFromStoredPayloadsOrColumns)
{
    AppTestScope::Options options;
    options.url = unreachableUrl();
    AppTestScope scope(options);
    // isPresent and payload are what the row stores; present, note and nappyPees are what the read
    // must give. An unset isPresent column is a case of its own and reads as present.
    struct Case {
        const char *what;
        std::optional<bool> isPresent;
        std::optional<QString> payload;
        bool present;
        std::optional<QString> note;
        int nappyPees;
    };
    // In the last case the column says present with "column note", while the payload says absent
    // with "payload note" and 3 pees: the payload's values come out. Its id "other" does not,
    // because the log must carry the id of its row, row-5. The four cases before it fall back to
    // the columns, where the count of pees is 0.
    const Case cases[] = {
        {"no payload (an older version's row)", std::nullopt, std::nullopt, true, QStringLiteral("column note"), 0},
        {"payload not an object", false, QStringLiteral("[]"), false, QStringLiteral("column note"), 0},
        {"payload not JSON", true, QStringLiteral("{oops"), true, QStringLiteral("column note"), 0},
        {"payload lacking a required key", true, QStringLiteral(R"({"child_id":"c"})"), true,
         QStringLiteral("column note"), 0},
        {"payload wins over the columns and its id is replaced", true,
         QStringLiteral(R"({"id":"other","child_id":"c","school_id":"s","log_date":"2025-03-04",)"
                        R"("is_present":false,"teacher_note":"payload note","nappy_pees":3})"),
         false, QStringLiteral("payload note"), 3},
    };
    int n = 0;
    for (const Case &c : cases) {
        DailyLogsCacheCompanion row;
        // n goes up here, so the row and the class of a case share a number: the first case is
        // row-1 in class-1. With a class to itself, each read finds one row even though the rows
        // of earlier cases are still in the table.
        row.id = QStringLiteral("row-%1").arg(++n);
        row.childId = QStringLiteral("c");
        row.schoolId = QStringLiteral("s");
        row.classId = QStringLiteral("class-%1").arg(n);
        row.logDate = QStringLiteral("2025-03-04");
        row.isPresent = c.isPresent;
        row.notes = std::optional<QString>(QStringLiteral("column note"));
        row.payloadJson = c.payload;
        runTask(database(scope).dailyLogsCache().insert(row));

        const auto logs = runTask(
            repository(scope).getLogsForClass(QStringLiteral("class-%1").arg(n), QDate(2025, 3, 4)));
        ASSERT_EQ(logs.size(), 1) << c.what;
        EXPECT_EQ(logs[0].id(), QStringLiteral("row-%1").arg(n)) << c.what;
        EXPECT_EQ(logs[0].isPresent(), c.present) << c.what;
        EXPECT_EQ(logs[0].teacherNote(), c.note) << c.what;
        EXPECT_EQ(logs[0].nappyPees(), c.nappyPees) << c.what;
        EXPECT_EQ(logs[0].logDate(), QDate(2025, 3, 4)) << c.what;
    }
}

// Follows one day through saving, entries, deletion and absence with the backend in reach. After
// each step the backend is asked through the service calls and not the repository, so a write that
// only landed in the cache would be noticed.
TEST(DailyLogRepository, OnlineWritesLandLocallyAndOnTheBackendWithoutQueuing)
{
    const Day day = freshDay();
    auto scope = signedInScope(day);
    auto repo = repository(*scope);
    // Started before the first write, so that a fallback to the cache or the outbox at any step
    // would show in the check at the end.
    LogCapture log;

    const DailyLog present = arrive(repo, day, day.first, {{"arrival_mood", "happy"}});
    QJsonArray rows = serviceRows("daily_logs", "child_id=eq." + day.first);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(present.id(), rows.at(0)["id"].toString()) << "answers the backend's row";
    EXPECT_TRUE(present.arrivalTime().has_value());
    EXPECT_EQ(present.arrivalMood(), ArrivalMood::happy);
    // One local row per child and day, under the backend's id.
    auto local = localLogs(*scope);
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(local[0].id, present.id());
    EXPECT_EQ(local[0].arrivalMood, QStringLiteral("happy"));

    // Only the two changed fields go out. The mood set on arrival is checked afterwards because a
    // save that sent the whole day, or replaced the row, could lose fields the editor did not
    // touch.
    const DailyLog saved = edit(repo, day, present, {{"breakfast_status", "ate_well"}, {"sunscreen_applied", true}});
    EXPECT_EQ(saved.id(), present.id());
    rows = serviceRows("daily_logs", "child_id=eq." + day.first);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.at(0)["breakfast_status"].toString(), "ate_well");
    EXPECT_TRUE(rows.at(0)["sunscreen_applied"].toBool());
    EXPECT_EQ(rows.at(0)["arrival_mood"].toString(), "happy");

    const NappyEntry nappy = runTask(
        repo.addNappyEntry(day.first, saved.id(), at(day.date, 10, 5), NappyType::dirty, std::nullopt));
    EXPECT_EQ(serviceRows("nappy_entries", "id=eq." + nappy.id()).size(), 1);
    EXPECT_EQ(runTask(database(*scope).nappyEntriesCache().select()).size(), 1u);
    const MilkEntry milk = runTask(
        repo.addMilkEntry(day.first, saved.id(), at(day.date, 11, 0), 120, MilkSource::breast, QStringLiteral("warm")));
    EXPECT_EQ(milk.amountMl(), 120);
    const SleepEntry nap = runTask(
        repo.startSleepAtTime(day.first, saved.id(), at(day.date, 12, 0), at(day.date, 13, 10), std::nullopt));
    ASSERT_TRUE(nap.sleepEnd().has_value());
    EXPECT_EQ(*nap.sleepEnd(), at(day.date, 13, 10));

    // The entries are now both on the backend and in the local tables, the backend row having
    // taken the id made on this device. The read matches them by that id; if the two sides used
    // different ids, each entry would show twice.
    const QList<DailyLog> logs = runTask(repo.getLogsForClass(day.school.classId, day.date));
    ASSERT_EQ(logs.size(), 1);
    EXPECT_EQ(idsOf(logs[0].nappyEntries()), QStringList{nappy.id()}) << "an entry on both sides shows once";
    EXPECT_EQ(idsOf(logs[0].milkEntries()), QStringList{milk.id()});
    EXPECT_EQ(idsOf(logs[0].sleepEntries()), QStringList{nap.id()});

    runTask(repo.deleteNappyEntry(nappy.id()));
    EXPECT_TRUE(serviceRows("nappy_entries", "id=eq." + nappy.id()).isEmpty());
    EXPECT_TRUE(runTask(database(*scope).nappyEntriesCache().select()).empty());
    // Deleting an id that neither side knows has to finish quietly. An error here would fail the
    // test as an exception, and a deletion put aside in the queue would be caught by the check for
    // pending operations below.
    runTask(repo.deleteMilkEntry(platform::core::newUuidV4())); // exists nowhere

    const DailyLog absent = runTask(repo.markAbsent(day.first, day.school.classId, day.date, day.school.id, saved)).log;
    EXPECT_FALSE(absent.isPresent());
    rows = serviceRows("daily_logs", "child_id=eq." + day.first);
    EXPECT_FALSE(rows.at(0)["is_present"].toBool());
    EXPECT_FALSE(rows.at(0)["arrival_time"].isNull()) << "marking absent leaves the other columns alone";
    EXPECT_EQ(rows.at(0)["breakfast_status"].toString(), "ate_well");

    // These checks cover the whole sequence above: no write was queued, none fell back, and the
    // day still has a single local row after four writes and a read.
    EXPECT_TRUE(pendingOperations(*scope).empty());
    EXPECT_TRUE(log.linesStartingWith(kLine).isEmpty()) << log.lines().join('\n').toStdString();
    EXPECT_EQ(localLogs(*scope).size(), 1u);
}

// A class of more children than one call of the backend takes: every
// child's day is marked present, none refused for the size of the class.
TEST(DailyLogRepository, MarkingALargeClassPresentStoresEveryDay)
{
    const Day day = freshDay();
    QJsonArray rows;
    for (int k = 0; k < 101; ++k)
        rows.append(QJsonObject{{"school_id", day.school.id},
                                {"class_id", day.school.classId},
                                {"first_name", QStringLiteral("Child%1").arg(k)},
                                {"last_name", "Tester"},
                                {"date_of_birth", "2022-05-17"}});
    // Pairs each child id with the day this device showed for it; nullopt says that the list
    // showed none. The results come back one per child, and tests rely on them having the order
    // given here.
    QList<DailyLogRepository::Marking> children;
    for (const QJsonValue &child : serviceInsert("children", rows))
        children.append({child.toObject().value("id").toString(), std::nullopt});
    auto scope = signedInScope(day);
    auto repo = repository(*scope);
    const QList<DailyLogRepository::Marked> marked = runTask(
        repo.markAllPresent(day.school.classId, day.date, day.school.id, children));
    ASSERT_EQ(marked.size(), children.size());
    for (const DailyLogRepository::Marked &child : marked) {
        EXPECT_FALSE(child.failure);
        ASSERT_TRUE(child.written.has_value());
        EXPECT_TRUE(child.written->log.isPresent());
    }
    EXPECT_TRUE(pendingOperations(*scope).empty());
    // Counted on the backend within the class. The two children that freshDay adds belong to the
    // same class but are not in the list, so the number is 101 and not 103: only the children
    // asked for are marked.
    EXPECT_EQ(serviceRows("daily_logs", "class_id=eq." + day.school.classId + "&is_present=eq.true").size(), 101);
}

// A class marked present in one write: each child's day is decided alone
// (another device's absence stays, a child this account may not write fails
// alone); offline each day is queued as its own change.
TEST(DailyLogRepository, MarkingAClassPresentDecidesEachChildAlone)
{
    const Day day = freshDay();
    const TestSchool other = freshSchool();
    const QString stranger = addChild(other.id, other.classId, QStringLiteral("Zed"));
    // Stored after this device showed the first child without a day.
    storeElsewhere(day, {{"is_present", false}, {"absence_reason", "Flu"}});
    // Online goes first and changes the backend; the offline round after it only queues. The row
    // checks at the end of the loop belong to the online round, and the continue keeps the offline
    // one from reaching them.
    for (const bool offline : {false, true}) {
        SCOPED_TRACE(offline ? "offline" : "online");
        auto online = signedInScope(day);
        std::unique_ptr<AppTestScope> away;
        if (offline)
            away = std::make_unique<AppTestScope>(offlineOptions(*online));
        AppTestScope &scope = offline ? *away : *online;
        auto repo = repository(scope);
        // Offline the list is first, second; online the stranger is put between them, giving
        // first, stranger, second. A refusal in the middle shows that the child after it is still
        // handled. In both rounds the second child stands last, which is why marked.last() serves
        // for both.
        QList<DailyLogRepository::Marking> children{{day.first, std::nullopt}, {day.second, std::nullopt}};
        if (!offline)
            children.insert(1, {stranger, std::nullopt});
        const QList<DailyLogRepository::Marked> marked = runTask(
            repo.markAllPresent(day.school.classId, day.date, day.school.id, children));
        ASSERT_EQ(marked.size(), children.size());
        const DailyLogRepository::Marked &second = marked.last();
        ASSERT_TRUE(second.written.has_value());
        EXPECT_TRUE(second.written->log.isPresent());
        EXPECT_EQ(second.written->queued, offline);
        if (offline) {
            // One operation per child rather than one for the class, so that a later refusal of
            // one child's day does not hold back the other's.
            EXPECT_EQ(pendingOperations(scope).size(), 2u);
            continue;
        }
        ASSERT_TRUE(marked[0].written.has_value());
        // The absence stored elsewhere is not an error for this child: the result counts as
        // written, with the value that stayed named under kept and the log showing the child
        // absent. The caller has to look at kept to learn that the mark did not take.
        EXPECT_EQ(marked[0].written->kept.value("is_present"), QJsonValue(false));
        EXPECT_FALSE(marked[0].written->log.isPresent());
        // A refused child carries its exception in the result instead of having it thrown, since
        // throwing would lose the results of the others. Rethrowing it is the way to get at the
        // backend's code, here the one for a row the account may not write.
        ASSERT_TRUE(marked[1].failure);
        try {
            std::rethrow_exception(marked[1].failure);
        } catch (const platform::core::BackendError &e) {
            EXPECT_EQ(e.code(), "42501");
        }
        EXPECT_TRUE(pendingOperations(scope).empty());
        const QJsonArray rows = serviceRows("daily_logs", "child_id=eq." + day.first);
        ASSERT_EQ(rows.size(), 1);
        EXPECT_FALSE(rows.at(0)["is_present"].toBool());
        EXPECT_EQ(rows.at(0)["absence_reason"].toString(), "Flu");
        EXPECT_TRUE(serviceRows("daily_logs", "child_id=eq." + day.second).at(0)["is_present"].toBool());
        EXPECT_TRUE(serviceRows("daily_logs", "child_id=eq." + stranger).isEmpty());
    }
}

// The backend answered and said no, which is different from not being reached. Sending the same
// write again would be refused again, so the error goes to the caller and the queue stays empty.
TEST(DailyLogRepository, RefusedWritesReachTheCallerAndAreNotQueued)
{
    const Day day = freshDay();
    const TestSchool other = freshSchool();
    const QString stranger = addChild(other.id, other.classId, QStringLiteral("Zed"));
    auto scope = signedInScope(day);
    auto repo = repository(*scope);
    LogCapture log;

    // The writes are kept as functions so that each runs inside its own EXPECT_THROW, where an
    // exception of another kind would fail the case.
    struct Case {
        const char *what;
        std::function<void()> write;
    };
    const Case cases[] = {
        {"marking a child of another school",
         [&] { runTask(repo.markPresent(stranger, other.classId, day.date, other.id, std::nullopt)); }},
        {"saving a log that breaks a check",
         [&] {
             arrive(repo, day, day.first, {{"nappy_pees", -1}});
         }},
        {"a nappy for a log the backend does not know",
         [&] {
             runTask(repo.addNappyEntry(day.first, platform::core::newUuidV4(), at(day.date, 9, 0), NappyType::wet,
                                        std::nullopt));
         }},
        {"a bottle with a negative amount",
         [&] {
             // The bottle needs a log that the backend knows, or it would be refused for that
             // reason, as the nappy in the case above is. Marking the second child present first
             // leaves the negative amount as the only thing to object to.
             const DailyLog present =
                 runTask(repo.markPresent(day.second, day.school.classId, day.date, day.school.id, std::nullopt)).log;
             runTask(repo.addMilkEntry(day.second, present.id(), at(day.date, 9, 0), -5, MilkSource::formula,
                                       std::nullopt));
         }},
    };
    for (const Case &c : cases) {
        EXPECT_THROW(c.write(), platform::core::BackendError) << c.what;
        EXPECT_TRUE(pendingOperations(*scope).empty()) << c.what;
    }
    EXPECT_TRUE(log.linesStartingWith(kLine).isEmpty()) << log.lines().join('\n').toStdString();
    // A refusal is told where the choice was made and leaves no local copy
    // that would show it as saved; nor do refused entries.
    const auto local = localLogs(*scope);
    // Only the stranger's row is looked for, not an empty table, because the mark in the bottle
    // case was accepted and rightly left a row for the second child. The entry tables can be
    // checked for emptiness, as no entry was accepted.
    EXPECT_FALSE(std::any_of(local.begin(), local.end(), [&](const auto &row) { return row.childId == stranger; }));
    EXPECT_TRUE(runTask(database(*scope).nappyEntriesCache().select()).empty());
    EXPECT_TRUE(runTask(database(*scope).milkEntriesCache().select()).empty());
}

// Runs eight writes without a connection, compares the queue and the log line by line, reads the
// day from the cache, and then drains under the same stores. The ids given offline are the ones
// the queue refers to, so the test also follows what becomes of them once the backend has made the
// day under an id of its own.
TEST(DailyLogRepository, OfflineWritesAreQueuedAndReachTheBackendAfterReconnecting)
{
    const Day day = freshDay();
    AppTestScope::Options offline = offlineOptions(*signedInScope(day));
    // The same stores with the unreachable address taken out. With the url cleared the scope goes
    // to the test backend, so the queue filled below can be sent from it.
    const AppTestScope::Options reconnect = [&] {
        AppTestScope::Options options = offline;
        options.url = QUrl();
        return options;
    }();

    QString first, second, milk, nap, restless, nappy;
    {
        AppTestScope scope(offline);
        auto repo = repository(scope);
        LogCapture log;

        const DailyLog present = arrive(repo, day, day.first, {{"arrival_mood", "happy"}});
        first = present.id();
        EXPECT_FALSE(first.isEmpty());
        EXPECT_TRUE(present.isPresent());
        EXPECT_EQ(present.arrivalMood(), ArrivalMood::happy);
        ASSERT_TRUE(present.arrivalTime().has_value());

        // The save sends two fields, but the answer has to be the whole day: the mood chosen a
        // step earlier comes from the local copy. The id stays the one given at arrival, as both
        // operations must meet in the same day.
        const DailyLog saved = edit(repo, day, present,
                                    {{"lunch_status", "ate_some"}, {"teacher_note", "Offline note"}});
        EXPECT_EQ(saved.id(), first);
        EXPECT_EQ(saved.lunchStatus(), MealStatus::ateSome);
        EXPECT_EQ(saved.arrivalMood(), ArrivalMood::happy);

        const MilkEntry bottle = runTask(
            repo.addMilkEntry(day.first, first, at(day.date, 9, 30), std::nullopt, MilkSource::formula, std::nullopt));
        milk = bottle.id();
        EXPECT_EQ(bottle.source(), MilkSource::formula);
        nap = runTask(repo.startSleepAtTime(day.first, first, at(day.date, 12, 0), at(day.date, 13, 0), std::nullopt))
                  .id();
        const SleepEntry running = runTask(
            repo.startSleepAtTime(day.first, first, at(day.date, 14, 0), std::nullopt, QStringLiteral("Restless")));
        restless = running.id();
        EXPECT_EQ(running.notes(), QStringLiteral("Restless"));
        nappy = runTask(repo.addNappyEntry(day.first, first, at(day.date, 10, 0), NappyType::both, QStringLiteral("x")))
                    .id();
        // The nappy has not been sent when it is deleted. Its insert is not taken out of the
        // queue; the deletion is queued behind it, and the two run in that order when the drain
        // comes.
        runTask(repo.deleteNappyEntry(nappy));

        const DailyLog absent =
            runTask(repo.markAbsent(day.second, day.school.classId, day.date, day.school.id, std::nullopt)).log;
        second = absent.id();
        EXPECT_FALSE(absent.isPresent());
        EXPECT_FALSE(absent.absenceReason().has_value());

        // One line per write, in the order the writes were made. The two saves of the day name
        // upsertLog and the absence names a mark, so the lines tell which way a write took. Each
        // must go on after its prefix with the reason.
        const QStringList expectedLines{
            "[DailyLog] upsertLog offline → outbox: ",        "[DailyLog] upsertLog offline → outbox: ",
            "[DailyLog] addMilkEntry offline → outbox: ",     "[DailyLog] startSleepAtTime offline → outbox: ",
            "[DailyLog] startSleepAtTime offline → outbox: ", "[DailyLog] addNappyEntry offline → outbox: ",
            "[DailyLog] deleteNappyEntry offline → outbox: ", "[DailyLog] offline mark → outbox: ",
        };
        const QStringList lines = log.linesStartingWith(kLine);
        ASSERT_EQ(lines.size(), expectedLines.size()) << lines.join('\n').toStdString();
        for (qsizetype i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(lines[i].startsWith(expectedLines[i]) && lines[i].size() > expectedLines[i].size())
                << lines[i].toStdString();

        struct Queued {
            QString entity, operation, rowId;
            QStringList keys; // empty: no payload
        };
        // The day, the fields chosen, and what each was chosen over.
        const QStringList identity{"child_id", "school_id", "class_id", "log_date", "from"};
        // The save named only the mood, but an arrival brings the presence and the time with it,
        // so three fields are queued. The edit below queues just the two it changed. A payload
        // with the whole day in it would fail here, since its extra fields could overwrite another
        // device's.
        const QStringList markKeys = sorted(identity + QStringList{"is_present", "arrival_time", "arrival_mood"});
        const QStringList logKeys = sorted(identity + QStringList{"lunch_status", "teacher_note"});
        // A running nap still carries sleep_end, which is why the key is in the list shared by
        // both naps, while notes appears only for the nap that has some. Bottles and nappies
        // differ: their payloads have the notes key even when nothing was noted, as with the
        // bottle here.
        const QStringList sleepKeys = sorted({"id", "child_id", "daily_log_id", "sleep_start", "sleep_end"});
        const Queued expected[] = {
            {"daily_log", "upsert", first, markKeys},
            {"daily_log", "upsert", first, logKeys},
            {"milk_entry", "insert", milk,
             sorted(
                 {"id", "child_id", "daily_log_id", "entry_time", "milk_type", "milk_source", "amount_ml", "notes"})},
            {"sleep_entry", "insert", nap, sleepKeys},
            {"sleep_entry", "insert", restless, sorted(sleepKeys + QStringList{"notes"})},
            {"nappy_entry", "insert", nappy,
             sorted({"id", "child_id", "daily_log_id", "entry_time", "nappy_type", "notes"})},
            {"nappy_entry", "delete", nappy, {}},
            // An absence gives its reason, none, with the presence.
            {"daily_log", "upsert", second, sorted(identity + QStringList{"is_present", "absence_reason"})},
        };
        const auto ops = pendingOperations(scope);
        // Asserted and not just expected, because the loop below uses the number of operations to
        // index the expected list.
        ASSERT_EQ(ops.size(), std::size(expected));
        for (size_t i = 0; i < ops.size(); ++i) {
            EXPECT_EQ(ops[i].entity, expected[i].entity) << i;
            EXPECT_EQ(ops[i].operation, expected[i].operation) << i;
            EXPECT_EQ(ops[i].rowId, expected[i].rowId) << i;
            EXPECT_EQ(keysOf(ops[i].payloadJson), expected[i].keys) << i;
            EXPECT_EQ(ops[i].payloadJson.has_value(), !expected[i].keys.isEmpty()) << i;
        }
        const QJsonObject bottlePayload = jsonObject(ops[2].payloadJson);
        // An amount not given is sent as null and not left out of the payload.
        EXPECT_TRUE(bottlePayload["amount_ml"].isNull());
        EXPECT_EQ(bottlePayload["milk_type"].toString(), "bottle");
        EXPECT_EQ(bottlePayload["daily_log_id"].toString(), first);
        EXPECT_EQ(bottlePayload["entry_time"].toString(), platform::core::formatInstant(at(day.date, 9, 30)));
        EXPECT_EQ(jsonObject(ops[1].payloadJson)["lunch_status"].toString(), "ate_some");

        // The local copy answers offline: the whole day with the entries made here.
        const QList<DailyLog> logs = runTask(repo.getLogsForClass(day.school.classId, day.date));
        ASSERT_EQ(logs.size(), 2);
        const DailyLog *mine = logOf(logs, day.first);
        ASSERT_NE(mine, nullptr);
        EXPECT_EQ(mine->id(), first);
        EXPECT_EQ(mine->lunchStatus(), MealStatus::ateSome);
        EXPECT_EQ(mine->teacherNote(), QStringLiteral("Offline note"));
        EXPECT_EQ(mine->arrivalMood(), ArrivalMood::happy);
        EXPECT_EQ(idsOf(mine->milkEntries()), QStringList{milk});
        EXPECT_EQ(sorted(idsOf(mine->sleepEntries())), sorted({nap, restless}));
        EXPECT_TRUE(mine->nappyEntries().isEmpty());
        ASSERT_NE(logOf(logs, day.second), nullptr);
        EXPECT_FALSE(logOf(logs, day.second)->isPresent());

        // Marking the same child again offline, shown present already as
        // queued: nothing is written, and the arrival stays.
        const DailyLogRepository::DayWrite again = runTask(
            repo.markPresent(day.first, day.school.classId, day.date, day.school.id, *mine));
        EXPECT_EQ(pendingOperations(scope).size(), std::size(expected)) << "nothing more queued";
        EXPECT_EQ(again.log.id(), first);
        EXPECT_EQ(again.log.arrivalMood(), ArrivalMood::happy);
        EXPECT_EQ(again.log.arrivalTime(), present.arrivalTime());
        EXPECT_EQ(again.log.lunchStatus(), MealStatus::ateSome) << "the answer is the whole day kept locally";
        EXPECT_EQ(idsOf(again.log.milkEntries()), QStringList{milk});
        EXPECT_EQ(localLogs(scope).size(), 2u);
    }

    AppTestScope scope(reconnect);
    drainOnce(scope);
    EXPECT_TRUE(pendingOperations(scope).empty());

    const QJsonArray rows = serviceRows("daily_logs", "child_id=eq." + day.first);
    ASSERT_EQ(rows.size(), 1);
    const QString backendId = rows.at(0)["id"].toString();
    EXPECT_NE(backendId, first) << "the backend keeps its own id";
    EXPECT_EQ(rows.at(0)["lunch_status"].toString(), "ate_some");
    EXPECT_EQ(rows.at(0)["arrival_mood"].toString(), "happy") << "the first arrival stays";
    // The queued entries named the log by the id this device gave it, and that id does not exist
    // on the backend. Finding them under backendId shows that the drain put the backend's id in
    // their place after it had sent the day.
    EXPECT_EQ(serviceRows("milk_entries", "daily_log_id=eq." + backendId).size(), 1);
    EXPECT_EQ(serviceRows("sleep_entries", "daily_log_id=eq." + backendId).size(), 2);
    EXPECT_TRUE(serviceRows("nappy_entries", "child_id=eq." + day.first).isEmpty());
    EXPECT_FALSE(serviceRows("daily_logs", "child_id=eq." + day.second).at(0)["is_present"].toBool());

    const QList<DailyLog> logs = runTask(repository(scope).getLogsForClass(day.school.classId, day.date));
    ASSERT_EQ(logs.size(), 2);
    const DailyLog *mine = logOf(logs, day.first);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->id(), backendId);
    EXPECT_EQ(sorted(idsOf(mine->sleepEntries())), sorted({nap, restless}));
    EXPECT_EQ(idsOf(mine->milkEntries()), QStringList{milk});
    // One local row per child and day.
    const auto local = localLogs(scope);
    // The rows made offline were under local ids and the backend's days have others. Two rows for
    // two children means that the read replaced the old rows instead of adding new ones beside
    // them.
    EXPECT_EQ(local.size(), 2u);
}

// The same day exists twice: here under a local id with a waiting mood and bottle, on the backend
// under another id with a note. The read has to give one log and leave one row, under the
// backend's id, with the unsent mood laid over the backend's values and the bottle moved along.
TEST(DailyLogRepository, AnOnlineReadFoldsALocalRowIntoTheBackendCopyOfTheSameDay)
{
    const Day day = freshDay();
    AppTestScope::Options offline = offlineOptions(*signedInScope(day));
    QString localId, bottle;
    {
        AppTestScope scope(offline);
        auto repo = repository(scope);
        localId = arrive(repo, day, day.first, {{"arrival_mood", "upset"}}).id();
        bottle = runTask(
                     repo.addMilkEntry(day.first, localId, at(day.date, 8, 0), 90, MilkSource::breast, std::nullopt))
                     .id();
    }
    // Meanwhile another device logged the same child's day.
    const QString backendId = serviceInsert(QStringLiteral("daily_logs"),
                                            QJsonObject{{"child_id", day.first},
                                                        {"school_id", day.school.id},
                                                        {"class_id", day.school.classId},
                                                        {"log_date", formatDate(day.date)},
                                                        {"teacher_note", "From the tablet"}})
                                  .at(0)
                                  .toObject()
                                  .value("id")
                                  .toString();

    AppTestScope::Options online = offline;
    online.url = QUrl();
    AppTestScope scope(online);
    const QList<DailyLog> logs = runTask(repository(scope).getLogsForClass(day.school.classId, day.date));
    ASSERT_EQ(logs.size(), 1);
    EXPECT_EQ(logs[0].id(), backendId);
    EXPECT_EQ(idsOf(logs[0].milkEntries()), QStringList{bottle}) << "the waiting bottle moved to the backend's log";

    const auto local = localLogs(scope);
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(local[0].id, backendId);
    const QJsonObject payload = jsonObject(local[0].payloadJson);
    // The payload is a mix of both sides: the mood comes from the queued write, the note from the
    // backend. Taking the backend's copy alone would make the teacher's unsent choice vanish from
    // the screen until the drain.
    EXPECT_EQ(payload["arrival_mood"].toString(), "upset") << "the unsent write stays over the backend's copy";
    EXPECT_EQ(payload["teacher_note"].toString(), "From the tablet");
    EXPECT_EQ(payload["id"].toString(), backendId);
    EXPECT_EQ(local[0].arrivalMood, QStringLiteral("upset"));

    // The queued writes still reach the backend under its id.
    drainOnce(scope);
    EXPECT_TRUE(pendingOperations(scope).empty());
    EXPECT_EQ(serviceRows("milk_entries", "daily_log_id=eq." + backendId).size(), 1);
    EXPECT_EQ(serviceRows("daily_logs", "id=eq." + backendId).at(0)["arrival_mood"].toString(), "upset");
}

// Online writes made while earlier ones of the day still wait must not be
// overtaken by them: the queue would otherwise lay the older state over the
// newer one when it drains.
TEST(DailyLogRepository, OnlineWritesGoBehindWritesStillQueued)
{
    const Day day = freshDay();
    AppTestScope::Options offline = offlineOptions(*signedInScope(day));
    AppTestScope::Options online = offline;
    online.url = QUrl();

    std::optional<DailyLog> firstShown;
    {
        AppTestScope scope(offline);
        auto repo = repository(scope);
        firstShown = arrive(repo, day, day.first, {{"arrival_mood", "happy"}});
        // Gives the queue a second operation from another child, so the three writes of the next
        // scope stand at positions 2, 3 and 4.
        runTask(repo.markPresent(day.second, day.school.classId, day.date, day.school.id, std::nullopt));
    }
    const QString localId = firstShown->id();

    AppTestScope scope(online);
    // The worker is made here but not handed to the repository in the next block, so the writes
    // there cannot use it. The test calls its drain by hand once the order of the queue has been
    // looked at.
    auto worker = idleWorker(scope);
    {
        // No drain at hand: the writes wait behind the queue, in order.
        LogCapture log;
        auto repo = repository(scope);
        const DailyLog absent =
            runTask(repo.markAbsent(day.first, day.school.classId, day.date, day.school.id, firstShown)).log;
        // The later mark must be made over the day as this device now knows it, which is the
        // absence. Made over the earlier arrival, it would find the child present already and have
        // nothing to write.
        firstShown = absent;
        EXPECT_EQ(absent.id(), localId);
        EXPECT_FALSE(absent.isPresent());
        const QString nappy =
            runTask(repo.addNappyEntry(day.first, localId, at(day.date, 9, 0), NappyType::wet, std::nullopt)).id();
        runTask(repo.deleteNappyEntry(nappy));
        EXPECT_TRUE(serviceRows("daily_logs", "child_id=eq." + day.first).isEmpty()) << "nothing overtook the queue";
        const QStringList lines = log.linesStartingWith(kLine);
        ASSERT_EQ(lines.size(), 3);
        EXPECT_EQ(lines[0], "[DailyLog] offline mark → outbox: earlier writes of the daily log are still queued");

        const auto ops = pendingOperations(scope);
        // Two operations from the offline scope and three from this one: the absence, the nappy
        // and its deletion. The connection was there all along; being behind the queue is the only
        // reason why these waited.
        ASSERT_EQ(ops.size(), 5u);
        EXPECT_EQ(jsonObject(ops[2].payloadJson)["is_present"], QJsonValue(false));
        EXPECT_EQ(ops[3].entity, "nappy_entry");
        EXPECT_EQ(ops[4].operation, "delete");
    }
    runTask(worker->drain());
    EXPECT_TRUE(pendingOperations(scope).empty());
    const QJsonArray rows = serviceRows("daily_logs", "child_id=eq." + day.first);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_FALSE(rows.at(0)["is_present"].toBool()) << "the newest write is the one that stays";
    EXPECT_TRUE(serviceRows("nappy_entries", "child_id=eq." + day.first).isEmpty());

    // With the worker's drain at hand a write sends the queue first, then goes
    // straight to the backend.
    auto &container = scope.container();
    // An operation of the other child, put in the queue directly. If it reaches the backend
    // although the test only marks the first child, the write must have sent the queue beforehand.
    const QJsonObject waiting{
        {"child_id", day.second},           {"school_id", day.school.id}, {"class_id", day.school.classId},
        {"log_date", formatDate(day.date)}, {"is_present", true},         {"arrival_mood", "tired"}};
    runTask(container.read(outboxServiceProvider)
                ->enqueue(QStringLiteral("daily_log"), QStringLiteral("upsert"), platform::core::newUuidV4(), waiting));
    // The fourth argument is the source of ids, left at its default here; the fifth is the drain
    // that a write runs when it finds operations waiting.
    DailyLogRepository drained(scope.client(), container.read(appDatabaseProvider),
                               container.read(outboxServiceProvider), {}, [worker] { return worker->drain(); });
    const DailyLog present =
        runTask(drained.markPresent(day.first, day.school.classId, day.date, day.school.id, firstShown)).log;
    EXPECT_TRUE(pendingOperations(scope).empty());
    EXPECT_EQ(present.id(), rows.at(0)["id"].toString()) << "answered by the backend";
    EXPECT_TRUE(present.isPresent());
    EXPECT_EQ(serviceRows("daily_logs", "child_id=eq." + day.second).at(0)["arrival_mood"].toString(), "tired");
}

// A bottle added for a log that still waits under this device's id goes out
// after the write's drain has given the log its backend id, and under that id.
TEST(DailyLogRepository, AnEntryForALogStillQueuedGoesOutUnderTheBackendId)
{
    const Day day = freshDay();
    AppTestScope::Options offline = offlineOptions(*signedInScope(day));
    QString localId;
    {
        AppTestScope scope(offline);
        localId = runTask(repository(scope).markPresent(day.first, day.school.classId, day.date, day.school.id,
                                                        std::nullopt))
                      .log.id();
    }
    AppTestScope::Options online = offline;
    online.url = QUrl();
    AppTestScope scope(online);
    auto &container = scope.container();
    auto worker = idleWorker(scope);
    DailyLogRepository repo(scope.client(), container.read(appDatabaseProvider), container.read(outboxServiceProvider),
                            {}, [worker] { return worker->drainBeforeWrite(); });

    // Called with the id of a log that has not been sent. The drain runs inside this call and
    // gives the log its backend id, so the repository has to look up the log again afterwards;
    // sent under localId, the bottle would be refused as one for a log the backend does not know.
    const MilkEntry bottle = runTask(
        repo.addMilkEntry(day.first, localId, at(day.date, 10, 0), 120, MilkSource::formula, std::nullopt));

    EXPECT_TRUE(pendingOperations(scope).empty());
    const QJsonArray logs = serviceRows("daily_logs", "child_id=eq." + day.first);
    ASSERT_EQ(logs.size(), 1);
    const QJsonArray bottles = serviceRows("milk_entries", "child_id=eq." + day.first);
    ASSERT_EQ(bottles.size(), 1);
    EXPECT_EQ(bottles.at(0)["id"].toString(), bottle.id());
    EXPECT_EQ(bottles.at(0)["daily_log_id"], logs.at(0)["id"]);
}

// Writes made while a refused daily-log operation heads the queue run a drain
// each, and a refusal counts whichever drain meets it: those drains set the
// operation aside, and the writes then reach the backend without waiting for
// a drain of the worker's own.
TEST(DailyLogRepository, TheDrainsOfWritesBehindARefusedOperationSetItAside)
{
    const Day day = freshDay();
    auto scope = signedInScope(day);
    auto &container = scope->container();
    // The negative count breaks a check on the backend, so this operation is refused however often
    // it is sent. It stands for a queue whose head cannot go through.
    QJsonObject refused{{"child_id", day.first},
                        {"school_id", day.school.id},
                        {"class_id", day.school.classId},
                        {"log_date", formatDate(day.date)},
                        {"nappy_pees", -1}};
    const QString refusedRow = platform::core::newUuidV4();
    runTask(container.read(outboxServiceProvider)
                ->enqueue(QStringLiteral("daily_log"), QStringLiteral("upsert"), refusedRow, refused));
    auto worker = idleWorker(*scope);
    // This is the first attempt. The writes in the loop bring the second to the fifth.
    runTask(worker->drain());
    DailyLogRepository repo(scope->client(), container.read(appDatabaseProvider), container.read(outboxServiceProvider),
                            {}, [worker] { return worker->drainBeforeWrite(); });

    LogCapture log;
    // Attempts two to four queue the writes behind it; the fifth sets it
    // aside, and the same drain sends those behind it before the write goes.
    for (int i = 0; i < 4; ++i) {
        runTask(repo.markPresent(i % 2 ? day.first : day.second, day.school.classId, day.date, day.school.id,
                                 std::nullopt));
        auto ops = pendingOperations(*scope);
        ASSERT_EQ(ops.size(), i == 3 ? 1u : size_t(i + 2));
        EXPECT_EQ(ops[0].rowId, refusedRow);
        EXPECT_EQ(ops[0].attemptCount, i + 2);
        EXPECT_EQ(ops[0].deadLettered, i == 3);
    }
    const QStringList setAside = log.linesStartingWith(QStringLiteral("[Sync] set aside "));
    ASSERT_EQ(setAside.size(), 1);
    EXPECT_EQ(setAside[0],
              QStringLiteral("[Sync] set aside daily_log/upsert rowId=%1 after 5 attempts: %2")
                  .arg(refusedRow, pendingOperations(*scope)[0].lastError.value_or(QString())));

    for (const QString &child : {day.first, day.second})
        EXPECT_TRUE(serviceRows("daily_logs", "child_id=eq." + child).at(0)["is_present"].toBool());
}

// A write that the backend stored is answered as saved even when its answer
// cannot be read or its local copy cannot be written; it is neither thrown
// nor queued to be sent again.
TEST(DailyLogRepository, AWriteTheBackendStoredIsNotReportedAsFailed)
{
    // The id the repository will give to the first row it makes. It is fixed beforehand so that
    // the trigger below can let that one row through.
    const QString localId = platform::core::newUuidV4();
    const QString tableOf[] = {QStringLiteral("daily_logs"), QStringLiteral("milk_entries")};
    struct Case {
        const char *what;
        int table; // into tableOf: whose answer is changed
        QByteArray answer; // empty: the answer is kept
        bool failLocalCopy;
        int logged = 1; // the writes that went out and were answered so
    };
    const Case cases[] = {
        {"a log whose answer is not JSON", 0, "<html>stored</html>", false},
        {"a log whose answer the reader refuses", 0, R"({"id": 5})", false},
        {"a log whose local copy cannot be written", 0, {}, true},
        {"a bottle whose answer the reader refuses", 1, R"({"id": 5})", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Day fresh = freshDay();
        auto transport = std::make_shared<RewritingTransport>();
        AppTestScope::Options options;
        options.transport = transport;
        AppTestScope scope(options);
        signIn(scope, fresh.school.admin);
        auto &container = scope.container();
        // The first id handed out is localId and later ones are random. The lambda is mutable
        // because it flips its own flag, and exchange reads the flag and clears it in one step.
        DailyLogRepository repo(scope.client(), container.read(appDatabaseProvider),
                                container.read(outboxServiceProvider), [localId, first = true]() mutable {
                                    const bool isFirst = std::exchange(first, false);
                                    return isFirst ? localId : platform::core::newUuidV4();
                                });
        // The triggers refuse a day's row under an id other than localId. The repository can thus
        // write the day under its own id, but fails when it goes to store the backend's row under
        // the backend's id. That is the moment wanted here: the backend has the day, and only the
        // local copy goes wrong.
        if (c.failLocalCopy)
            runTask(database(scope).database().run([localId](platform::sqlite::Connection &db) {
                for (const char *event : {"INSERT", "UPDATE"})
                    db.execute(QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE %1 ON daily_logs_cache WHEN NEW.id <> "
                                              "'%2' BEGIN SELECT RAISE(ABORT, 'disk full'); END")
                                   .arg(QLatin1String(event), localId));
            }));
        // The hook runs once the backend has answered, so the row is already stored when the body
        // is replaced. Changes of a day are recognised by isDayChange and entries by a POST to
        // their table; in the bottle case the mark before it keeps its true answer.
        if (!c.answer.isEmpty())
            transport->rewrite = [&c, &tableOf](const auto &request, auto &response) {
                if (c.table == 0 ? RewritingTransport::isDayChange(request)
                                 : RewritingTransport::isTable(request, "POST", tableOf[c.table]))
                    response.body = c.answer;
            };
        LogCapture log;
        if (c.table == 0) {
            const DailyLog saved = runTask(repo.markPresent(fresh.first, fresh.school.classId, fresh.date,
                                                            fresh.school.id, std::nullopt))
                                       .log;
            EXPECT_TRUE(saved.isPresent());
            EXPECT_EQ(saved.childId(), fresh.first);
            EXPECT_EQ(serviceRows("daily_logs", "child_id=eq." + fresh.first).size(), 1);
        } else {
            const DailyLog present = runTask(repo.markPresent(fresh.first, fresh.school.classId, fresh.date,
                                                              fresh.school.id, std::nullopt))
                                         .log;
            const MilkEntry bottle = runTask(repo.addMilkEntry(fresh.first, present.id(), at(fresh.date, 9, 30), 80,
                                                               MilkSource::breast, std::nullopt));
            EXPECT_EQ(bottle.amountMl(), 80);
            const QJsonArray stored = serviceRows("milk_entries", "child_id=eq." + fresh.first);
            ASSERT_EQ(stored.size(), 1);
            EXPECT_EQ(stored.at(0)["id"].toString(), bottle.id());
            EXPECT_EQ(runTask(database(scope).milkEntriesCache().select()).size(), 1u) << "the local row stays";
        }
        EXPECT_TRUE(pendingOperations(scope).empty()) << "nothing is sent twice";
        // One line per write whose answer or copy failed. In the bottle case that is the bottle
        // alone, since the mark went through untouched. The failure is logged and not thrown,
        // because a caller told of an error would be likely to make the same entry again.
        EXPECT_EQ(
            log.linesStartingWith(QStringLiteral("[DailyLog] stored, but its answer or local copy failed: ")).size(),
            c.logged);
    }
}

// Entries deleted on another device stay deleted: an entry sent from here and
// gone from the backend is forgotten; one whose deletion waits in the outbox
// is not shown again; one whose insert waits is.
TEST(DailyLogRepository, AnOnlineReadDropsEntriesDeletedElsewhere)
{
    const Day day = freshDay();
    const QString logId = storeEmptyLog(day);
    auto online = signedInScope(day);
    auto repo = repository(*online);
    const SleepEntry gone = runTask(
        repo.startSleepAtTime(day.first, logId, at(day.date, 9, 0), at(day.date, 10, 0), std::nullopt));
    const NappyEntry deleting = runTask(
        repo.addNappyEntry(day.first, logId, at(day.date, 9, 30), NappyType::wet, std::nullopt));
    // Removes the nap on the backend only. Its local row stays, with no operation waiting for it,
    // and that combination is how the read tells an entry deleted elsewhere from one that has not
    // been sent.
    serviceRequest("DELETE", QStringLiteral("/rest/v1/sleep_entries?id=eq.") + gone.id());
    const AppTestScope::Options offlineSetup = offlineOptions(*online);
    QString waiting;
    {
        // Opened on the same stores while the online scope is still there, so what is queued here
        // is seen by the read through the first repository further down.
        AppTestScope offline(offlineSetup);
        auto cut = repository(offline);
        runTask(cut.deleteNappyEntry(deleting.id()));
        waiting = runTask(
                      cut.addMilkEntry(day.first, logId, at(day.date, 10, 0), 90, MilkSource::formula, std::nullopt))
                      .id();
    }
    ASSERT_EQ(serviceRows(QStringLiteral("nappy_entries"), QStringLiteral("id=eq.") + deleting.id()).size(), 1)
        << "the deletion still waits";

    // The read weighs three entries. The nap is in the cache but neither on the backend nor
    // queued, so it goes. The nappy is still on the backend, but its deletion is queued, so it is
    // hidden. The bottle is missing on the backend, but its insert is queued, so it stays.
    const QList<DailyLog> logs = runTask(repo.getLogsForClass(day.school.classId, day.date));
    const DailyLog *log = logOf(logs, day.first);
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(log->sleepEntries().isEmpty()) << "deleted elsewhere";
    EXPECT_TRUE(log->nappyEntries().isEmpty()) << "deleted here, not sent yet";
    EXPECT_EQ(idsOf(log->milkEntries()), QStringList{waiting}) << "added here, not sent yet";
    EXPECT_TRUE(runTask(database(*online).sleepEntriesCache().select()).empty()) << "the local row is forgotten";

    online.reset();
    AppTestScope offline(offlineSetup);
    // Offline there is no backend to compare with, so the nap would come back if the online read
    // had only left it out of its answer and kept the local row.
    const QList<DailyLog> cached = runTask(repository(offline).getLogsForClass(day.school.classId, day.date));
    ASSERT_NE(logOf(cached, day.first), nullptr);
    EXPECT_TRUE(logOf(cached, day.first)->sleepEntries().isEmpty());
}

// The backend answers the read while a deletion and an insert still wait; the
// drain sends both before the answer is sorted out.
TEST(DailyLogRepository, EntryWritesSentWhileTheReadIsAnsweredCountAsWaiting)
{
    const Day day = freshDay();
    const QString logId = storeEmptyLog(day);
    AppTestScope::Options reconnect;
    QString deleted, added;
    {
        auto online = signedInScope(day);
        deleted = runTask(repository(*online).startSleepAtTime(day.first, logId, at(day.date, 9, 0),
                                                               at(day.date, 10, 0), std::nullopt))
                      .id();
        reconnect = offlineOptions(*online);
    }
    {
        AppTestScope offline(reconnect);
        auto cut = repository(offline);
        runTask(cut.deleteSleepEntry(deleted));
        added = runTask(cut.addNappyEntry(day.first, logId, at(day.date, 11, 0), NappyType::wet, std::nullopt)).id();
    }
    auto transport = std::make_shared<RewritingTransport>();
    reconnect.url = QUrl();
    reconnect.transport = transport;
    AppTestScope scope(reconnect);
    auto worker = idleWorker(scope);
    bool drained = false;
    // Runs when the backend has answered the read of the days but the repository has not seen the
    // answer yet. Draining here empties the queue in between, so the answer is older than the
    // outbox the repository finds afterwards.
    transport->rewrite = [&](const platform::backend::HttpRequest &request, platform::backend::HttpResponse &) {
        if (drained || !RewritingTransport::isTable(request, "GET", QStringLiteral("daily_logs")))
            return;
        // Set before the drain starts, as the drain's own requests pass through the same hook and
        // a read of the days among them would start another drain inside the first.
        drained = true;
        runTask(worker->drain());
    };

    // By the time the answer is sorted out nothing waits, and it still holds the nap and lacks the
    // nappy. Looking at the queue only now would bring back the deleted nap and drop the new
    // nappy. The read must go by what was waiting when it asked.
    const QList<DailyLog> logs = runTask(repository(scope).getLogsForClass(day.school.classId, day.date));
    ASSERT_TRUE(drained);
    ASSERT_TRUE(pendingOperations(scope).empty());
    ASSERT_TRUE(serviceRows(QStringLiteral("sleep_entries"), QStringLiteral("id=eq.") + deleted).isEmpty());
    ASSERT_EQ(serviceRows(QStringLiteral("nappy_entries"), QStringLiteral("id=eq.") + added).size(), 1);
    const DailyLog *log = logOf(logs, day.first);
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(log->sleepEntries().isEmpty()) << "its deletion waited when the backend was asked";
    EXPECT_EQ(idsOf(log->nappyEntries()), QStringList{added}) << "its insert waited when the backend was asked";
    EXPECT_EQ(runTask(database(scope).nappyEntriesCache().select()).size(), 1u) << "the sent entry keeps its local row";
}

// A mark or first save that waits in the queue while another device stores
// the child's arrival: the drain lays none of this device's arrival, no empty
// mood, and no mood chosen in the editor over it.
TEST(DailyLogRepository, QueuedArrivalsLeaveWhatAnotherDeviceStored)
{
    struct Case {
        const char *what;
        // Queues this device's write; the scope is offline when offline is set.
        std::function<void(AppTestScope &, const Day &)> queue;
        bool offline;
        // What else the write stored besides the presence.
        QJsonObject also;
        // The mood stored at the end: another device's.
        QString mood = QStringLiteral("happy");
    };
    // The editor's first save, opened on a list that showed no log.
    const auto firstSave = [](AppTestScope &scope, const Day &day, std::optional<ArrivalMood> mood) {
        QJsonObject fields{{"teacher_note", "Queued note"}};
        if (mood)
            fields.insert("arrival_mood", wireString(*mood));
        runTask(
            repository(scope).changeDay(newDayChange(day.first, day.school.classId, day.date, day.school.id, fields)));
    };
    const auto mark = [](AppTestScope &scope, const Day &day) {
        runTask(repository(scope).markPresent(day.first, day.school.classId, day.date, day.school.id, std::nullopt));
    };
    const Case cases[] = {
        {"a mark, queued offline", mark, true, {}},
        {"the editor's first save, queued offline",
         [&firstSave](AppTestScope &scope, const Day &day) { firstSave(scope, day, std::nullopt); },
         true,
         {{"teacher_note", "Queued note"}}},
        {"the editor's first save with a chosen mood, queued offline",
         [&firstSave](AppTestScope &scope, const Day &day) { firstSave(scope, day, ArrivalMood::upset); },
         true,
         {{"teacher_note", "Queued note"}}},
        {"the editor's first save with a chosen mood, queued when its write failed",
         [&firstSave](AppTestScope &scope, const Day &day) { firstSave(scope, day, ArrivalMood::upset); },
         false,
         {{"teacher_note", "Queued note"}}},
        {"a mark, queued when its write failed", mark, false, {}},
        {"a whole mark queued by the previous version",
         [](AppTestScope &scope, const Day &day) {
             // Unlike the payloads the repository queues, this one has no from key and gives the
             // mood as null instead of leaving it out. The drain therefore cannot compare it with
             // an earlier state, and still must not lay its time or its empty mood over an arrival
             // that is already stored.
             const QJsonObject whole{
                 {"child_id", day.first},
                 {"school_id", day.school.id},
                 {"class_id", day.school.classId},
                 {"log_date", formatDate(day.date)},
                 {"is_present", true},
                 {"arrival_time", platform::core::formatInstant(QDateTime::currentDateTime())},
                 {"arrival_mood", QJsonValue(QJsonValue::Null)},
             };
             runTask(scope.container()
                         .read(outboxServiceProvider)
                         ->enqueue(QStringLiteral("daily_log"), QStringLiteral("upsert"), platform::core::newUuidV4(),
                                   whole));
         },
         false,
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Day day = freshDay();
        AppTestScope::Options offline = offlineOptions(*signedInScope(day));
        AppTestScope::Options online = offline;
        online.url = QUrl();
        auto transport = std::make_shared<RewritingTransport>();
        online.transport = transport;
        if (c.offline) {
            AppTestScope scope(offline);
            c.queue(scope, day);
        } else {
            // Its write finds no answer, nor does the read back.
            AppTestScope scope(online);
            // Replies in place of the backend: a 503 for the write and for requests to the table
            // of the days, so that the repository can neither store the change nor find out
            // whether it was stored. Returning nullopt lets other requests go on to the backend.
            transport->answer =
                [](const platform::backend::HttpRequest &request) -> std::optional<platform::backend::HttpResponse> {
                if (RewritingTransport::isDayChange(request) ||
                    request.url.path().endsWith(QLatin1String("/daily_logs")))
                    return RewritingTransport::jsonResponse(503, "");
                return std::nullopt;
            };
            c.queue(scope, day);
            // The transport is shared with the scope opened below, so the hook has to go before
            // the drain, or the queued write would meet the same 503 again.
            transport->answer = {};
        }
        // The reception desk stores the child's arrival meanwhile.
        const QDateTime quarterTo8(day.date, QTime(7, 45));
        // Stored after this device's write was queued and before the drain. Of an arrival taken
        // here just now with the mood upset and one from 7:45 with happy, the second is on the
        // backend first and stays; a note that only this device wrote still lands.
        storeElsewhere(day,
                       {{"is_present", true},
                        {"arrival_time", platform::core::formatInstant(quarterTo8)},
                        {"arrival_mood", "happy"}});

        AppTestScope scope(online);
        ASSERT_FALSE(pendingOperations(scope).empty());
        drainOnce(scope);
        EXPECT_TRUE(pendingOperations(scope).empty());

        const QJsonArray rows = serviceRows("daily_logs", "child_id=eq." + day.first);
        ASSERT_EQ(rows.size(), 1);
        const QJsonObject row = rows.at(0).toObject();
        EXPECT_TRUE(row["is_present"].toBool());
        // Compared as points in time, since the same instant can be written in more than one way,
        // for instance with another offset or number of decimals.
        EXPECT_EQ(platform::core::parseInstant(row["arrival_time"].toString()), quarterTo8);
        EXPECT_EQ(row["arrival_mood"].toString(), c.mood);
        for (auto it = c.also.constBegin(); it != c.also.constEnd(); ++it)
            EXPECT_EQ(row[it.key()], it.value()) << it.key().toStdString();
    }
}

// Online, a day another device makes after this device showed it without one
// and before its write keeps what that device stored in every field both
// changed: the arrival, its mood; the answer is the day as stored and names
// what stayed.
TEST(DailyLogRepository, ADayMadeElsewhereBeforeTheWriteKeepsItsFields)
{
    struct Case {
        const char *what;
        std::function<DailyLogRepository::DayWrite(DailyLogRepository &, const Day &)> write;
        QJsonObject also; // stored from this device's write
        QStringList kept; // fields told as kept, arrival time aside
    };
    const Case cases[] = {
        {"a mark",
         [](DailyLogRepository &repo, const Day &day) {
             return runTask(repo.markPresent(day.first, day.school.classId, day.date, day.school.id, std::nullopt));
         },
         {},
         {}},
        {"the editor's first save with a chosen mood",
         [](DailyLogRepository &repo, const Day &day) {
             return runTask(repo.changeDay(newDayChange(day.first, day.school.classId, day.date, day.school.id,
                                                        {{"teacher_note", "Saved note"}, {"arrival_mood", "upset"}})));
         },
         {{"teacher_note", "Saved note"}},
         {"arrival_mood"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Day day = freshDay();
        AppTestScope::Options options = offlineOptions(*signedInScope(day));
        options.url = QUrl();
        auto transport = std::make_shared<RewritingTransport>();
        options.transport = transport;
        AppTestScope scope(options);

        const QDateTime quarterTo8(day.date, QTime(7, 45));
        int writes = 0;
        // The hook serves as a signal for the moment just before the write arrives. It stores the
        // other device's arrival and returns nullopt, so the write itself goes on and meets a day
        // that this device believed did not exist.
        transport->answer =
            [&](const platform::backend::HttpRequest &request) -> std::optional<platform::backend::HttpResponse> {
            // The counter goes up only for changes of a day, because the test before it ends the
            // condition early for other requests. The arrival is stored once, so a second attempt
            // by the repository would find the day as the first left it.
            if (!RewritingTransport::isDayChange(request) || ++writes != 1)
                return std::nullopt;
            // The reception desk marks the child just before the write arrives.
            storeElsewhere(day,
                           {{"is_present", true},
                            {"arrival_time", platform::core::formatInstant(quarterTo8)},
                            {"arrival_mood", "happy"}});
            return std::nullopt;
        };
        DailyLogRepository repo = repository(scope);
        const DailyLogRepository::DayWrite written = c.write(repo, day);
        transport->answer = {};

        const QJsonArray rows = serviceRows("daily_logs", "child_id=eq." + day.first);
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(platform::core::parseInstant(rows.at(0)["arrival_time"].toString()), quarterTo8);
        EXPECT_EQ(rows.at(0)["arrival_mood"].toString(), "happy");
        EXPECT_TRUE(rows.at(0)["is_present"].toBool());
        for (auto it = c.also.constBegin(); it != c.also.constEnd(); ++it)
            EXPECT_EQ(rows.at(0)[it.key()], it.value()) << it.key().toStdString();
        // Had the repository answered with what it sent, the screen would show the current time
        // and the chosen mood, while the backend holds 7:45 and happy.
        EXPECT_EQ(written.log.arrivalTime(), quarterTo8) << "the answer is the day as stored";
        EXPECT_EQ(written.log.arrivalMood(), ArrivalMood::happy);
        // Tells the caller which choices did not land, so that the teacher can be told. The mark
        // chose only presence and time, so nothing is left in its list once the time is set aside;
        // the save chose upset, which gave way to happy.
        EXPECT_EQ(dayChoices(written.kept).keys(), c.kept);
        EXPECT_FALSE(written.queued);
        EXPECT_TRUE(pendingOperations(scope).empty());
    }
}

// The fields an editor's save sends on their own (the arrival mood chosen, an
// absence) go only onto a day that still holds what the editor was opened
// with, from the queue and at once: a value another device stored after the
// edit was made stays, and is answered; with nothing stored since, the edit
// lands.
TEST(DailyLogRepository, AnEditsOwnFieldsLandOnlyOverWhatItWasOpenedWith)
{
    using Save = std::function<DailyLog(DailyLogRepository &, const Day &, const std::optional<DailyLog> &opened)>;
    // Makes a save out of a mood and further fields. The returned function outlives this call, so
    // the fields are copied into it; the mood is kept as a bare pointer, which is fine for the
    // string literals passed here.
    const auto chooseMood = [](const char *mood, QJsonObject also = {}) -> Save {
        return [mood, also](DailyLogRepository &repo, const Day &day, const std::optional<DailyLog> &opened) {
            return saveMood(repo, day, opened, mood, also);
        };
    };
    const Save absent = &saveAbsent;
    const auto arrival = [](const Day &day) {
        return QJsonObject{{"is_present", true},
                           {"arrival_time", platform::core::formatInstant(QDateTime(day.date, QTime(7, 45)))},
                           {"arrival_mood", "tired"}};
    };
    struct Case {
        const char *what;
        QJsonObject opened; // stored when the editor opened; empty: no log
        Save save;
        std::function<QJsonObject(const Day &)> elsewhere; // stored after the edit; none: nothing
        bool queued;
        QJsonObject stored; // at the end
    };
    // The rule behind the cases, for an editor opened on happy that chooses upset: if the row
    // still holds happy, upset is stored; if it holds tired, tired stays. It applies field by
    // field, so in the third case the mood from elsewhere stays while the note of the same save
    // lands. With no log at the start, an absence lands only if none was made since.
    const Case cases[] = {
        {"a mood changed, queued; another mood stored since",
         {{"is_present", true}, {"arrival_mood", "happy"}},
         chooseMood("upset"),
         [](const Day &) {
             return QJsonObject{{"arrival_mood", "tired"}};
         },
         true,
         {{"arrival_mood", "tired"}}},
        {"a mood changed, queued; nothing stored since",
         {{"is_present", true}, {"arrival_mood", "happy"}},
         chooseMood("upset"),
         {},
         true,
         {{"arrival_mood", "upset"}}},
        {"a mood chosen on a day without one, queued; another device's arrival since",
         {{"is_present", true}},
         chooseMood("upset", {{"teacher_note", "Queued note"}}),
         arrival,
         true,
         {{"arrival_mood", "tired"}, {"teacher_note", "Queued note"}}},
        {"a mood chosen on a day without one, queued; only a note stored since",
         {{"is_present", true}},
         chooseMood("upset"),
         [](const Day &) {
             return QJsonObject{{"teacher_note", "Elsewhere"}};
         },
         true,
         {{"arrival_mood", "upset"}, {"teacher_note", "Elsewhere"}}},
        {"a mood changed, sent at once; another mood stored while the editor was open",
         {{"is_present", true}, {"arrival_mood", "happy"}},
         chooseMood("upset"),
         [](const Day &) {
             return QJsonObject{{"arrival_mood", "tired"}};
         },
         false,
         {{"arrival_mood", "tired"}}},
        {"absent from a day without a log, queued; marked present elsewhere since",
         {},
         absent,
         arrival,
         true,
         {{"is_present", true}, {"arrival_mood", "tired"}}},
        {"absent from a day without a log, queued; nothing stored since",
         {},
         absent,
         {},
         true,
         {{"is_present", false}}},
        {"absent from a day without a log, sent at once; marked present while the editor was open",
         {},
         absent,
         arrival,
         false,
         {{"is_present", true}, {"arrival_mood", "tired"}}},
        {"absent from a present day, queued; nothing stored since",
         {{"is_present", true}, {"arrival_mood", "happy"}},
         absent,
         {},
         true,
         {{"is_present", false}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Day day = freshDay();
        if (!c.opened.isEmpty())
            storeElsewhere(day, c.opened);
        AppTestScope::Options offline = offlineOptions(*signedInScope(day));
        AppTestScope::Options online = offline;
        online.url = QUrl();
        // Listed before anything is stored elsewhere, so this is the day as the editor found it.
        // From here on it is deliberately left as it is, even when the backend moves on.
        const std::optional<DailyLog> opened = listedDay(online, day);
        ASSERT_EQ(opened.has_value(), !c.opened.isEmpty());
        const auto meanwhile = [&] {
            if (c.elsewhere)
                storeElsewhere(day, c.elsewhere(day));
        };
        std::optional<DailyLog> answered;
        // Both ways put the other device's write between opening and sending. A queued save is
        // made first, then the other device stores, then the drain sends. A direct save comes
        // after the other device, but with the old opened day, as from an editor that stayed open.
        if (c.queued) {
            {
                AppTestScope scope(offline);
                DailyLogRepository repo = repository(scope);
                c.save(repo, day, opened);
                ASSERT_FALSE(pendingOperations(scope).empty());
            }
            meanwhile();
            AppTestScope scope(online);
            drainOnce(scope);
            EXPECT_TRUE(pendingOperations(scope).empty());
        } else {
            meanwhile();
            AppTestScope scope(online);
            DailyLogRepository repo = repository(scope);
            answered = c.save(repo, day, opened);
            EXPECT_TRUE(pendingOperations(scope).empty());
        }

        const QJsonArray rows = serviceRows("daily_logs", "child_id=eq." + day.first);
        ASSERT_EQ(rows.size(), 1);
        const QJsonObject row = rows.at(0).toObject();
        // Checks only the columns named in the case; the others may hold anything.
        for (auto it = c.stored.constBegin(); it != c.stored.constEnd(); ++it)
            EXPECT_EQ(row[it.key()], it.value()) << it.key().toStdString();
        // Only a direct save can answer with the final state. A queued one answers before the
        // other device has stored its value, so there is nothing to compare.
        if (answered) {
            const QJsonObject shown = answered->toUpsertMap();
            for (auto it = c.stored.constBegin(); it != c.stored.constEnd(); ++it)
                EXPECT_EQ(shown[it.key()], it.value()) << "answered " << it.key().toStdString();
        }
    }
}

// A mood queued on its own by the previous version carries nothing to wait
// for: the drain lays it as that version would have.
TEST(DailyLogRepository, AMoodQueuedByThePreviousVersionIsLaidAsItWas)
{
    const Day day = freshDay();
    const QString logId = storeEmptyLog(day);
    AppTestScope scope;
    signIn(scope, day.school.admin);
    // The payload has no from key. The row holds tired when the drain comes, yet upset is stored,
    // where the same mood queued with the value it was chosen over would have given way.
    const QJsonObject mood{{"child_id", day.first},
                           {"school_id", day.school.id},
                           {"class_id", day.school.classId},
                           {"log_date", formatDate(day.date)},
                           {"arrival_mood", "upset"}};
    runTask(scope.container()
                .read(outboxServiceProvider)
                ->enqueue(QStringLiteral("daily_log"), QStringLiteral("upsert"), logId, mood));
    storeElsewhere(day, {{"arrival_mood", "tired"}});
    drainOnce(scope);
    EXPECT_TRUE(pendingOperations(scope).empty());
    EXPECT_EQ(serviceRows("daily_logs", "child_id=eq." + day.first).at(0)["arrival_mood"].toString(), "upset");
}

namespace {

// Packs the transport into options in a single expression, so that a struct can build its scope in
// a member initializer.
AppTestScope::Options overTransport(std::shared_ptr<platform::backend::HttpTransport> transport)
{
    AppTestScope::Options options;
    options.transport = std::move(transport);
    return options;
}

// Signed in over a transport whose answers a test rewrites, with the first
// child's day as the class's list shows it.
struct RewrittenScope {
    // Must stay declared before scope: members are initialized in the order of their declaration,
    // and the scope is built from this pointer. The test keeps its own hold on the transport to
    // set and clear hooks while the scope uses it.
    std::shared_ptr<RewritingTransport> transport = std::make_shared<RewritingTransport>();
    AppTestScope scope{overTransport(transport)};
    // Empty when the list has no log for the child, which is the right day to pass for a first
    // mark.
    std::optional<DailyLog> shown;

    // Signing in and listing happen before a hook is set, so both get the backend's true answers
    // and shown is the day as really stored.
    explicit RewrittenScope(const Day &day)
    {
        signIn(scope, day.school.admin);
        const QList<DailyLog> listed = runTask(repository(scope).getLogsForClass(day.school.classId, day.date));
        if (const DailyLog *log = logOf(listed, day.first))
            shown = *log;
    }
    // From now on the backend's answers to the writes of the day arrive as body.
    void answerWrites(const QByteArray &body)
    {
        // Replaces just the body and leaves the status as the backend gave it: to the repository
        // the write looks successful but its answer makes no sense. The body is captured by value,
        // since the hook runs after this function has returned. Setting it drops a rewrite hook
        // set earlier.
        transport->rewrite = [body](const platform::backend::HttpRequest &request,
                                    platform::backend::HttpResponse &response) {
            if (RewritingTransport::isDayChange(request))
                response.body = body;
        };
    }
};

} // namespace

// A write the backend stored with an answer that cannot be read is answered
// by the day read back: what another device stored shows with it.
TEST(DailyLogRepository, AWriteWhoseAnswerCannotBeReadIsAnsweredByTheDayReadBack)
{
    const Day day = freshDay();
    // The absence is part of what this device shows, so the mark is a real change. The note is
    // there to be found in the answer.
    storeElsewhere(day, {{"is_present", false}, {"teacher_note", "Elsewhere"}});
    RewrittenScope rewritten(day);
    ASSERT_TRUE(rewritten.shown.has_value());
    AppTestScope &scope = rewritten.scope;
    const DailyLog shown = *rewritten.shown;
    rewritten.answerWrites("<html>stored</html>");
    // The write itself got through and only its answer is spoiled. Reads are left alone, so the
    // repository can fetch the day and answer with it. The log then has the presence and arrival
    // time from the mark, together with the note from the other device.
    const DailyLog marked =
        runTask(repository(scope).markPresent(day.first, day.school.classId, day.date, day.school.id, shown)).log;
    EXPECT_TRUE(marked.isPresent());
    EXPECT_EQ(marked.teacherNote().value_or(QString()), "Elsewhere");
    EXPECT_TRUE(marked.arrivalTime().has_value());
    EXPECT_TRUE(pendingOperations(scope).empty());
}

// A change answered by something on the way with a page the backend never
// wrote, the day read back without it, was not stored: it is queued and goes
// with the next drain, instead of being answered as saved.
TEST(DailyLogRepository, AChangeAnsweredByAPageAndNotStoredIsQueuedNotAnsweredAsStored)
{
    const Day day = freshDay();
    storeElsewhere(day, {{"is_present", true}});
    RewrittenScope rewritten(day);
    ASSERT_TRUE(rewritten.shown.has_value());
    AppTestScope &scope = rewritten.scope;
    const DailyLog shown = *rewritten.shown;
    // The write never reaches the backend: a portal answers it.
    rewritten.transport->answer =
        [](const platform::backend::HttpRequest &request) -> std::optional<platform::backend::HttpResponse> {
        if (!RewritingTransport::isDayChange(request))
            return std::nullopt;
        platform::backend::HttpResponse page;
        page.status = 200;
        page.body = "<html>Sign in to the network</html>";
        return page;
    };
    const DayChange note = editChange(day.first, day.school.classId, day.date, day.school.id, shown,
                                      {{"teacher_note", "Painted"}});
    const DailyLogRepository::DayWrite written = runTask(repository(scope).changeDay(note));
    EXPECT_TRUE(written.queued);
    EXPECT_EQ(written.log.teacherNote().value_or(QString()), "Painted");
    EXPECT_EQ(pendingOperations(scope).size(), 1u);
    // Confirms that the backend was not touched, so the note found after the drain can only have
    // come from the queue.
    EXPECT_TRUE(serviceRows("daily_logs", "child_id=eq." + day.first).at(0)["teacher_note"].isNull());

    rewritten.transport->answer = {};
    drainOnce(scope);
    EXPECT_TRUE(pendingOperations(scope).empty());
    EXPECT_EQ(serviceRows("daily_logs", "child_id=eq." + day.first).at(0)["teacher_note"].toString(), "Painted");
}

// Something on the way refusing one child's day with a page, in a write of
// the class: the days are queued and a drain goes at once, so the other
// child's day is stored without a connection change or a tap on the banner,
// and the refusal is counted on the one refused.
TEST(DailyLogRepository, AClassWriteRefusedOnTheWayForOneChildStoresTheOthersAtOnce)
{
    const Day day = freshDay();
    RewrittenScope rewritten(day);
    AppTestScope &scope = rewritten.scope;
    // The child's id as it appears in a request body. The hook refuses a change of a day that
    // contains it, so the write for the whole class fails because of one child, while a request
    // for the second child alone passes.
    const QByteArray filtered = day.first.toUtf8();
    rewritten.transport->answer =
        [filtered](const platform::backend::HttpRequest &request) -> std::optional<platform::backend::HttpResponse> {
        if (!RewritingTransport::isDayChange(request) || !request.body.contains(filtered))
            return std::nullopt;
        platform::backend::HttpResponse page;
        page.status = 403;
        page.body = "<html>Blocked by the school's filter</html>";
        return page;
    };
    auto &container = scope.container();
    auto worker = idleWorker(scope);
    DailyLogRepository repo(scope.client(), container.read(appDatabaseProvider), container.read(outboxServiceProvider),
                            {}, [worker] { return worker->drainBeforeWrite(); });
    const QList<DailyLogRepository::Marking> children{{day.first, std::nullopt}, {day.second, std::nullopt}};
    const QList<DailyLogRepository::Marked> marked = runTask(
        repo.markAllPresent(day.school.classId, day.date, day.school.id, children));
    ASSERT_EQ(marked.size(), 2);
    // The first child's day is answered as queued and not as failed: a page with status 403 comes
    // from something on the way and is no refusal by the backend itself.
    EXPECT_TRUE(marked.at(0).written && marked.at(0).written->queued);
    // The drain that the class write sets off can still be running when markAllPresent has
    // answered. Waiting this way keeps the event loop going so that the drain can get on; after 30
    // seconds the check fails.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !worker->running(); }, 30000));

    const QJsonArray second = serviceRows("daily_logs", "child_id=eq." + day.second);
    ASSERT_EQ(second.size(), 1) << "the other child's day waited";
    EXPECT_TRUE(second.at(0)["is_present"].toBool());
    EXPECT_TRUE(serviceRows("daily_logs", "child_id=eq." + day.first).isEmpty());
    const std::vector<PendingOperation> pending = pendingOperations(scope);
    ASSERT_EQ(pending.size(), 1u);
    // The count starts with the drain, which sends each day on its own. The write of the class is
    // not counted as an attempt, so one refusal gives 1, well short of being set aside.
    EXPECT_EQ(pending.at(0).attemptCount, 1);
    EXPECT_FALSE(pending.at(0).deadLettered);
}

// A mark stored whose answer and day read back could not be read leaves a
// local day only this device has; an entry added to it sends that day first,
// as a change over no log: what another device stored since stays.
TEST(DailyLogRepository, ADayKeptOnlyHereGoesBeforeItsEntryWithoutLayingItselfOverAnotherDevice)
{
    const Day day = freshDay();
    RewrittenScope rewritten(day);
    ASSERT_FALSE(rewritten.shown.has_value());
    AppTestScope &scope = rewritten.scope;
    // The mark's write and every read after it are answered unreadably.
    bool written = false;
    rewritten.transport->rewrite = [&written](const platform::backend::HttpRequest &request,
                                              platform::backend::HttpResponse &response) {
        written = written || RewritingTransport::isDayChange(request);
        if (written &&
            (RewritingTransport::isDayChange(request) || request.url.path().endsWith(QStringLiteral("/daily_logs"))))
            response.body = "[{\"id\": ";
    };
    const DailyLog marked = runTask(repository(scope).markPresent(day.first, day.school.classId, day.date,
                                                                  day.school.id, std::nullopt))
                                .log;
    rewritten.transport->rewrite = {};
    ASSERT_TRUE(serviceRows("daily_logs", "child_id=eq." + day.first).at(0)["is_present"].toBool());
    // The mark counts as stored although nothing about it could be read, so it is not queued. The
    // local row keeps the id made on this device, which the backend has never seen.
    ASSERT_TRUE(pendingOperations(scope).empty());

    // Another device marks the child absent; this one adds a bottle to the
    // day it keeps, which sends that day first.
    storeElsewhere(day, {{"is_present", false}});
    auto &container = scope.container();
    auto worker = idleWorker(scope);
    DailyLogRepository repo(scope.client(), container.read(appDatabaseProvider), container.read(outboxServiceProvider),
                            {}, [worker] { return worker->drainBeforeWrite(); });
    // The bottle refers to the local id, so the day has to go ahead of it to find the log's id on
    // the backend. The day is sent as made over no log; the backend already has one, now with an
    // absence, and that stays. Sent as a plain overwrite, the kept day would mark the child
    // present again.
    runTask(repo.addMilkEntry(day.first, marked.id(), at(day.date, 10, 0), 120, MilkSource::formula, std::nullopt));
    runTask(worker->drain());

    EXPECT_TRUE(pendingOperations(scope).empty());
    const QJsonArray logs = serviceRows("daily_logs", "child_id=eq." + day.first);
    ASSERT_EQ(logs.size(), 1);
    EXPECT_FALSE(logs.at(0)["is_present"].toBool()) << "the other device's absence stays";
    const QJsonArray bottles = serviceRows("milk_entries", "child_id=eq." + day.first);
    ASSERT_EQ(bottles.size(), 1);
    EXPECT_EQ(bottles.at(0)["daily_log_id"], logs.at(0)["id"]);
}

// An editor's own field stored at once whose answer is lost on the way: the
// save answers what was chosen, and a value another device stores after it
// stays, the starting value stored again too. The day read back tells that
// the field landed; when it cannot be read the field is queued, and finds
// the day holding it or a later value.
TEST(DailyLogRepository, AnEditStoredWithItsAnswerLostIsShownAndNotSentAgainOverALaterValue)
{
    using Save = std::function<DailyLog(DailyLogRepository &, const Day &, const std::optional<DailyLog> &opened)>;
    const auto chooseMood = [](const char *mood) -> Save {
        return [mood](DailyLogRepository &repo, const Day &day, const std::optional<DailyLog> &opened) {
            return saveMood(repo, day, opened, mood);
        };
    };
    const Save absent = &saveAbsent;
    // answered is checked right after the save, stored only after a further drain. They differ
    // where another device stores something in between: the save correctly answers upset, and the
    // row ends as happy.
    struct Case {
        const char *what;
        QJsonObject opened; // stored when the editor opened
        Save save;
        bool readBackFails;
        QJsonObject answered; // what the save answers
        QJsonObject elsewhere; // stored after the lost answer; empty: nothing
        QJsonObject stored; // at the end
    };
    const Case cases[] = {
        {"a mood chosen on a day without one",
         {{"is_present", true}},
         chooseMood("upset"),
         false,
         {{"arrival_mood", "upset"}},
         {},
         {{"arrival_mood", "upset"}}},
        {"a mood changed; the first mood stored again elsewhere after it",
         {{"is_present", true}, {"arrival_mood", "happy"}},
         chooseMood("upset"),
         false,
         {{"arrival_mood", "upset"}},
         {{"arrival_mood", "happy"}},
         {{"arrival_mood", "happy"}}},
        {"absent from a present day; marked present again elsewhere after it",
         {{"is_present", true}},
         absent,
         false,
         {{"is_present", false}},
         {{"is_present", true}},
         {{"is_present", true}}},
        {"a mood changed, not read back",
         {{"is_present", true}, {"arrival_mood", "happy"}},
         chooseMood("upset"),
         true,
         {{"arrival_mood", "upset"}},
         {},
         {{"arrival_mood", "upset"}}},
        {"a mood changed, not read back; another mood stored after it",
         {{"is_present", true}, {"arrival_mood", "happy"}},
         chooseMood("upset"),
         true,
         {{"arrival_mood", "upset"}},
         {{"arrival_mood", "tired"}},
         {{"arrival_mood", "tired"}}},
        {"absent from a present day, not read back",
         {{"is_present", true}},
         absent,
         true,
         {{"is_present", false}},
         {},
         {{"is_present", false}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Day day = freshDay();
        storeElsewhere(day, c.opened);
        AppTestScope::Options options = offlineOptions(*signedInScope(day));
        options.url = QUrl();
        auto transport = std::make_shared<RewritingTransport>();
        options.transport = transport;
        AppTestScope scope(options);
        DailyLogRepository repo = repository(scope);
        const QList<DailyLog> listed = runTask(repo.getLogsForClass(day.school.classId, day.date));
        const DailyLog *opened = logOf(listed, day.first);
        ASSERT_NE(opened, nullptr);

        // The field's own write is stored; the gateway loses its answer.
        int lost = 0;
        // Only changes of the day are counted. The first has been stored when its answer is turned
        // into a 504, so the repository cannot tell from the answer whether it landed. A second
        // change would be answered normally but would fail the check that lost is 1.
        transport->rewrite = [&lost](const platform::backend::HttpRequest &request,
                                     platform::backend::HttpResponse &response) {
            if (!RewritingTransport::isDayChange(request) || lost++ > 0)
                return;
            response = RewritingTransport::jsonResponse(504, "");
        };
        // Works together with the hook above: the day can be listed normally until the answer to
        // the write is lost, and from then on reading it back gives a 503 in the cases that ask
        // for it.
        transport->answer =
            [&](const platform::backend::HttpRequest &request) -> std::optional<platform::backend::HttpResponse> {
            if (c.readBackFails && lost > 0 &&
                RewritingTransport::isTable(request, "GET", QStringLiteral("daily_logs")))
                return RewritingTransport::jsonResponse(503, "");
            return std::nullopt;
        };
        const DailyLog answered = c.save(repo, day, *opened);
        transport->rewrite = {};
        transport->answer = {};
        ASSERT_EQ(lost, 1);
        const QJsonObject shown = answered.toUpsertMap();
        for (auto it = c.answered.constBegin(); it != c.answered.constEnd(); ++it)
            EXPECT_EQ(shown[it.key()], it.value()) << "answered " << it.key().toStdString();
        // When the read back shows the chosen value, the change is finished. Queuing it all the
        // same would be harmful: chosen over happy, it would find happy stored again by the other
        // device and lay upset over it. Only when the day cannot be read is the change queued.
        EXPECT_EQ(pendingOperations(scope).empty(), !c.readBackFails) << "read back, nothing waits";

        if (!c.elsewhere.isEmpty())
            storeElsewhere(day, c.elsewhere);
        // Where the change was queued, the drain finds upset on the row, its own value, or tired,
        // a later one. Neither is the happy it was chosen over, so the row keeps what it has and
        // the operation is done.
        drainOnce(scope);
        EXPECT_TRUE(pendingOperations(scope).empty());
        const QJsonArray rows = serviceRows("daily_logs", "child_id=eq." + day.first);
        ASSERT_EQ(rows.size(), 1);
        for (auto it = c.stored.constBegin(); it != c.stored.constEnd(); ++it)
            EXPECT_EQ(rows.at(0)[it.key()], it.value()) << it.key().toStdString();
    }
}

// The drain's send of such a field whose answer is lost: the day read back
// holds it, so it is done with, and the starting value another device
// stores again afterwards stays.
TEST(DailyLogRepository, AQueuedEditWhoseAnswerIsLostIsNotSentAgainOverALaterValue)
{
    struct Case {
        const char *what;
        QJsonObject opened; // stored when the editor opened, and again after the drain
        std::function<DailyLog(DailyLogRepository &, const Day &, const std::optional<DailyLog> &opened)> save;
    };
    const Case cases[] = {
        {"a mood changed",
         {{"is_present", true}, {"arrival_mood", "happy"}},
         [](DailyLogRepository &repo, const Day &day, const std::optional<DailyLog> &opened) {
             return saveMood(repo, day, opened, "upset");
         }},
        {"absent from a present day", {{"is_present", true}}, &saveAbsent},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Day day = freshDay();
        storeElsewhere(day, c.opened);
        AppTestScope::Options offline = offlineOptions(*signedInScope(day));
        AppTestScope::Options online = offline;
        online.url = QUrl();
        auto transport = std::make_shared<RewritingTransport>();
        online.transport = transport;
        const std::optional<DailyLog> opened = listedDay(online, day);
        ASSERT_TRUE(opened.has_value());
        {
            AppTestScope scope(offline);
            DailyLogRepository repo = repository(scope);
            c.save(repo, day, opened);
        }
        AppTestScope scope(online);
        ASSERT_FALSE(pendingOperations(scope).empty());
        int lost = 0;
        transport->rewrite = [&lost](const platform::backend::HttpRequest &request,
                                     platform::backend::HttpResponse &response) {
            // Counts changes of the day and spoils the answer to the first one. The drain must
            // then read the day back itself, and that read is not disturbed here.
            if (RewritingTransport::isDayChange(request) && lost++ == 0)
                response = RewritingTransport::jsonResponse(504, "");
        };
        drainOnce(scope);
        transport->rewrite = {};
        // One change went out during the drain. A second would mean that the drain sent the field
        // again instead of looking at the day.
        EXPECT_EQ(lost, 1);
        EXPECT_TRUE(pendingOperations(scope).empty()) << "read back, it landed";

        // Puts back exactly the values the edit was chosen over, the worst case for an operation
        // left in the queue: its comparison would match and the edit would be stored a second
        // time. The next drain must have nothing to send.
        storeElsewhere(day, c.opened);
        drainOnce(scope);
        const QJsonObject row = serviceRows("daily_logs", "child_id=eq." + day.first).at(0).toObject();
        for (auto it = c.opened.constBegin(); it != c.opened.constEnd(); ++it)
            EXPECT_EQ(row[it.key()], it.value()) << it.key().toStdString();
    }
}

// A queued field that another device's later value kept out leaves no trace
// in the local copy: the day read online, then offline, shows what is stored.
TEST(DailyLogRepository, AQueuedFieldKeptOutByAnotherDeviceLeavesTheLocalCopyAsStored)
{
    struct Case {
        const char *what;
        QJsonObject opened; // stored when the editor opened; empty: no log
        std::function<DailyLog(DailyLogRepository &, const Day &, const std::optional<DailyLog> &opened)> save;
        QJsonObject elsewhere; // stored after the edit, and shown at the end
    };
    const Case cases[] = {
        {"absent from a day without a log", {}, &saveAbsent, {{"is_present", true}}},
        {"a mood chosen on a day without a log",
         {},
         [](DailyLogRepository &repo, const Day &day, const std::optional<DailyLog> &opened) {
             return saveMood(repo, day, opened, "upset");
         },
         {{"is_present", true}, {"arrival_mood", "tired"}}},
        {"a mood changed",
         {{"is_present", true}, {"arrival_mood", "happy"}},
         [](DailyLogRepository &repo, const Day &day, const std::optional<DailyLog> &opened) {
             return saveMood(repo, day, opened, "upset");
         },
         {{"arrival_mood", "tired"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Day day = freshDay();
        if (!c.opened.isEmpty())
            storeElsewhere(day, c.opened);
        AppTestScope::Options offline = offlineOptions(*signedInScope(day));
        AppTestScope::Options online = offline;
        online.url = QUrl();
        const std::optional<DailyLog> opened = listedDay(online, day);
        {
            // The save writes the chosen value into the local copy as well as the queue, so for a
            // while this device shows something that the backend is going to turn down.
            AppTestScope scope(offline);
            DailyLogRepository repo = repository(scope);
            c.save(repo, day, opened);
        }
        storeElsewhere(day, c.elsewhere);
        {
            AppTestScope scope(online);
            drainOnce(scope);
            ASSERT_TRUE(pendingOperations(scope).empty());
            // With the queue empty, no unsent value may be laid over the backend's answer any
            // more. The read should give the other device's value and store it in the local row.
            const QList<DailyLog> listed = runTask(repository(scope).getLogsForClass(day.school.classId, day.date));
            ASSERT_NE(logOf(listed, day.first), nullptr);
            const QJsonObject shown = logOf(listed, day.first)->toUpsertMap();
            for (auto it = c.elsewhere.constBegin(); it != c.elsewhere.constEnd(); ++it)
                EXPECT_EQ(shown[it.key()], it.value()) << "online " << it.key().toStdString();
        }
        // The offline read has only the local copy to go by, so it shows whether the value that
        // was turned down was really replaced there or merely covered by the online answer.
        AppTestScope scope(offline);
        const QList<DailyLog> kept = runTask(repository(scope).getLogsForClass(day.school.classId, day.date));
        ASSERT_NE(logOf(kept, day.first), nullptr);
        const QJsonObject shown = logOf(kept, day.first)->toUpsertMap();
        for (auto it = c.elsewhere.constBegin(); it != c.elsewhere.constEnd(); ++it)
            EXPECT_EQ(shown[it.key()], it.value()) << "offline " << it.key().toStdString();
    }
}
