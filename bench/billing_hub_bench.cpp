// The billing hub of a school of 300 children billed two templates for 24
// months (14,400 invoice lines): the time from opening the hub to its summary
// cards, and the billing requests it sends. Runs against a private stand-in
// (started on first use) unless ZUMBEL_TEST_BACKEND_INFO names one.
#include "app/features/auth/auth_providers.h"
#include "app/features/billing/billing_hub_screen.h"
#include "app/features/billing/billing_providers.h"
#include "bench/bench_children.h"
#include "bench/event_wait.h"
#include "platform/core/errors.h"
#include "tests/app/features/billing/billing_rows.h"
#include "tests/support/run_task.h"

#include <QJsonArray>
#include <QStackedWidget>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>

using namespace zumbel;
using namespace zumbel::test;

namespace {

constexpr int kChildren = 300;
constexpr int kMonths = 24;

// A school with 14,400 lines, seeded once for the run.
const StaffSchool &billedSchool()
{
    static const StaffSchool school = [] {
        StaffSchool s = freshStaffSchool(QStringLiteral("admin"));
        QStringList childIds;
        for (const QJsonValue &row : bench::enrolChildren(s, kChildren))
            childIds << row["id"].toString();
        const QDate first = QDate::currentDate().addMonths(-kMonths + 1);
        for (int month = 0; month < kMonths; ++month) {
            for (const char *name : {"Tuition", "Meals"}) {
                const QString fee = addFee(s.schoolId, first.addMonths(month), QString::fromLatin1(name));
                QJsonArray lines;
                for (int i = 0; i < childIds.size(); ++i) {
                    const char *status = month < kMonths - 2 ? "paid" : (i % 3 == 0 ? "partial" : "pending");
                    lines.append(QJsonObject{{"fee_id", fee},
                                             {"child_id", childIds[i]},
                                             {"base_amount", 1500},
                                             {"final_amount", 1500},
                                             {"status", status}});
                }
                serviceInsertMany("fee_assignments", lines);
            }
        }
        return s;
    }();
    return school;
}

void BM_BillingHubToCards(benchmark::State &state)
{
    const StaffSchool &school = billedSchool();
    int requests = 0;
    double ms = 0;
    for (auto _ : state) {
        // A fresh scope each time, signed in before the clock runs: nothing is cached.
        state.PauseTiming();
        CountingTransport counting;
        AppTestScope::Options options;
        options.transport = counting.transport;
        AppTestScope scope(options);
        runTask(authNotifierProvider.notifier(scope.container())
                    ->signInWithEmail(school.staff.email, school.staff.password));
        *counting.requests = 0;
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        {
            BillingHubScreen hub(scope.container());
            hub.show();
            auto *summary = hub.findChild<QStackedWidget *>(QStringLiteral("billingSummary"));
            const bool shown = bench::waitForEvent(
                [&] {
                    return summary->currentWidget()->objectName() == QStringLiteral("billingSummaryCards") &&
                        !scope.container().read(overdueAssignmentsProvider).isLoading();
                },
                std::chrono::seconds(60));
            ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            state.PauseTiming();
            requests = std::max(requests, *counting.requests);
            if (!shown) {
                const auto summaryState = scope.container().read(billingSummaryProvider);
                if (summaryState.hasError())
                    std::fprintf(stderr, "summary failed: %s\n",
                                 qPrintable(platform::core::errorText(summaryState.error())));
                state.SkipWithError("the summary cards never showed");
                break;
            }
        }
        state.ResumeTiming();
    }
    // The summary: the school's fees, then their lines; the overdue list the same again.
    state.counters["billing_requests"] = requests;
    state.counters["lines"] = kChildren * kMonths * 2;
    // Against the goal of the summary on screen within a second.
    state.counters["ours_ms"] = ms / double(state.iterations());
    state.counters["goal_ms"] = 1000;
    state.counters["ratio"] = ms / double(state.iterations()) / 1000;
}

// The summary's second read alone (every open line of the school's fees with
// its fee's due date and its payments): as the administrator, under the row
// rules, against the same read as the service role, which skips them. Both
// run alternately within every iteration; ratio = rules / service.
void BM_SummaryLinesRead(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    const StaffSchool &school = billedSchool();
    QStringList fees;
    for (const QJsonValue &row : serviceSelect("fees?select=id&school_id=eq." + school.schoolId))
        fees << row["id"].toString();
    const QString path =
        "/rest/v1/fee_assignments?select=final_amount,status,fees(due_date),payments(amount)&status=neq.cancelled"
        "&fee_id=in.(" +
        fees.join(',') + ")";
    const auto timed = [](auto &&read, double &total) {
        const auto start = Clock::now();
        const qsizetype rows = read().json().toArray().size();
        total += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        return rows;
    };
    double rules = 0;
    double service = 0;
    for (auto _ : state) {
        const qsizetype ours = timed([&] { return requestAs(school.staff.accessToken, "GET", path); }, rules);
        const qsizetype anchor = timed([&] { return serviceRequest("GET", path); }, service);
        if (ours != anchor || ours == 0) {
            state.SkipWithError("the administrator read other rows than the service role");
            break;
        }
        state.counters["rows"] = double(ours);
    }
    const double n = double(state.iterations());
    state.counters["rules_ms"] = rules / n;
    state.counters["service_ms"] = service / n;
    state.counters["ratio"] = service > 0 ? rules / service : 0;
}

BENCHMARK(BM_SummaryLinesRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BillingHubToCards)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
