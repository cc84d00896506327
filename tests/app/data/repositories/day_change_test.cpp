// One rule for every write of a child's day: each field this device changed
// goes where the stored value is still the one its list or editor showed;
// where another device stored something else since, that value stays and the
// user is told. The same at once over a stale list and from the queue.
#include "app/core/db/database_providers.h"
#include "app/core/sync/day_change.h"
#include "app/core/sync/own_day_writes.h"
#include "app/core/sync/sync_notices.h"
#include "app/core/sync/sync_worker.h"
#include "app/data/repositories/daily_log_repository.h"
#include "platform/backend/transient.h"
#include "platform/core/date_time.h"
#include "platform/core/uuid.h"
#include "platform/desktop/fake_connectivity_source.h"
#include "tests/app/data/repositories/repository_test_support.h"
#include "tests/app/support/day_changes.h"
#include "tests/app/support/holding_transport.h"
#include "tests/app/support/outbox_drain.h"
#include "tests/support/run_task.h"

#include <QJsonDocument>
#include <functional>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;
using platform::core::formatDate;

namespace {

struct Day {
    TestSchool school;
    QString child;
    QDate date = QDate::currentDate();
};

Day freshDay()
{
    Day day;
    day.school = freshSchool();
    day.child = addChild(day.school.id, day.school.classId, QStringLiteral("Mia"));
    return day;
}

DailyLogRepository repository(AppTestScope &scope)
{
    auto &container = scope.container();
    return DailyLogRepository(scope.client(), container.read(appDatabaseProvider),
                              container.read(outboxServiceProvider), {}, {}, {}, {},
                              container.read(ownDayWritesProvider));
}

// Stores fields on the child's day as another device does, making the day
// when there is none.
void storeElsewhere(const Day &day, const QJsonObject &fields)
{
    const QJsonArray rows = serviceRows("daily_logs", "child_id=eq." + day.child);
    if (!rows.isEmpty()) {
        serviceRequest("PATCH", "/rest/v1/daily_logs?id=eq." + rows.at(0)["id"].toString(),
                       QJsonDocument(fields).toJson(QJsonDocument::Compact), {{"Content-Type", "application/json"}});
        return;
    }
    QJsonObject row = fields;
    row.insert("child_id", day.child);
    row.insert("school_id", day.school.id);
    row.insert("class_id", day.school.classId);
    row.insert("log_date", formatDate(day.date));
    serviceInsert(QStringLiteral("daily_logs"), row);
}

QJsonObject storedDay(const Day &day)
{
    const QJsonArray rows = serviceRows("daily_logs", "child_id=eq." + day.child);
    return rows.isEmpty() ? QJsonObject() : rows.at(0).toObject();
}

// The child's day as the class's list shows it on this device.
std::optional<DailyLog> listed(AppTestScope &scope, const Day &day)
{
    for (const DailyLog &log : runTask(repository(scope).getLogsForClass(day.school.classId, day.date)))
        if (log.childId() == day.child)
            return log;
    return std::nullopt;
}

QList<KeptNotice> notices(AppTestScope &scope)
{
    return runTask(database(scope).database().run([](platform::sqlite::Connection &c) { return keptNotices(c); }));
}

// A write of one field group from one path, over the day as shown.
using Write = std::function<DailyLogRepository::DayWrite(DailyLogRepository &, const Day &,
                                                         const std::optional<DailyLog> &shown)>;

Write allPresent()
{
    return [](DailyLogRepository &repo, const Day &day, const std::optional<DailyLog> &shown) {
        return runTask(repo.markPresent(day.child, day.school.classId, day.date, day.school.id, shown));
    };
}

Write editorAbsent()
{
    return [](DailyLogRepository &repo, const Day &day, const std::optional<DailyLog> &shown) {
        return runTask(repo.markAbsent(day.child, day.school.classId, day.date, day.school.id, shown));
    };
}

// The editor's save of fields over the day it was opened with (present,
// arriving now, when it opened without a log).
DailyLogRepository::DaySave editorSave(const Day &day, const std::optional<DailyLog> &shown, const QJsonObject &fields)
{
    DailyLogRepository::DaySave save;
    save.childId = day.child;
    save.classId = day.school.classId;
    save.schoolId = day.school.id;
    save.date = day.date;
    save.opened = shown;
    save.change = editChange(day.child, day.school.classId, day.date, day.school.id, shown, fields);
    return save;
}

Write editor(QJsonObject fields)
{
    return [fields](DailyLogRepository &repo, const Day &day, const std::optional<DailyLog> &shown) {
        return runTask(repo.saveDay(editorSave(day, shown, fields)));
    };
}

} // namespace

TEST(DayChange, EveryPathAndFieldLandsOnlyOverWhatItShowedAndTellsWhatStayed)
{
    enum class Meanwhile { SameField, OtherField, Nothing };
    struct Row {
        const char *path;
        const char *group;
        QJsonObject start; // stored when the list was read; empty: no log
        Write write;
        QString field;
        QJsonValue chosen;
        QJsonObject same; // another device's values, the field among them
        bool told = true; // the field kept is one the user chose
    };
    const QString quarterTo8 = platform::core::formatInstant(QDateTime(QDate::currentDate(), QTime(7, 45)));
    const Row rows[] = {
        {"All present",
         "presence",
         {},
         allPresent(),
         "is_present",
         true,
         {{"is_present", false}, {"absence_reason", "Chickenpox – mother phoned"}}},
        {"All present",
         "presence, absent shown",
         {{"is_present", false}},
         allPresent(),
         "is_present",
         true,
         {{"is_present", QJsonValue()}}},
        {"All present",
         "arrival",
         {{"is_present", false}},
         allPresent(),
         "arrival_time",
         QJsonValue(),
         {{"arrival_time", quarterTo8}},
         false},
        {"editor",
         "presence",
         {},
         editorAbsent(),
         "is_present",
         false,
         {{"is_present", true}, {"arrival_time", quarterTo8}}},
        // Made present by "All present", which kept the reason of her absence.
        {"editor",
         "absence, an earlier absence's reason shown",
         {{"is_present", true}, {"absence_reason", "Sick"}},
         editorAbsent(),
         "absence_reason",
         QJsonValue(),
         {{"absence_reason", "Flu - mother phoned"}}},
        {"editor",
         "arrival",
         {},
         editor({}),
         "arrival_time",
         QJsonValue(),
         {{"is_present", true}, {"arrival_time", quarterTo8}},
         false},
        {"editor",
         "mood",
         {{"is_present", true}, {"arrival_mood", "happy"}},
         editor({{"arrival_mood", "upset"}}),
         "arrival_mood",
         "upset",
         {{"arrival_mood", "tired"}}},
        {"editor",
         "meal",
         {{"is_present", true}},
         editor({{"lunch_status", "ate_well"}}),
         "lunch_status",
         "ate_well",
         {{"lunch_status", "ate_none"}, {"lunch_notes", "refused food, see note"}}},
        {"editor",
         "counter",
         {{"is_present", true}, {"potty_pees", 1}},
         editor({{"potty_pees", 2}}),
         "potty_pees",
         2,
         {{"potty_pees", 3}}},
        {"editor",
         "note",
         {{"is_present", true}, {"teacher_note", "Morning"}},
         editor({{"teacher_note", "Painted all afternoon"}}),
         "teacher_note",
         "Painted all afternoon",
         {{"teacher_note", "Collected early"}}},
    };
    for (const Row &row : rows) {
        for (const bool queued : {false, true}) {
            for (const Meanwhile meanwhile : {Meanwhile::SameField, Meanwhile::OtherField, Meanwhile::Nothing}) {
                SCOPED_TRACE(QStringLiteral("%1 · %2 · %3 · %4")
                                 .arg(row.path, row.group, queued ? "queued" : "online over a stale list",
                                      meanwhile == Meanwhile::SameField        ? "same field changed elsewhere"
                                          : meanwhile == Meanwhile::OtherField ? "another field changed elsewhere"
                                                                               : "nothing changed elsewhere")
                                 .toStdString());
                const Day day = freshDay();
                if (!row.start.isEmpty())
                    storeElsewhere(day, row.start);
                AppTestScope online;
                signIn(online, day.school.admin);
                const std::optional<DailyLog> shown = listed(online, day);
                ASSERT_EQ(shown.has_value(), !row.start.isEmpty());
                // Another field: one none of the rows writes. A day another
                // device makes for it is not marked either way.
                const QJsonObject other{{"day_mood_notes", "Sleepy after lunch"}};
                const auto elsewhere = [&] {
                    if (meanwhile == Meanwhile::SameField) {
                        storeElsewhere(day, row.same);
                    } else if (meanwhile == Meanwhile::OtherField) {
                        QJsonObject fields = other;
                        if (row.start.isEmpty())
                            fields.insert("is_present", QJsonValue());
                        storeElsewhere(day, fields);
                    }
                };

                std::optional<DailyLogRepository::DayWrite> written;
                if (queued) {
                    {
                        AppTestScope away(offlineOptions(online));
                        DailyLogRepository repo = repository(away);
                        EXPECT_TRUE(row.write(repo, day, shown).queued);
                    }
                    elsewhere();
                    drainOnce(online);
                    EXPECT_TRUE(pendingOperations(online).empty());
                } else {
                    elsewhere();
                    DailyLogRepository repo = repository(online);
                    written = row.write(repo, day, shown);
                    EXPECT_FALSE(written->queued);
                }

                const QJsonObject stored = storedDay(day);
                ASSERT_FALSE(stored.isEmpty());
                const bool kept = meanwhile == Meanwhile::SameField;
                const QString storedText = stored.value(row.field).toVariant().toString();
                if (kept) {
                    EXPECT_TRUE(sameDayValue(row.field, stored.value(row.field), row.same.value(row.field)))
                        << "another device's value stays: " << storedText.toStdString();
                } else if (row.field == QLatin1String("arrival_time")) {
                    EXPECT_FALSE(stored.value(row.field).isNull()) << "the arrival is stamped";
                } else {
                    EXPECT_TRUE(sameDayValue(row.field, stored.value(row.field), row.chosen))
                        << "stored: " << storedText.toStdString();
                }
                if (meanwhile == Meanwhile::OtherField) {
                    EXPECT_EQ(stored.value("day_mood_notes"), other.value("day_mood_notes")) << "left as stored";
                }
                for (auto it = row.same.constBegin(); kept && it != row.same.constEnd(); ++it)
                    EXPECT_TRUE(sameDayValue(it.key(), stored.value(it.key()), it.value())) << it.key().toStdString();

                // Told where the choice was made, or on the banner after the drain.
                const bool told = kept && row.told;
                if (written) {
                    EXPECT_EQ(dayChoices(written->kept).contains(row.field), told);
                    EXPECT_EQ(dayChoices(written->kept).size(), told ? 1 : 0);
                    if (told) {
                        EXPECT_TRUE(sameDayValue(row.field, written->kept.value(row.field), row.same.value(row.field)));
                    }
                    const QJsonObject shownAfter = written->log.toUpsertMap();
                    if (row.field != QLatin1String("arrival_time")) {
                        EXPECT_TRUE(sameDayValue(row.field, shownAfter.value(row.field), stored.value(row.field)))
                            << "the day as stored is shown";
                    }
                } else {
                    const QList<KeptNotice> named = notices(online);
                    ASSERT_EQ(named.size(), told ? 1 : 0);
                    if (told) {
                        EXPECT_EQ(named.first().childId, day.child);
                        EXPECT_EQ(named.first().kept.keys(), QStringList{row.field});
                    }
                    // The local copy shows the day as stored.
                    AppTestScope away(offlineOptions(online));
                    const std::optional<DailyLog> local = listed(away, day);
                    ASSERT_TRUE(local.has_value());
                    if (row.field != QLatin1String("arrival_time")) {
                        EXPECT_TRUE(
                            sameDayValue(row.field, local->toUpsertMap().value(row.field), stored.value(row.field)))
                            << "local copy";
                    }
                    // An arrival stamped with a presence kept out was never stored.
                    if (local->arrivalTime()) {
                        EXPECT_TRUE(sameDayValue("arrival_time", shownDayValue(local, "arrival_time"),
                                                 stored.value("arrival_time")))
                            << "local arrival";
                    }
                }
            }
        }
    }
}

// A write the backend's rules keep from this account (the child moved to
// another class after the list was read) matches nothing however often it is
// sent over the same day: it is refused, not queued, and from the outbox it
// counts as a refusal instead of holding every later write back.
TEST(DayChange, AWriteTheRulesKeepOutIsRefusedNotRetriedForever)
{
    struct Row {
        const char *name;
        bool storedBeforeTheRead; // else made by the new class after it
    };
    for (const Row &row : {Row{"its day stored before, visible but not writable", true},
                           Row{"its day made by the new class, not visible", false}}) {
        for (const bool queued : {false, true}) {
            SCOPED_TRACE(QStringLiteral("%1 · %2").arg(row.name, queued ? "queued" : "online").toStdString());
            const Day day = freshDay();
            const QString otherClass = createClass(day.school.id);
            const TestUser teacher = signUpUser(QStringLiteral("teacher"));
            grantRole(teacher, day.school.id, QStringLiteral("teacher"), day.school.classId);
            if (row.storedBeforeTheRead)
                storeElsewhere(day, {{"is_present", false}});
            AppTestScope online;
            signIn(online, teacher);
            const std::optional<DailyLog> shown = listed(online, day);
            ASSERT_EQ(shown.has_value(), row.storedBeforeTheRead);
            serviceRequest("PATCH", "/rest/v1/children?id=eq." + day.child,
                           QJsonDocument(QJsonObject{{"class_id", otherClass}}).toJson(QJsonDocument::Compact),
                           {{"Content-Type", "application/json"}});
            if (!row.storedBeforeTheRead)
                serviceInsert(QStringLiteral("daily_logs"),
                              QJsonObject{{"child_id", day.child},
                                          {"school_id", day.school.id},
                                          {"class_id", otherClass},
                                          {"log_date", formatDate(day.date)},
                                          {"is_present", false}});

            if (queued) {
                {
                    AppTestScope away(offlineOptions(online));
                    DailyLogRepository repo = repository(away);
                    EXPECT_TRUE(runTask(repo.markPresent(day.child, day.school.classId, day.date, day.school.id, shown))
                                    .queued);
                }
                drainOnce(online);
                const std::vector<PendingOperation> ops = pendingOperations(online);
                EXPECT_EQ(ops.size(), 1u);
                EXPECT_TRUE(!ops.empty() && ops[0].attemptCount == 1) << "counted as a refusal";
            } else {
                DailyLogRepository repo = repository(online);
                std::exception_ptr failure;
                try {
                    runTask(repo.markPresent(day.child, day.school.classId, day.date, day.school.id, shown));
                } catch (...) {
                    failure = std::current_exception();
                }
                EXPECT_TRUE(failure && !platform::backend::isTransient(failure))
                    << "refused, not answered as queued or saved";
                EXPECT_TRUE(pendingOperations(online).empty());
            }
            EXPECT_FALSE(storedDay(day).value("is_present").toBool());
        }
    }
}

// Queued changes of a day made after one that is later set aside started
// from its values, which were never stored: they go from what it started
// from, so another device is not named for what this device's own refused
// write left out; and the local copy no longer shows the refused values.
TEST(DayChange, ChangesQueuedAfterOneSetAsideStartFromWhatItStartedFrom)
{
    const Day day = freshDay();
    storeElsewhere(day, {{"is_present", true}, {"potty_pees", 1}});
    AppTestScope online;
    signIn(online, day.school.admin);
    ASSERT_TRUE(listed(online, day).has_value());
    {
        AppTestScope away(offlineOptions(online));
        DailyLogRepository repo = repository(away);
        // Refused whenever it is sent: no count is below nought.
        DayChange refused = editChange(day.child, day.school.classId, day.date, day.school.id, listed(away, day),
                                       {{"potty_pees", -1}, {"teacher_note", "Wet at nap"}});
        EXPECT_TRUE(runTask(repo.changeDay(refused)).queued);
        DayChange after = editChange(day.child, day.school.classId, day.date, day.school.id, listed(away, day),
                                     {{"potty_pees", 2}, {"lunch_status", "ate_well"}});
        ASSERT_EQ(after.from.value("potty_pees"), -1) << "the list shows the queued count";
        EXPECT_TRUE(runTask(repo.changeDay(after)).queued);
    }
    // Each drain counts the refusal once; the fifth sets it aside and goes on.
    for (int drain = 0; drain < OutboxService::kMaxAttempts; ++drain)
        drainOnce(online);
    const std::vector<PendingOperation> ops = pendingOperations(online);
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_TRUE(ops[0].deadLettered);

    const QJsonObject stored = storedDay(day);
    EXPECT_EQ(stored.value("potty_pees").toInt(), 2);
    EXPECT_EQ(stored.value("lunch_status").toString(), "ate_well");
    EXPECT_TRUE(stored.value("teacher_note").isNull());
    EXPECT_TRUE(notices(online).isEmpty()) << "no other device kept anything";
    AppTestScope away(offlineOptions(online));
    const std::optional<DailyLog> local = listed(away, day);
    ASSERT_TRUE(local.has_value());
    EXPECT_EQ(local->pottyPees(), 2);
    EXPECT_EQ(local->teacherNote(), std::nullopt) << "the refused note was never stored";
}

// A read of the child's day that began before this device wrote the day and
// is answered after it holds the older day: the local copy keeps the day as
// written, its fields and the nap the write added, so that the list read
// offline shows it and a change made from it starts from it.
TEST(DayChange, AReadAnsweredAfterAWriteOfTheDayLeavesTheLocalCopyAsWritten)
{
    const Day day = freshDay();
    storeElsewhere(day, {{"is_present", true}, {"arrival_mood", "happy"}});
    // Holds the first read of the child's own day: the editor's, as it opens.
    auto holding = std::make_shared<HoldingTransport>([&](const platform::backend::HttpRequest &request) {
        return request.method == "GET" && request.url.path().endsWith("/daily_logs") &&
            request.url.query(QUrl::FullyDecoded).contains("child_id=eq." + day.child);
    });
    AppTestScope::Options options;
    options.transport = holding;
    AppTestScope online(options);
    signIn(online, day.school.admin);
    DailyLogRepository repo = repository(online);
    const std::optional<DailyLog> shown = listed(online, day);
    ASSERT_TRUE(shown.has_value());

    auto reading = repo.readDay(day.child, day.date);
    ASSERT_TRUE(waitUntil([&] { return holding->holding(); }));
    DailyLogRepository::DaySave save = editorSave(day, shown, {{"arrival_mood", "upset"}});
    save.newSleeps << SleepEntry(QString(), QDateTime(day.date, QTime(12, 30)), QDateTime(day.date, QTime(13, 30)),
                                 std::nullopt);
    const DailyLogRepository::DayWrite written = runTask(repo.saveDay(std::move(save)));
    ASSERT_FALSE(written.queued);
    ASSERT_EQ(storedDay(day).value("arrival_mood").toString(), "upset");
    holding->release();
    runTask(std::move(reading));

    AppTestScope away(offlineOptions(online));
    const std::optional<DailyLog> local = listed(away, day);
    ASSERT_TRUE(local.has_value());
    EXPECT_EQ(local->arrivalMood(), ArrivalMood::upset) << "the local copy holds the day as written";
    EXPECT_EQ(local->sleepEntries().size(), 1) << "and the nap the write added";
}

// A value this device queued that the drain kept out (another device's
// stayed) never landed: it is not this device's own. When another device
// later stores that same value, a change made here over the list shown keeps
// the other device's value and tells the user.
TEST(DayChange, AValueADrainKeptOutIsNoLongerThisDevicesOwn)
{
    const Day day = freshDay();
    storeElsewhere(day, {{"is_present", true}});
    AppTestScope online;
    signIn(online, day.school.admin);
    DailyLogRepository repo = repository(online);
    // A write waiting ahead: the next write of the day queues behind it.
    runTask(online.container()
                .read(outboxServiceProvider)
                ->enqueue(QStringLiteral("milk_entry"), QStringLiteral("delete"), platform::core::newUuidV4()));

    const std::optional<DailyLog> first = listed(online, day);
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(runTask(repo.saveDay(editorSave(day, first, {{"lunch_status", "ate_well"}}))).queued);
    storeElsewhere(day, {{"lunch_status", "ate_some"}});
    drainOnce(online);
    ASSERT_TRUE(pendingOperations(online).empty());
    ASSERT_EQ(storedDay(day).value("lunch_status").toString(), "ate_some") << "kept out by the drain";

    const std::optional<DailyLog> shown = listed(online, day);
    ASSERT_TRUE(shown.has_value());
    ASSERT_EQ(shown->toUpsertMap().value("lunch_status").toString(), "ate_some");
    // The other device corrects its choice after this device's list was read.
    storeElsewhere(day, {{"lunch_status", "ate_well"}});

    const DailyLogRepository::DayWrite written = runTask(
        repo.saveDay(editorSave(day, shown, {{"lunch_status", "ate_none"}})));
    EXPECT_EQ(storedDay(day).value("lunch_status").toString(), "ate_well") << "the other device's later value stays";
    EXPECT_TRUE(written.kept.contains("lunch_status")) << "and the user is told";
}

// A presence this device queued and the drain kept out, chosen here again in
// a later queued change that the same drain stores: the stored presence is
// this device's own. An editor opened before those marks neither tells the
// user another device chose it nor loses its own change of it as kept.
TEST(DayChange, APresenceChosenAgainInTheQueueStaysThisDevicesOwnWhenAnEarlierOneIsKept)
{
    struct Case {
        const char *name;
        QJsonObject fields;
    };
    const QList<Case> cases{{"a note", {{"teacher_note", "Sleepy"}}}, {"an absence", {{"is_present", false}}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Day day = freshDay();
        storeElsewhere(day, {{"is_present", QJsonValue()}, {"teacher_note", QJsonValue()}});
        AppTestScope online;
        signIn(online, day.school.admin);
        DailyLogRepository repo = repository(online);
        const std::optional<DailyLog> opened = listed(online, day); // the editor opens: unmarked
        ASSERT_TRUE(opened.has_value());
        ASSERT_FALSE(opened->toUpsertMap().value("is_present").toBool());
        // A write waiting ahead: the marks queue behind it.
        runTask(online.container()
                    .read(outboxServiceProvider)
                    ->enqueue(QStringLiteral("milk_entry"), QStringLiteral("delete"), platform::core::newUuidV4()));
        ASSERT_TRUE(
            runTask(repo.markPresent(day.child, day.school.classId, day.date, day.school.id, listed(online, day)))
                .queued);
        storeElsewhere(day, {{"is_present", false}}); // another device marks her absent
        ASSERT_TRUE(
            runTask(repo.markAbsent(day.child, day.school.classId, day.date, day.school.id, listed(online, day)))
                .queued);
        ASSERT_TRUE(
            runTask(repo.markPresent(day.child, day.school.classId, day.date, day.school.id, listed(online, day)))
                .queued);
        drainOnce(online);
        ASSERT_TRUE(pendingOperations(online).empty());
        ASSERT_TRUE(storedDay(day).value("is_present").toBool()) << "her last mark landed";

        const DailyLogRepository::DayWrite written = runTask(repo.saveDay(editorSave(day, opened, c.fields)));
        EXPECT_FALSE(written.presenceChanged.has_value()) << "the presence stored is this device's own";
        EXPECT_FALSE(written.kept.contains("is_present")) << "this device's own presence is not another device's";
        if (c.fields.contains("is_present")) {
            EXPECT_FALSE(storedDay(day).value("is_present").toBool()) << "the editor's absence goes over her own mark";
        }
    }
}
