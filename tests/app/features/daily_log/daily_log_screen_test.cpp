// The daily log screen on the stand-in: loading the shown day (again after a
// reconnection), the deep link, taps gated on the loaded day, and "All present".
#include "app/core/db/database_providers.h"
#include "app/core/db/pending_operations.h"
#include "app/core/sync/sync_notices.h"
#include "app/core/sync/sync_worker.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/children/children_providers.h"
#include "app/features/daily_log/child_log_editor.h"
#include "app/features/daily_log/child_log_save.h"
#include "app/features/daily_log/daily_log_child_tile.h"
#include "app/features/daily_log/daily_log_list.h"
#include "app/features/daily_log/daily_log_providers.h"
#include "app/features/daily_log/daily_log_screen.h"
#include "app/features/daily_log/view_only_log_sheet.h"
#include "app/features/shell/write_reloads.h"
#include "platform/backend/network_transport.h"
#include "platform/core/date_time.h"
#include "platform/core/errors.h"
#include "platform/core/uuid.h"
#include "platform/ui/choice_boxes.h"
#include "platform/ui/modal_entry.h"
#include "tests/app/features/daily_log/daily_log_test_support.h"
#include "tests/app/support/app_screen_fixture.h"
#include "tests/app/support/holding_transport.h"
#include "tests/app/support/rewriting_transport.h"
#include "tests/backend/support/backend_fixture.h"
#include "tests/support/run_task.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVariantMap>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;
using platform::desktop::ConnectionType;

namespace {

// Opens the school on all seven days, so the tests can treat today as a school day on whatever
// weekday they run. They call it before the screen is opened.
void openAllWeek(const QString &schoolId)
{
    serviceRequest("PATCH", "/rest/v1/schools?id=eq." + schoolId, R"({"settings":{"operating_days":[1,2,3,4,5,6,7]}})",
                   {{"Content-Type", "application/json"}});
}

// Stores an active class and returns the id the backend gave it, or an empty text if the answer
// holds no row.
QString addClass(const QString &schoolId, const QString &name)
{
    return serviceInsert(QStringLiteral("classes"),
                         QJsonObject{{"school_id", schoolId}, {"name", name}, {"is_active", true}})
        .at(0)
        .toObject()
        .value("id")
        .toString();
}

// One running app together with the school day it works on. Building it starts the app and waits
// for the home page; the methods open the screen and poll what it shows, and they look tiles and
// editor up anew on each call.
struct LogScreen {
    LogDay day;
    AppScreenFixture f;

    // signInNow is false when the options come from an earlier run of the same day, whose
    // signed-in user is to carry over. Home is waited for in both cases.
    explicit LogScreen(LogDay logDay, AppTestScope::Options options = {}, bool signInNow = true)
        : day(std::move(logDay)), f(std::move(options))
    {
        if (signInNow)
            signIn(f.scope, day.school.admin);
        f.waitFor("/home");
    }

    // Pushes the route and waits until the daily log screen is on top and visible. It returns a
    // value, so a timeout is recorded as a failure but does not stop the test; callers that need
    // to stop check the result themselves.
    DailyLogScreen *open(const QString &classId, platform::router::Extra extra = {})
    {
        f.router->push("/daily-log/" + classId, std::move(extra));
        DailyLogScreen *screen = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            screen = qobject_cast<DailyLogScreen *>(f.router->currentScreen());
            return screen && screen->isVisible();
        }));
        return screen;
    }
    // Opens the class's day once its list and these children's tiles are shown.
    DailyLogScreen *openLoaded(const QString &classId, const QStringList &childIds)
    {
        DailyLogScreen *screen = open(classId);
        EXPECT_TRUE(waitLoaded(screen, classId));
        // A loaded day says nothing about the children, which come from a provider of their own,
        // so their tiles are waited for separately.
        EXPECT_TRUE(waitUntil([&] {
            return std::all_of(childIds.begin(), childIds.end(),
                               [&](const QString &id) { return tile(id) != nullptr; });
        }));
        return screen;
    }
    std::shared_ptr<ClassDailyLogNotifier> notifier()
    {
        return classDailyLogNotifierProvider.notifier(f.scope.container());
    }
    // Asks about the date the screen shows at the moment, so the answer changes when the previous
    // or next day is chosen.
    bool loaded(DailyLogScreen *screen, const QString &classId)
    {
        return notifier()->hasLoaded(classId, screen->selectedDate().date());
    }
    bool waitLoaded(DailyLogScreen *screen, const QString &classId)
    {
        // Both are needed: the notifier may have the day while the list has not been given it yet,
        // and a tap in between would open nothing.
        return waitUntil([&] { return loaded(screen, classId) && screen->list()->acceptsTaps(); });
    }
    DailyLogChildTile *tile(const QString &childId) { return f.find<DailyLogChildTile>("dailyLogTile_" + childId); }
    // Empty while the child has no tile, so it can be polled while the list is still filling.
    QString status(const QString &childId)
    {
        auto *shown = tile(childId);
        return shown ? shown->statusText() : QString();
    }
    // The name in the open editor's header, or "" with none open.
    QString editorChild()
    {
        auto *top = f.app->host()->topModal();
        auto *editor = top ? top->findChild<ChildLogEditor *>() : nullptr;
        return editor ? editor->findChild<QLabel *>("childLogName")->text() : QString();
    }
    // Dismisses the top sheet, if there is one, and waits until it is gone, since the next step
    // looks at the top sheet again.
    void closeTop()
    {
        if (auto *top = f.app->host()->topModal())
            top->dismiss();
        waitUntil([&] { return f.app->host()->topModal() == nullptr; });
    }
};

// A child of no stored school, for the list alone.
Child::Fields ayanda()
{
    // Returned as fields, from which each test builds its own Child under the id "c1".
    Child::Fields fields;
    fields.id = QStringLiteral("c1");
    fields.schoolId = QStringLiteral("school");
    fields.firstName = QStringLiteral("Ayanda");
    fields.lastName = QStringLiteral("Tester");
    return fields;
}

} // namespace

// Follows one stored day through a step back and forward, a reconnection and a save without
// changes.
TEST(DailyLogScreen, ReconnectionLoadsTheDayAgainAndSavingKeepsItsValues)
{
    LogDay day = freshLogDay();
    openAllWeek(day.school.id);
    // Both meals are set so that the tile reads "Complete", and the day mood so that a save which
    // dropped an untouched field would show in the row at the end.
    storeLog(day,
             {{"is_present", true},
              {"arrival_mood", "happy"},
              {"day_mood", "tired"},
              {"breakfast_status", "ate_well"},
              {"lunch_status", "ate_some"}});
    LogScreen s(day);
    DailyLogScreen *screen = s.open(day.school.classId);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(s.waitLoaded(screen, day.school.classId));
    ASSERT_TRUE(waitUntil([&] { return s.status(day.child.id()) == "Complete"; }));
    EXPECT_EQ(s.f.shown("dailyLogDate"), "Today");

    // Back a day and forward again: "Today", the next button disabled, the time kept.
    const QDateTime opened = screen->selectedDate();
    auto *next = s.f.get<QPushButton>("dailyLogNextDay");
    // Today is the last day that can be chosen, so there is nothing to step forward to.
    EXPECT_FALSE(next->isEnabled());
    s.f.click("dailyLogPrevDay");
    // Days other than today are written out, as in "Monday, 1 Jun".
    EXPECT_EQ(s.f.shown("dailyLogDate"), QLocale(QLocale::English).toString(opened.date().addDays(-1), "dddd, d MMM"));
    EXPECT_TRUE(next->isEnabled());
    // Nothing was stored for the day before, so the same child is back at "Not started" there.
    ASSERT_TRUE(waitUntil([&] { return s.status(day.child.id()) == "Not started"; }));
    s.f.click("dailyLogNextDay");
    EXPECT_EQ(s.f.shown("dailyLogDate"), "Today");
    EXPECT_FALSE(next->isEnabled());
    // Compares date and time together: stepping there and back must not turn the time of opening
    // into midnight.
    EXPECT_EQ(screen->selectedDate(), opened);
    ASSERT_TRUE(s.waitLoaded(screen, day.school.classId));

    // The reconnection refresh empties the list: a tap before the screen's
    // own reload has ended opens nothing.
    const quint64 builds = s.notifier()->builds();
    // The connection has to be lost first, as it is the change from none to some that makes a
    // reconnection.
    s.f.scope.connectivity().setTypes({ConnectionType::None});
    s.f.scope.connectivity().setTypes({ConnectionType::Wifi});
    ASSERT_TRUE(waitUntil([&] { return s.notifier()->builds() > builds; }));
    // The tap below is worth something just in this state: the notifier has been rebuilt, but the
    // shown day is not loaded again yet.
    ASSERT_FALSE(s.loaded(screen, day.school.classId));
    QTest::mouseClick(s.tile(day.child.id()), Qt::LeftButton);
    ASSERT_TRUE(s.waitLoaded(screen, day.school.classId));
    // Gives an editor that was held back 200 ms to appear after the reload. Checking at once would
    // pass even if the early tap opened one late.
    waitAtMost(std::chrono::milliseconds(200), [&] { return !s.editorChild().isEmpty(); });
    EXPECT_EQ(s.editorChild(), "");
    EXPECT_EQ(s.status(day.child.id()), "Complete");
    // The chip reads complete out of children: one child, whose two meals are both recorded.
    EXPECT_EQ(s.f.get<QWidget>("dailyLogCompleteChip")->findChild<QLabel *>("statCount")->text(), "1/1");

    QTest::mouseClick(s.tile(day.child.id()), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return s.editorChild() == day.child.fullName(); }));
    // Set up before the click, so the list update that the save brings cannot slip by unseen.
    ListUpdates updates(s.f.scope);
    s.f.click("childLogSave");
    ASSERT_TRUE(updates.waitFor(1));
    // Nothing was chosen in the editor, so the row must hold the values stored at the start.
    const QJsonObject row = backendLog(day);
    EXPECT_EQ(row.value("arrival_mood").toString(), "happy");
    EXPECT_EQ(row.value("day_mood").toString(), "tired");
    EXPECT_EQ(row.value("breakfast_status").toString(), "ate_well");
    EXPECT_EQ(row.value("lunch_status").toString(), "ate_some");
}

// Opens the screen with a child in the route's extra and checks whose editor appears, if one does.
TEST(DailyLogScreen, DeepLinkOpensTheChildOnceTheDayIsLoaded)
{
    LogDay day = freshLogDay(QStringLiteral("Bongani"));
    openAllWeek(day.school.id);
    // Added second but first in the list's order by name, so the case with an unknown child can
    // tell the first shown from the first stored.
    const QString first = addChild(day.school.id, day.school.classId, QStringLiteral("Amahle"),
                                   {{"date_of_birth", "2022-02-02"}});
    const QString emptyClass = addClass(day.school.id, QStringLiteral("Empty"));
    LogScreen s(day);
    const QDateTime yesterday = QDateTime::currentDateTime().addDays(-1);
    struct Case {
        const char *what;
        QString classId;
        platform::router::Extra extra;
        // The name expected in the editor's header; empty means that no editor may open.
        QString editor;
    };
    // The child is looked for in the shown class. One who is not found falls back to the first
    // child, and a date other than today opens nothing even for a child who is there.
    const Case cases[] = {
        {"a child of the class", day.school.classId, QVariantMap{{"childId", day.child.id()}}, "Bongani Tester"},
        {"an unknown child opens the first", day.school.classId, QVariantMap{{"childId", QStringLiteral("nobody")}},
         "Amahle Tester"},
        {"another date opens nothing", day.school.classId,
         QVariantMap{{"childId", day.child.id()}, {"date", yesterday}}, ""},
    };
    for (const Case &c : cases) {
        DailyLogScreen *screen = s.open(c.classId, c.extra);
        ASSERT_NE(screen, nullptr) << c.what;
        ASSERT_TRUE(s.waitLoaded(screen, c.classId)) << c.what;
        // The result is left unchecked because one case expects no editor; that case uses up the
        // full two seconds before the comparison below.
        waitAtMost(std::chrono::seconds(2), [&] { return !s.editorChild().isEmpty(); });
        EXPECT_EQ(s.editorChild(), c.editor) << c.what;
        // Sheet and screen are both closed, so the next case starts from the home page and its
        // route is opened anew.
        s.closeTop();
        s.f.router->pop();
        ASSERT_TRUE(s.f.waitFor("/home"));
    }

    // An empty class: nothing opens until its children arrive.
    DailyLogScreen *screen = s.open(emptyClass, QVariantMap{{"childId", QStringLiteral("later")}});
    ASSERT_TRUE(s.waitLoaded(screen, emptyClass));
    // Waits for the notice of an empty class to be visible, which shows that the children have
    // been answered and there are none, not that they are still loading.
    ASSERT_TRUE(waitUntil([&] {
        auto *empty = s.f.find<QWidget>("dailyLogNoChildren");
        return empty && empty->isVisible();
    }));
    EXPECT_EQ(s.editorChild(), "");
    addChild(day.school.id, emptyClass, QStringLiteral("Late"), {{"last_name", "Comer"}});
    // Makes the class's children load again under the open screen. The link still waits, and as
    // its id matches nobody, the child who has just arrived opens as the first.
    s.f.scope.container().invalidate(classChildrenProvider(emptyClass));
    EXPECT_TRUE(waitUntil([&] { return s.editorChild() == "Late Comer"; }));
}

// Drives the list without its screen, so that each field of its data can be changed alone.
TEST(DailyLogScreen, TapsWaitForTheShownClassAndDay)
{
    // Offline the day loads from the (empty) local copy.
    AppTestScope::Options options;
    options.url = unreachableUrl();
    AppScreenFixture f(options);
    const QDateTime now = QDateTime::currentDateTime();
    // Loads the day into the notifier first. That leaves the data's own loaded flag as what holds
    // back the first tap.
    runTask(classDailyLogNotifierProvider.notifier(f.scope.container())->load(QStringLiteral("class"), now));
    const Child::Fields fields = ayanda();
    auto *list = new DailyLogList(f.scope.container(), f.app->host());
    list->show();
    DailyLogList::Data data{
        .children = {Child(fields)}, .classId = QStringLiteral("class"), .date = now, .isToday = true, .loaded = false};
    list->setData(data);
    list->tap(QStringLiteral("c1"));
    // Lets posted work run, so that a sheet opened a moment later would still be seen by the
    // check.
    QCoreApplication::processEvents();
    EXPECT_EQ(f.app->host()->topModal(), nullptr);
    data.loaded = true;
    // Nothing but the loaded flag has changed since the tap that did nothing.
    list->setData(data);
    list->tap(QStringLiteral("c1"));
    // The sheet is there as soon as tap() returns, so nothing is waited for here.
    ASSERT_NE(f.app->host()->topModal(), nullptr);
    EXPECT_NE(f.app->host()->topModal()->findChild<ChildLogEditor *>(), nullptr);
    f.app->host()->topModal()->dismiss();

    // Another day: the summary sheet, only for a child with a log.
    data.isToday = false;
    list->setData(data);
    // The dismissed editor has to be gone, or it would be taken for the sheet of the next tap.
    waitUntil([&] { return f.app->host()->topModal() == nullptr; });
    list->tap(QStringLiteral("c1"));
    EXPECT_EQ(f.app->host()->topModal(), nullptr);
    // An id and the child are enough: the sheet asks for a log of that child, whatever is in it.
    DailyLog::Fields log;
    log.id = QStringLiteral("log");
    log.childId = QStringLiteral("c1");
    data.logs = {DailyLog(log)};
    list->setData(data);
    list->tap(QStringLiteral("c1"));
    ASSERT_NE(f.app->host()->topModal(), nullptr);
    EXPECT_NE(f.app->host()->topModal()->findChild<ViewOnlyLogSheet *>(), nullptr);
}

// Starts from one child absent, one already present and one without a log, and presses the button
// once online and once offline.
TEST(DailyLogScreen, AllPresentMarksOnlyThoseNotPresentOnlineAndOffline)
{
    for (const bool offline : {false, true}) {
        SCOPED_TRACE(offline ? "offline" : "online");
        LogDay day = freshLogDay(QStringLiteral("Absent"));
        openAllWeek(day.school.id);
        const QString early = addChild(day.school.id, day.school.classId, QStringLiteral("Early"));
        const QString none = addChild(day.school.id, day.school.classId, QStringLiteral("Nolog"));
        // An arrival earlier than the press, so a write that replaced the arrival time would show.
        const QDateTime seven30(day.date, QTime(7, 30));
        // The third child gets no row here; hers is to be created by the button.
        serviceInsert(QStringLiteral("daily_logs"),
                      QJsonArray{QJsonObject{{"child_id", early},
                                             {"school_id", day.school.id},
                                             {"class_id", day.school.classId},
                                             {"log_date", platform::core::formatDate(day.date)},
                                             {"is_present", true},
                                             {"arrival_mood", "happy"},
                                             {"arrival_time", seven30.toUTC().toString(Qt::ISODateWithMs)}},
                                 QJsonObject{{"child_id", day.child.id()},
                                             {"school_id", day.school.id},
                                             {"class_id", day.school.classId},
                                             {"log_date", platform::core::formatDate(day.date)},
                                             {"is_present", false},
                                             {"absence_reason", "Flu"}}});

        // Offline: the children, the day and the user come from what an
        // earlier online run kept.
        auto online = std::make_unique<LogScreen>(day);
        DailyLogScreen *screen = online->open(day.school.classId);
        ASSERT_TRUE(online->waitLoaded(screen, day.school.classId));
        // Waits until the user is loaded in the online run, as the offline run has no backend to
        // ask for him.
        runTask(online->f.scope.container().future(currentUserProvider));
        std::unique_ptr<LogScreen> away;
        if (offline) {
            // Taken while the online app still exists, which is then closed before the second one
            // starts from what it kept.
            const AppTestScope::Options options = offlineOptions(online->f.scope);
            online.reset();
            away = std::make_unique<LogScreen>(day, options, false);
            screen = away->open(day.school.classId);
            ASSERT_TRUE(away->waitLoaded(screen, day.school.classId));
        }
        // From here on the same steps run against whichever of the two apps is open.
        LogScreen &s = offline ? *away : *online;
        ASSERT_TRUE(waitUntil([&] { return s.tile(none) != nullptr; }));
        s.f.click("dailyLogAllPresent");
        // The message counts the whole class as present, three children, although one of them
        // needed no change.
        ASSERT_TRUE(s.f.waitForMessage("3 children marked present"));
        EXPECT_TRUE(waitUntil([&] {
            return s.f.get<QWidget>("dailyLogPresentChip")->findChild<QLabel *>("statCount")->text() == "3/3";
        }));
        // Present without both meals is "In progress", also for the child who was absent until
        // now.
        for (const QString &id : {none, early, day.child.id()})
            EXPECT_EQ(s.status(id), "In progress") << id.toStdString();

        if (offline) {
            QStringList queued;
            for (const PendingOperation &op : pendingOperations(s.f.scope)) {
                const QJsonObject payload = jsonObject(op.payloadJson);
                queued << op.entity + '/' + op.operation + ' ' + payload.value("child_id").toString();
            }
            // Two operations for three children: the one already present is not written. They
            // stand in the order of the children's names, "Absent" before "Nolog".
            EXPECT_EQ(queued, QStringList({"daily_log/upsert " + day.child.id(), "daily_log/upsert " + none}));
            // Offline nothing has reached the backend, so the checks of the stored rows below are
            // for the online round.
            continue;
        }
        // The child's row for the tested day as the backend holds it, or an empty object if there
        // is none.
        const auto rowOf = [&](const QString &childId) {
            return serviceRows(QStringLiteral("daily_logs"),
                               QStringLiteral("child_id=eq.%1&log_date=eq.%2")
                                   .arg(childId, platform::core::formatDate(day.date)))
                .at(0)
                .toObject();
        };
        EXPECT_TRUE(rowOf(none).value("is_present").toBool());
        const QJsonObject kept = rowOf(early);
        EXPECT_EQ(kept.value("arrival_mood").toString(), "happy");
        // Compared as points in time, since the backend may write the same instant in another
        // form.
        EXPECT_EQ(platform::core::parseInstant(kept.value("arrival_time").toString()), seven30);
        const QJsonObject marked = rowOf(day.child.id());
        EXPECT_TRUE(marked.value("is_present").toBool());
        // Making the child present leaves the reason of her absence in the row.
        EXPECT_EQ(marked.value("absence_reason").toString(), "Flu");
    }
}

// A child absent with a reason whom "All present" made present keeps the
// reason in her day; marked absent again in her editor, she has none: it was
// the earlier absence's. Online, and offline until the drain stores it.
TEST(DailyLogScreen, MarkedAbsentAgainAfterAllPresentTheEarlierReasonIsGone)
{
    for (const bool offline : {false, true}) {
        SCOPED_TRACE(offline ? "offline, then drained" : "online");
        LogDay day = freshLogDay(QStringLiteral("Zola"));
        openAllWeek(day.school.id);
        storeLog(day, {{"is_present", false}, {"absence_reason", "Sick"}});
        const QString child = day.child.id();
        auto online = std::make_unique<LogScreen>(day);
        online->openLoaded(day.school.classId, {child});
        runTask(online->f.scope.container().future(currentUserProvider));
        // While she is absent the tile shows the stored reason itself.
        EXPECT_EQ(online->tile(child)->subtitle(), "Sick");
        online->f.click("dailyLogAllPresent");
        ASSERT_TRUE(online->f.waitForMessage("1 children marked present"));
        ASSERT_TRUE(waitUntil([&] { return online->status(child) == "In progress"; }));
        EXPECT_TRUE(backendLog(day).value("is_present").toBool());
        EXPECT_EQ(backendLog(day).value("absence_reason").toString(), "Sick") << "All present keeps the reason";

        // Empty in the online round; offline it holds the second app, which starts from the first
        // one's kept data.
        std::unique_ptr<LogScreen> away;
        if (offline) {
            const AppTestScope::Options options = offlineOptions(online->f.scope);
            online.reset();
            away = std::make_unique<LogScreen>(day, options, false);
            away->openLoaded(day.school.classId, {child});
        }
        LogScreen &s = offline ? *away : *online;
        QTest::mouseClick(s.tile(child), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return s.editorChild() == day.child.fullName(); }));
        s.f.click("attendanceAbsent");
        s.f.click("childLogSave");
        ASSERT_TRUE(waitUntil([&] { return s.status(child) == "Absent"; }));
        // With no reason left the tile falls back to the general text instead of "Sick".
        EXPECT_EQ(s.tile(child)->subtitle(), "Marked absent");
        if (offline) {
            const std::vector<PendingOperation> queued = pendingOperations(s.f.scope);
            // The two changes before this were made online, so the mark of absence is the one
            // thing that waits.
            ASSERT_EQ(queued.size(), 1u);
            const QJsonObject payload = jsonObject(queued[0].payloadJson);
            // The key must be there with the value null. If it were missing, the drain would leave
            // the reason stored by the backend as it is.
            EXPECT_TRUE(payload.contains("absence_reason") && payload.value("absence_reason").isNull())
                << queued[0].payloadJson.value_or(QString()).toStdString();
        }
        // The list's own copy has to agree with what the editor wrote, without waiting for the
        // backend.
        const std::optional<DailyLog> kept = listedLog(s.f.scope, day);
        ASSERT_TRUE(kept.has_value());
        EXPECT_FALSE(kept->isPresent());
        EXPECT_EQ(kept->absenceReason(), std::nullopt) << "the local copy";

        if (offline) {
            // The program started again, the backend reachable.
            const AppTestScope::Options back = s.f.scope.restartOptions();
            away.reset();
            online = std::make_unique<LogScreen>(day, back, false);
            runTask(online->f.scope.container().read(syncWorkerProvider)->drain(), std::chrono::seconds(60));
            // The queue is empty before the screen is opened, so what it shows is the day after
            // the write was sent.
            ASSERT_TRUE(waitUntil([&] { return pendingOperations(online->f.scope).empty(); }));
            online->openLoaded(day.school.classId, {child});
            EXPECT_TRUE(waitUntil([&] { return online->status(child) == "Absent"; }));
            EXPECT_EQ(online->tile(child)->subtitle(), "Marked absent");
        }
        const QJsonObject stored = backendLog(day);
        EXPECT_FALSE(stored.value("is_present").toBool());
        EXPECT_TRUE(stored.value("absence_reason").isNull()) << stored.value("absence_reason").toString().toStdString();
    }
}

// A reason stored on another device after this one showed the day (absent
// "Sick" there, then "All present" there, which keeps the reason) is not one
// this mark of absence chose over: it outlives the mark, and the user is told
// of it as of any value another device kept, online over the editor's read
// and offline until the drain. A blank reason shown goes with the mark: the
// tile says "Marked absent".
TEST(DailyLogScreen, AReasonStoredElsewhereSinceOutlivesAMarkOfAbsenceAndIsTold)
{
    // Stored in turn, these two leave the child present with the reason "Sick", because a PATCH
    // changes just the columns it names.
    const QJsonObject sick{{"is_present", false}, {"absence_reason", "Sick"}};
    const QJsonObject allPresent{{"is_present", true}};
    struct Case {
        const char *what;
        QJsonObject shown; // stored before this device reads the day
        QList<QJsonObject> elsewhere; // stored on another device after it did, in turn
        bool offline;
        const char *reason; // stored after the mark; none: no reason
    };
    // The first two cases store the same on the other device and differ in when this one could
    // have seen it. In the third nothing comes from elsewhere: the two blanks were shown here and
    // go with the mark.
    const Case cases[] = {
        {"absent 'Sick', then All present, elsewhere after the editor read the day",
         allPresent,
         {sick, allPresent},
         false,
         "Sick"},
        {"absent 'Sick', then All present, elsewhere while this device was offline",
         allPresent,
         {sick, allPresent},
         true,
         "Sick"},
        {"a blank reason kept by All present", {{"is_present", true}, {"absence_reason", "  "}}, {}, false, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LogDay day = freshLogDay(QStringLiteral("Zola"));
        openAllWeek(day.school.id);
        // The row exists before the list is read, so the other device can change it by its id.
        const QString logId = storeLog(day, c.shown);
        const QString child = day.child.id();
        LogScreen s(day);
        DailyLogScreen *screen = s.openLoaded(day.school.classId, {child});
        runTask(s.f.scope.container().future(currentUserProvider));
        // Sends the other device's changes one by one straight to the backend; the app's
        // connection has no part in it.
        const auto storeElsewhere = [&] {
            for (const QJsonObject &fields : c.elsewhere)
                serviceRequest("PATCH", "/rest/v1/daily_logs?id=eq." + logId,
                               QJsonDocument(fields).toJson(QJsonDocument::Compact),
                               {{"Content-Type", "application/json"}});
        };
        // The connection goes first, so this device cannot hear of the changes before the mark is
        // made.
        if (c.offline) {
            s.f.scope.connectivity().setTypes({ConnectionType::None});
            storeElsewhere();
        }
        ListUpdates read(s.f.scope);
        QTest::mouseClick(s.tile(child), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return s.editorChild() == day.child.fullName(); }));
        if (!c.offline) {
            // The editor must have its answer before the other device writes. Otherwise it might
            // read "Sick" itself, and the mark would then be a choice over a reason it had shown.
            ASSERT_TRUE(read.waitFor(1)) << "the editor's read of the day";
            storeElsewhere();
        }
        ListUpdates saved(s.f.scope);
        s.f.click("attendanceAbsent");
        s.f.click("childLogSave");
        ASSERT_TRUE(saved.waitFor(1));
        // The save ends in one of two ways: the sheet closes, or it stays open and the message
        // tells of the reason.
        ASSERT_TRUE(waitUntil(
            [&] { return s.f.app->host()->topModal() == nullptr || s.f.message().contains("absence reason"); }));
        bool told = s.f.message().contains("absence reason");

        if (c.offline) {
            auto worker = s.f.scope.container().read(syncWorkerProvider);
            const quint64 builds = s.notifier()->builds();
            s.f.scope.connectivity().setTypes({ConnectionType::Wifi});
            // Waits for the refresh, the reloaded day and an idle worker together, so the drain
            // asked for below does not run into one that is still going.
            ASSERT_TRUE(waitUntil([&] {
                return s.notifier()->builds() > builds && s.loaded(screen, day.school.classId) && !worker->running();
            }));
            runTask(worker->drain(), std::chrono::seconds(60));
            ASSERT_TRUE(pendingOperations(s.f.scope).empty());
            // Offline the user could not be told at the time of the mark, so the notice is looked
            // for in the local database, where the drain leaves it.
            const QList<KeptNotice> named = runTask(database(s.f.scope).database().run(
                [](platform::sqlite::Connection &conn) { return keptNotices(conn); }));
            told = std::any_of(named.begin(), named.end(),
                               [](const KeptNotice &n) { return n.kept.contains("absence_reason"); });
            // The day read again, as after any reconnection.
            ListUpdates again(s.f.scope);
            // Reads the day once more after the drain, so the tile is compared with what is stored
            // now.
            runTask(s.notifier()->load(day.school.classId, screen->selectedDate()));
            ASSERT_TRUE(again.waitFor(1));
        }

        const QJsonObject stored = backendLog(day);
        EXPECT_FALSE(stored.value("is_present").toBool());
        ASSERT_TRUE(waitUntil([&] { return s.status(child) == "Absent"; }));
        // A case with a reason expects it in the row and on the tile and expects the user to be
        // told; one without expects null and the general text.
        if (c.reason) {
            EXPECT_EQ(stored.value("absence_reason").toString(), c.reason);
            EXPECT_EQ(s.tile(child)->subtitle(), c.reason);
            EXPECT_TRUE(told) << "the reason outlived the mark of absence, and nobody was told it was another device's";
            // Online the exact words are checked, with the child's name and the reason in them.
            if (!c.offline) {
                EXPECT_EQ(s.f.message(),
                          day.child.fullName() + QStringLiteral("'s absence reason “") + c.reason +
                              QStringLiteral("” was given on another device and stays"));
            }
        } else {
            EXPECT_TRUE(stored.value("absence_reason").isNull());
            EXPECT_EQ(s.tile(child)->subtitle(), "Marked absent");
        }
        s.closeTop();
    }
}

// The list was read before another device wrote the child's day; what this
// device then writes leaves what it did not decide as stored there.
TEST(DailyLogScreen, WritesFromAStaleListLeaveWhatAnotherDeviceStored)
{
    // Half past seven on the given day in the form the backend takes.
    const auto instant = [](const QDate &date) { return platform::core::formatInstant(QDateTime(date, QTime(7, 30))); };
    struct Case {
        const char *what;
        // None means the child has no row when the list is read, so the other device creates it.
        std::optional<QJsonObject> seed; // stored before the list is read
        std::function<QJsonObject(const LogDay &)> elsewhere;
        // Gets the log as the list had read it, before the other device wrote.
        std::function<void(LogScreen &, const std::optional<DailyLog> &listed)> act;
        // Names just the columns to compare, so others in the row may hold anything.
        std::function<QJsonObject(const LogDay &)> expected;
    };
    const Case cases[] = {
        {"a reason stored elsewhere, then Absent", QJsonObject{{"is_present", true}},
         [](const LogDay &) {
             return QJsonObject{{"absence_reason", "Sick"}};
         },
         [](LogScreen &s, const std::optional<DailyLog> &listed) {
             // The values start from the outdated log, which has no reason. Only the attendance is
             // changed, so the save must not take the missing reason as a wish to clear it.
             ChildLogValues values = ChildLogValues::fromLog(listed);
             values.isPresent = false;
             // Called directly and not through the editor, which reads the day as it opens and
             // would no longer be working from an outdated one.
             ASSERT_TRUE(runTask(saveChildLog(&s.f.scope.container(),
                                              ChildLogSave{s.day.child, listed, s.day.school.classId,
                                                           QDateTime::currentDateTime(), values}))
                             .has_value());
         },
         [](const LogDay &) {
             return QJsonObject{{"is_present", false}, {"absence_reason", "Sick"}};
         }},
        {"present elsewhere, then Mark all present", std::nullopt,
         [&](const LogDay &day) {
             return QJsonObject{{"is_present", true}, {"arrival_time", instant(day.date)}, {"arrival_mood", "happy"}};
         },
         [](LogScreen &s, const std::optional<DailyLog> &) {
             // The list shows the child without a log, so the button means to write her day; the
             // arrival and mood stored elsewhere must outlast that.
             s.f.click("dailyLogAllPresent");
             ASSERT_TRUE(s.f.waitForMessage("1 children marked present"));
         },
         [&](const LogDay &day) {
             return QJsonObject{{"is_present", true}, {"arrival_time", instant(day.date)}, {"arrival_mood", "happy"}};
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LogDay day = freshLogDay();
        openAllWeek(day.school.id);
        // An empty id also tells the step below that the other device has to insert the row and
        // cannot patch it.
        const QString logId = c.seed ? storeLog(day, *c.seed) : QString();
        LogScreen s(day);
        DailyLogScreen *screen = s.open(day.school.classId);
        ASSERT_TRUE(s.waitLoaded(screen, day.school.classId));
        const std::optional<DailyLog> listed = listedLog(s.f.scope, day);
        // Makes sure the list was read in the state the case describes, before the other device
        // changes it.
        ASSERT_EQ(listed.has_value(), c.seed.has_value());

        const QJsonObject elsewhere = c.elsewhere(day);
        if (logId.isEmpty())
            storeLog(day, elsewhere);
        else
            serviceRequest("PATCH", QStringLiteral("/rest/v1/daily_logs?id=eq.") + logId,
                           QJsonDocument(elsewhere).toJson(QJsonDocument::Compact),
                           {{"Content-Type", "application/json"}});
        c.act(s, listed);

        const QJsonObject row = backendLog(day);
        const QJsonObject expected = c.expected(day);
        for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
            // Arrival times are compared as instants and the other columns as plain JSON values.
            if (it.key() == "arrival_time")
                EXPECT_EQ(platform::core::parseInstant(row.value(it.key()).toString()),
                          platform::core::parseInstant(it.value().toString()));
            else
                EXPECT_EQ(row.value(it.key()), QJsonValue(it.value())) << it.key().toStdString();
        }
    }
}

// An editor asked for while today's list was not ready (Next during the
// reload after a reconnection, or the deep link) does not open once another
// day is shown; the editor opens on today only.
TEST(DailyLogScreen, AnEditorHeldForTodayDoesNotOpenOnAnotherDay)
{
    AppTestScope::Options options;
    options.url = unreachableUrl();
    AppScreenFixture f(options);
    const QDateTime now = QDateTime::currentDateTime();
    const Child::Fields fields = ayanda();
    auto *list = new DailyLogList(f.scope.container(), f.app->host());
    list->show();
    // Today is shown but the class's list has not loaded it: the editor waits.
    DailyLogList::Data today{.children = {Child(fields)},
                             .classId = QStringLiteral("class"),
                             .date = now,
                             .childId = QStringLiteral("c1"),
                             .isToday = true,
                             .loaded = true};
    // The data says loaded, but the notifier has not loaded this class and day, so the request for
    // the child is kept. The test of taps has it the other way round: notifier loaded, flag not
    // set.
    list->setData(today);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.app->host()->topModal(), nullptr);

    // The previous day is chosen and loads.
    const QDateTime yesterday = now.addDays(-1);
    // With yesterday loaded in the notifier, the wait for a loaded day is over. Only the day being
    // another one can now keep the editor shut.
    runTask(classDailyLogNotifierProvider.notifier(f.scope.container())->load(QStringLiteral("class"), yesterday));
    DailyLogList::Data before = today;
    before.date = yesterday;
    // The new data asks for no child, so an editor that opened could come just from the request
    // kept from before.
    before.childId.reset();
    before.isToday = false;
    list->setData(before);
    // Allows 200 ms for an editor that opens late, since the expected result is that nothing
    // happens.
    waitAtMost(std::chrono::milliseconds(200), [&] { return f.app->host()->topModal() != nullptr; });
    EXPECT_EQ(f.app->host()->topModal(), nullptr) << "no editor on another day";
}

namespace {

// Over Qt's network; while writes are cut, every REST write fails before it
// leaves, as with a backend out of reach, and reads go through.
class CutWritesTransport final : public platform::backend::HttpTransport {
public:
    // Switched by the test while the app runs: false passes everything on, true stops writes.
    bool cut = false;

    QCoro::Task<platform::backend::HttpResponse> send(platform::backend::HttpRequest request) override
    {
        // Status 0 with the code "network" stands for no answer at all, unlike a refusal by the
        // backend. Calls of functions below /rest/v1/rpc/ are stopped as well, since they are not
        // GET requests.
        if (cut && request.method != "GET" && request.url.path().startsWith(QStringLiteral("/rest/v1/")))
            throw platform::core::BackendError(0, QStringLiteral("network"), QStringLiteral("Connection refused"));
        auto sent = network_.send(std::move(request));
        co_return co_await std::move(sent);
    }

private:
    platform::backend::NetworkTransport network_{std::chrono::seconds(5)};
};

// The fields of a child's day the list and its tiles show, as a map.
QJsonObject shownFields(const QJsonObject &day)
{
    // Inserting a value that the day does not have removes the key, so a missing field is left out
    // while a null one stays in. Two days are then equal only if they agree on that too.
    QJsonObject shown;
    for (const char *key : {"is_present", "arrival_mood", "day_mood", "teacher_note"})
        shown.insert(key, day.value(key));
    return shown;
}

} // namespace

// Offline, "All present" and a save of Lia's day wait in the queue while
// another device stores Lia's arrival and Mia's day. Back online, the
// reconnection refresh reads the day before the drain has sent them; once the
// drain has, the list shows each child's day as stored, and the editor open on
// Mia shows her stored day, or keeps what was typed in it.
TEST(DailyLogScreen, AfterTheDrainTheListAndTheOpenEditorShowTheDayAsStored)
{
    for (const bool typing : {false, true}) {
        SCOPED_TRACE(typing ? "the editor typed in" : "the editor as opened");
        LogDay day = freshLogDay(QStringLiteral("Lia"));
        openAllWeek(day.school.id);
        const QString lia = day.child.id();
        // Three children for three outcomes: one changed on both devices, one stored elsewhere
        // while her editor is open, and one changed here alone.
        const QString mia = addChild(day.school.id, day.school.classId, QStringLiteral("Mia"));
        const QString noah = addChild(day.school.id, day.school.classId, QStringLiteral("Noah"));
        auto transport = std::make_shared<CutWritesTransport>();
        AppTestScope::Options options;
        options.transport = transport;
        LogScreen s(day, options);
        DailyLogScreen *screen = s.open(day.school.classId);
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(s.waitLoaded(screen, day.school.classId));
        ASSERT_TRUE(waitUntil([&] { return s.tile(noah) != nullptr; }));

        // This tells the app that it is offline. The transport itself still works and is cut
        // later.
        s.f.scope.connectivity().setTypes({ConnectionType::None});
        s.f.click("dailyLogAllPresent");
        ASSERT_TRUE(s.f.waitForMessage("3 children marked present"));
        QTest::mouseClick(s.tile(lia), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return s.editorChild() == day.child.fullName(); }));
        // Looks the editor up at each use, because the test opens two of them one after the other.
        const auto editor = [&] { return s.f.app->host()->topModal()->findChild<ChildLogEditor *>(); };
        // This mood is chosen while the day has none here; the arrival stored elsewhere below
        // brings a different one.
        QTest::mouseClick(editor()->findChild<platform::ui::ChoiceBoxes *>("arrivalMood")->box("upset"),
                          Qt::LeftButton);
        QTest::keyClicks(editor()->findChild<QPlainTextEdit *>("teacherNote"), "Slept well");
        ListUpdates saved(s.f.scope);
        s.f.click("childLogSave");
        ASSERT_TRUE(saved.waitFor(1));
        // The first editor must be gone before the next tile is tapped, so that the top sheet is
        // the new one.
        ASSERT_TRUE(waitUntil([&] { return s.f.app->host()->topModal() == nullptr; }));

        // Another device: Lia's arrival, and Mia's day with a day mood.
        const QString date = platform::core::formatDate(day.date);
        // Inserts whole rows for the day. That is possible because this device's writes for the
        // same children are still in its queue.
        const auto storeElsewhere = [&](const QString &child, QJsonObject fields) {
            fields.insert("child_id", child);
            fields.insert("school_id", day.school.id);
            fields.insert("class_id", day.school.classId);
            fields.insert("log_date", date);
            serviceInsert(QStringLiteral("daily_logs"), fields);
        };
        storeElsewhere(lia,
                       {{"is_present", true},
                        {"arrival_time", platform::core::formatInstant(QDateTime(day.date, QTime(4, 5)))},
                        {"arrival_mood", "happy"}});
        storeElsewhere(mia, {{"is_present", true}, {"day_mood", "tired"}});

        QTest::mouseClick(s.tile(mia), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return s.editorChild().startsWith("Mia"); }));
        auto *note = editor()->findChild<QPlainTextEdit *>("teacherNote");
        // The two rounds differ in this alone: an editor with typed text against an untouched one.
        if (typing)
            QTest::keyClicks(note, "Still typing");

        // Online; the reconnection refresh reads the day, the drain cannot send.
        transport->cut = true;
        auto worker = s.f.scope.container().read(syncWorkerProvider);
        const quint64 builds = s.notifier()->builds();
        s.f.scope.connectivity().setTypes({ConnectionType::Wifi});
        ASSERT_TRUE(waitUntil([&] {
            return s.notifier()->builds() > builds && s.loaded(screen, day.school.classId) && !worker->running();
        }));
        // The queue still holds the writes, so the list has now been read from a backend that does
        // not know them.
        EXPECT_FALSE(pendingOperations(s.f.scope).empty());

        transport->cut = false;
        runTask(worker->drain(), std::chrono::seconds(60));
        ASSERT_TRUE(pendingOperations(s.f.scope).empty());
        // Compares the fields the list shows with the row in the backend, child by child. It also
        // asks for exactly one row a day, so two devices writing the same day may not leave a
        // second one.
        const auto listedMatchesStored = [&] {
            for (const QString &child : {lia, mia, noah}) {
                const std::optional<DailyLog> listed = screen->list()->logFor(child);
                const QJsonArray stored = serviceRows(QStringLiteral("daily_logs"),
                                                      QStringLiteral("child_id=eq.%1&log_date=eq.%2").arg(child, date));
                if (!listed || stored.size() != 1 ||
                    shownFields(listed->toUpsertMap()) != shownFields(stored.at(0).toObject()))
                    return false;
            }
            return true;
        };
        EXPECT_TRUE(waitUntil(listedMatchesStored)) << "the list shows what the backend held before the drain";
        EXPECT_EQ(s.status(noah), "In progress");
        // The note written here is kept next to the arrival from the other device: the two changes
        // touch different fields.
        EXPECT_EQ(screen->list()->logFor(lia)->teacherNote().value_or(QString()), "Slept well");
        // Another device's arrival came after the mood was chosen: its mood stays.
        EXPECT_EQ(s.tile(lia)->subtitle(), QString::fromUtf8("😊 Happy"));

        auto *dayMood = editor()->findChild<platform::ui::ChoiceBoxes *>("dayMood");
        if (!typing) {
            EXPECT_TRUE(waitUntil([&] { return dayMood->selected() == QStringLiteral("tired"); }))
                << "the open editor shows Mia's stored day";
            continue;
        }
        // Typed text comes first: this editor was not refilled, so it does not show the day mood
        // stored elsewhere either.
        EXPECT_EQ(note->toPlainText(), "Still typing");
        EXPECT_EQ(dayMood->selected(), std::nullopt);
        ListUpdates again(s.f.scope);
        // The day mood is still empty in this editor. Saving must write the note and not clear the
        // mood along with it.
        s.f.click("childLogSave");
        ASSERT_TRUE(again.waitFor(1));
        const QJsonObject row = serviceRows(QStringLiteral("daily_logs"),
                                            QStringLiteral("child_id=eq.%1&log_date=eq.%2").arg(mia, date))
                                    .at(0)
                                    .toObject();
        EXPECT_EQ(row.value("teacher_note").toString(), "Still typing");
        EXPECT_EQ(row.value("day_mood").toString(), "tired") << "what was not typed stays as stored";
    }
}

// A choice made in the editor over a value another device stored after the
// editor read the day is told there, naming the field and the value kept; the
// editor shows the stored day, and choosing again from it writes the choice.
TEST(DailyLogScreen, AChoiceKeptByAnotherDeviceIsToldInTheEditorAndChosenAgainFromThere)
{
    LogDay day = freshLogDay(QStringLiteral("Mia"));
    openAllWeek(day.school.id);
    const QString logId = storeLog(day, {{"is_present", true}, {"arrival_mood", "happy"}});
    LogScreen s(day);
    DailyLogScreen *screen = s.open(day.school.classId);
    ASSERT_TRUE(s.waitLoaded(screen, day.school.classId));
    ASSERT_TRUE(waitUntil([&] { return s.tile(day.child.id()) != nullptr; }));

    // The editor reads the day as it opens: a mood stored before that shows.
    serviceRequest("PATCH", "/rest/v1/daily_logs?id=eq." + logId, R"({"arrival_mood":"unwell"})",
                   {{"Content-Type", "application/json"}});
    // Set up before the tap, so the editor's read of the day is caught when it arrives.
    ListUpdates read(s.f.scope);
    QTest::mouseClick(s.tile(day.child.id()), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return s.editorChild() == day.child.fullName(); }));
    ASSERT_TRUE(read.waitFor(1));
    // Both helpers look their widget up again at each use, and so they also work after the editor
    // has filled itself anew.
    const auto editor = [&] { return s.f.app->host()->topModal()->findChild<ChildLogEditor *>(); };
    const auto mood = [&] { return editor()->findChild<platform::ui::ChoiceBoxes *>("arrivalMood"); };
    // The list had "happy", so "unwell" can only have come from the editor's own read. It is the
    // value the choice below is made over.
    EXPECT_TRUE(waitUntil([&] { return mood()->selected() == QStringLiteral("unwell"); }));

    // Another device changes the mood while the editor is open.
    serviceRequest("PATCH", "/rest/v1/daily_logs?id=eq." + logId, R"({"arrival_mood":"tired"})",
                   {{"Content-Type", "application/json"}});
    // Chosen over "unwell" while the backend has "tired" by now, so the save finds a value that
    // the user has not seen.
    QTest::mouseClick(mood()->box("upset"), Qt::LeftButton);
    s.f.click("childLogSave");
    ASSERT_TRUE(s.f.waitForMessage(day.child.fullName() +
                                   QString::fromUtf8("'s arrival mood was set to “Tired” on another device — your "
                                                     "change was not saved")));
    ASSERT_NE(s.f.app->host()->topModal(), nullptr) << "the editor stays open";
    EXPECT_EQ(mood()->selected(), QStringLiteral("tired")) << "the stored day is shown";
    // The choice was not written: the backend still has the other device's mood.
    EXPECT_EQ(backendLog(day).value("arrival_mood").toString(), "tired");
    EXPECT_EQ(s.tile(day.child.id())->subtitle(), QString::fromUtf8("😴 Tired")) << "and in the list";

    // The editor shows "tired" now, which is also what is stored, so the same choice goes through
    // this time.
    QTest::mouseClick(mood()->box("upset"), Qt::LeftButton);
    s.f.click("childLogSave");
    ASSERT_TRUE(waitUntil([&] { return s.f.app->host()->topModal() == nullptr; })) << "chosen again, it is saved";
    EXPECT_EQ(backendLog(day).value("arrival_mood").toString(), "upset");
}

// The editor's read of the day, answered before a save of it, arrives after
// the save: the list keeps the day as saved, not the older one read.
TEST(DailyLogScreen, TheEditorsReadAnsweredBeforeItsSaveDoesNotUndoItInTheList)
{
    LogDay day = freshLogDay(QStringLiteral("Mia"));
    openAllWeek(day.school.id);
    storeLog(day, {{"is_present", true}, {"arrival_mood", "happy"}});
    // Holds the first read of the child's own day: the editor's, as it opens.
    auto holding = std::make_shared<zumbel::test::HoldingTransport>([&](const platform::backend::HttpRequest &request) {
        // The filter on a single child sets the editor's read apart from the class's read of the
        // day, which must pass so that the list can load.
        return request.method == "GET" && request.url.path().endsWith("/daily_logs") &&
            request.url.query(QUrl::FullyDecoded).contains("child_id=eq." + day.child.id());
    });
    AppTestScope::Options options;
    options.transport = holding;
    LogScreen s(day, options);
    DailyLogScreen *screen = s.open(day.school.classId);
    ASSERT_TRUE(s.waitLoaded(screen, day.school.classId));
    ASSERT_TRUE(waitUntil([&] { return s.tile(day.child.id()) != nullptr; }));
    QTest::mouseClick(s.tile(day.child.id()), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return s.editorChild() == day.child.fullName(); }));
    // The editor is open but its read is still held, and what it holds was answered while the mood
    // was "happy".
    ASSERT_TRUE(waitUntil([&] { return holding->holding(); }));

    auto *editor = s.f.app->host()->topModal()->findChild<ChildLogEditor *>();
    QTest::mouseClick(editor->findChild<platform::ui::ChoiceBoxes *>("arrivalMood")->box("upset"), Qt::LeftButton);
    ListUpdates saved(s.f.scope);
    s.f.click("childLogSave");
    ASSERT_TRUE(saved.waitFor(1));
    // The save and the closing of the sheet must not depend on the held read.
    ASSERT_TRUE(waitUntil([&] { return s.f.app->host()->topModal() == nullptr; }));
    // Shows that the held answer is outdated by now: it says "happy" and the backend has "upset".
    ASSERT_EQ(backendLog(day).value("arrival_mood").toString(), "upset");

    // The local database runs statements in the order they come: a read of
    // the day begun now ends after the editor's.
    auto repository = s.f.scope.container().read(dailyLogRepositoryProvider);
    // Lets the old answer arrive, after the save has already updated the list.
    holding->release();
    ASSERT_TRUE(waitUntil([&] { return !holding->holding(); }));
    // Serves as a marker: once this read has ended, whatever the old answer did to the local copy
    // is done, and the checks below cannot run too early.
    const std::optional<DailyLog> later = runTask(repository->readDay(day.child.id(), day.date));
    ASSERT_TRUE(later.has_value());
    EXPECT_EQ(screen->list()->logFor(day.child.id())->arrivalMood(), ArrivalMood::upset);
    // The widget and the provider behind it are both checked, since the widget could show the
    // right mood over a provider that holds the old one.
    const auto listed = s.f.scope.container().read(classDailyLogNotifierProvider);
    ASSERT_TRUE(listed.hasValue());
    for (const DailyLog &log : listed.value())
        if (log.childId() == day.child.id()) {
            EXPECT_EQ(log.arrivalMood(), ArrivalMood::upset) << "the list as the next editor opens from it";
        }
}

// "All present" over a list read before another device marked a child
// absent, whether the list showed her unmarked or present: she stays absent,
// is named as left, and the list shows her day as stored; the children it
// counts as marked present are the others.
TEST(DailyLogScreen, AllPresentSaysHowManyItLeftAsAnotherDeviceMarkedThem)
{
    // Empty fields mean that no row is stored before the list is read.
    const struct {
        const char *shownAs;
        QJsonObject shown;
    } cases[] = {{"unmarked", {}}, {"present", {{"is_present", true}}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shownAs);
        LogDay day = freshLogDay(QStringLiteral("Sick"));
        openAllWeek(day.school.id);
        const QString well = addChild(day.school.id, day.school.classId, QStringLiteral("Well"));
        const QString also = addChild(day.school.id, day.school.classId, QStringLiteral("Also"));
        // Done before the app starts, so the list reads the child as present in this case and
        // without a log in the other.
        if (!c.shown.isEmpty())
            storeLog(day, c.shown);
        LogScreen s(day);
        DailyLogScreen *screen = s.open(day.school.classId);
        ASSERT_TRUE(s.waitLoaded(screen, day.school.classId));
        ASSERT_TRUE(waitUntil([&] { return s.tile(well) != nullptr && s.tile(also) != nullptr; }));
        // What the other device stores after the list was read and before the button is pressed.
        const QJsonObject absent{{"is_present", false}, {"absence_reason", "Chickenpox – mother phoned"}};
        // Without a row the absence is inserted; with one it is patched by child and date, as the
        // id was not kept.
        if (c.shown.isEmpty())
            storeLog(day, absent);
        else
            serviceRequest("PATCH",
                           "/rest/v1/daily_logs?child_id=eq." + day.child.id() + "&log_date=eq." +
                               platform::core::formatDate(day.date),
                           QJsonDocument(absent).toJson(QJsonDocument::Compact),
                           {{"Content-Type", "application/json"}});

        s.f.click("dailyLogAllPresent");
        // Three children in the class: two are counted as marked, and the third is named as left
        // out.
        ASSERT_TRUE(s.f.waitForMessage("2 children marked present — 1 left as another device marked them: " +
                                       day.child.fullName()));
        EXPECT_TRUE(waitUntil([&] { return s.status(well) == "In progress" && s.status(also) == "In progress"; }));
        EXPECT_TRUE(waitUntil([&] { return s.status(day.child.id()) == "Absent"; })) << "the day as stored";
        EXPECT_FALSE(backendLog(day).value("is_present").toBool());
        // The reason has to stay too, not just the mark of absence.
        EXPECT_EQ(backendLog(day).value("absence_reason").toString(), "Chickenpox – mother phoned");
    }
}

// A write whose answer the gateway loses after the backend decided it, over
// a day another device changed since it was shown: the day read back tells
// what that device's value kept, as the answer would have, where the choice
// was made; nothing waits to be sent and told later.
TEST(DailyLogScreen, AChoiceWhoseAnswerIsLostIsToldWhatAnotherDeviceKept)
{
    struct Case {
        const char *what;
        QJsonObject shown; // Zola's day as the list reads it
        // Another device's change after the list was read, then the choice
        // made here.
        QJsonObject elsewhere;
        std::function<void(LogScreen &)> choose;
        QString message;
        QString status;
        QJsonObject stored;
    };
    // Stores the other device's mood itself, between the opening of the editor and the choice.
    // That is why the case using it has nothing under elsewhere.
    const auto chooseMood = [](LogScreen &s) {
        QTest::mouseClick(s.tile(s.day.child.id()), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return s.editorChild() == s.day.child.fullName(); }));
        auto *editor = s.f.app->host()->topModal()->findChild<ChildLogEditor *>();
        ASSERT_TRUE(waitUntil(
            [&] { return editor->findChild<platform::ui::ChoiceBoxes *>("arrivalMood")->selected() == "happy"; }));
        // Stored elsewhere after the editor read the day.
        serviceRequest("PATCH",
                       "/rest/v1/daily_logs?child_id=eq." + s.day.child.id() + "&log_date=eq." +
                           platform::core::formatDate(s.day.date),
                       R"({"arrival_mood":"tired"})", {{"Content-Type", "application/json"}});
        QTest::mouseClick(editor->findChild<platform::ui::ChoiceBoxes *>("arrivalMood")->box("upset"), Qt::LeftButton);
        s.f.click("childLogSave");
    };
    // The expected messages are those of an answered write, so the lost answer must make no
    // difference to the user.
    const Case cases[] = {
        {"All present over a child marked absent elsewhere",
         {},
         {{"is_present", false}, {"absence_reason", "Sick - parent phoned"}},
         [](LogScreen &s) { s.f.click("dailyLogAllPresent"); },
         "1 children marked present — 1 left as another device marked them: Zola Tester",
         "Absent",
         {{"is_present", false}, {"absence_reason", "Sick - parent phoned"}}},
        {"a mood chosen in the editor over one stored elsewhere",
         {{"is_present", true}, {"arrival_mood", "happy"}},
         {},
         chooseMood,
         QString::fromUtf8("Zola Tester's arrival mood was set to “Tired” on another device — your change was not "
                           "saved"),
         "In progress",
         {{"is_present", true}, {"arrival_mood", "tired"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LogDay day = freshLogDay(QStringLiteral("Zola"));
        openAllWeek(day.school.id);
        const QString abel = addChild(day.school.id, day.school.classId, QStringLiteral("Abel"));
        if (!c.shown.isEmpty())
            storeLog(day, c.shown);
        auto transport = std::make_shared<RewritingTransport>();
        // Counts the writes of days that were sent, and so shows at the end whether one was sent
        // again.
        int lost = 0;
        transport->rewrite = [&lost](const platform::backend::HttpRequest &request,
                                     platform::backend::HttpResponse &response) {
            // The backend has carried out the change by now; only its first answer is replaced by
            // an empty 504. A later write would be counted and keep its answer.
            if (RewritingTransport::isDayChange(request) && lost++ == 0)
                response = RewritingTransport::jsonResponse(504, "");
        };
        AppTestScope::Options options;
        options.transport = transport;
        LogScreen s(day, options);
        // Both tiles are there before the other device stores its change, so the list is sure to
        // be outdated.
        s.openLoaded(day.school.classId, {abel, day.child.id()});
        if (!c.elsewhere.isEmpty())
            storeLog(day, c.elsewhere);

        c.choose(s);
        ASSERT_TRUE(s.f.waitForMessage(c.message));
        // One write went out. What the other device kept was learned by reading and not by sending
        // the change again.
        EXPECT_EQ(lost, 1);
        EXPECT_TRUE(pendingOperations(s.f.scope).empty()) << "decided, nothing waits";
        EXPECT_TRUE(waitUntil([&] { return s.status(day.child.id()) == c.status; }))
            << s.status(day.child.id()).toStdString();
        // Compares the columns the case names; they are the other device's values in both cases.
        const QJsonObject row = backendLog(day);
        for (auto it = c.stored.constBegin(); it != c.stored.constEnd(); ++it)
            EXPECT_EQ(row.value(it.key()), it.value()) << it.key().toStdString();
        s.closeTop();
    }
}

// After a reconnection whose drain stops at a refused write, the list read
// again and the editor show this device's queued fields, not the backend's
// older copy.
TEST(DailyLogScreen, QueuedFieldsShowOverTheBackendsCopyUntilTheyAreSent)
{
    LogDay day = freshLogDay(QStringLiteral("Lunch"));
    openAllWeek(day.school.id);
    // The row has no lunch, so a list that showed the backend's copy would lose the meal chosen
    // below.
    storeLog(day, {{"is_present", true}});
    LogScreen s(day);
    DailyLogScreen *screen = s.open(day.school.classId);
    ASSERT_TRUE(s.waitLoaded(screen, day.school.classId));
    ASSERT_TRUE(waitUntil([&] { return s.tile(day.child.id()) != nullptr; }));

    // Offline: a write the backend will refuse waits first, then the lunch.
    s.f.scope.connectivity().setTypes({ConnectionType::None});
    auto &container = s.f.scope.container();
    // Put straight into the queue, ahead of the editor's save. The backend refuses its negative
    // count, and the drain stops there with the lunch still behind it.
    runTask(container.read(outboxServiceProvider)
                ->enqueue(QStringLiteral("daily_log"), QStringLiteral("upsert"), platform::core::newUuidV4(),
                          QJsonObject{{"child_id", day.child.id()},
                                      {"school_id", day.school.id},
                                      {"class_id", day.school.classId},
                                      {"log_date", platform::core::formatDate(day.date)},
                                      {"nappy_pees", -1}}));
    QTest::mouseClick(s.tile(day.child.id()), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return s.editorChild() == day.child.fullName(); }));
    const auto editor = [&] { return s.f.app->host()->topModal()->findChild<ChildLogEditor *>(); };
    QTest::mouseClick(editor()->findChild<platform::ui::ChoiceBoxes *>("lunchChips")->box("ate_well"), Qt::LeftButton);
    ListUpdates saved(s.f.scope);
    s.f.click("childLogSave");
    ASSERT_TRUE(saved.waitFor(1));
    ASSERT_TRUE(waitUntil([&] { return s.f.app->host()->topModal() == nullptr; }));
    // The refused write and the lunch are two separate operations, in the order they were added.
    ASSERT_EQ(pendingOperations(s.f.scope).size(), 2u);

    auto worker = container.read(syncWorkerProvider);
    const quint64 builds = s.notifier()->builds();
    s.f.scope.connectivity().setTypes({ConnectionType::Wifi});
    // Refresh, loaded day and idle worker together mean that the first drain has ended and the
    // list was read again from the backend.
    ASSERT_TRUE(waitUntil(
        [&] { return s.notifier()->builds() > builds && s.loaded(screen, day.school.classId) && !worker->running(); }));
    ASSERT_EQ(pendingOperations(s.f.scope).size(), 2u) << "the drain stopped at the refusal";
    // The backend has no lunch, so the meal the list shows next can only come from the queue or
    // the local copy.
    EXPECT_TRUE(backendLog(day).value("lunch_status").isNull());
    EXPECT_EQ(screen->list()->logFor(day.child.id())->lunchStatus(), MealStatus::ateWell);
    // One meal is not enough for "Complete", so the status alone would not show whether the lunch
    // survived; that is why the log is checked too.
    EXPECT_EQ(s.status(day.child.id()), "In progress");
    // The same is asked of the editor, whose read of the day also meets the backend's older row.
    ListUpdates read(s.f.scope);
    QTest::mouseClick(s.tile(day.child.id()), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return s.editorChild() == day.child.fullName(); }));
    ASSERT_TRUE(read.waitFor(1)) << "the editor's read of the day";
    EXPECT_EQ(editor()->findChild<platform::ui::ChoiceBoxes *>("lunchChips")->selected(), QStringLiteral("ate_well"));
    s.closeTop();
}

// "All present" writes the whole class in one request, with no read of a
// child's day before it, and the screens showing the days reload once.
TEST(DailyLogScreen, AllPresentIsOneWriteOfTheClassAndOneReload)
{
    LogDay day = freshLogDay(QStringLiteral("Zola"));
    openAllWeek(day.school.id);
    QStringList children{day.child.id()};
    for (const char *name : {"Abel", "Bea", "Cleo"})
        children << addChild(day.school.id, day.school.classId, QString::fromLatin1(name));
    // One child starts absent, so the single write has to cover a change of a stored row as well
    // as new rows.
    storeLog(day, {{"is_present", false}, {"absence_reason", "Flu"}});
    auto transport = std::make_shared<RewritingTransport>();
    QStringList requests;
    bool counting = false;
    // Called for each request. It returns no answer of its own, so the request goes on to the
    // backend, and it is used here for taking notes.
    transport->answer = [&](const platform::backend::HttpRequest &request) {
        // Notes the method, the last part of the path and the readable query, as in "GET
        // daily_logs?child_id=eq.1".
        if (counting)
            requests << QString::fromLatin1(request.method) + u' ' + request.url.path().section(u'/', -1) + u'?' +
                    request.url.query(QUrl::FullyDecoded);
        return std::optional<platform::backend::HttpResponse>();
    };
    int reports = 0;
    AppTestScope::Options options;
    options.transport = transport;
    // Replaces the receiver of finished writes by one that counts the saved days and then reloads
    // as the app would, so the screens still follow.
    options.overrides.push_back(dataWritesProvider.overrideWith([&reports](platform::state::Ref ref) {
        // A guarded pointer: it turns null when the container is destroyed, and a report that
        // comes after that is counted but reloads nothing.
        QPointer<platform::state::ProviderContainer> container(&ref.container());
        return DataWrites([&reports, container](DataWrite write) {
            reports += write == DataWrite::dailyLogSaved ? 1 : 0;
            if (container)
                reloadAfter(*container, write);
        });
    }));
    LogScreen s(day, options);
    s.openLoaded(day.school.classId, children);
    // Waits out the requests of opening the screen, so that none of them is counted as the
    // button's.
    ASSERT_TRUE(waitUntil([&] { return transport->inFlight() == 0; }));

    counting = true;
    s.f.click("dailyLogAllPresent");
    ASSERT_TRUE(s.f.waitForMessage("4 children marked present"));
    ASSERT_TRUE(waitUntil([&] { return transport->inFlight() == 0; }));
    // One report for four children, so the screens are asked to reload once and not child by
    // child.
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(requests.filter(QStringLiteral("change_days")).size(), 1) << requests.join(u'\n').toStdString();
    // Reading the class's days again is allowed; a read filtered on a single child is not.
    EXPECT_TRUE(requests.filter(QRegularExpression(QStringLiteral("^GET daily_logs\\?.*child_id=eq\\."))).isEmpty())
        << requests.join(u'\n').toStdString();
    for (const QString &id : children) {
        EXPECT_EQ(s.status(id), "In progress") << id.toStdString();
        EXPECT_TRUE(serviceRows(QStringLiteral("daily_logs"), "child_id=eq." + id).at(0)["is_present"].toBool());
    }
}

// "All present" stands for the list as it was when it was pressed: a reload
// during the run (a queued write sent before the run's first write) that
// brings in another device's absence does not make that child present.
TEST(DailyLogScreen, AllPresentLeavesAnAbsenceThatArrivedDuringItsRun)
{
    LogDay day = freshLogDay(QStringLiteral("Zola"));
    openAllWeek(day.school.id);
    const QString first = addChild(day.school.id, day.school.classId, QStringLiteral("Abel"));
    const QString queued = addChild(day.school.id, day.school.classId, QStringLiteral("Bea"));
    // Holds the run's write of the class before it is sent, after the drain
    // before it has sent the queued write and the list has been read again.
    auto holding = std::make_shared<zumbel::test::HoldingTransport>(
        [&first](const platform::backend::HttpRequest &request) {
            // The queued write goes to the same function, so the address alone is not enough. The
            // first child's id in the body marks the run's own write and lets the queued one pass.
            return request.url.path().endsWith(QStringLiteral("/rpc/change_days")) &&
                request.body.contains(first.toUtf8());
        },
        true);
    AppTestScope::Options options;
    options.transport = holding;
    LogScreen s(day, options);
    s.openLoaded(day.school.classId, {first, day.child.id()});
    auto &container = s.f.scope.container();
    // A presence for the third child, made as if from a list without a log for her. It is queued
    // by hand so that the run has something to send ahead of its own write.
    runTask(
        container.read(outboxServiceProvider)
            ->enqueue(QStringLiteral("daily_log"), QStringLiteral("upsert"), platform::core::newUuidV4(),
                      DailyLogRepository::presentOver(queued, day.school.classId, day.date, day.school.id, std::nullopt)
                          .payload()));
    // Another device marks Zola absent after this list was read.
    storeLog(day, {{"is_present", false}, {"absence_reason", "Chickenpox – mother phoned"}});

    s.f.click("dailyLogAllPresent");
    // The queued write has been sent by now, while the run's own write has not left.
    ASSERT_TRUE(waitUntil([&] { return holding->holding(); }));
    // The absence reaches the list in the middle of the run. From here on the run must still count
    // from the list as it was when the button was pressed, and not turn this child present.
    ASSERT_TRUE(waitUntil([&] { return s.status(day.child.id()) == "Absent"; })) << "the list read again";
    holding->release();
    // The two are the first child and the one whose presence was waiting in the queue.
    ASSERT_TRUE(s.f.waitForMessage("2 children marked present — 1 left as another device marked them"));
    EXPECT_FALSE(backendLog(day).value("is_present").toBool()) << "the absence stored elsewhere stays";
    EXPECT_EQ(s.status(day.child.id()), "Absent");
}

// "All present" and this device's own choices for the same child, made
// before the run reaches her, while it passes her, or after: each stays as
// chosen here, the list shows it, and nothing is told as another device's.
TEST(DailyLogScreen, AllPresentAndAChoiceMadeHereMeanwhileKeepTheChoice)
{
    // Says whether the choice is made while the run's write is held or after the run has ended.
    enum class When { whileHeld, afterTheRun };
    struct Case {
        const char *what;
        bool shownPresent; // Zola's day stored present before the list is read
        When when;
        // Done while the run's first write is held, or after the run, over
        // the day as the list showed it before the run.
        std::function<void(LogScreen &, const std::optional<DailyLog> &listed)> act;
        QString message;
        QString status;
        QJsonObject stored;
    };
    // The save begun here; while the run holds the day, it ends after the run.
    using Saving = QCoro::Task<std::optional<DailyLogRepository::DayWrite>>;
    // Holds the save between its start and its end. In the held cases it cannot be waited for on
    // the spot, because it ends after the run, and the run waits for the test to let go.
    std::optional<Saving> saving;
    // Builds a step that starts a save over the day as listed before the run, with one choice made
    // in it, and leaves the task in saving.
    const auto saveHere = [&saving](std::function<void(ChildLogValues &)> choose) {
        return [choose, &saving](LogScreen &s, const std::optional<DailyLog> &listed) {
            ChildLogValues values = ChildLogValues::fromLog(listed);
            choose(values);
            saving = saveChildLog(
                &s.f.scope.container(),
                ChildLogSave{s.day.child, listed, s.day.school.classId, QDateTime::currentDateTime(), values});
        };
    };
    // Finishes the save that was started. Taking the task out leaves the holder empty for the next
    // case; where the other device did the change there was none, and nothing is done.
    const auto saved = [&saving] {
        if (!saving)
            return;
        const auto written = runTask(std::move(*std::exchange(saving, std::nullopt)));
        ASSERT_TRUE(written.has_value());
        // The run and the save are both this device's, so neither may be reported as a value kept
        // by another one.
        EXPECT_TRUE(dayChoices(written->kept).isEmpty()) << "nothing told as another device's";
    };
    const auto absent = saveHere([](ChildLogValues &v) { v.isPresent = false; });
    // The count follows the choice. A child marked absent here during the run is not counted, so
    // the message says 1. A mood leaves her present and counted, so it says 2. An absence saved
    // after the run comes too late to change its message of 2.
    const Case cases[] = {
        {"marked absent here before the run reaches her",
         false,
         When::whileHeld,
         absent,
         "1 children marked present",
         "Absent",
         {{"is_present", false}}},
        {"absent chosen before the run passes her, saved after",
         false,
         When::afterTheRun,
         absent,
         "2 children marked present",
         "Absent",
         {{"is_present", false}}},
        {"shown present, marked absent here during the run",
         true,
         When::whileHeld,
         absent,
         "1 children marked present",
         "Absent",
         {{"is_present", false}}},
        {"shown present, given a mood here during the run",
         true,
         When::whileHeld,
         saveHere([](ChildLogValues &v) { v.mood = ArrivalMood::tired; }),
         "2 children marked present",
         "In progress",
         {{"is_present", true}, {"arrival_mood", "tired"}}},
        {"shown without a day, given a mood here during the run",
         false,
         When::whileHeld,
         saveHere([](ChildLogValues &v) { v.mood = ArrivalMood::tired; }),
         "2 children marked present",
         "In progress",
         {{"is_present", true}, {"arrival_mood", "tired"}}},
        {"marked absent on another device during the run",
         false,
         When::whileHeld,
         [](LogScreen &s, const std::optional<DailyLog> &) {
             storeLog(s.day, {{"is_present", false}, {"absence_reason", "Sick - parent phoned"}});
         },
         "1 children marked present — 1 left as another device marked them: Zola Tester",
         "Absent",
         {{"is_present", false}, {"absence_reason", "Sick - parent phoned"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LogDay day = freshLogDay(QStringLiteral("Zola"));
        openAllWeek(day.school.id);
        const QString first = addChild(day.school.id, day.school.classId, QStringLiteral("Abel"));
        if (c.shownPresent)
            storeLog(day, {{"is_present", true}});
        // Holds the run's write of the class before it is sent.
        auto holding = std::make_shared<zumbel::test::HoldingTransport>(
            [held = c.when == When::whileHeld](const platform::backend::HttpRequest &request) {
                // For the case after the run nothing matches, and the run goes through without a
                // stop.
                return held && request.url.path().endsWith(QStringLiteral("/rpc/change_days"));
            },
            true);
        AppTestScope::Options options;
        options.transport = holding;
        LogScreen s(day, options);
        DailyLogScreen *screen = s.openLoaded(day.school.classId, {first, day.child.id()});
        // Taken before the button is pressed and used even after the run, as by an editor that was
        // opened earlier and saved late.
        const std::optional<DailyLog> listed = listedLog(s.f.scope, day);

        s.f.click("dailyLogAllPresent");
        if (c.when == When::whileHeld) {
            // The run has begun and is stopped right before its write, so the choice falls in the
            // middle of it.
            ASSERT_TRUE(waitUntil([&] { return holding->holding(); }));
            c.act(s, listed);
            // Must come before waiting for the message or the save, both of which wait for this
            // write.
            holding->release();
            ASSERT_TRUE(s.f.waitForMessage(c.message));
            saved();
        } else {
            ASSERT_TRUE(s.f.waitForMessage(c.message));
            c.act(s, listed);
            saved();
        }
        // Still the run's message after the save has ended, so the save put no notice of its own
        // in its place.
        EXPECT_EQ(s.f.message(), c.message);
        const QJsonObject row = backendLog(day);
        for (auto it = c.stored.constBegin(); it != c.stored.constEnd(); ++it)
            EXPECT_EQ(row.value(it.key()), it.value()) << it.key().toStdString();
        // The other child is not touched by the choice: one row for the day, and present.
        const QJsonArray firstRows = serviceRows(
            QStringLiteral("daily_logs"),
            QStringLiteral("child_id=eq.%1&log_date=eq.%2").arg(first, platform::core::formatDate(day.date)));
        ASSERT_EQ(firstRows.size(), 1);
        EXPECT_TRUE(firstRows.at(0).toObject().value("is_present").toBool());
        EXPECT_TRUE(waitUntil([&] { return s.status(day.child.id()) == c.status; }))
            << s.status(day.child.id()).toStdString();
        // Reads the list's own log, since the status "In progress" does not tell which mood it
        // holds.
        const std::optional<DailyLog> shown = screen->list()->logFor(day.child.id());
        ASSERT_TRUE(shown.has_value());
        if (c.stored.contains("arrival_mood")) {
            EXPECT_EQ(shown->arrivalMood(), ArrivalMood::tired) << "the list keeps the mood chosen here";
        }
    }
}

// A meal chosen in the editor of a child shown present, while another device
// marks her absent: the meal is stored beside the absence, and the editor
// says so over the day as stored instead of closing as saved.
TEST(DailyLogScreen, AMealSavedOnAChildMarkedAbsentElsewhereIsTold)
{
    LogDay day = freshLogDay(QStringLiteral("Mia"));
    openAllWeek(day.school.id);
    const QString logId = storeLog(day, {{"is_present", true}});
    LogScreen s(day);
    DailyLogScreen *screen = s.open(day.school.classId);
    ASSERT_TRUE(s.waitLoaded(screen, day.school.classId));
    ASSERT_TRUE(waitUntil([&] { return s.tile(day.child.id()) != nullptr; }));
    ListUpdates read(s.f.scope);
    QTest::mouseClick(s.tile(day.child.id()), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return s.editorChild() == day.child.fullName(); }));
    // The editor has read the day as present. The absence stored next is therefore unknown to it
    // when the meal is chosen.
    ASSERT_TRUE(read.waitFor(1));
    const auto editor = [&] { return s.f.app->host()->topModal()->findChild<ChildLogEditor *>(); };

    // Changes attendance and reason, two fields the editor leaves alone in this test, so it does
    // not clash with the meal.
    serviceRequest("PATCH", "/rest/v1/daily_logs?id=eq." + logId,
                   R"({"is_present":false,"absence_reason":"Sick - parent phoned"})",
                   {{"Content-Type", "application/json"}});
    QTest::mouseClick(editor()->findChild<platform::ui::ChoiceBoxes *>("breakfastChips")->box("ate_well"),
                      Qt::LeftButton);
    s.f.click("childLogSave");
    // The wording differs from that of a choice that was lost: here the meal was saved, and the
    // news is the absence.
    ASSERT_TRUE(s.f.waitForMessage(day.child.fullName() +
                                   QString::fromUtf8(" was marked absent on another device meanwhile — your other "
                                                     "changes were saved")));
    ASSERT_NE(s.f.app->host()->topModal(), nullptr) << "the editor stays open";
    // The editor has taken over the stored day, so a further save from it starts from the absence.
    EXPECT_FALSE(editor()->values().isPresent) << "the stored day is shown";
    const QJsonObject row = backendLog(day);
    EXPECT_FALSE(row.value("is_present").toBool());
    // Meal and absence stand side by side in the row; neither write removed the other.
    EXPECT_EQ(row.value("breakfast_status").toString(), "ate_well");
    EXPECT_TRUE(waitUntil([&] { return s.status(day.child.id()) == "Absent"; }));
    s.closeTop();
}

// Offline, "All present" passes a child whose absence was chosen over the
// day as shown before the run, then saved; drained later, by the same
// program or after a restart: the absence chosen here is the one stored, and
// the list shows it.
TEST(DailyLogScreen, AnAbsenceQueuedAfterAnOfflineRunIsStoredByTheDrain)
{
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "restarted before the drain" : "drained by the same program");
        LogDay day = freshLogDay(QStringLiteral("Zola"));
        openAllWeek(day.school.id);
        const QString first = addChild(day.school.id, day.school.classId, QStringLiteral("Abel"));
        // Held by pointer, because the restarted round replaces the app in the middle of the test.
        auto s = std::make_unique<LogScreen>(day);
        s->openLoaded(day.school.classId, {first, day.child.id()});
        // The day before the run, without a log. The absence below is chosen over this and not
        // over the presence the run has queued.
        const std::optional<DailyLog> listed = listedLog(s->f.scope, day);

        s->f.scope.connectivity().setTypes({ConnectionType::None});
        s->f.click("dailyLogAllPresent");
        ASSERT_TRUE(s->f.waitForMessage("2 children marked present"));
        ChildLogValues values = ChildLogValues::fromLog(listed);
        values.isPresent = false;
        // Saved after the run, so the queue has this child as present when her absence comes in.
        const auto written = runTask(
            saveChildLog(&s->f.scope.container(),
                         ChildLogSave{day.child, listed, day.school.classId, QDateTime::currentDateTime(), values}));
        ASSERT_TRUE(written.has_value());
        // Nothing was sent yet, so it is left to the drain to get the two choices for the same
        // child into the right order.
        ASSERT_TRUE(written->queued);

        if (restart) {
            // The options are taken first, then the old app is closed, and only then does the new
            // one start on the same local data.
            const AppTestScope::Options options = s->f.scope.restartOptions();
            s.reset();
            s = std::make_unique<LogScreen>(day, options, false);
            s->openLoaded(day.school.classId, {first, day.child.id()});
        } else {
            s->f.scope.connectivity().setTypes({ConnectionType::Wifi});
        }
        // Asked for in both rounds, as a reconnection or a new start may already have begun to
        // send the queue.
        runTask(s->f.scope.container().read(syncWorkerProvider)->drain(), std::chrono::seconds(60));
        ASSERT_TRUE(waitUntil([&] { return pendingOperations(s->f.scope).empty(); }));
        EXPECT_FALSE(backendLog(day).value("is_present").toBool()) << "the absence chosen here is stored";
        // Presence and absence both came from this device, so the drain must not leave a notice
        // that another one had kept something.
        EXPECT_TRUE(runTask(database(s->f.scope).database().run([](platform::sqlite::Connection &c) {
                        return keptNotices(c);
                    })).isEmpty())
            << "nothing told as another device's";
        EXPECT_TRUE(waitUntil([&] { return s->status(day.child.id()) == "Absent"; }))
            << s->status(day.child.id()).toStdString();
    }
}

// A child shown present whose mood, chosen here earlier, waits in the outbox
// while another device stores another: "All present" sends the queue first,
// and the list then shows her day as stored, not the copy read before.
TEST(DailyLogScreen, AllPresentShowsAChildItLeftAsTheQueueAheadOfItStoredHer)
{
    LogDay day = freshLogDay(QStringLiteral("Zola"));
    openAllWeek(day.school.id);
    const QString first = addChild(day.school.id, day.school.classId, QStringLiteral("Abel"));
    // Stored without a mood, which is also how the list reads it.
    const QString logId = storeLog(day, {{"is_present", true}});
    LogScreen s(day);
    DailyLogScreen *screen = s.openLoaded(day.school.classId, {first, day.child.id()});
    // A change holding the mood alone, made over a day that had none, in the form the editor's own
    // saves are queued in.
    DayChange mood = DailyLogRepository::dayOf(day.child.id(), day.school.classId, day.date, day.school.id);
    mood.set(QStringLiteral("arrival_mood"), QStringLiteral("tired"), QJsonValue());
    // Queued behind the app's back and not sent yet, so the list still shows the day without a
    // mood.
    runTask(s.f.scope.container()
                .read(outboxServiceProvider)
                ->enqueue(QStringLiteral("daily_log"), QStringLiteral("upsert"), logId, mood.payload()));
    // Now the other device's mood is stored first. When the queued one arrives, the day it was
    // chosen over is no longer the stored one.
    serviceRequest("PATCH", "/rest/v1/daily_logs?id=eq." + logId, R"({"arrival_mood":"upset"})",
                   {{"Content-Type", "application/json"}});

    s.f.click("dailyLogAllPresent");
    // The child was present already and is counted with the other one.
    ASSERT_TRUE(s.f.waitForMessage("2 children marked present"));
    // The queue was emptied by the button's run, with no reconnection in this test to start a
    // drain.
    ASSERT_TRUE(waitUntil([&] { return pendingOperations(s.f.scope).empty(); }));
    // The mood stored first stays; the queued "tired" does not replace it.
    EXPECT_EQ(backendLog(day).value("arrival_mood").toString(), "upset");
    // No mood while the child has no log in the list, so this can be polled during the reload.
    const auto shownMood = [&] {
        const std::optional<DailyLog> shown = screen->list()->logFor(day.child.id());
        return shown ? shown->arrivalMood() : std::nullopt;
    };
    // The run had no change to write for her, so the list has to read her day again because of the
    // queue and not because of the run's own write.
    EXPECT_TRUE(waitUntil([&] { return shownMood() == ArrivalMood::upset; })) << "the list shows the mood as stored";
    EXPECT_EQ(shownMood(), ArrivalMood::upset);
}
