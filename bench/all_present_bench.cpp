// "All present" on a class of 30 through the real daily log screen, the home
// page beneath it as in the application, each request sent 100 ms late (a
// hosted backend's ordinary latency): the time from the press to the run's
// message, and the requests the run sends until the network is quiet again.
// Runs against a private stand-in (started on first use) unless
// ZUMBEL_TEST_BACKEND_INFO names one.
#include "app/core/router/router_providers.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/daily_log/daily_log_list.h"
#include "app/features/daily_log/daily_log_providers.h"
#include "app/features/daily_log/daily_log_screen.h"
#include "app/zumbel_staff_app.h"
#include "bench/bench_children.h"
#include "bench/event_wait.h"
#include "platform/backend/network_transport.h"
#include "platform/core/date_time.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/window_host.h"
#include "tests/app/support/staff_school.h"
#include "tests/support/run_task.h"

#include <QCoroTimer>
#include <QDate>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>

using namespace zumbel;
using namespace zumbel::test;

namespace {

constexpr int kChildren = 30;
constexpr double kGoalMs = 500;
constexpr std::chrono::milliseconds kLatency(100);

// Qt's network, each request held back before it goes.
class LateTransport final : public platform::backend::HttpTransport {
public:
    QCoro::Task<platform::backend::HttpResponse> send(platform::backend::HttpRequest request) override
    {
        ++sent;
        ++inFlight;
        try {
            auto late = QCoro::sleepFor(kLatency);
            co_await std::move(late);
            auto sending = network_.send(std::move(request));
            platform::backend::HttpResponse response = co_await std::move(sending);
            --inFlight;
            co_return response;
        } catch (...) {
            --inFlight;
            throw;
        }
    }

    int sent = 0;
    int inFlight = 0;

private:
    platform::backend::NetworkTransport network_{std::chrono::seconds(10)};
};

// A class of 30 on a school open every day, seeded once for the run.
const StaffSchool &classOf30()
{
    static const StaffSchool school = [] {
        StaffSchool s = freshStaffSchool(QStringLiteral("admin"));
        serviceRequest("PATCH", "/rest/v1/schools?id=eq." + s.schoolId,
                       R"({"settings":{"operating_days":[1,2,3,4,5,6,7]}})", {{"Content-Type", "application/json"}});
        bench::enrolChildren(s, kChildren);
        return s;
    }();
    return school;
}

void BM_AllPresentClassOf30(benchmark::State &state)
{
    const StaffSchool &school = classOf30();
    const QString today = platform::core::formatDate(QDate::currentDate());
    int requests = 0;
    int requestsToMessage = 0;
    double ms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Every child starts the day without a log.
        serviceRequest("DELETE", "/rest/v1/daily_logs?class_id=eq." + school.classId + "&log_date=eq." + today);
        auto transport = std::make_shared<LateTransport>();
        AppTestScope::Options options;
        options.transport = transport;
        AppTestScope scope(std::move(options));
        signIn(scope, school.staff);
        auto &container = scope.container();
        runTask(container.future(currentUserProvider));
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *app = new ZumbelStaffApp(container, &window);
        layout->addWidget(app);
        window.resize(1000, 900);
        window.show();
        auto router = container.read(routerProvider);
        bench::waitForEvent([&] { return router->location() == QStringLiteral("/home"); }, std::chrono::seconds(30));
        router->push("/daily-log/" + school.classId);
        DailyLogScreen *screen = nullptr;
        const bool listed = bench::waitForEvent(
            [&] {
                screen = qobject_cast<DailyLogScreen *>(router->currentScreen());
                return screen && screen->isVisible() && screen->list()->acceptsTaps() &&
                    window.findChildren<QWidget *>(QRegularExpression(QStringLiteral("^dailyLogTile_"))).size() ==
                    kChildren;
            },
            std::chrono::seconds(60));
        // Whatever the opening sent is over before the press.
        bench::waitForEvent([&] { return transport->inFlight == 0; }, std::chrono::seconds(30));
        if (!listed) {
            state.SkipWithError("the class's list never showed");
            break;
        }
        const int before = transport->sent;
        const QString expected = QStringLiteral("%1 children marked present").arg(kChildren);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();

        QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("dailyLogAllPresent")), Qt::LeftButton);
        const bool told = bench::waitForEvent(
            [&] {
                auto *bar = app->host()->currentMessage();
                return bar && bar->text().startsWith(expected);
            },
            std::chrono::seconds(120));
        ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

        state.PauseTiming();
        requestsToMessage = transport->sent - before;
        // The reloads the run set off, until the network has been quiet a while.
        for (int quiet = 0; quiet < 5;) {
            bench::waitForEvent([&] { return transport->inFlight == 0; }, std::chrono::seconds(30));
            QTest::qWait(int(kLatency.count()));
            quiet = transport->inFlight == 0 ? quiet + 1 : 0;
        }
        requests = transport->sent - before;
        const QJsonArray stored = serviceSelect("daily_logs?select=is_present&is_present=is.true&class_id=eq." +
                                                school.classId + "&log_date=eq." + today);
        if (!told || stored.size() != kChildren) {
            std::fprintf(stderr, "told: %d, stored present: %lld\n", int(told), qlonglong(stored.size()));
            state.SkipWithError("the run did not mark the class present");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["requests_to_message"] = requestsToMessage;
    state.counters["requests"] = requests;
    // Against the goal of the whole class marked within half a second.
    state.counters["ours_ms"] = ms / double(state.iterations());
    state.counters["goal_ms"] = kGoalMs;
    state.counters["ratio"] = ms / double(state.iterations()) / kGoalMs;
}

} // namespace

BENCHMARK(BM_AllPresentClassOf30)->Unit(benchmark::kMillisecond)->Iterations(3);
