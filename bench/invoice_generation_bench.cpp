// Generating one month for a school of 300 children in 120 families with
// three templates, one with the sibling discount: the time from confirming
// to the result banner, and the requests sent meanwhile (the children, the
// discount ladder, then per template its lookup, its fee and its lines).
// Runs against a private stand-in (started on first use) unless
// ZUMBEL_TEST_BACKEND_INFO names one.
#include "app/core/router/router_providers.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/billing/billing_providers.h"
#include "app/features/billing/generate_invoices_screen.h"
#include "app/zumbel_staff_app.h"
#include "bench/event_wait.h"
#include "platform/ui/window_host.h"
#include "tests/app/support/rewriting_transport.h"
#include "tests/app/support/staff_school.h"
#include "tests/support/run_task.h"

#include <QJsonArray>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace zumbel;
using namespace zumbel::test;

namespace {

constexpr int kChildren = 300;
// Children are dealt out by i % 120, so families 0 to 59 get three children and families 60 to 119
// get two; sibling ranks 2 and 3 both occur.
constexpr int kFamilies = 120;

// templateIds keeps the order the templates were inserted in, and the benchmark relies on Tuition
// being first.
struct BenchSchool {
    StaffSchool school;
    QStringList templateIds;
};

// Seeded once for the run.
const BenchSchool &familySchool()
{
    // The lambda runs on the first call; later calls return the same school, so a repeated run
    // does not seed another one.
    static const BenchSchool seeded = [] {
        BenchSchool b{freshStaffSchool(QStringLiteral("admin")), {}};
        const QString schoolId = b.school.schoolId;
        QJsonArray families;
        for (int i = 0; i < kFamilies; ++i)
            families.append(QJsonObject{{"school_id", schoolId}, {"display_name", QStringLiteral("Family %1").arg(i)}});
        // Families go in before children because a child row carries the id that the insert
        // returned for its family.
        QStringList familyIds;
        for (const QJsonValue &row : serviceInsertMany("families", families))
            familyIds << row["id"].toString();
        QJsonArray children;
        // Child i is born i days after 1 January 2020, so no two share a birth date: family 0 gets
        // children 0, 120 and 240, born on 1 January, 30 April and 28 August.
        for (int i = 0; i < kChildren; ++i)
            children.append(QJsonObject{{"school_id", schoolId},
                                        {"class_id", b.school.classId},
                                        {"family_id", familyIds[i % kFamilies]},
                                        {"first_name", QStringLiteral("Child%1").arg(i)},
                                        {"last_name", "Bench"},
                                        {"date_of_birth", QDate(2020, 1, 1).addDays(i).toString(Qt::ISODate)},
                                        {"is_active", true}});
        serviceInsertMany("children", children);
        // The ladder stops at rank 3 because no seeded family has more than three children.
        serviceInsertMany("sibling_discount_rules",
                          QJsonArray{QJsonObject{{"school_id", schoolId}, {"sibling_rank", 2}, {"discount_pct", 10}},
                                     QJsonObject{{"school_id", schoolId}, {"sibling_rank", 3}, {"discount_pct", 15}}});
        const auto addTemplate = [&](const char *name, double amount, const char *category, bool sibling) {
            b.templateIds << serviceInsert("fee_templates",
                                           {{"school_id", schoolId},
                                            {"name", name},
                                            {"base_amount", amount},
                                            {"category", category},
                                            {"apply_sibling_discount", sibling}})
                                 .value("id")
                                 .toString();
        };
        // Must stay the first call: the benchmark clicks the templates after the first one and
        // expects this one to be ticked already.
        addTemplate("Tuition", 1500, "tuition", true);
        addTemplate("Meals", 400, "extra", false);
        addTemplate("Outing", 80, "once_off", false);
        return b;
    }();
    return seeded;
}

void BM_GenerateOneMonth(benchmark::State &state)
{
    const BenchSchool &bench = familySchool();
    auto transport = std::make_shared<RewritingTransport>();
    // The handler below holds its own reference, so the counter lives as long as either of them
    // needs it.
    auto requests = std::make_shared<int>(0);
    transport->answer =
        [requests](const platform::backend::HttpRequest &request) -> std::optional<platform::backend::HttpResponse> {
        // Requests to other paths, such as a sign-in outside the REST prefix, are left out of the
        // count.
        if (request.url.path().contains(QStringLiteral("/rest/v1/")))
            ++*requests;
        return std::nullopt;
    };
    AppTestScope::Options options;
    options.transport = transport;
    // Declared before the window, so it is destroyed after it: the widgets still have their
    // container while they are torn down.
    AppTestScope scope(options);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *app = new ZumbelStaffApp(scope.container(), &window);
    layout->addWidget(app);
    window.resize(1000, 900);
    window.show();
    runTask(authNotifierProvider.notifier(scope.container())
                ->signInWithEmail(bench.school.staff.email, bench.school.staff.password));
    auto router = scope.container().read(routerProvider);
    bench::waitForEvent([&] { return router->location() == QStringLiteral("/home"); });
    // Replaces the home page, so nothing below reloads what the run invalidates.
    router->go(QStringLiteral("/billing/generate"));
    GenerateInvoicesScreen *screen = nullptr;
    // The predicate also stores the screen it finds, looking it up again on each try because the
    // route may not have built it yet. A template list that is still reloading does not count,
    // even if it has an older value.
    bench::waitForEvent([&] {
        screen = window.findChild<GenerateInvoicesScreen *>();
        const auto templates = scope.container().read(feeTemplatesProvider);
        return screen && templates.hasValue() && !templates.isLoading();
    });
    if (!screen) {
        state.SkipWithError("the generation screen never loaded");
        return;
    }
    QCoreApplication::processEvents();
    // Only the second and third templates are clicked, yet three must be selected afterwards. The
    // check below catches a screen that did not tick the first by itself.
    for (const QString &id : bench.templateIds.mid(1))
        QTest::mouseClick(window.findChild<QWidget *>("generateTemplate_" + id), Qt::LeftButton);
    if (screen->selectedTemplateIds().size() != 3) {
        state.SkipWithError("the three templates are not ticked");
        return;
    }

    int month = 0;
    // Overwritten on each pass, as is lines, so the counters show the last completed pass and not
    // a sum or a mean.
    int sent = 0;
    int lines = 0;
    for (auto _ : state) {
        // Choosing the month and opening the confirmation dialog are preparation and stay out of
        // the measured time.
        state.PauseTiming();
        // A month not billed yet on every pass.
        screen->setBillingPeriod(QDate::currentDate().addMonths(month++));
        QTest::mouseClick(window.findChild<QWidget *>(QStringLiteral("generateButton")), Qt::LeftButton);
        QWidget *accept = nullptr;
        bench::waitForEvent(
            [&] { return (accept = window.findChild<QWidget *>(QStringLiteral("confirmAccept"))) != nullptr; });
        *requests = 0;
        state.ResumeTiming();
        QTest::mouseClick(accept, Qt::LeftButton);
        // A count alone is not enough: the generation must have ended too. The limit is 60 seconds
        // instead of the default 10 because the whole run happens inside this wait.
        const bool done = bench::waitForEvent(
            [&] { return screen->resultCount().has_value() && !screen->isGenerating(); }, std::chrono::seconds(60));
        state.PauseTiming();
        // Read before the dialog is waited for, so requests sent during that wait are not counted.
        sent = *requests;
        if (!done) {
            state.SkipWithError("no result banner");
            break;
        }
        // The dereference relies on done: without the break above, a timed-out pass could read an
        // empty count.
        lines = *screen->resultCount();
        // Otherwise a dialog still closing could cover the generate button on the next pass, or be
        // found as its confirmAccept.
        bench::waitForEvent([&] { return app->host()->topModal() == nullptr; });
        // The next pass begins with PauseTiming, which needs a running timer.
        state.ResumeTiming();
    }
    state.counters["requests"] = sent;
    // Comes to 11: two shared requests and three for each of three templates. It is printed beside
    // the measured count and not enforced.
    state.counters["expected_requests"] = 2 + 3 * 3;
    state.counters["lines"] = lines;
}

// The count is fixed because a pass uses up a month: five passes bill the current month and the
// four after it.
BENCHMARK(BM_GenerateOneMonth)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
