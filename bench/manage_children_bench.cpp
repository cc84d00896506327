// One search keystroke on the children admin list of a school of 300
// children already read: filter, sort and the keyed list update, laid out.
#include "app/features/auth/auth_providers.h"
#include "app/features/children/children_providers.h"
#include "app/features/children/manage_children_screen.h"
#include "app/features/classes/classes_providers.h"
#include "app/l10n/app_localizations_en.h"
#include "app/l10n/locale_resolution.h"
#include "platform/ui/search_field.h"
#include "shared/zumbel_style_sheet.h"
#include "shared/zumbel_theme.h"

#include <QApplication>
#include <QJsonObject>
#include <benchmark/benchmark.h>
#include <chrono>

using namespace zumbel;
using namespace zumbel::platform::state;

namespace {

// The admin's role, the children and the overridden children provider share this id; with a
// different one the screen would ask for a school that has no override here.
const QString kSchool = QStringLiteral("school-1");

// Counts the paints of every widget.
struct PaintCounter : QObject {
    int paints = 0;
    // Returning false lets the event go on to its widget, so counting does not change what is
    // drawn.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

AppUser administrator()
{
    platform::backend::AuthUser account;
    account.id = QStringLiteral("u1");
    return AppUser(account, QStringLiteral("Admin"), std::nullopt,
                   {UserSchoolRole::fromMap({{"id", "r1"}, {"school_id", kSchool}, {"role", "admin"}})});
}

// Repeatable data: child 10 is Anna10 Smith in class k4, born on 11 November 2021. Days stay
// within 1 to 28, so the date is valid in any month.
QList<Child> school(int count)
{
    static const char *firsts[] = {"Anna", "Ben", "Carla", "Dineo", "Emma", "Femi", "Gugu", "Hannah", "Ivan", "Johan"};
    static const char *lasts[] = {"Botha", "Naidoo", "Mokoena", "van Wyk", "Smith", "Dlamini"};
    QList<Child> children;
    for (int i = 0; i < count; ++i)
        children << Child({.id = QStringLiteral("c%1").arg(i),
                           .schoolId = kSchool,
                           .classId = QStringLiteral("k%1").arg(i % 6),
                           .firstName = QString::fromLatin1(firsts[i % 10]) + QString::number(i),
                           .lastName = QString::fromLatin1(lasts[i % 6]),
                           .dateOfBirth = QDate(2021, 1 + i % 12, 1 + i % 28)});
    return children;
}

// The ids k0 to k5 are the ones school() hands out with i % 6, so each child's class can be found.
QList<SchoolClass> classes()
{
    QList<SchoolClass> list;
    for (int i = 0; i < 6; ++i)
        list << SchoolClass({.id = QStringLiteral("k%1").arg(i), .name = QStringLiteral("Class %1").arg(i)});
    return list;
}

void SearchKeystrokeInASchoolOf300(benchmark::State &state)
{
    const QList<Child> children = school(int(state.range(0)));
    // The overrides answer from memory, so no network or database time enters the measurement.
    ProviderContainer container({
        appLocalizationsProvider.overrideWithValue(std::make_shared<const AppLocalizationsEn>()),
        currentUserProvider.overrideWith([](Ref) -> QCoro::Task<std::optional<AppUser>> { co_return administrator(); }),
        schoolChildrenProvider(kSchool).overrideWith(
            [children](Ref) -> QCoro::Task<QList<Child>> { co_return children; }),
        schoolClassesProvider.overrideWith([](Ref) -> QCoro::Task<QList<SchoolClass>> { co_return classes(); }),
    });
    // Declared after the container, so it is destroyed while the container still exists.
    ManageChildrenScreen screen(container);
    // The window's theme: its style sheet styles every row.
    ZumbelStyleSheet::apply(&screen, ZumbelTheme::light());
    screen.resize(1000, 800);
    screen.show();
    // The data arrives: every row is made once before measuring.
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    // The search narrows twice, then widens twice as the list wraps from "an" to "a". Neighbouring
    // texts always differ, which matters because setting an unchanged text might cause no repaint
    // and leave the wait below without an end.
    const QStringList typed = {QStringLiteral("a"), QStringLiteral("an"), QStringLiteral("ann"), QStringLiteral("an")};
    int step = 0;
    double ms = 0;
    PaintCounter painted;
    // Installed on the application to see the paints of its widgets, and only after the first
    // layout, so those early paints are not counted.
    qApp->installEventFilter(&painted);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        screen.searchField()->setText(typed[step++ % typed.size()]);
        // Until the answer is drawn: the paint is posted after the layout.
        const int before = painted.paints;
        // The count was taken after setText returned, so this waits for a paint delivered by the
        // event loop. The pass ends with the first round of events that contains one.
        while (painted.paints == before)
            QApplication::processEvents();
        ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    qApp->removeEventFilter(&painted);
    state.SetItemsProcessed(state.iterations());
    // Against the goal of a keystroke answered within one 60 Hz frame.
    state.counters["ours_ms"] = ms / double(state.iterations());
    state.counters["goal_ms"] = 16;
    // Mean time over the goal: 8 ms gives 0.5, and a value above 1 misses the frame.
    state.counters["ratio"] = ms / double(state.iterations()) / 16;
}
// The argument is the number of children that the function reads with range(0).
BENCHMARK(SearchKeystrokeInASchoolOf300)->Arg(300)->Unit(benchmark::kMillisecond);

} // namespace
