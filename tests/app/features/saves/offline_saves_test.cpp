// Writes and reads while the program knows itself offline: a child's day and
// an incident report queue without a request and the lists answer from their
// copies; a write waiting when the platform reports offline is queued then,
// and the drain sends it once, under its id, after the first request has
// ended. Then what the lists and Home show of a report made offline.
#include "app/core/db/database_providers.h"
#include "app/core/sync/sync_worker.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/children/children_providers.h"
#include "app/features/daily_log/daily_log_providers.h"
#include "app/features/dashboard/dashboard_providers.h"
#include "app/features/incidents/incident_providers.h"
#include "app/features/incidents/incident_row_format.h"
#include "app/features/incidents/incident_submission.h"
#include "app/l10n/app_localizations.h"
#include "platform/backend/network_transport.h"
#include "platform/core/errors.h"
#include "tests/app/support/app_screen_fixture.h"
#include "tests/app/support/day_changes.h"
#include "tests/app/support/staff_school.h"

#include <QJsonArray>
#include <coroutine>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

using namespace zumbel;
using namespace zumbel::test;
using platform::backend::HttpRequest;
using platform::backend::HttpResponse;
using platform::desktop::ConnectionType;

namespace {

// Holds the requests it is told to, before they reach the backend, until the
// test lets them go on or fail as unreachable: a network that never answers.
// The others go straight to the backend.
class GateTransport final : public platform::backend::HttpTransport {
public:
    using Match = std::function<bool(const HttpRequest &)>;

    GateTransport() : network_(std::chrono::seconds(5)) { }

    QCoro::Task<HttpResponse> send(HttpRequest request) override
    {
        if (refuses_ && refuses_(request))
            throw platform::core::BackendError(0, QStringLiteral("network"), QStringLiteral("Connection refused"));
        if (holds_ && holds_(request)) {
            ++held_;
            co_await Park{&waiting_};
            if (failing_)
                throw platform::core::BackendError(0, QStringLiteral("network"), QStringLiteral("Connection refused"));
        }
        auto sent = network_.send(std::move(request));
        co_return co_await std::move(sent);
    }

    // Which requests later sends hold; none: every one goes on.
    void hold(Match holds) { holds_ = std::move(holds); }
    // Which fail at once as unreachable: the backend out of reach.
    void refuse(Match refuses) { refuses_ = std::move(refuses); }
    // Requests held so far, and those still waiting.
    int held() const { return held_; }
    int waiting() const { return int(waiting_.size()); }
    // The waiting requests go on to the backend, or fail as unreachable.
    void release() { open(false); }
    void fail() { open(true); }

private:
    // Resumed by hand, each exactly once.
    struct Park {
        std::vector<std::coroutine_handle<>> *waiting;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> caller) { waiting->push_back(caller); }
        void await_resume() const noexcept { }
    };
    void open(bool failing)
    {
        failing_ = failing;
        for (const std::coroutine_handle<> &caller : std::exchange(waiting_, {}))
            caller.resume();
    }

    platform::backend::NetworkTransport network_;
    Match holds_;
    Match refuses_;
    std::vector<std::coroutine_handle<>> waiting_;
    int held_ = 0;
    bool failing_ = false;
};

bool restRequest(const HttpRequest &request)
{
    return request.url.path().startsWith(QStringLiteral("/rest/v1/"));
}

bool restWrite(const HttpRequest &request)
{
    return restRequest(request) && request.method != "GET";
}

template<typename T>
QCoro::Task<void> finish(QCoro::Task<T> task, std::shared_ptr<bool> done)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
    *done = true;
}

// Runs task to its end; answers whether it ended before any request reached
// the gate (later ones fail as unreachable, so that it ends all the same).
template<typename T>
bool endsWithoutRequest(GateTransport &gate, QCoro::Task<T> task)
{
    const int before = gate.held();
    auto done = std::make_shared<bool>(false);
    finish(std::move(task), done);
    EXPECT_TRUE(waitUntil([&] { return *done || gate.held() > before; }));
    const bool quiet = *done && gate.held() == before;
    EXPECT_TRUE(waitUntil(
        [&] {
            if (gate.waiting() > 0)
                gate.fail();
            return *done;
        },
        std::chrono::seconds(60)));
    return quiet;
}

struct Queued {
    QString entity;
    QString operation;
    QString rowId;
};

QList<Queued> queued(AppTestScope &scope)
{
    auto rows = runTask(
        scope.container().read(appDatabaseProvider)->database().run([](platform::sqlite::Connection &c) {
            QList<Queued> out;
            for (const auto &row : c.select(pendingOperationsDef()))
                out << Queued{PendingOperation::fromRow(row).entity, PendingOperation::fromRow(row).operation,
                              PendingOperation::fromRow(row).rowId};
            return out;
        }));
    return rows;
}

QStringList entities(const QList<Queued> &ops)
{
    QStringList out;
    for (const Queued &op : ops)
        out << op.entity + QLatin1Char('/') + op.operation;
    return out;
}

// Drains until the outbox is empty (a drain under way ends first).
void drainAll(AppTestScope &scope)
{
    auto worker = scope.container().read(syncWorkerProvider);
    for (int round = 0; round < 5 && !queued(scope).isEmpty(); ++round) {
        ASSERT_TRUE(waitUntil([&] { return !worker->running(); }, std::chrono::seconds(30)));
        runTask(worker->drain(), std::chrono::seconds(60));
    }
    EXPECT_TRUE(queued(scope).isEmpty());
}

// A teacher of a class with Mia and Ben, signed in on a scope whose REST
// requests go through a gate, with the children and the user read once.
struct OfflineDay {
    StaffSchool school = freshStaffSchool(QStringLiteral("teacher"), true);
    QString mia;
    QString ben;
    std::shared_ptr<GateTransport> gate = std::make_shared<GateTransport>();
    std::unique_ptr<AppTestScope> scope;

    OfflineDay()
    {
        mia = addChild(school.schoolId, school.classId, std::nullopt, QStringLiteral("Mia"), "2021-02-02");
        ben = addChild(school.schoolId, school.classId, std::nullopt, QStringLiteral("Ben"), "2021-03-03");
        serviceRequest("PATCH", "/rest/v1/user_profiles?id=eq." + school.staff.id, R"({"full_name":"Juf Sarah"})",
                       {{"Content-Type", "application/json"}});
        AppTestScope::Options options;
        options.transport = gate;
        options.connectivity = std::make_shared<platform::desktop::FakeConnectivitySource>();
        scope = std::make_unique<AppTestScope>(options);
        signIn(*scope, school.staff);
        auto &c = scope->container();
        runTask(c.future(currentUserProvider));
        runTask(c.future(childDetailProvider(mia)));
        runTask(c.future(childDetailProvider(ben)));
        runTask(c.future(adminIncidentsListProvider(school.schoolId)));
        c.read(syncWorkerProvider);
    }

    platform::state::ProviderContainer &container() { return scope->container(); }
    void setOnline(bool online)
    {
        scope->connectivity().setTypes({online ? ConnectionType::Wifi : ConnectionType::None});
    }

    // "Save & Close" of Mia's day, not marked before, with a nap.
    QCoro::Task<DailyLogRepository::DayWrite> saveDay()
    {
        DailyLogRepository::DaySave save;
        save.childId = mia;
        save.classId = school.classId;
        save.schoolId = school.schoolId;
        save.date = QDate::currentDate();
        save.change = newDayChange(mia, school.classId, save.date, school.schoolId,
                                   {{"arrival_mood", "happy"}, {"teacher_note", "Slept well"}});
        const QDateTime nap(QDate::currentDate(), QTime(12, 0));
        save.newSleeps = {SleepEntry(QString(), nap, nap.addSecs(3600), std::nullopt)};
        return container().read(dailyLogRepositoryProvider)->saveDay(save);
    }

    // "Submit Report" about Mia, with Ben involved.
    QCoro::Task<SubmissionOutcome> report()
    {
        IncidentSubmission s;
        s.childId = mia;
        s.severity = QStringLiteral("moderate");
        s.occurredAt = QDateTime::currentDateTime();
        s.description = QStringLiteral("Fell off the swing");
        s.actionTaken = QStringLiteral("Ice pack");
        s.involved = {{ben, QStringLiteral("Ben was pushing the swing")}};
        return submitIncident(QPointer<platform::state::ProviderContainer>(&container()), s);
    }

    QString queuedIncidentId()
    {
        for (const Queued &op : queued(*scope))
            if (op.entity == "incident")
                return op.rowId;
        return {};
    }

    // What the backend holds of the day and the reports, row counts.
    int backendLogs() const
    {
        return int(serviceSelect("daily_logs?child_id=eq." + mia + "&log_date=eq." +
                                 QDate::currentDate().toString(Qt::ISODate))
                       .size());
    }
    int backendNaps() const { return int(serviceSelect("sleep_entries?child_id=eq." + mia).size()); }
    int backendIncidents(const QString &id) const { return int(serviceSelect("incidents?id=eq." + id).size()); }
    int backendInvolved(const QString &id) const
    {
        return int(serviceSelect("incident_children?incident_id=eq." + id).size());
    }
};

} // namespace

// The banner already shown: nothing waits for the network, and every write
// is queued under the id it was made with, then sent once.
TEST(OfflineSaves, KnownOfflineWritesQueueAtOnceAndListsReadTheirCopy)
{
    OfflineDay day;
    day.setOnline(false);
    day.gate->hold(&restRequest);

    EXPECT_TRUE(endsWithoutRequest(*day.gate, day.saveDay())) << "Save & Close waited for the network";
    EXPECT_EQ(entities(queued(*day.scope)), (QStringList{"daily_log/upsert", "sleep_entry/insert"}));

    EXPECT_TRUE(endsWithoutRequest(*day.gate, day.report())) << "Submit Report waited for the network";
    const QString incident = day.queuedIncidentId();
    ASSERT_FALSE(incident.isEmpty());
    EXPECT_EQ(entities(queued(*day.scope)),
              (QStringList{"daily_log/upsert", "sleep_entry/insert", "incident/insert", "incident_child/insert"}));

    auto &c = day.container();
    EXPECT_TRUE(endsWithoutRequest(
        *day.gate, c.read(dailyLogRepositoryProvider)->getLogsForClass(day.school.classId, QDate::currentDate())))
        << "the class's logs";
    c.invalidateFamily(adminIncidentsListProvider);
    EXPECT_TRUE(endsWithoutRequest(*day.gate, c.future(adminIncidentsListProvider(day.school.schoolId))))
        << "the school's incidents";
    c.invalidateFamily(childDetailProvider);
    EXPECT_TRUE(endsWithoutRequest(*day.gate, c.future(childDetailProvider(day.mia)))) << "a child read before";
    const auto logs = runTask(
        c.read(dailyLogRepositoryProvider)->getLogsForClass(day.school.classId, QDate::currentDate()));
    ASSERT_EQ(logs.size(), 1);
    EXPECT_EQ(logs[0].teacherNote().value_or(QString()), "Slept well");
    EXPECT_EQ(logs[0].sleepEntries().size(), 1);
    const auto rows = runTask(c.future(adminIncidentsListProvider(day.school.schoolId)));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]["id"].toString(), incident);
    EXPECT_EQ(day.gate->held(), 0);

    // Back online, each goes out once, the report under its own id.
    day.gate->hold({});
    day.setOnline(true);
    drainAll(*day.scope);
    EXPECT_EQ(day.backendLogs(), 1);
    EXPECT_EQ(day.backendNaps(), 1);
    EXPECT_EQ(day.backendIncidents(incident), 1);
    EXPECT_EQ(day.backendInvolved(incident), 1);
}

// The banner appears while the write waits for its answer: it is queued
// then. The first request may still land (the platform can be wrong), so the
// drain sends the queued copy only after it has ended: one row either way.
TEST(OfflineSaves, AWriteWaitingWhenTheConnectionGoesIsQueuedThenAndSentOnce)
{
    struct Case {
        const char *what;
        std::function<QCoro::Task<void>(OfflineDay &)> write;
        QStringList queued;
        std::function<void(OfflineDay &)> check;
    };
    const Case cases[] = {
        {"Save & Close",
         [](OfflineDay &d) -> QCoro::Task<void> { co_await d.saveDay(); },
         {"daily_log/upsert", "sleep_entry/insert"},
         [](OfflineDay &d) {
             EXPECT_EQ(d.backendLogs(), 1);
             EXPECT_EQ(d.backendNaps(), 1);
             const QJsonObject log = serviceSelect("daily_logs?child_id=eq." + d.mia).at(0).toObject();
             EXPECT_EQ(log["teacher_note"].toString(), "Slept well");
             EXPECT_EQ(log["is_present"].toBool(), true);
         }},
        {"Submit Report",
         [](OfflineDay &d) -> QCoro::Task<void> { co_await d.report(); },
         {"incident/insert", "incident_child/insert"},
         [](OfflineDay &d) {
             const QString id = serviceSelect("incidents?child_id=eq." + d.mia).at(0)["id"].toString();
             EXPECT_EQ(serviceSelect("incidents?child_id=eq." + d.mia).size(), 1);
             EXPECT_EQ(d.backendInvolved(id), 1);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        OfflineDay day;
        day.gate->hold(&restWrite);
        auto done = std::make_shared<bool>(false);
        finish(c.write(day), done);
        ASSERT_TRUE(waitUntil([&] { return day.gate->waiting() == 1; }));
        day.setOnline(false);
        EXPECT_TRUE(waitUntil([&] { return *done || day.gate->waiting() > 1; }));
        EXPECT_TRUE(*done) << "still waiting for the answer";
        EXPECT_EQ(day.gate->held(), 1);
        EXPECT_EQ(entities(queued(*day.scope)), c.queued);

        // Back online, the drain waits for the first request to end ...
        day.setOnline(true);
        waitAtMost(std::chrono::milliseconds(300), [&] { return day.gate->held() > 1; });
        EXPECT_EQ(day.gate->held(), 1) << "the drain sent while the first request was under way";
        // ... which lands; the queued copy is then taken as sent.
        day.gate->hold({});
        day.gate->release();
        drainAll(*day.scope);
        c.check(day);
        if (!*done) {
            day.gate->fail();
            waitUntil([&] { return *done; }, std::chrono::seconds(60));
        }
    }
}

// The teacher's Home counts today's incidents. The report made offline is
// sent by the drain after the reconnection refresh has read the figure: the
// figure reads again once it has landed.
TEST(OfflineSaves, HomeCountsAReportTheDrainSendsAfterTheReconnectionRefresh)
{
    const StaffSchool school = freshStaffSchool(QStringLiteral("teacher"), true);
    const QString mia = addChild(school.schoolId, school.classId, std::nullopt, QStringLiteral("Mia"), "2021-02-02");
    AppTestScope online;
    signIn(online, school.staff);
    runTask(online.container().future(currentUserProvider));
    {
        auto offline = offlineScope(online);
        IncidentsNotifier::Report report;
        report.childId = mia;
        report.classId = school.classId;
        report.severity = QStringLiteral("minor");
        report.occurredAt = QDateTime::currentDateTime();
        report.description = QStringLiteral("Scraped a knee");
        report.actionTaken = QStringLiteral("Plaster");
        ASSERT_TRUE(runTask(incidentsNotifierProvider.notifier(offline->container())->create(report)).has_value());
    }

    AppTestScope::Options options = online.restartOptions();
    auto gate = std::make_shared<GateTransport>();
    gate->hold([](const HttpRequest &r) { return restWrite(r) && r.url.path().endsWith("/incidents"); });
    options.transport = gate;
    AppScreenFixture home(options);
    ASSERT_TRUE(home.waitFor("/home"));
    auto &c = home.scope.container();
    int reads = 0;
    auto counting = c.listen(dashboardIncidentCountProvider, [&](const auto *, const auto &value) {
        if (value.isLoading())
            ++reads;
    });
    const auto figure = [&]() -> std::optional<int> {
        const auto value = c.read(dashboardIncidentCountProvider);
        if (value.isLoading() || !value.hasValue() || value.hasError())
            return std::nullopt;
        return value.value();
    };
    // The start's drain sends the report; the backend has not got it yet.
    ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return figure() == 0; }));

    const int before = reads;
    home.scope.connectivity().setTypes({ConnectionType::None});
    home.scope.connectivity().setTypes({ConnectionType::Wifi});
    ASSERT_TRUE(waitUntil([&] { return reads > before && figure() == 0; })) << "the reconnection refresh";

    gate->hold({});
    gate->release();
    EXPECT_TRUE(waitUntil([&] { return figure() == 1; })) << "Home kept " << figure().value_or(-1);
}

// Offline the lists name the child and the reporter of a report made on this
// device, as they do when the backend answers; still so once back online,
// before and after the drain has sent it.
TEST(OfflineSaves, AReportMadeOfflineIsListedWithItsNames)
{
    OfflineDay day;
    const auto texts = lookupAppLocalizations(QStringLiteral("en"));
    const auto names = [&](const QList<QJsonObject> &rows) {
        QStringList out;
        for (const QJsonObject &row : rows)
            out << incident_row::childName(*texts, row) + " / " + incident_row::reporter(*texts, row);
        return out;
    };
    day.gate->refuse(&restRequest);
    day.setOnline(false);
    ASSERT_EQ(runTask(day.report()).result, SubmissionOutcome::Result::Saved);
    auto &c = day.container();
    c.invalidateFamily(adminIncidentsListProvider);
    const auto offline = runTask(c.future(adminIncidentsListProvider(day.school.schoolId)));
    EXPECT_EQ(names(offline), QStringList{"Mia Test / Juf Sarah"});
    const auto child = runTask(c.future(childIncidentsListProvider(day.mia)));
    ASSERT_EQ(child.size(), 1);
    EXPECT_EQ(incident_row::reporter(*texts, child[0]), "Juf Sarah");

    // Online again, the report still queued (its send held): read again.
    day.gate->refuse({});
    day.gate->hold(&restWrite);
    day.setOnline(true);
    ASSERT_TRUE(waitUntil([&] { return day.gate->waiting() == 1; }));
    c.invalidateFamily(adminIncidentsListProvider);
    EXPECT_EQ(names(runTask(c.future(adminIncidentsListProvider(day.school.schoolId)))),
              QStringList{"Mia Test / Juf Sarah"});

    // Sent: the backend's copy names them the same.
    day.gate->hold({});
    day.gate->release();
    drainAll(*day.scope);
    c.invalidateFamily(adminIncidentsListProvider);
    EXPECT_EQ(names(runTask(c.future(adminIncidentsListProvider(day.school.schoolId)))),
              QStringList{"Mia Test / Juf Sarah"});
}

// The platform reports offline and online again in one turn while Save &
// Close waits, and the day is saved again before the first request ends: the
// second save goes out after the first's queued copy, so the backend keeps
// the later note, in one log.
TEST(OfflineSaves, AFlickerWhileSavingKeepsTheLaterSaveOfTheDay)
{
    OfflineDay day;
    day.gate->hold(&restWrite);
    auto first = std::make_shared<bool>(false);
    finish(day.saveDay(), first);
    ASSERT_TRUE(waitUntil([&] { return day.gate->waiting() == 1; }));
    day.setOnline(false);
    day.setOnline(true);
    ASSERT_TRUE(waitUntil([&] { return *first; })) << "still waiting for the answer";

    DailyLogRepository::DaySave again;
    again.childId = day.mia;
    again.classId = day.school.classId;
    again.schoolId = day.school.schoolId;
    again.date = QDate::currentDate();
    // From what the first save showed.
    again.change = DailyLogRepository::dayOf(day.mia, day.school.classId, again.date, day.school.schoolId);
    again.change.set("teacher_note", "Woke at two", "Slept well");
    auto second = std::make_shared<bool>(false);
    finish(day.container().read(dailyLogRepositoryProvider)->saveDay(again), second);
    EXPECT_TRUE(waitUntil([&] { return *second || day.gate->waiting() > 1; }));
    EXPECT_TRUE(*second) << "the second save waited for the network behind the first";

    day.gate->hold({});
    day.gate->release();
    drainAll(*day.scope);
    const QJsonArray logs = serviceSelect("daily_logs?child_id=eq." + day.mia);
    ASSERT_EQ(logs.size(), 1);
    EXPECT_EQ(logs.at(0)["teacher_note"].toString(), "Woke at two");
    EXPECT_EQ(day.backendNaps(), 1);
    if (!*second) {
        day.gate->fail();
        waitUntil([&] { return *second; }, std::chrono::seconds(60));
    }
}

// Signed out while the reconnection drain waits for a given-up write: what
// the drain then tries with the publishable key alone burns no attempt, and
// the next sign-in sends the day once.
TEST(OfflineSaves, ADrainWaitingForAGivenUpWriteSendsNothingAfterSignOut)
{
    OfflineDay day;
    day.gate->hold(&restWrite);
    auto saved = std::make_shared<bool>(false);
    finish(day.saveDay(), saved);
    ASSERT_TRUE(waitUntil([&] { return day.gate->waiting() == 1; }));
    day.setOnline(false);
    day.setOnline(true);
    ASSERT_TRUE(waitUntil([&] { return *saved; }));
    auto worker = day.container().read(syncWorkerProvider);
    ASSERT_TRUE(worker->running()) << "the reconnection drain waits for the first request";

    day.scope->client().auth().signOutLocally();
    day.gate->hold({});
    day.gate->release();
    ASSERT_TRUE(waitUntil([&] { return !worker->running(); }));
    const auto attempts = runTask(
        day.container().read(appDatabaseProvider)->database().run([](platform::sqlite::Connection &c) {
            QList<int> out;
            for (const auto &row : c.select(pendingOperationsDef()))
                out << PendingOperation::fromRow(row).attemptCount;
            return out;
        }));
    EXPECT_EQ(attempts, (QList<int>{0, 0})) << "a refusal counted while signed out";

    signIn(*day.scope, day.school.staff);
    drainAll(*day.scope);
    EXPECT_EQ(day.backendLogs(), 1);
    EXPECT_EQ(day.backendNaps(), 1);
}
