// Accounts sharing one device: what one account queued goes out only under
// that account, and what a drain tells (kept values, writes set aside) is
// shown only to it.
#include "app/core/db/database_providers.h"
#include "app/core/sync/sync_notices.h"
#include "app/core/sync/sync_worker.h"
#include "app/data/repositories/daily_log_repository.h"
#include "app/features/shell/sync_pending_banner.h"
#include "platform/core/errors.h"
#include "platform/core/json_reader.h"
#include "platform/core/uuid.h"
#include "tests/app/core/sync/sync_test_support.h"
#include "tests/app/support/day_changes.h"
#include "tests/app/support/holding_transport.h"
#include "tests/app/support/staff_school.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

// A teacher of the class with one child in it, as SyncWorld for the payload helpers.
SyncWorld classWithChild()
{
    const StaffSchool school = freshStaffSchool(QStringLiteral("teacher"), true);
    const QString child = addChild(school.schoolId, school.classId, std::nullopt, QStringLiteral("Lindiwe"),
                                   QStringLiteral("2022-02-03"));
    return SyncWorld{school.schoolId, school.classId, child, school.staff};
}

// Another teacher of the world's class.
TestUser colleagueIn(const SyncWorld &world)
{
    TestUser colleague = signUpUser(QStringLiteral("teacher"));
    grantRole(colleague, world.schoolId, QStringLiteral("teacher"), world.classId);
    return colleague;
}

// The child's day stored on the backend, with a note when given; its id.
QString storeDay(const SyncWorld &world, const QDate &day, const std::optional<QString> &note = std::nullopt)
{
    QJsonObject stored = dailyLogPayload(world, day.toString(Qt::ISODate));
    if (note)
        stored.insert(QStringLiteral("teacher_note"), *note);
    return insertBackendRow(QStringLiteral("daily_logs"), stored).value("id").toString();
}

void signOut(AppTestScope &scope)
{
    runTask(scope.client().auth().signOut());
    ASSERT_FALSE(scope.client().auth().session().has_value());
}

void drainOnce(SyncWorker &worker)
{
    runTask(worker.drain(), std::chrono::seconds(30));
}

QJsonArray daysOf(const SyncWorld &world)
{
    return backendRowsWhere(QStringLiteral("daily_logs"), QStringLiteral("child_id=eq.") + world.childId);
}

// The world's child's day as the class's list shows it; none without one.
std::optional<DailyLog> listedDay(DailyLogRepository &repository, const SyncWorld &world, const QDate &day)
{
    std::optional<DailyLog> shown;
    for (const DailyLog &log : runTask(repository.getLogsForClass(world.classId, day)))
        if (log.childId() == world.childId)
            shown = log;
    return shown;
}

// The world's teacher signed in, her first write of children's days held on
// its way back, and her repository.
struct HeldDays {
    std::shared_ptr<HoldingTransport> holding = std::make_shared<HoldingTransport>(
        [](const platform::backend::HttpRequest &request) {
            return request.method == "POST" && request.url.path().endsWith("/rpc/change_days");
        });
    std::unique_ptr<AppTestScope> scope;
    std::unique_ptr<DailyLogRepository> repository;

    explicit HeldDays(const SyncWorld &world)
    {
        AppTestScope::Options options;
        options.transport = holding;
        scope = std::make_unique<AppTestScope>(options);
        signInAs(*scope, world.teacher);
        repository = std::make_unique<DailyLogRepository>(scope->client(), databaseOf(*scope), outboxOf(*scope));
    }
};

// Options of a restart over a file of the schema before accounts were
// recorded, holding a queued change for each date of the world's child, left
// signed in as who (nobody when none).
AppTestScope::Options fileOfThePreviousVersion(const SyncWorld &world, const QList<QDate> &dates,
                                               const std::optional<TestUser> &who)
{
    AppTestScope before;
    if (who)
        signInAs(before, *who);
    for (const QDate &date : dates) {
        const DayChange change = newDayChange(world.childId, world.classId, date, world.schoolId,
                                              {{"teacher_note", "Queued by the previous version"}});
        enqueue(before, QStringLiteral("daily_log"), QStringLiteral("upsert"), platform::core::newUuidV4(),
                change.payload());
    }
    runTask(databaseOf(before)->database().run([](platform::sqlite::Connection &c) {
        c.execute(QStringLiteral("ALTER TABLE pending_operations DROP COLUMN account_id"));
        c.setUserVersion(6);
    }));
    return before.restartOptions();
}

} // namespace

// A teacher's change made on the device waits through another account's
// sign-in and drains, whoever that is: not sent under it, not refused and
// set aside, not counted as waiting; it goes when the teacher signs in again.
TEST(AccountQueue, AnotherAccountsSignInNeitherSendsNorRefusesTheQueue)
{
    enum class Next { SameClass, OtherClass, OtherSchool };
    struct Case {
        const char *name;
        Next next;
    };
    for (const Case &c :
         {Case{"a teacher of the same class", Next::SameClass}, Case{"a teacher of another class", Next::OtherClass},
          Case{"staff of another school", Next::OtherSchool}}) {
        SCOPED_TRACE(c.name);
        const SyncWorld world = classWithChild();
        TestUser next = signUpUser(QStringLiteral("teacher"));
        switch (c.next) {
        case Next::SameClass:
            grantRole(next, world.schoolId, QStringLiteral("teacher"), world.classId);
            break;
        case Next::OtherClass:
            grantRole(next, world.schoolId, QStringLiteral("teacher"), createClass(world.schoolId));
            break;
        case Next::OtherSchool:
            next = freshStaffSchool(QStringLiteral("teacher"), true).staff;
            break;
        }

        AppTestScope scope;
        signInAs(scope, world.teacher);
        const QDate day(2024, 5, 6);
        const DayChange change = newDayChange(world.childId, world.classId, day, world.schoolId,
                                              {{"teacher_note", "Went home with a cough"}});
        enqueue(scope, QStringLiteral("daily_log"), QStringLiteral("upsert"), platform::core::newUuidV4(),
                change.payload());
        signOut(scope);

        signInAs(scope, next);
        auto worker = makeWorker(scope);
        // More drains than it takes to set a refused write aside.
        for (int i = 0; i <= OutboxService::kMaxAttempts; ++i)
            drainOnce(*worker);
        EXPECT_TRUE(daysOf(world).isEmpty()) << "sent under another account";
        const auto waiting = queueOf(scope);
        ASSERT_EQ(waiting.size(), 1u);
        EXPECT_EQ(waiting[0].attemptCount, 0);
        EXPECT_FALSE(waiting[0].deadLettered);
        EXPECT_EQ(waiting[0].accountId, std::optional<QString>(world.teacher.id));
        EXPECT_EQ(runTask(scope.container().future(outboxPendingCountProvider)), 0);
        EXPECT_TRUE(runTask(scope.container().future(outboxSetAsideProvider)).isEmpty());

        signOut(scope);
        signInAs(scope, world.teacher);
        drainOnce(*worker);
        const QJsonArray days = daysOf(world);
        ASSERT_EQ(days.size(), 1);
        EXPECT_EQ(days[0].toObject().value("teacher_note").toString(), QStringLiteral("Went home with a cough"));
        EXPECT_TRUE(queueOf(scope).empty());
    }
}

// A write queued before the device recorded whose it was is the first
// drain's account's, and goes under it only.
TEST(AccountQueue, AWriteQueuedWithoutAnAccountIsTheFirstDrainersAlone)
{
    const SyncWorld world = classWithChild();
    AppTestScope scope;
    const DayChange change = newDayChange(world.childId, world.classId, QDate(2024, 5, 7), world.schoolId,
                                          {{"teacher_note", "Queued by the previous version"}});
    PendingOperationsCompanion old = PendingOperationsCompanion::insert(
        QStringLiteral("daily_log"), QStringLiteral("upsert"), platform::core::newUuidV4());
    old.payloadJson = std::optional<QString>(QString::fromUtf8(platform::core::toJsonText(change.payload())));
    runTask(databaseOf(scope)->pendingOperations().insert(old));

    signInAs(scope, world.teacher);
    auto worker = makeWorker(scope);
    drainOnce(*worker);
    ASSERT_EQ(daysOf(world).size(), 1);
    EXPECT_TRUE(queueOf(scope).empty());
}

// What another device kept of a teacher's change is told to her, not to
// whoever signs in after her.
TEST(AccountQueue, AKeptNoticeIsShownOnlyToTheAccountThatQueuedTheChange)
{
    const SyncWorld world = classWithChild();
    const TestUser colleague = colleagueIn(world);

    AppTestScope scope;
    signInAs(scope, colleague);
    DayChange marked;
    marked.day = QJsonObject{{"child_id", world.childId}, {"log_date", "2024-05-08"}};
    runTask(databaseOf(scope)->database().run([&](platform::sqlite::Connection &c) {
        recordKeptNotice(c, 1, marked, QJsonObject{{"arrival_mood", "sad"}}, world.teacher.id);
    }));
    auto noticesNow = [&] {
        const auto value = scope.container().read(syncKeptNoticesProvider);
        return value.hasValue() && !value.isLoading() ? value.value().size() : qsizetype(-1);
    };
    auto subscription = scope.container().listen(syncKeptNoticesProvider, [](const auto *, const auto &) {});
    ASSERT_TRUE(waitUntil([&] { return noticesNow() >= 0; }));
    EXPECT_EQ(noticesNow(), 0);

    signOut(scope);
    signInAs(scope, world.teacher);
    EXPECT_TRUE(waitUntil([&] { return noticesNow() == 1; }));
}

// A write whose answer fails only after its account signed out is queued as
// that account's, not as the next one's.
TEST(AccountQueue, AWriteQueuedAfterItsAccountSignedOutStaysThatAccounts)
{
    const SyncWorld world = classWithChild();
    const TestUser next = colleagueIn(world);
    AppTestScope scope;
    signInAs(scope, world.teacher);
    outboxOf(scope); // made while she is signed in, as the shell makes it
    signOut(scope);
    const DayChange change = newDayChange(world.childId, world.classId, QDate(2024, 5, 9), world.schoolId,
                                          {{"teacher_note", "Answer lost at sign-out"}});
    enqueue(scope, QStringLiteral("daily_log"), QStringLiteral("upsert"), platform::core::newUuidV4(),
            change.payload());
    ASSERT_EQ(queueOf(scope).size(), 1u);
    EXPECT_EQ(queueOf(scope)[0].accountId, std::optional<QString>(world.teacher.id));

    signInAs(scope, next);
    auto worker = makeWorker(scope);
    drainOnce(*worker);
    EXPECT_TRUE(daysOf(world).isEmpty()) << "sent under the next account";
    ASSERT_EQ(queueOf(scope).size(), 1u);
    EXPECT_EQ(queueOf(scope)[0].attemptCount, 0);
}

// A colleague of the same class who signs in after a teacher is shown the
// day as stored, not the teacher's changes still waiting on the device, and
// her own change goes over that stored day rather than being kept out.
TEST(AccountQueue, TheNextAccountSeesAndChangesTheStoredDayNotTheQueuedOne)
{
    const SyncWorld world = classWithChild();
    const TestUser colleague = colleagueIn(world);
    const QDate day(2024, 5, 10);
    storeDay(world, day, QStringLiteral("Stored note"));

    AppTestScope scope;
    signInAs(scope, world.teacher);
    DayChange queued = DailyLogRepository::dayOf(world.childId, world.classId, day, world.schoolId);
    queued.set(QStringLiteral("teacher_note"), QStringLiteral("Her unsent note"), QStringLiteral("Stored note"));
    enqueue(scope, QStringLiteral("daily_log"), QStringLiteral("upsert"), platform::core::newUuidV4(),
            queued.payload());
    signOut(scope);

    signInAs(scope, colleague);
    DailyLogRepository repository(scope.client(), databaseOf(scope), outboxOf(scope), {}, {}, {}, {});
    const std::optional<DailyLog> shown = listedDay(repository, world, day);
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->teacherNote(), std::optional<QString>(QStringLiteral("Stored note")));

    runTask(repository.changeDay(editChange(world.childId, world.classId, day, world.schoolId, shown,
                                            {{"teacher_note", "Her colleague's note"}})));
    const QJsonArray days = daysOf(world);
    ASSERT_EQ(days.size(), 1);
    EXPECT_EQ(days[0].toObject().value("teacher_note").toString(), QStringLiteral("Her colleague's note"));
}

// A teacher's nappy added and nap deleted on the device wait for her: the
// colleague signing in next is shown the day's entries as stored (online;
// the device's copy shows no entry of hers either), and the teacher finds
// hers again and sends them.
TEST(AccountQueue, TheNextAccountIsShownTheStoredEntriesNotTheQueuedOnes)
{
    const SyncWorld world = classWithChild();
    const TestUser colleague = colleagueIn(world);
    const QDate day(2024, 5, 13);
    const QString logId = storeDay(world, day);
    const QString nap = platform::core::newUuidV4(), nappy = platform::core::newUuidV4();
    insertBackendRow(QStringLiteral("sleep_entries"), sleepPayload(world, nap, logId));
    insertBackendRow(QStringLiteral("nappy_entries"), nappyPayload(world, nappy, logId));

    const auto entriesOf = [&](AppTestScope &scope) {
        DailyLogRepository repository(scope.client(), databaseOf(scope), outboxOf(scope), {}, {}, {}, {});
        QStringList ids;
        for (const DailyLog &log : runTask(repository.getLogsForClass(world.classId, day)))
            if (log.childId() == world.childId) {
                for (const SleepEntry &e : log.sleepEntries())
                    ids << e.id();
                for (const NappyEntry &e : log.nappyEntries())
                    ids << e.id();
            }
        ids.sort();
        return ids;
    };
    const auto sorted = [](QStringList ids) {
        ids.sort();
        return ids;
    };

    AppTestScope scope;
    signInAs(scope, world.teacher);
    ASSERT_EQ(entriesOf(scope), sorted({nap, nappy}));
    QString added;
    {
        AppTestScope offline(unreachableOptions(scope));
        DailyLogRepository repository(offline.client(), databaseOf(offline), outboxOf(offline), {}, {}, {}, {});
        added = runTask(repository.addNappyEntry(world.childId, logId, QDateTime(day, QTime(9, 30)), NappyType::dirty,
                                                 std::nullopt))
                    .id();
        runTask(repository.deleteSleepEntry(nap));
        EXPECT_TRUE(entriesOf(offline).contains(added)) << "her own, from the device's copy";
    }
    signOut(scope);

    signInAs(scope, colleague);
    EXPECT_EQ(entriesOf(scope), sorted({nap, nappy})) << "online";
    {
        AppTestScope offline(unreachableOptions(scope));
        EXPECT_FALSE(entriesOf(offline).contains(added)) << "the device's copy";
    }
    signOut(scope);

    signInAs(scope, world.teacher);
    EXPECT_EQ(entriesOf(scope), sorted({nappy, added})) << "hers again before sending";
    drainOnce(*makeWorker(scope));
    EXPECT_TRUE(backendRows(QStringLiteral("sleep_entries"), nap).isEmpty());
    EXPECT_EQ(backendRows(QStringLiteral("nappy_entries"), added).size(), 1);
    EXPECT_EQ(entriesOf(scope), sorted({nappy, added}));
}

// The device's copy of a day (read offline) shows each account its own: a
// colleague sees the note as stored, not the teacher's unsent one, and the
// teacher finds hers again after the colleague has read the day.
TEST(AccountQueue, TheDevicesCopyOfADayShowsEachAccountItsOwnChanges)
{
    const SyncWorld world = classWithChild();
    const TestUser colleague = colleagueIn(world);
    const QDate day(2024, 5, 14);
    storeDay(world, day, QStringLiteral("Stored note"));

    const auto noteOf = [&](AppTestScope &scope) {
        DailyLogRepository repository(scope.client(), databaseOf(scope), outboxOf(scope), {}, {}, {}, {});
        for (const DailyLog &log : runTask(repository.getLogsForClass(world.classId, day)))
            if (log.childId() == world.childId)
                return log.teacherNote().value_or(QString());
        return QStringLiteral("(no day)");
    };
    const auto offlineNoteOf = [&](AppTestScope &scope) {
        AppTestScope offline(unreachableOptions(scope));
        return noteOf(offline);
    };

    AppTestScope scope;
    signInAs(scope, world.teacher);
    ASSERT_EQ(noteOf(scope), QStringLiteral("Stored note"));
    {
        AppTestScope offline(unreachableOptions(scope));
        DailyLogRepository repository(offline.client(), databaseOf(offline), outboxOf(offline), {}, {}, {}, {});
        std::optional<DailyLog> shown;
        for (const DailyLog &log : runTask(repository.getLogsForClass(world.classId, day)))
            shown = log;
        const auto written = runTask(repository.changeDay(editChange(world.childId, world.classId, day, world.schoolId,
                                                                     shown, {{"teacher_note", "Her unsent note"}})));
        ASSERT_TRUE(written.queued);
        EXPECT_EQ(noteOf(offline), QStringLiteral("Her unsent note"));
    }
    signOut(scope);

    signInAs(scope, colleague);
    EXPECT_EQ(offlineNoteOf(scope), QStringLiteral("Stored note")) << "the colleague, from the copy";
    EXPECT_EQ(noteOf(scope), QStringLiteral("Stored note")) << "the colleague, online";
    signOut(scope);

    signInAs(scope, world.teacher);
    EXPECT_EQ(offlineNoteOf(scope), QStringLiteral("Her unsent note")) << "the teacher again, from the copy";
}

// Another device's note kept out of the teacher's queued change is told to
// her, though a colleague's change of the same note waits on the device: that
// one is answered to the colleague.
TEST(AccountQueue, AColleaguesQueuedChangeDoesNotSilenceHerKeptNotice)
{
    const SyncWorld world = classWithChild();
    const TestUser colleague = colleagueIn(world);
    const QDate day(2024, 5, 16);
    // Both changes start from "Stored note"; another device has stored its own since.
    storeDay(world, day, QStringLiteral("Another device's note"));
    const auto change = [&](const QString &note) {
        DayChange c = DailyLogRepository::dayOf(world.childId, world.classId, day, world.schoolId);
        c.set(QStringLiteral("teacher_note"), note, QStringLiteral("Stored note"));
        return c.payload();
    };

    AppTestScope scope;
    signInAs(scope, world.teacher);
    enqueue(scope, QStringLiteral("daily_log"), QStringLiteral("upsert"), platform::core::newUuidV4(),
            change(QStringLiteral("Her note")));
    signOut(scope);
    signInAs(scope, colleague);
    enqueue(scope, QStringLiteral("daily_log"), QStringLiteral("upsert"), platform::core::newUuidV4(),
            change(QStringLiteral("Her colleague's note")));
    signOut(scope);

    signInAs(scope, world.teacher);
    drainOnce(*makeWorker(scope));
    ASSERT_EQ(daysOf(world)[0].toObject().value("teacher_note").toString(), QStringLiteral("Another device's note"));
    const QList<KeptNotice> told = runTask(databaseOf(scope)->database().run(
        [&](platform::sqlite::Connection &c) { return keptNotices(c, world.teacher.id); }));
    ASSERT_EQ(told.size(), 1) << "her note was kept out by another device's";
    EXPECT_TRUE(told[0].kept.contains(QStringLiteral("teacher_note")));
}

// "All present" pressed while an earlier save of one of its days is still
// answering, and the teacher signs out and another account signs in before
// its turn comes: her class write is not sent under the next account's
// session, nor lost; it waits for her and goes with her next drain.
TEST(AccountQueue, AClassWriteWaitingForItsTurnIsNotSentUnderTheNextAccount)
{
    const SyncWorld world = classWithChild();
    const TestUser next = freshStaffSchool(QStringLiteral("teacher"), true).staff;
    const QDate day = QDate::currentDate();
    QJsonObject stored = dailyLogPayload(world, day.toString(Qt::ISODate));
    stored.insert(QStringLiteral("is_present"), false);
    stored.remove(QStringLiteral("arrival_time"));
    insertBackendRow(QStringLiteral("daily_logs"), stored);

    HeldDays held(world);
    AppTestScope &scope = *held.scope;
    DailyLogRepository &repository = *held.repository;
    const std::optional<DailyLog> shown = listedDay(repository, world, day);
    ASSERT_TRUE(shown.has_value());

    auto saving = repository.changeDay(
        editChange(world.childId, world.classId, day, world.schoolId, shown, {{"teacher_note", "Tired today"}}));
    ASSERT_TRUE(waitUntil([&] { return held.holding->holding(); }));
    auto marking = repository.markAllPresent(world.classId, day, world.schoolId,
                                             {DailyLogRepository::Marking{world.childId, shown}});
    signOut(scope);
    signInAs(scope, next);
    held.holding->release();
    runTask(std::move(saving));
    QList<DailyLogRepository::Marked> marked;
    try {
        marked = runTask(std::move(marking));
    } catch (...) {
        ADD_FAILURE() << "the class write failed as a whole";
    }
    ASSERT_EQ(marked.size(), 1);
    ASSERT_FALSE(marked[0].failure) << platform::core::errorText(marked[0].failure).toStdString();
    ASSERT_TRUE(marked[0].written.has_value());
    EXPECT_TRUE(marked[0].written->queued);
    EXPECT_FALSE(marked[0].written->kept.contains(QStringLiteral("is_present")))
        << "answered as if another device kept her child's presence";
    const std::vector<PendingOperation> queued = queueOf(scope);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].accountId, std::optional<QString>(world.teacher.id)) << "queued for her";
    EXPECT_FALSE(daysOf(world)[0].toObject().value("is_present").toBool()) << "nothing sent under the next account";
    signOut(scope);

    signInAs(scope, world.teacher);
    drainOnce(*makeWorker(scope));
    const QJsonObject day0 = daysOf(world)[0].toObject();
    EXPECT_EQ(day0.value("teacher_note").toString(), QStringLiteral("Tired today"));
    EXPECT_TRUE(day0.value("is_present").toBool()) << "her press, sent with her drain";
}

// Changes queued by the previous version. Updated while a teacher was
// signed in, they are hers: the next account neither sends nor refuses them.
// Updated with nobody signed in, an account that may not write them is told
// they wait and cannot refuse them away. Either way they go under the
// teacher.
TEST(AccountQueue, ChangesFromBeforeTheUpdateGoOnlyUnderAnAccountThatMayWriteThem)
{
    const SyncWorld world = classWithChild();
    const SyncWorld elsewhere = classWithChild();
    const TestUser colleague = colleagueIn(world);
    struct Case {
        const char *what;
        std::optional<TestUser> atUpdate;
        TestUser next;
        QString banner; // what the next account is told
    };
    const Case cases[] = {
        {"signed in as the update ran", world.teacher, colleague, ""},
        {"nobody signed in as the update ran", std::nullopt, elsewhere.teacher,
         "2 changes pending sync\n2 changes from before the update are waiting"},
    };
    int date = 13;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QList<QDate> dates{QDate(2024, 5, date), QDate(2024, 5, date + 1)};
        date += 2;
        AppTestScope scope(fileOfThePreviousVersion(world, dates, c.atUpdate));
        ASSERT_EQ(queueOf(scope).size(), 2u);
        for (const PendingOperation &op : queueOf(scope))
            EXPECT_EQ(op.accountId, c.atUpdate ? std::optional<QString>(c.atUpdate->id) : std::nullopt);

        if (scope.client().auth().session())
            signOut(scope);
        signInAs(scope, c.next);
        auto worker = makeWorker(scope);
        for (int drain = 1; drain <= OutboxService::kMaxAttempts + 1; ++drain)
            drainOnce(*worker);
        const QJsonArray days = daysOf(world);
        for (const QJsonValue &day : days)
            EXPECT_FALSE(dates.contains(QDate::fromString(day.toObject().value("log_date").toString(), Qt::ISODate)))
                << "sent under the next account";
        ASSERT_EQ(queueOf(scope).size(), 2u);
        for (const PendingOperation &op : queueOf(scope)) {
            EXPECT_EQ(op.attemptCount, 0) << "another account's refusal counts for nothing";
            EXPECT_FALSE(op.deadLettered);
        }
        if (!c.banner.isEmpty()) {
            SyncPendingBanner banner(scope.container());
            EXPECT_TRUE(waitUntil([&] { return banner.text() == c.banner; })) << banner.text().toStdString();
        }

        signOut(scope);
        signInAs(scope, world.teacher);
        drainOnce(*worker);
        EXPECT_EQ(daysOf(world).size(), days.size() + 2);
        EXPECT_TRUE(queueOf(scope).empty());
    }
}

// A save whose session ends while its day is on its way: its nap goes to the
// outbox as the saving teacher's, not under the next account's session.
TEST(AccountQueue, TheEntriesOfASaveKeepItsAccount)
{
    const SyncWorld world = classWithChild();
    const TestUser next = freshStaffSchool(QStringLiteral("teacher"), true).staff;
    const QDate day = QDate::currentDate();
    insertBackendRow(QStringLiteral("daily_logs"), dailyLogPayload(world, day.toString(Qt::ISODate)));

    HeldDays held(world);
    AppTestScope &scope = *held.scope;
    DailyLogRepository &repository = *held.repository;
    const std::optional<DailyLog> shown = listedDay(repository, world, day);
    ASSERT_TRUE(shown.has_value());

    DailyLogRepository::DaySave save;
    save.childId = world.childId;
    save.classId = world.classId;
    save.schoolId = world.schoolId;
    save.date = day;
    save.opened = shown;
    save.change = editChange(world.childId, world.classId, day, world.schoolId, shown, {{"teacher_note", "Napped"}});
    const QDateTime start(day, QTime(12, 0));
    save.newSleeps << SleepEntry(QString(), start, start.addSecs(3600), std::nullopt);
    auto saving = repository.saveDay(std::move(save));
    ASSERT_TRUE(waitUntil([&] { return held.holding->holding(); }));
    signOut(scope);
    signInAs(scope, next);
    held.holding->release();
    runTask(std::move(saving));

    const std::vector<PendingOperation> queued = queueOf(scope);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].entity, QStringLiteral("sleep_entry"));
    EXPECT_EQ(queued[0].accountId, std::optional<QString>(world.teacher.id)) << "queued for her";
    EXPECT_TRUE(
        backendRowsWhere(QStringLiteral("sleep_entries"), QStringLiteral("child_id=eq.") + world.childId).isEmpty())
        << "sent under the next account";

    signOut(scope);
    signInAs(scope, world.teacher);
    drainOnce(*makeWorker(scope));
    EXPECT_EQ(backendRowsWhere(QStringLiteral("sleep_entries"), QStringLiteral("child_id=eq.") + world.childId).size(),
              1);
}
