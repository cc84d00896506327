/*
 * Checks what saving a child's day writes, to the backend directly or by way of the offline queue.
 * A test seeds a row, reads it as the opened log, turns it into values, edits them and hands both
 * to saveChildLog, which can tell edits from untouched fields by comparing the two. The results
 * are read from the backend, the class list and the queue of pending operations. Offline tests
 * pass the local data on through the options: an online scope fills it and is closed, an offline
 * one works on it, and where the queue is to be sent, a last scope drains it.
 */
#include "app/core/db/database_providers.h"
#include "app/core/sync/sync_worker.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/daily_log/child_log_save.h"
#include "app/features/daily_log/daily_log_providers.h"
#include "platform/core/date_time.h"
#include "tests/app/features/daily_log/daily_log_test_support.h"
#include "tests/support/run_task.h"

#include <QJsonDocument>
#include <functional>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

// Keeps the order of the rows, so comparing two results checks the order as well as the ids.
QStringList idsOf(const QJsonArray &rows)
{
    QStringList ids;
    for (const QJsonValue &row : rows)
        ids << row.toObject().value("id").toString();
    return ids;
}

// The same for the app's own entries, which lets a saved or listed log be compared directly with
// the backend's rows.
template<typename Entry>
QStringList idsOf(const QList<Entry> &entries)
{
    QStringList ids;
    for (const Entry &entry : entries)
        ids << entry.id();
    return ids;
}

QString timeText(const QDate &date, int hour, int minute)
{
    return platform::core::formatInstant(at(date, hour, minute));
}

// Saves as the editor would, with opened as the day it started from and values as what it shows
// now. An empty result means that nothing was saved.
std::optional<DailyLogRepository::DayWrite> writeOn(AppTestScope &scope, const LogDay &day,
                                                    const std::optional<DailyLog> &opened, const ChildLogValues &values)
{
    ChildLogSave save{day.child, opened, day.school.classId, at(day.date, 12, 0), values};
    // Must exist before the save starts, or an update arriving during the save would be missed.
    ListUpdates updates(scope);
    std::optional<DailyLogRepository::DayWrite> written = runTask(saveChildLog(&scope.container(), save));
    // A save that wrote nothing sends nothing to the list, so waiting then would only run into the
    // time limit.
    if (written) {
        EXPECT_TRUE(updates.waitFor(1)) << "the list takes the saved log";
    }
    return written;
}

// Returns the log alone; a test that also needs the columns the save left as stored calls
// writeOn().
std::optional<DailyLog> saveOn(AppTestScope &scope, const LogDay &day, const std::optional<DailyLog> &opened,
                               const ChildLogValues &values)
{
    const std::optional<DailyLogRepository::DayWrite> written = writeOn(scope, day, opened, values);
    return written ? std::optional<DailyLog>(written->log) : std::nullopt;
}

// The class list's copy of the child's log, once the hand-over has landed.
std::optional<DailyLog> inList(AppTestScope &scope, const LogDay &day)
{
    std::optional<DailyLog> found;
    // The provider is read anew on each try, as it may still be loading or not yet hold the child.
    // When time runs out the result is empty, and the caller has to check it.
    waitUntil([&] {
        const auto state = scope.container().read(classDailyLogNotifierProvider);
        if (!state.hasValue())
            return false;
        for (const DailyLog &log : state.value())
            if (log.childId() == day.child.id())
                found = log;
        return found.has_value();
    });
    return found;
}

// The notes tell the naps apart: "first" runs from 9 to 10 and "second" from 13 to 14. The tests
// that remove index 0 expect the 13:00 nap to remain.
void storeTwoNaps(const LogDay &day, const QString &logId)
{
    storeEntries(QStringLiteral("sleep_entries"), day, logId,
                 QJsonArray{QJsonObject{{"sleep_start", timeText(day.date, 9, 0)},
                                        {"sleep_end", timeText(day.date, 10, 0)},
                                        {"notes", "first"}},
                            QJsonObject{{"sleep_start", timeText(day.date, 13, 0)},
                                        {"sleep_end", timeText(day.date, 14, 0)},
                                        {"notes", "second"}}});
}

} // namespace

TEST(ChildLogSave, WritesTheEditedDayOnTheBackend)
{
    // One run: seed fills the backend before anyone signs in, edit changes the values made from
    // the opened log, and check gets the saved log and the list's copy besides the day.
    struct Case {
        const char *what;
        std::function<void(const LogDay &)> seed;
        std::function<void(ChildLogValues &)> edit;
        std::function<void(const LogDay &, const DailyLog &saved, const DailyLog &listed)> check;
    };
    const Case cases[] = {
        {"no log: marked present with an arrival time, nothing else", [](const LogDay &) {}, [](ChildLogValues &) {},
         [](const LogDay &day, const DailyLog &, const DailyLog &) {
             // What was never entered stays null, while the counter reads 0 and the sunscreen
             // false.
             const QJsonObject row = backendLog(day);
             EXPECT_TRUE(row.value("is_present").toBool());
             EXPECT_FALSE(row.value("arrival_time").isNull());
             EXPECT_TRUE(row.value("arrival_mood").isNull());
             EXPECT_TRUE(row.value("lunch_status").isNull());
             EXPECT_TRUE(row.value("teacher_note").isNull());
             EXPECT_EQ(row.value("potty_pees").toInt(), 0);
             EXPECT_FALSE(row.value("sunscreen_applied").toBool());
         }},
        {"present with moods, meals and two naps: lunch cleared, note emptied, "
         "one nap removed",
         [](const LogDay &day) {
             const QString id = storeLog(day,
                                         {{"arrival_mood", "happy"},
                                          {"day_mood", "tired"},
                                          {"breakfast_status", "ate_well"},
                                          {"lunch_status", "ate_some"},
                                          {"teacher_note", "Painted"},
                                          {"nappy_pees", 2}});
             storeTwoNaps(day, id);
         },
         [](ChildLogValues &v) {
             // Three ways to take something away: a choice reset, a note of nothing but spaces,
             // and an entry dropped from the list. The first two must end as null in the row, the
             // third as a deleted nap.
             v.lunch.reset();
             v.note = QStringLiteral("   ");
             v.sleeps.removeAt(0);
         },
         [](const LogDay &day, const DailyLog &saved, const DailyLog &listed) {
             const QJsonObject row = backendLog(day);
             EXPECT_EQ(row.value("arrival_mood").toString(), "happy");
             EXPECT_EQ(row.value("day_mood").toString(), "tired");
             EXPECT_EQ(row.value("breakfast_status").toString(), "ate_well");
             EXPECT_TRUE(row.value("lunch_status").isNull());
             EXPECT_TRUE(row.value("teacher_note").isNull());
             EXPECT_EQ(row.value("nappy_pees").toInt(), 2) << "carried through unchanged";
             // Asks for the naps by start time, so index 0 is the earliest one left.
             const QJsonArray naps = backendEntries(QStringLiteral("sleep_entries"), day, "sleep_start");
             ASSERT_EQ(naps.size(), 1);
             EXPECT_EQ(naps[0].toObject().value("notes").toString(), "second");
             // The list holds the entries just written, not those deleted.
             EXPECT_EQ(idsOf(saved.sleepEntries()), idsOf(naps));
             EXPECT_EQ(idsOf(listed.sleepEntries()), idsOf(naps));
         }},
        {"absent with a reason, set to Present: present, reason kept, no new "
         "arrival time",
         [](const LogDay &day) {
             storeLog(day, {{"is_present", false}, {"absence_reason", "Sick"}});
         },
         [](ChildLogValues &v) { v.isPresent = true; },
         [](const LogDay &day, const DailyLog &, const DailyLog &) {
             // Compare the first case, which gets an arrival time because there was no log at all.
             // Here a log was opened, so switching it to present adds none.
             const QJsonObject row = backendLog(day);
             EXPECT_TRUE(row.value("is_present").toBool());
             EXPECT_EQ(row.value("absence_reason").toString(), "Sick");
             EXPECT_TRUE(row.value("arrival_time").isNull());
         }},
        {"absent saved unchanged: the reason stays",
         [](const LogDay &day) {
             storeLog(day, {{"is_present", false}, {"absence_reason", "Sick"}, {"teacher_note", "kept"}});
         },
         [](ChildLogValues &v) { v.note = QStringLiteral("hidden edit"); },
         [](const LogDay &day, const DailyLog &saved, const DailyLog &listed) {
             // The note was changed in the values, but an absent child's other fields are not
             // written, so "kept" stays.
             const QJsonObject row = backendLog(day);
             EXPECT_FALSE(row.value("is_present").toBool());
             EXPECT_EQ(row.value("absence_reason").toString(), "Sick");
             EXPECT_EQ(row.value("teacher_note").toString(), "kept");
             EXPECT_EQ(saved.absenceReason(), QStringLiteral("Sick"));
             EXPECT_EQ(listed.absenceReason(), QStringLiteral("Sick"));
         }},
        {"present set to Absent: only the attendance is written",
         [](const LogDay &day) {
             const QString id = storeLog(day, {{"day_mood", "happy"}, {"lunch_status", "ate_well"}});
             storeTwoNaps(day, id);
         },
         [](ChildLogValues &v) {
             // The mood and the naps are changed together with the attendance. Being absent must
             // hold these edits back, or clearing the list would delete both naps.
             v.isPresent = false;
             v.dayMood = ArrivalMood::upset;
             v.sleeps.clear();
         },
         [](const LogDay &day, const DailyLog &, const DailyLog &) {
             // The stored mood and both naps are as seeded, so marking a child absent by mistake
             // loses nothing.
             const QJsonObject row = backendLog(day);
             EXPECT_FALSE(row.value("is_present").toBool());
             EXPECT_EQ(row.value("day_mood").toString(), "happy");
             EXPECT_EQ(row.value("lunch_status").toString(), "ate_well");
             EXPECT_EQ(backendEntries(QStringLiteral("sleep_entries"), day, "sleep_start").size(), 2);
         }},
        {"notes: a blank nap note is none, a bottle note keeps its space; a "
         "refused amount reads as none",
         [](const LogDay &) {},
         [](ChildLogValues &v) {
             // The three kinds of note are treated differently: the nap's two spaces become null,
             // the nappy's " wet " is trimmed to "wet", and the bottle's " x" is stored as typed.
             v.sleeps << SleepSession{QTime(9, 0), QTime(10, 0), QStringLiteral("  ")};
             v.nappies << NappySession{QTime(9, 15), NappyType::both, QStringLiteral(" wet ")};
             // An amount of "-3" is read as none, and the bottle is still saved with an empty
             // amount_ml.
             v.milks << MilkSession{QTime(9, 30), parseAmountMl(QStringLiteral("-3")), MilkSource::formula,
                                    QStringLiteral(" x")};
         },
         [](const LogDay &day, const DailyLog &, const DailyLog &) {
             const QJsonArray naps = backendEntries(QStringLiteral("sleep_entries"), day, "sleep_start");
             ASSERT_EQ(naps.size(), 1);
             EXPECT_TRUE(naps[0].toObject().value("notes").isNull());
             const QJsonArray nappies = backendEntries(QStringLiteral("nappy_entries"), day, "entry_time");
             ASSERT_EQ(nappies.size(), 1);
             EXPECT_EQ(nappies[0].toObject().value("notes").toString(), "wet");
             EXPECT_EQ(nappies[0].toObject().value("nappy_type").toString(), "both");
             const QJsonArray bottles = backendEntries(QStringLiteral("milk_entries"), day, "entry_time");
             ASSERT_EQ(bottles.size(), 1) << "the bottle is kept, without an amount";
             EXPECT_EQ(bottles[0].toObject().value("notes").toString(), " x");
             EXPECT_TRUE(bottles[0].toObject().value("amount_ml").isNull());
             EXPECT_EQ(bottles[0].toObject().value("milk_source").toString(), "formula");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const LogDay day = freshLogDay();
        // Seeded before the sign-in, so the first reading of the list already has the row.
        c.seed(day);
        auto scope = signedIn(day);
        const std::optional<DailyLog> opened = listedLog(*scope, day);
        // For a day without a log this gives default values, so the cases with and without a row
        // run through the same steps.
        ChildLogValues values = ChildLogValues::fromLog(opened);
        c.edit(values);
        const std::optional<DailyLog> saved = saveOn(*scope, day, opened, values);
        ASSERT_TRUE(saved.has_value());
        const std::optional<DailyLog> listed = inList(*scope, day);
        ASSERT_TRUE(listed.has_value());
        c.check(day, *saved, *listed);
        // Online the writes go straight to the backend, so a row left in the queue would be sent a
        // second time later.
        EXPECT_EQ(pendingOperations(*scope).size(), 0u);
    }
}

// The scope is never signed in, so the save has no user to write for and returns empty without
// touching the backend.
TEST(ChildLogSave, WithoutASignedInUserNothingIsWritten)
{
    const LogDay day = freshLogDay();
    AppTestScope scope;
    EXPECT_FALSE(saveOn(scope, day, std::nullopt, ChildLogValues()).has_value());
    EXPECT_TRUE(backendLog(day).isEmpty());
}

// Follows one day through three scopes: read online, edited offline, and sent once the backend can
// be reached again.
TEST(ChildLogSave, OfflineQueuesTheWritesInOrderAndTheDrainStoresTheSameDay)
{
    const LogDay day = freshLogDay();
    const QString logId = storeLog(day, {{"lunch_status", "ate_some"}, {"teacher_note", "Painted"}});
    storeTwoNaps(day, logId);
    // A bottle of 90 ml, which the offline save raises to 120.
    storeEntries(QStringLiteral("milk_entries"), day, logId,
                 QJsonArray{QJsonObject{{"entry_time", timeText(day.date, 8, 0)},
                                        {"amount_ml", 90},
                                        {"milk_source", "breast"},
                                        {"milk_type", "bottle"}}});
    auto online = signedIn(day);
    runTask(online->container().future(currentUserProvider)); // keeps the user's roles for offline use
    const std::optional<DailyLog> opened = listedLog(*online, day);
    ASSERT_TRUE(opened.has_value());
    ASSERT_EQ(opened->sleepEntries().size(), 2);
    // Taken while the online scope still exists, since it is made from it; only then is that scope
    // closed, before another opens the same local data.
    const AppTestScope::Options offlineSetup = offlineOptions(*online);
    online.reset();

    {
        // The braces end this scope before the next one starts, so two scopes never work on the
        // same queue at once.
        AppTestScope offline(offlineSetup);
        ChildLogValues values = ChildLogValues::fromLog(opened);
        // One change of each kind: a field of the day, a removed entry and an altered entry. The
        // unchanged 13:00 nap checks that untouched entries are left out.
        values.lunch = MealStatus::ateWell;
        values.sleeps.removeAt(0);
        values.milks[0].amountMl = 120;
        ASSERT_TRUE(saveOn(offline, day, opened, values).has_value());

        // The order is part of the check, because the drain has to store the day in the order it
        // was edited. The altered bottle shows as a delete and an insert, not as an update.
        QStringList queued;
        for (const PendingOperation &op : pendingOperations(offline))
            queued << op.entity + '/' + op.operation;
        // The nap left as it was is not written again, and the list writes nothing.
        EXPECT_EQ(queued,
                  QStringList({"daily_log/upsert", "sleep_entry/delete", "milk_entry/delete", "milk_entry/insert"}));

        // Reopened before the drain: the edited entries, and a second save
        // leaves one copy of each.
        const std::optional<DailyLog> reopened = listedLog(offline, day);
        ASSERT_TRUE(reopened.has_value());
        ASSERT_EQ(reopened->sleepEntries().size(), 1);
        // The nap at 9:00 is gone from the local copy although its delete is still waiting in the
        // queue.
        EXPECT_EQ(reopened->sleepEntries()[0].sleepStart().time(), QTime(13, 0));
        ASSERT_EQ(reopened->milkEntries().size(), 1);
        EXPECT_EQ(reopened->milkEntries()[0].amountMl(), 120);
        const std::optional<DailyLog> listed = inList(offline, day);
        ASSERT_TRUE(listed.has_value());
        EXPECT_EQ(idsOf(listed->sleepEntries()), idsOf(reopened->sleepEntries()));
        // The values come from the day as reopened, so nothing differs and no further write is
        // due.
        ASSERT_TRUE(saveOn(offline, day, reopened, ChildLogValues::fromLog(reopened)).has_value());
        const std::optional<DailyLog> again = listedLog(offline, day);
        EXPECT_EQ(again->sleepEntries().size(), 1);
        EXPECT_EQ(again->milkEntries().size(), 1);
        EXPECT_EQ(pendingOperations(offline).size(), 4u) << "a save that changes nothing queues nothing";
    }

    AppTestScope::Options back = offlineSetup;
    // Replaces the address that kept the last scope offline; with it empty the drain below reaches
    // the test backend. The rest of the options stays, and with it the queue.
    back.url = QUrl();
    AppTestScope scope(back);
    auto worker = scope.container().read(syncWorkerProvider);
    // Drains again on every try, since a single pass need not empty the queue.
    ASSERT_TRUE(waitUntil([&] {
        runTask(worker->drain());
        return pendingOperations(scope).empty();
    }));
    // The worker is stopped and its run has ended before the backend is read and the scope is torn
    // down.
    worker->stop();
    ASSERT_TRUE(waitUntil([&] { return !worker->running(); }));
    const QJsonObject row = backendLog(day);
    EXPECT_EQ(row.value("lunch_status").toString(), "ate_well");
    EXPECT_EQ(row.value("teacher_note").toString(), "Painted");
    const QJsonArray naps = backendEntries(QStringLiteral("sleep_entries"), day, "sleep_start");
    ASSERT_EQ(naps.size(), 1);
    // Compared as a local time of day, because the backend may return the same instant written in
    // another offset.
    EXPECT_EQ(platform::core::parseInstant(naps[0].toObject().value("sleep_start").toString()).toLocalTime().time(),
              QTime(13, 0));
    const QJsonArray bottles = backendEntries(QStringLiteral("milk_entries"), day, "entry_time");
    ASSERT_EQ(bottles.size(), 1);
    EXPECT_EQ(bottles[0].toObject().value("amount_ml").toInt(), 120);
}

// A save that fails part-way offline (here the disk refuses the bottle's
// queue row) leaves neither its queue rows nor its local writes behind.
TEST(ChildLogSave, AnOfflineSaveIsWrittenWhollyOrNotAtAll)
{
    const LogDay day = freshLogDay();
    const QString logId = storeLog(day, {{"lunch_status", "ate_some"}});
    storeTwoNaps(day, logId);
    auto online = signedIn(day);
    runTask(online->container().future(currentUserProvider));
    const std::optional<DailyLog> opened = listedLog(*online, day);
    ASSERT_TRUE(opened.has_value());
    const AppTestScope::Options offlineSetup = offlineOptions(*online);
    online.reset();

    AppTestScope offline(offlineSetup);
    auto database = offline.container().read(appDatabaseProvider);
    // A temporary trigger belongs to the connection that made it and leaves the stored schema
    // alone. RAISE(ABORT) undoes just the refused insert; what the save wrote before it stays
    // until the save rolls back its own transaction. That is what this test relies on to tell a
    // whole save from a partial one.
    runTask(database->database().run([](platform::sqlite::Connection &c) {
        c.execute(QStringLiteral("CREATE TEMP TRIGGER refuse_bottles BEFORE INSERT ON pending_operations "
                                 "WHEN NEW.entity = 'milk_entry' BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    }));
    ChildLogValues values = ChildLogValues::fromLog(opened);
    // The lunch and the removed nap are queued ahead of the bottle, as the order in the test above
    // shows, so there is earlier work to take back when the bottle fails.
    values.lunch = MealStatus::ateWell;
    values.sleeps.removeAt(0);
    values.milks << MilkSession{QTime(10, 0), 90, MilkSource::formula, std::nullopt};
    ChildLogSave save{day.child, opened, day.school.classId, at(day.date, 12, 0), values};
    EXPECT_ANY_THROW(runTask(saveChildLog(&offline.container(), save)));

    // Without a common transaction the queue would still hold the day and the nap's delete here.
    EXPECT_TRUE(pendingOperations(offline).empty());
    const std::optional<DailyLog> reread = listedLog(offline, day);
    ASSERT_TRUE(reread.has_value());
    // The local row is back to ate_some; the ateWell written before the failure must not remain.
    EXPECT_EQ(reread->lunchStatus(), MealStatus::ateSome);
    EXPECT_TRUE(reread->milkEntries().isEmpty());
}

// A nap's note, written online, survives a save made from the local copy
// (offline, after the sync has finished).
TEST(ChildLogSave, ANapsNoteSurvivesASaveFromTheLocalCopy)
{
    const LogDay day = freshLogDay();
    auto online = signedIn(day);
    runTask(online->container().future(currentUserProvider));
    {
        // The day has no row yet, so opened is empty and the nap is added to default values.
        std::optional<DailyLog> opened = listedLog(*online, day);
        ChildLogValues values = ChildLogValues::fromLog(opened);
        values.sleeps << SleepSession{QTime(12, 0), QTime(13, 0), QStringLiteral("woke crying")};
        ASSERT_TRUE(saveOn(*online, day, opened, values).has_value());
    }
    ASSERT_EQ(backendEntries(QStringLiteral("sleep_entries"), day, "sleep_start").size(), 1);
    const AppTestScope::Options offlineSetup = offlineOptions(*online);
    online.reset();
    {
        AppTestScope offline(offlineSetup);
        const std::optional<DailyLog> opened = listedLog(offline, day);
        ASSERT_TRUE(opened.has_value());
        ASSERT_EQ(opened->sleepEntries().size(), 1);
        // Read with no backend at hand, so the note must have been kept in the local data by the
        // online scope.
        EXPECT_EQ(opened->sleepEntries()[0].notes(), QStringLiteral("woke crying")) << "the local copy keeps it";
        ChildLogValues values = ChildLogValues::fromLog(opened);
        // Only the lunch is changed. If the local copy had lost the note, the nap could be written
        // back without it by this save.
        values.lunch = MealStatus::ateWell;
        ASSERT_TRUE(saveOn(offline, day, opened, values).has_value());
    }
    AppTestScope::Options back = offlineSetup;
    back.url = QUrl();
    AppTestScope scope(back);
    runTask(scope.container().read(syncWorkerProvider)->drain());
    EXPECT_TRUE(pendingOperations(scope).empty());
    EXPECT_EQ(backendLog(day).value("lunch_status").toString(), "ate_well");
    const QJsonArray naps = backendEntries(QStringLiteral("sleep_entries"), day, "sleep_start");
    // Still one nap: the offline save neither doubled it nor replaced its note.
    ASSERT_EQ(naps.size(), 1);
    EXPECT_EQ(naps[0].toObject().value("notes").toString(), "woke crying");
}

// What another device stored meanwhile stays: a save writes only what its
// editor changed, over the latest row.
TEST(ChildLogSave, ASaveKeepsWhatAnotherDeviceStoredMeanwhile)
{
    // The steps of a run: seed is stored and opened, elsewhere is written behind the editor's
    // back, edit changes the values, and expected lists the columns to compare.
    struct Case {
        const char *what;
        QJsonObject seed;
        QJsonObject elsewhere;
        std::function<void(ChildLogValues &)> edit;
        QJsonObject expected;
    };
    // In the first case the values still hold "Painted" and ate_some when they are saved, so
    // writing every field would bring both back. In the third, the stored notes have spaces or a
    // line break at their ends; if these were trimmed on one side of the comparison only, an
    // untouched note would look edited and replace the newer one.
    const Case cases[] = {
        {"present: breakfast changed here, the note changed elsewhere",
         {{"lunch_status", "ate_some"}, {"teacher_note", "Painted"}},
         {{"teacher_note", "From the office"}, {"lunch_status", "ate_well"}},
         [](ChildLogValues &v) { v.breakfast = MealStatus::ateWell; },
         {{"breakfast_status", "ate_well"}, {"teacher_note", "From the office"}, {"lunch_status", "ate_well"}}},
        {"absent, saved unchanged: a reason stored elsewhere stays",
         {{"is_present", false}},
         {{"absence_reason", "Sick"}},
         [](ChildLogValues &) {},
         {{"is_present", false}, {"absence_reason", "Sick"}}},
        {"present: breakfast changed here; a note stored with spaces around it, changed elsewhere",
         {{"teacher_note", " Painted\n"}, {"day_mood_notes", "Sleepy "}},
         {{"teacher_note", "From the office"}, {"day_mood_notes", "Woke up happy"}},
         [](ChildLogValues &v) { v.breakfast = MealStatus::ateWell; },
         {{"breakfast_status", "ate_well"}, {"teacher_note", "From the office"}, {"day_mood_notes", "Woke up happy"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const LogDay day = freshLogDay();
        const QString logId = storeLog(day, c.seed);
        auto scope = signedIn(day);
        const std::optional<DailyLog> opened = listedLog(*scope, day);
        ASSERT_TRUE(opened.has_value());
        // Sent after the day was opened and before the save, which makes the opened log out of
        // date.
        serviceRequest("PATCH", QStringLiteral("/rest/v1/daily_logs?id=eq.") + logId,
                       QJsonDocument(c.elsewhere).toJson(QJsonDocument::Compact),
                       {{"Content-Type", "application/json"}});
        ChildLogValues values = ChildLogValues::fromLog(opened);
        c.edit(values);
        const std::optional<DailyLogRepository::DayWrite> written = writeOn(*scope, day, opened, values);
        ASSERT_TRUE(written.has_value());
        // kept holds what the save left as it was stored. Reduced to the user's choices it must be
        // empty, as no case changes a field here that was also changed elsewhere.
        EXPECT_TRUE(dayChoices(written->kept).isEmpty())
            << "nothing kept that the save chose: " << QJsonDocument(written->kept).toJson().toStdString();
        const QJsonObject row = backendLog(day);
        for (auto it = c.expected.constBegin(); it != c.expected.constEnd(); ++it)
            EXPECT_EQ(row.value(it.key()), it.value()) << it.key().toStdString();
    }
}

// A nap begun late in the evening ends on the next day, with its length right.
TEST(ChildLogSave, ANapPastMidnightEndsTheNextDay)
{
    const LogDay day = freshLogDay();
    auto scope = signedIn(day);
    const std::optional<DailyLog> opened = listedLog(*scope, day);
    ChildLogValues values = ChildLogValues::fromLog(opened);
    // The values carry times without dates, so an end before the start has to mean the next day:
    // 30 minutes to midnight and 30 after it make 3600 seconds. Both times on the same date would
    // give minus 23 hours.
    values.sleeps << SleepSession{QTime(23, 30), QTime(0, 30), std::nullopt};
    const std::optional<DailyLog> saved = saveOn(*scope, day, opened, values);
    ASSERT_TRUE(saved.has_value());
    const QJsonArray naps = backendEntries(QStringLiteral("sleep_entries"), day, "sleep_start");
    ASSERT_EQ(naps.size(), 1);
    const QDateTime start = platform::core::parseInstant(naps[0].toObject().value("sleep_start").toString());
    const QDateTime end = platform::core::parseInstant(naps[0].toObject().value("sleep_end").toString());
    EXPECT_EQ(start.secsTo(end), 3600);
    EXPECT_EQ(end.toLocalTime(), at(day.date.addDays(1), 0, 30));
    // Opened again, it is the same nap and a save leaves it alone.
    const std::optional<DailyLog> reopened = listedLog(*scope, day);
    // Turning the stored nap back into plain times drops its dates. The save must still see 23:30
    // to 0:30 as unchanged.
    ASSERT_TRUE(saveOn(*scope, day, reopened, ChildLogValues::fromLog(reopened)).has_value());
    const QJsonArray again = backendEntries(QStringLiteral("sleep_entries"), day, "sleep_start");
    ASSERT_EQ(again.size(), 1);
    // The same id shows that the nap was not deleted and inserted again, which the count of one
    // alone could not tell.
    EXPECT_EQ(again[0].toObject().value("id"), naps[0].toObject().value("id"));
}
