// The daily log of a class of 30 whose children and logs (each with a nap, a
// nappy change and a bottle) are already read: sorting, a new list with its
// tiles, and the layout, as when the screen first shows the day.
#include "app/features/daily_log/daily_log_list.h"
#include "app/l10n/app_localizations.h"

#include <QApplication>
#include <QLayout>
#include <benchmark/benchmark.h>
#include <chrono>

using namespace zumbel;

namespace {

void ListOfAClassOf30(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QDate today = QDate::currentDate();
    const QDateTime noon(today, QTime(12, 0));
    QList<Child> children;
    QList<DailyLog> logs;
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("child-%1").arg(i);
        children << Child({.id = id,
                           .schoolId = QStringLiteral("school"),
                           .classId = QStringLiteral("class"),
                           .firstName = QStringLiteral("Child %1").arg((i * 7) % count),
                           .lastName = QStringLiteral("Tester"),
                           .dateOfBirth = today.addMonths(-20 - i)});
        DailyLog::Fields f;
        f.id = QStringLiteral("log-%1").arg(i);
        f.childId = id;
        f.logDate = today;
        f.isPresent = i % 5 != 0;
        f.arrivalMood = ArrivalMood::happy;
        f.breakfastStatus = MealStatus::ateWell;
        f.sleepEntries = {SleepEntry(QStringLiteral("s%1").arg(i), noon, std::nullopt, std::nullopt)};
        f.nappyEntries = {NappyEntry(QStringLiteral("n%1").arg(i), noon, NappyType::wet, std::nullopt)};
        f.milkEntries = {MilkEntry(QStringLiteral("m%1").arg(i), noon, 120, MilkSource::formula, std::nullopt)};
        logs << DailyLog(f);
    }
    platform::state::ProviderContainer container;
    QWidget window;
    AppLocalizations::install(&window, lookupAppLocalizations(QStringLiteral("en")));
    window.resize(1000, 3000);
    window.show();
    double ms = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QList<Child> sorted = children;
        sortChildren(sorted);
        auto *list = new DailyLogList(container, &window);
        list->setData({.children = sorted,
                       .logs = logs,
                       .classId = QStringLiteral("class"),
                       .date = noon,
                       .childId = std::nullopt,
                       .isToday = true,
                       .loaded = true});
        list->resize(1000, 3000);
        list->show();
        list->layout()->activate();
        QApplication::processEvents();
        ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        delete list;
        state.ResumeTiming();
    }
    // Against the goal of a list built and laid out within 10 ms.
    state.counters["ours_ms"] = ms / double(state.iterations());
    state.counters["goal_ms"] = 10;
    state.counters["ratio"] = ms / double(state.iterations()) / 10;
}
BENCHMARK(ListOfAClassOf30)->Arg(30)->Unit(benchmark::kMillisecond);

} // namespace
