// One Next step of the child log editor through a class of 30 offline: the
// save of a log with a nap, a nappy change and a bottle (each write kept
// locally and queued), the sheet closing, and the neighbour's editor opening.
// Counters: the mean wall time of a step against its goal (ratio), and the
// disk syncs of the local database per save.
#include "app/app_router.h"
#include "app/core/backend/backend_providers.h"
#include "app/core/db/database_providers.h"
#include "app/core/sync/connectivity_providers.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/daily_log/child_log_editor.h"
#include "app/l10n/locale_resolution.h"
#include "app/zumbel_staff_app.h"
#include "bench/event_wait.h"
#include "bench/sync_counter.h"
#include "platform/backend/memory_preferences_store.h"
#include "platform/backend/memory_secret_store.h"
#include "platform/desktop/fake_connectivity_source.h"
#include "platform/ui/window_host.h"
#include "shared/shared_preferences_provider.h"
#include "shared/zumbel_config_provider.h"
#include "tests/support/run_task.h"

#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <chrono>

using namespace zumbel;
using zumbel::bench::waitForEvent;
using zumbel::test::runTask;

namespace {

constexpr int kChildren = 30;
constexpr double kGoalMs = 150;

// Lets the system pick a free local port, notes it and closes the listener again. Nothing listens
// there afterwards, so a connection is refused quickly instead of hanging until a timeout.
QString unreachable()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

// The single role names the same school-1 and class-1 that childOf() and logOf() use; keep the
// three in step.
AppUser teacher()
{
    platform::backend::AuthUser account;
    account.id = QStringLiteral("user-1");
    const UserSchoolRole role = UserSchoolRole::fromMap(
        {{"id", "role-1"}, {"school_id", "school-1"}, {"role", "teacher"}, {"class_id", "class-1"}});
    return AppUser(account, QStringLiteral("Bench Teacher"), std::nullopt, {role});
}

Child childOf(int i)
{
    Child::Fields f;
    f.id = QStringLiteral("child-%1").arg(i);
    f.schoolId = QStringLiteral("school-1");
    f.classId = QStringLiteral("class-1");
    f.firstName = QStringLiteral("Child");
    f.lastName = QString::number(i);
    f.dateOfBirth = QDate::currentDate().addYears(-2);
    return Child(f);
}

// Ids are derived from i, so the log belongs to childOf(i) and no two children share an entry id.
// The nap runs from 9:00 to 10:00 (3600 s) today, whatever the time of the run.
DailyLog logOf(int i)
{
    const QDateTime morning(QDate::currentDate(), QTime(9, 0));
    DailyLog::Fields f;
    f.id = QStringLiteral("log-%1").arg(i);
    f.childId = QStringLiteral("child-%1").arg(i);
    f.schoolId = QStringLiteral("school-1");
    f.classId = QStringLiteral("class-1");
    f.logDate = QDate::currentDate();
    f.sleepEntries = {SleepEntry(QStringLiteral("s-%1").arg(i), morning, morning.addSecs(3600), std::nullopt)};
    f.nappyEntries = {NappyEntry(QStringLiteral("n-%1").arg(i), morning, NappyType::wet, std::nullopt)};
    f.milkEntries = {MilkEntry(QStringLiteral("m-%1").arg(i), morning, 120, MilkSource::formula, std::nullopt)};
    return DailyLog(f);
}

} // namespace

// Locals are destroyed in reverse order, and the setup relies on it: the window with the app goes
// before the container, the container before the client it was given by pointer, and the temporary
// folder last of all.
static void BM_ChildLogEditorNextStepOffline(benchmark::State &state)
{
    bench::SyncCounter::install();
    QTemporaryDir dir;
    // The client and the configuration both get this address, so neither can reach a backend.
    const QString url = unreachable();
    platform::backend::BackendOptions options;
    options.url = QUrl(url);
    options.publishableKey = QStringLiteral("bench");
    options.transferTimeout = std::chrono::seconds(5);
    platform::backend::BackendClient::Services services;
    services.preferences = std::make_shared<platform::backend::MemoryPreferencesStore>();
    services.secrets = std::make_shared<platform::backend::MemorySecretStore>();
    platform::backend::BackendClient client(options, services);
    runTask(client.start());
    const auto directories = platform::desktop::AppDirectories::under(dir.path());
    auto prefs = runTask(platform::prefs::PreferencesStore::open(directories.appData));
    // The source is created with no connection at all, so the app is offline from its first frame
    // rather than after a failed request.
    auto connectivity = std::make_shared<platform::desktop::FakeConnectivitySource>(
        platform::desktop::ConnectionTypes{platform::desktop::ConnectionType::None});
    const AppUser user = teacher();
    // The user comes from a fixed override, so no sign-in is needed. The client is passed as a raw
    // pointer and must outlive the container.
    platform::state::ProviderContainer container(
        {appDirectoriesProvider.overrideWithValue(directories), sharedPreferencesProvider.overrideWithValue(prefs),
         zumbelConfigProvider.overrideWithValue(ZumbelConfig{url, QStringLiteral("bench")}),
         connectivitySourceProvider.overrideWithValue(
             std::static_pointer_cast<platform::desktop::ConnectivitySource>(connectivity)),
         backendClientProvider.overrideWithValue(&client),
         systemLanguagesProvider.overrideWithValue(QStringList{QStringLiteral("en")}),
         currentUserProvider.overrideWith(
             [user](platform::state::Ref) -> QCoro::Task<std::optional<AppUser>> { co_return user; }),
         appRouterOverride()});
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *app = new ZumbelStaffApp(container, &window);
    layout->addWidget(app);
    window.resize(1000, 900);
    window.show();
    QCoreApplication::processEvents();

    // Both are written by openAt() and watched by the measuring loop, which learns from them that
    // a step has finished.
    ChildLogEditor *current = nullptr;
    int position = 0;
    // As the log list does: Next opens the neighbour's editor on the list's log.
    std::function<void(int)> openAt = [&](int i) {
        ChildLogEditor::Params params;
        params.child = childOf(i);
        params.log = logOf(i);
        params.classId = QStringLiteral("class-1");
        params.date = QDateTime::currentDateTime();
        // Takes openAt by reference, which lets the function call itself through the button, so no
        // editor may run this after openAt is gone. The index wraps round: after child 29 comes
        // (29 + 1) % 30 = 0.
        params.onNext = [&openAt, i] { openAt((i + 1) % kChildren); };
        // The index starts at 0 but the position at 1, so child 29 is passed as 30 of 30.
        params.position = i + 1;
        params.count = kChildren;
        position = i;
        // Assigned only once open() has returned, while position changes before it; a step is over
        // when both differ.
        current = ChildLogEditor::open(container, app->host(), params);
    };
    // The first editor opens off the clock, so each measured step holds exactly one save and one
    // opening.
    openAt(0);
    QCoreApplication::processEvents();
    // Opened (and its schema written) before counting: the syncs are the saves'.
    runTask(container.read(appDatabaseProvider)->database().run([](platform::sqlite::Connection &) {}));

    const int syncsBefore = bench::SyncCounter::syncs();
    double wallMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Noted before the click, which may already replace them. Afterwards the old pointer is
        // only compared, never followed, because its editor may be deleted by then.
        ChildLogEditor *before = current;
        const int from = position;
        before->findChild<QPushButton *>(QStringLiteral("childLogNext"))->click();
        if (!waitForEvent([&] { return position != from && current != before; }, std::chrono::seconds(10)))
            state.SkipWithError("the neighbour's editor did not open");
        wallMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    const double steps = double(state.iterations());
    state.counters["syncs_per_save"] = double(bench::SyncCounter::syncs() - syncsBefore) / steps;
    state.counters["wall_ms"] = wallMs / steps;
    state.counters["goal_ms"] = kGoalMs;
    // Below 1 meets the goal: 60 steps taking 9000 ms in all give 150 ms a step and a ratio of 1.
    state.counters["ratio"] = wallMs / steps / kGoalMs;
    // Closes the last editor while openAt still exists, since its Next callback refers to that
    // function.
    app->host()->dismissAllModals();
    QCoreApplication::processEvents();
}
// Sixty steps are two full rounds of the 30 children. openAt() builds each log afresh, so the
// second round starts from the same entries as the first.
BENCHMARK(BM_ChildLogEditorNextStepOffline)->Unit(benchmark::kMillisecond)->Iterations(60);
