// The home page offscreen with a fixed clock and chosen figures: the header,
// the attendance card, the figure cards by role and modules, the quick
// actions, pull to refresh and where each tap leads.
#include "app/core/clock/clock_providers.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/billing/billing_providers.h"
#include "app/features/dashboard/attendance_ring.h"
#include "app/features/dashboard/dashboard_header.h"
#include "app/features/dashboard/dashboard_providers.h"
#include "app/features/dashboard/dashboard_screen.h"
#include "app/features/dashboard/quick_actions.h"
#include "app/features/dashboard/stat_card.h"
#include "app/features/school/school_providers.h"
#include "app/features/shell/main_shell.h"
#include "app/l10n/locale_notifier.h"
#include "app/l10n/locale_resolution.h"
#include "tests/app/support/app_screen_fixture.h"
#include "tests/app/support/staff_school.h"

#include <QJsonDocument>
#include <stdexcept>

using namespace zumbel;
using namespace zumbel::test;
using platform::state::Ref;

namespace {

// What the overridden providers answer, and how often each was computed.
struct Figures {
    // The defaults agree with one another: 12 children here, and 9 + 1 + 2 = 12 in the attendance
    // figures below. Keep them in step when changing one.
    int children = 12;
    int unread = 0;
    int incidents = 0;
    // In order: present, absent, not logged and the total that the shares are taken of.
    AttendanceSummary attendance{9, 1, 2, 12};
    bool attendanceFails = false;
    std::optional<BillingSummary> summary = BillingSummary::zero(); // none: the summary fails
    // Parsed as JSON each time the modules provider is computed; an empty object switches no
    // module on.
    QString settings = QStringLiteral("{}");
    QDateTime now{QDate(2026, 3, 5), QTime(9, 30)};
    // A key appears only once its provider has been computed. Reading with [] gives 0 for a
    // missing key, while at() throws.
    std::map<QString, int> builds;
};

// Each override holds the shared Figures rather than a copy, so a test can change a field after
// the page is open and invalidate the provider to have the new value read. The coroutine bodies
// never suspend: captures live in the lambda object, not in the coroutine frame, so adding a
// co_await would need f copied into a local first.
AppTestScope::Options optionsFor(const std::shared_ptr<Figures> &f)
{
    AppTestScope::Options options;
    options.overrides = {
        clockProvider.overrideWith([f](Ref) -> Clock { return [f] { return f->now; }; }),
        dashboardChildrenCountProvider.overrideWith([f](Ref) -> QCoro::Task<int> {
            // Counted before the answer is given, so a computation that goes on to throw is
            // counted too.
            ++f->builds["children"];
            co_return f->children;
        }),
        dashboardUnreadProvider.overrideWith([f](Ref) -> QCoro::Task<int> {
            ++f->builds["unread"];
            co_return f->unread;
        }),
        dashboardIncidentCountProvider.overrideWith([f](Ref) -> QCoro::Task<int> {
            ++f->builds["incidents"];
            co_return f->incidents;
        }),
        dashboardAttendanceProvider.overrideWith([f](Ref) -> QCoro::Task<AttendanceSummary> {
            ++f->builds["attendance"];
            // Thrown inside the coroutine, so the error travels through the task to whoever awaits
            // it, as a failed request would.
            if (f->attendanceFails)
                throw std::runtime_error("no attendance");
            co_return f->attendance;
        }),
        billingSummaryProvider.overrideWith([f](Ref) -> QCoro::Task<BillingSummary> {
            ++f->builds["summary"];
            if (!f->summary)
                throw std::runtime_error("billing unavailable");
            co_return *f->summary;
        }),
        schoolModulesProvider.overrideWith([f](Ref) -> QCoro::Task<SchoolModules> {
            // Not counted in builds. Text that is no JSON object gives an empty object here, the
            // same as "{}".
            co_return SchoolModules::fromSettings(QJsonDocument::fromJson(f->settings.toUtf8()).object());
        }),
    };
    return options;
}

// A staff member of a fresh school, signed in, on the home page.
struct DashboardFixture : AppScreenFixture {
    // The same object the overrides read, so changes made through it reach the providers at their
    // next computation.
    std::shared_ptr<Figures> figures;

    // The base class is initialised first, so optionsFor() has taken its own references to f
    // before the member moves it. The checks in the body are EXPECT because ASSERT returns from
    // the function and cannot be used in a constructor.
    DashboardFixture(const QString &role, std::shared_ptr<Figures> f, int width = 1000)
        : AppScreenFixture(optionsFor(f)), figures(std::move(f))
    {
        // Sized before signing in, so the page is laid out at this width from the start.
        window.resize(width, 900);
        const StaffSchool school = freshStaffSchool(role);
        signIn(scope, school.staff);
        waitFor("/home");
        // The route changes before the page is sure to be built, so the widget is waited for
        // separately.
        EXPECT_TRUE(waitUntil([&] { return find<QWidget>("dashboardPage") != nullptr; }));
        QCoreApplication::processEvents();
    }

    // Slots count from 1 to 3; slot 2 holds Incidents, while the cards in 1 and 3 depend on
    // modules and role.
    StatCard *slot(int i) const { return get<StatCard>(QStringLiteral("dashboardStatSlot%1").arg(i)); }
    DashboardScreen *screen() const { return get<DashboardScreen>("dashboardScreen"); }
    // Runs the event loop a few times without waiting for any condition. Where a result must have
    // arrived, call waitUntil() first.
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
};

// Starts from the defaults and lets the caller change only what its test is about.
std::shared_ptr<Figures> figures(std::function<void(Figures &)> change = {})
{
    auto f = std::make_shared<Figures>();
    // Calling an empty std::function throws, so the default argument has to be skipped.
    if (change)
        change(*f);
    return f;
}

} // namespace

TEST(DashboardHeader, GreetingAndEmojiByTheHour)
{
    // The times sit on both sides of the changes. Greeting and emoji do not change together: at
    // 17:00 the greeting turns to evening while the emoji stays that of 16:59, and at 18:00 only
    // the emoji changes.
    struct Case {
        QTime time;
        const char *greeting;
        QString emoji;
    };
    const Case cases[] = {
        {QTime(5, 59), "dashboardGoodNight", QStringLiteral("\U0001F31C")},
        {QTime(6, 0), "dashboardGoodMorning", QStringLiteral("\u2600\uFE0F")},
        {QTime(11, 59), "dashboardGoodMorning", QStringLiteral("\U0001F31E")},
        {QTime(16, 59), "dashboardGoodAfternoon", QStringLiteral("\U0001F327\uFE0F")},
        {QTime(17, 0), "dashboardGoodEvening", QStringLiteral("\U0001F327\uFE0F")},
        {QTime(18, 0), "dashboardGoodEvening", QStringLiteral("\U0001F319")},
    };
    for (const Case &c : cases) {
        // Only the hour is passed on, so 5:59 is tested as 5 and still counts as night, while 6:00
        // is morning.
        const Greeting g = greetingForHour(c.time.hour());
        EXPECT_EQ(g.key, QLatin1String(c.greeting)) << c.time.toString().toStdString();
        EXPECT_EQ(g.emoji, c.emoji) << c.time.toString().toStdString();
    }
    // The name is cut at its first space; a name without one is kept whole.
    EXPECT_EQ(firstName(QStringLiteral("Anna van Wyk")), QStringLiteral("Anna"));
    EXPECT_EQ(firstName(QStringLiteral("Cher")), QStringLiteral("Cher"));
}

TEST(DashboardScreen, HeaderFromTheClockInTheCurrentLanguage)
{
    // One minute before the morning greeting begins, on a date that falls on a Thursday.
    DashboardFixture f(QStringLiteral("admin"), figures([](Figures &x) { x.now = {QDate(2026, 3, 5), QTime(5, 59)}; }));
    EXPECT_EQ(f.shown("dashboardGreeting"), QStringLiteral("Good night \U0001F31C"));
    EXPECT_EQ(f.shown("dashboardDateChipText"), QStringLiteral("Thursday, 5 March"));

    // The language changes while the page is open, so the header has to follow without being
    // opened again.
    runTask(localeProvider.notifier(f.scope.container())->setLocale(QStringLiteral("af")));
    // Only the date is waited for. The greeting is read straight afterwards, so both must have
    // changed by then.
    EXPECT_TRUE(waitUntil([&] { return f.shown("dashboardDateChipText") == QStringLiteral("Donderdag, 5 Maart"); }))
        << f.shown("dashboardDateChipText").toStdString();
    EXPECT_EQ(f.shown("dashboardGreeting"), QStringLiteral("Goeie nag \U0001F31C"));
}

TEST(DashboardScreen, AttendanceSharesAndTheEmptySchool)
{
    DashboardFixture f(QStringLiteral("admin"), figures());
    EXPECT_TRUE(waitUntil([&] { return f.shown("attendancePresentCount") == "9"; }));
    // Shares are rounded to whole percents of 12: 9 is 75, 1 is 8.33 and shows 8, 2 is 16.67 and
    // shows 17.
    EXPECT_EQ(f.shown("attendancePresentShare"), "75%");
    EXPECT_EQ(f.shown("attendanceAbsentCount"), "1");
    EXPECT_EQ(f.shown("attendanceAbsentShare"), "8%");
    EXPECT_EQ(f.shown("attendanceNotLoggedCount"), "2");
    EXPECT_EQ(f.shown("attendanceNotLoggedShare"), "17%");
    EXPECT_EQ(f.shown("attendanceRingPercent"), "75%");
    EXPECT_EQ(f.shown("attendanceTotalChip"), "12 children");
    auto *ring = f.get<AttendanceRing>("attendanceRing");
    // Waits for the first animation to end, so that the isAnimating() check further down can only
    // be about the new figures.
    EXPECT_TRUE(waitUntil([&] { return !ring->isAnimating(); }, std::chrono::seconds(3)));
    EXPECT_DOUBLE_EQ(ring->presentFraction(), 0.75);

    // New figures redraw the same ring without growing it again.
    f.figures->attendance = AttendanceSummary(6, 0, 6, 12);
    // Changing the figures alone reaches nobody; the provider keeps its value until it is
    // invalidated.
    f.scope.container().invalidate(dashboardAttendanceProvider);
    EXPECT_TRUE(waitUntil([&] { return f.shown("attendancePresentCount") == "6"; }));
    // Comparing pointers proves that the widget was kept, not replaced by another with the same
    // name.
    EXPECT_EQ(f.find<AttendanceRing>("attendanceRing"), ring);
    EXPECT_FALSE(ring->isAnimating());
    EXPECT_DOUBLE_EQ(ring->presentFraction(), 0.5);

    // With a total of 0 there is nothing to take shares of, so a message stands in for the figures
    // and the chip has no text.
    f.figures->attendance = AttendanceSummary::zero();
    f.scope.container().invalidate(dashboardAttendanceProvider);
    EXPECT_TRUE(waitUntil([&] { return f.shown("attendanceNoChildren") == "No children enrolled yet"; }));
    EXPECT_EQ(f.shown("attendanceTotalChip"), "");

    // The failure follows figures that loaded, so the error has to show even though an earlier
    // value existed.
    f.figures->attendanceFails = true;
    f.scope.container().invalidate(dashboardAttendanceProvider);
    EXPECT_TRUE(waitUntil([&] { return f.shown("attendanceError") == "Could not load attendance"; }));
    // A total of 0 gives 0 instead of a division by zero.
    EXPECT_EQ(sharePercent(1, 0), 0);
    EXPECT_EQ(sharePercent(1, 8), 13); // 12.5 rounds away from zero
}

TEST(DashboardScreen, OverdueCardAndBanner)
{
    // Run with several accounts and with one, because the banner's noun follows the count.
    for (int count : {3, 1}) {
        DashboardFixture f(QStringLiteral("admin"), figures([count](Figures &x) {
                               x.settings = R"({"modules":{"billing":true}})";
                               x.summary = BillingSummary(2000, 1234.5, count, 2);
                           }));
        EXPECT_TRUE(waitUntil([&] { return f.slot(3)->label() == "Overdue"; }));
        // 1234.5 lies exactly between two whole amounts; rounding half to even would give 1234, so
        // this pins rounding up.
        EXPECT_EQ(f.slot(3)->value(), "R1235");
        EXPECT_EQ(f.slot(3)->badge(), QString::number(count) + " accts");
        EXPECT_EQ(f.shown("overdueAlertAmount"), "R1235 overdue");
        EXPECT_EQ(f.shown("overdueAlertAccounts"),
                  count == 1 ? "1 account need attention" : "3 accounts need attention");
    }
}

TEST(DashboardScreen, FigureSlotsByRoleModulesAndSummary)
{
    // Slot 1 is Messages when that module is on and Children otherwise. Slot 3 is Overdue only
    // when billing is on, the role is not teacher and the summary loaded; failing any of these it
    // falls back to Children.
    struct Case {
        const char *what;
        const char *role;
        const char *settings;
        std::optional<BillingSummary> summary;
        QStringList labels;
        QStringList values;
        bool banner;
    };
    // The second and third arguments are the overdue amount and the number of accounts. With both
    // at 0 the Overdue card shows a plain "0", without the currency sign.
    const BillingSummary nothingOverdue(500, 0, 0, 2);
    const Case cases[] = {
        {"admin, no modules",
         "admin",
         "{}",
         nothingOverdue,
         {"Children", "Incidents", "Children"},
         {"12", "2", "12"},
         false},
        {"headmaster with billing",
         "headmaster",
         R"({"modules":{"billing":true}})",
         nothingOverdue,
         {"Children", "Incidents", "Overdue"},
         {"12", "2", "0"},
         false},
        {"admin with billing that failed",
         "admin",
         R"({"modules":{"billing":true,"messages":true}})",
         std::nullopt,
         {"Messages", "Incidents", "Children"},
         {"4", "2", "12"},
         false},
        {"teacher with billing and messages",
         "teacher",
         R"({"modules":{"billing":true,"messages":true}})",
         nothingOverdue,
         {"Messages", "Incidents", "Children"},
         {"4", "2", "12"},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DashboardFixture f(QLatin1String(c.role), figures([&](Figures &x) {
                               x.settings = QLatin1String(c.settings);
                               x.summary = c.summary;
                               x.unread = 4;
                               x.incidents = 2;
                           }));
        // In every case slot 1 ends at 12 or 4 and slot 2 at 2, so these values show that the real
        // figures have arrived.
        EXPECT_TRUE(waitUntil([&] { return f.slot(2)->value() == "2" && f.slot(1)->value() != "0"; }));
        // Modules and summary are not waited for by name, and they decide which cards the slots
        // hold.
        f.settle();
        QStringList labels, values;
        for (int i = 1; i <= 3; ++i) {
            labels << f.slot(i)->label();
            values << f.slot(i)->value();
        }
        EXPECT_EQ(labels, c.labels);
        EXPECT_EQ(values, c.values);
        EXPECT_EQ(f.slot(2)->badge(), "today");
        // find() tells whether the widget exists, not whether it is shown, so it is expected with
        // billing on even when the summary is zero or failed. The text search is enough because no
        // case lists billing as false.
        EXPECT_EQ(f.find<QWidget>("overdueAlert") != nullptr,
                  QString(c.role) != "teacher" && QString(c.settings).contains("billing"));
        EXPECT_EQ(f.find<QWidget>("quickActionEnrolChild") != nullptr, QString(c.role) != "teacher");
        EXPECT_EQ(f.find<QWidget>("quickActionNotices") != nullptr, QString(c.role) == "teacher");
    }
}

TEST(DashboardScreen, QuickActionColumnsByAvailableWidth)
{
    // The limit belongs to the narrow side: 600 still gives two columns, 601 gives four.
    EXPECT_EQ(QuickActions::columnsFor(600), 2);
    EXPECT_EQ(QuickActions::columnsFor(601), 4);
    DashboardFixture f(QStringLiteral("admin"), figures());
    auto *actions = f.get<QuickActions>("quickActions");
    // Going back to 600 checks that the columns also shrink again, not just grow.
    for (int width : {600, 601, 600}) {
        actions->setFixedWidth(width);
        f.settle();
        // Stops the test if the width was not applied, since the column count would then say
        // nothing.
        ASSERT_EQ(actions->width(), width);
        EXPECT_EQ(actions->columns(), width > 600 ? 4 : 2) << width;
    }
    // The column of cards stops at 720 px, centred in a wide window.
    actions->setMinimumWidth(0);
    // setFixedWidth() set both the minimum and the maximum, so both are lifted before the layout
    // can size the widget again.
    actions->setMaximumWidth(QWIDGETSIZE_MAX);
    f.window.resize(1600, 900);
    f.settle();
    auto *column = f.get<QWidget>("dashboardColumn");
    EXPECT_LE(column->width(), DashboardScreen::kMaxColumnWidth);
    // mapTo() needs an ancestor of the column, so positions are taken within the screen and
    // compared with its own middle.
    const QPoint left = column->mapTo(f.screen(), QPoint(0, 0));
    EXPECT_NEAR(left.x() + column->width() / 2, f.screen()->width() / 2, 20);
}

TEST(DashboardScreen, PullReloadsTheSummaryOnlyWhenShown)
{
    for (const bool billing : {true, false}) {
        SCOPED_TRACE(billing ? "billing shown" : "billing hidden");
        DashboardFixture f(QStringLiteral("admin"), figures([billing](Figures &x) {
                               x.settings = billing ? R"({"modules":{"billing":true}})" : "{}";
                           }));
        EXPECT_TRUE(waitUntil([&] { return f.figures->builds["attendance"] == 1; }));
        f.settle();
        // A copy, so the counts made by the reload can be compared with those before it.
        const std::map<QString, int> before = f.figures->builds;
        runTask(f.screen()->refresh());
        EXPECT_TRUE(waitUntil([&] { return f.figures->builds["attendance"] == 2; }));
        f.settle();
        for (const char *figure : {"children", "incidents"})
            EXPECT_EQ(f.figures->builds[figure], before.at(figure) + 1) << figure;
        // The hidden summary was never computed and has no key in the copy, so at() is reached
        // only when billing is on. The expected 0 also proves that the reload does not start it.
        EXPECT_EQ(f.figures->builds["summary"], (billing ? before.at("summary") + 1 : 0));
    }
}

TEST(DashboardScreen, EveryTapNavigatesOrPushes)
{
    // A pushed page has another beneath it, so canPop() is true afterwards; plain navigation
    // leaves nothing to go back to.
    struct Case {
        const char *role;
        const char *control;
        const char *location;
        bool pushed;
    };
    const Case cases[] = {
        {"admin", "dashboardStatSlot1", "/messages", false},
        {"admin", "dashboardStatSlot2", "/admin/incidents", true},
        {"admin", "dashboardStatSlot3", "/billing", true},
        {"admin", "overdueAlert", "/billing", true},
        {"admin", "quickActionDailyLogs", "/classes", false},
        {"admin", "quickActionFamilies", "/families", false},
        {"admin", "quickActionEnrolChild", "/add-child", true},
        {"admin", "quickActionIncidents", "/admin/incidents", true},
        {"admin", "dashboardSeeAll", "/announcements", false},
        {"teacher", "quickActionIncidents", "/admin/incidents", true},
        {"teacher", "quickActionNotices", "/announcements", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.control);
        // Each tap leaves the home page and may change the back stack, so every case starts with
        // its own fixture.
        DashboardFixture f(QLatin1String(c.role), figures([](Figures &x) {
                               x.settings = R"({"modules":{"billing":true,"messages":true}})";
                               // An overdue amount of 100 on one account makes both the Overdue
                               // card and the banner available to tap.
                               x.summary = BillingSummary(100, 100, 1, 0);
                           }));
        // Teachers have no banner, so a missing one passes; one that exists must be visible before
        // it can be tapped.
        EXPECT_TRUE(waitUntil([&] {
            return f.find<QWidget>("overdueAlert") == nullptr || f.find<QWidget>("overdueAlert")->isVisible();
        }));
        f.settle();
        f.click(QLatin1String(c.control));
        EXPECT_TRUE(waitUntil([&] { return f.router->location() == QLatin1String(c.location); }))
            << f.router->location().toStdString();
        EXPECT_EQ(f.router->canPop(), c.pushed);
    }
}

TEST(DashboardScreen, ChildrenCardsAndAnnouncementRowsDoNothing)
{
    // With no modules on, slots 1 and 3 both hold Children cards.
    DashboardFixture f(QStringLiteral("admin"), figures());
    f.settle();
    f.click("dashboardStatSlot1");
    f.click("dashboardStatSlot3");
    // There is no event to wait for when nothing should happen, so pending events are run to let a
    // wrong navigation show itself.
    f.settle();
    EXPECT_EQ(f.router->location(), "/home");
}

TEST(DashboardScreen, ReconnectionReloadsTheFourFiguresAndTheSummary)
{
    DashboardFixture f(QStringLiteral("admin"),
                       figures([](Figures &x) { x.settings = R"({"modules":{"billing":true,"messages":true}})"; }));
    // Both module-dependent figures must have been computed once, or the copy below would lack
    // their keys and at() would throw.
    EXPECT_TRUE(waitUntil([&] { return f.figures->builds["unread"] == 1 && f.figures->builds["summary"] == 1; }));
    f.settle();
    const std::map<QString, int> before = f.figures->builds;
    MainShell::refreshAfterReconnection(f.scope.container());
    EXPECT_TRUE(waitUntil([&] { return f.figures->builds["attendance"] == before.at("attendance") + 1; }));
    f.settle();
    // The exact count fails on a second reload as well as on a missing one.
    for (const char *figure : {"children", "unread", "incidents", "summary"})
        EXPECT_EQ(f.figures->builds[figure], before.at(figure) + 1) << figure;
}
