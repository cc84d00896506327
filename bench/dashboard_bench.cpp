// The home page of a large school against the stand-in: the requests the four
// figures and the billing summary send, and the time from the first build of
// the page to every card filled. Needs a running stand-in (ZUMBEL_TEST_BACKEND_INFO,
// as zumbel_backend_fixture_ctl start writes it).
#include "app/features/auth/auth_providers.h"
#include "app/features/billing/billing_providers.h"
#include "app/features/dashboard/dashboard_providers.h"
#include "app/zumbel_staff_app.h"
#include "bench/bench_children.h"
#include "bench/event_wait.h"
#include "tests/app/support/rewriting_transport.h"
#include "tests/app/support/staff_school.h"
#include "tests/support/run_task.h"

#include <QDate>
#include <QJsonDocument>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <chrono>

using namespace zumbel;
using namespace zumbel::test;

namespace {

constexpr int kChildren = 300;
constexpr int kIncidents = 40;
constexpr int kThreads = 200;
constexpr int kMessagesPerThread = 10;

// 300 active children with today's logs, 40 incidents today, 200 threads of
// 10 messages, one fee billed to every child; billing and messages on.
StaffSchool largeSchool()
{
    const StaffSchool school = freshStaffSchool(QStringLiteral("admin"));
    serviceRequest("PATCH", "/rest/v1/schools?id=eq." + school.schoolId,
                   R"({"settings":{"modules":{"billing":true,"messages":true}}})",
                   {{"Content-Type", "application/json"}});
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    // The stored rows are needed for their ids, which the logs, incidents and fee lines below
    // refer to.
    const QJsonArray stored = bench::enrolChildren(school, kChildren);
    QJsonArray logs, incidents, assignments;
    // The due date is long past, so every line still pending on this fee is overdue.
    const QString fee = serviceInsert(
                            QStringLiteral("fees"),
                            QJsonObject{{"school_id", school.schoolId}, {"name", "March"}, {"due_date", "2020-03-01"}})
                            .value("id")
                            .toString();
    for (int i = 0; i < stored.size(); ++i) {
        const QString child = stored.at(i).toObject().value("id").toString();
        // Every fifth child is absent: 60 absent and 240 present out of 300.
        logs.append(QJsonObject{{"child_id", child},
                                {"school_id", school.schoolId},
                                {"class_id", school.classId},
                                {"log_date", today},
                                {"is_present", i % 5 != 0}});
        // Every third line is paid, which leaves 100 paid and 200 pending, 300,000 in all still
        // open.
        assignments.append(QJsonObject{{"fee_id", fee},
                                       {"child_id", child},
                                       {"base_amount", 1500},
                                       {"final_amount", 1500},
                                       {"status", i % 3 == 0 ? "paid" : "pending"}});
        // One incident each for the first 40 children.
        if (i < kIncidents)
            incidents.append(QJsonObject{{"child_id", child},
                                         {"school_id", school.schoolId},
                                         {"class_id", school.classId},
                                         {"occurred_at", today + "T10:00:00"},
                                         {"severity", "minor"},
                                         {"description", "Bumped"},
                                         {"action_taken", "Hug"},
                                         {"reported_by", school.staff.id}});
    }
    // Rows are gathered first and stored with one call per table, after the children and the fee
    // they point to exist.
    serviceInsertMany(QStringLiteral("daily_logs"), logs);
    serviceInsertMany(QStringLiteral("incidents"), incidents);
    serviceInsertMany(QStringLiteral("fee_assignments"), assignments);
    // A second sender, so that the threads hold messages the signed-in administrator did not
    // write.
    const TestUser parent = signUpUser(QStringLiteral("parent"));
    for (int t = 0; t < kThreads; ++t) {
        const QString thread = addThread(school.schoolId, std::nullopt, QStringLiteral("Thread %1").arg(t),
                                         "2026-01-01T08:00:00Z");
        QJsonArray messages;
        // Even messages come from the parent and odd ones from the administrator: five of each per
        // thread, so 1000 of the 2000 are from the parent.
        for (int m = 0; m < kMessagesPerThread; ++m)
            messages.append(QJsonObject{{"thread_id", thread},
                                        {"sender_id", m % 2 ? school.staff.id : parent.id},
                                        {"body", "Hello"},
                                        {"created_at", "2026-01-01T09:00:00Z"}});
        serviceInsertMany(QStringLiteral("messages"), messages);
    }
    return school;
}

// Both tests are needed, because a provider can keep its earlier value while it loads again. One
// that failed without a value counts as not loaded, so the wait below runs out instead of passing.
template<typename P>
bool loaded(platform::state::ProviderContainer &container, const P &provider)
{
    const auto value = container.read(provider);
    return value.hasValue() && !value.isLoading();
}

void BM_DashboardFirstFill(benchmark::State &state)
{
    // Static, so the costly seeding happens once, ahead of the timed loop, and every iteration
    // reads the same school.
    static const StaffSchool school = largeSchool();
    const QStringList figureTables = {"children", "message_threads", "messages", "incidents", "daily_logs"};
    const QStringList summaryTables = {"fees", "fee_assignments"};
    int figureRequests = 0;
    int summaryRequests = 0;
    // Kept beside the library's own timer and stopped as soon as the wait ends, so taking down the
    // window and the scope is not part of ours_ms.
    double ms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto transport = std::make_shared<RewritingTransport>();
        QStringList requests;
        // Gives no answer of its own and only notes the request. It writes to requests by
        // reference; the list is declared before the scope and therefore outlives it.
        transport->answer = [&requests](const platform::backend::HttpRequest &request) {
            // The path without its query ends in the table name, so /rest/v1/fees?select=id is
            // noted as "fees".
            requests << request.url.path().section('/', -1);
            return std::optional<platform::backend::HttpResponse>();
        };
        AppTestScope::Options options;
        options.transport = transport;
        AppTestScope scope(std::move(options));
        signIn(scope, school.staff);
        auto &container = scope.container();
        // Resolves the user before the clock starts, so the figure covers the page and not the
        // sign-in.
        runTask(container.future(currentUserProvider));
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        window.resize(1280, 900);
        // Drops what signing in has sent; only requests made from the first build onwards are
        // counted.
        requests.clear();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();

        // Built after the clock starts, because constructing the app is part of the first fill.
        layout->addWidget(new ZumbelStaffApp(container, &window));
        window.show();
        // Waits for the page to exist and for the four figures and the summary to have their data.
        // It looks at the providers' state, not at what has been painted.
        const bool filled = bench::waitForEvent([&] {
            return window.findChild<QWidget *>(QStringLiteral("dashboardPage")) &&
                loaded(container, dashboardAttendanceProvider) && loaded(container, dashboardChildrenCountProvider) &&
                loaded(container, dashboardUnreadProvider) && loaded(container, dashboardIncidentCountProvider) &&
                loaded(container, dashboardBillingSummaryProvider);
        });
        ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

        state.PauseTiming();
        if (!filled)
            state.SkipWithError("the cards did not fill");
        // Reset in every iteration, so the counters report the last fill and not a sum over all
        // ten.
        figureRequests = 0;
        summaryRequests = 0;
        for (const QString &table : requests) {
            // A table in neither list is left out of both counts.
            figureRequests += figureTables.contains(table) ? 1 : 0;
            summaryRequests += summaryTables.contains(table) ? 1 : 0;
        }
        state.ResumeTiming();
    }
    state.counters["figure_requests"] = figureRequests;
    state.counters["summary_requests"] = summaryRequests;
    // Against the goal of every card filled within 300 ms.
    state.counters["ours_ms"] = ms / double(state.iterations());
    state.counters["goal_ms"] = 300;
    // Below 1 meets the goal: ten fills taking 3000 ms in all average 300 ms, a ratio of 1.
    state.counters["ratio"] = ms / double(state.iterations()) / 300;
}

} // namespace

// Each of the ten iterations makes a new scope and window, so each is a first fill and none starts
// from data an earlier one has read.
BENCHMARK(BM_DashboardFirstFill)->Unit(benchmark::kMillisecond)->Iterations(10);
