// The daily log of a class of 30 whose children and logs (each with a nap, a
// nappy change and a bottle) are already read: sorting, a new list with its
// tiles, the layout and the first paint, as when the screen first shows the
// day. The screen scrolls its page, a column at most 760 px wide, in the
// application's 720 px high window, so only the tiles in view are painted;
// the second figure lays out and paints the whole list 1000 × 3000 at once,
// for comparison with earlier figures.
#include "app/core/widgets/keyed_column.h"
#include "app/features/daily_log/daily_log_child_tile.h"
#include "app/features/daily_log/daily_log_list.h"
#include "app/l10n/app_localizations.h"
#include "shared/zumbel_style_sheet.h"
#include "shared/zumbel_theme.h"

#include <QApplication>
#include <QLayout>
#include <QScrollArea>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <chrono>

using namespace zumbel;

namespace {

// Counts the paints the tiles receive.
struct TilePaintCounter : QObject {
    int tiles = 0;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && qobject_cast<DailyLogChildTile *>(watched))
            ++tiles;
        return false;
    }
};

void buildAndShowList(benchmark::State &state, bool inScrollView)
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
    // The window's theme: its style sheet styles every widget of the list.
    ZumbelStyleSheet::apply(&window, ZumbelTheme::light());
    // The list is made inside the page it scrolls with, as the screen makes it.
    QWidget *page = nullptr;
    if (inScrollView) {
        window.resize(760, 720);
        auto *scroll = new QScrollArea(&window);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setGeometry(window.rect());
        page = new QWidget;
        new QVBoxLayout(page);
        scroll->setWidget(page);
    } else {
        window.resize(1000, 3000);
    }
    window.show();
    QApplication::processEvents();
    TilePaintCounter painted;
    qApp->installEventFilter(&painted);
    const auto buildAndShow = [&] {
        QList<Child> sorted = children;
        sortChildren(sorted);
        auto *list = new DailyLogList(container, page ? page : &window);
        list->setData({.children = sorted,
                       .logs = logs,
                       .classId = QStringLiteral("class"),
                       .date = noon,
                       .childId = std::nullopt,
                       .isToday = true,
                       .loaded = true});
        if (page) {
            page->layout()->addWidget(list);
        } else {
            list->resize(1000, 3000);
        }
        list->show();
        list->layout()->activate();
        // Until the tiles are on screen: the paint is posted after the layout.
        const int before = painted.tiles;
        while (painted.tiles == before)
            QApplication::processEvents();
        return list;
    };
    const auto cleanUp = [&](DailyLogList *list) {
        delete list;
        // What is left is laid out and drawn outside the figure.
        QApplication::processEvents();
    };

    // Once outside the figure: the first tile must be laid out within the
    // measured steps, or the figure measures less than it says.
    auto *first = buildAndShow();
    const QWidget *tile = first->tiles()->row(QStringLiteral("child-0"));
    if (!tile || tile->width() < 300) {
        state.SkipWithError("the list was not laid out");
        return;
    }
    cleanUp(first);

    double ms = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto *list = buildAndShow();
        ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        cleanUp(list);
        state.ResumeTiming();
    }
    // Against the goal of a list built and laid out within 10 ms.
    qApp->removeEventFilter(&painted);
    state.counters["ours_ms"] = ms / double(state.iterations());
    state.counters["goal_ms"] = 10;
    state.counters["ratio"] = ms / double(state.iterations()) / 10;
}
void ListOfAClassOf30(benchmark::State &state)
{
    buildAndShowList(state, true);
}
BENCHMARK(ListOfAClassOf30)->Arg(30)->Unit(benchmark::kMillisecond);

void ListOfAClassOf30PaintedWhole(benchmark::State &state)
{
    buildAndShowList(state, false);
}
BENCHMARK(ListOfAClassOf30PaintedWhole)->Arg(30)->Unit(benchmark::kMillisecond);

} // namespace
