// A tour of the application for each staff role, as a person takes it: every
// destination the shell offers and the main sheet or page of each, opened and
// closed again, with the theme and the language switched on the way (with a
// sheet open, after every screen is built, while a load is in flight, after
// signing out). Under the sanitizers it shows that none of it reaches a widget
// or a provider that is gone. The same tour, in English and in Afrikaans, finds
// no button, tab, action or menu whose "&" would mark a shortcut letter.
#include "app/features/auth/auth_providers.h"
#include "app/features/shell/main_shell.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/locale_notifier.h"
#include "platform/ui/navigation_rail.h"
#include "shared/theme_mode_notifier.h"
#include "tests/app/support/app_screen_fixture.h"
#include "tests/app/support/holding_transport.h"
#include "tests/app/support/staff_school.h"
#include "tests/backend/support/backend_fixture.h"
#include "tests/support/shortcut_marks.h"

#include <QPushButton>
#include <QTest>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostream>

using namespace zumbel;
using namespace zumbel::test;
using platform::desktop::ConnectionType;

namespace {

struct Role {
    const char *name;
    bool classBound;
    QList<int> branches; // the shell's destinations, by branch
    bool administers; // the calendar offers "add event", the families "add family"
};

void PrintTo(const Role &role, std::ostream *out)
{
    *out << role.name;
}

// A branch of the shell, its screen, and what opens its main sheet or page.
struct Stop {
    int branch;
    QString location;
    QString screen;
    QString action; // empty: nothing to open
};

const QList<Stop> &stops()
{
    static const QList<Stop> all{
        {0, "/home", "dashboardScreen", ""},
        // The class card for those who see every class, the class's daily log for a class's teacher.
        {1, "/classes", "classListScreen", "class"},
        {2, "/calendar", "calendarScreen", "calendarAddEvent"},
        {3, "/families", "familiesScreen", "familiesAdd"},
        {4, "/announcements", "announcementsScreen", "newAnnouncementButton"},
        {5, "/messages", "messagesScreen", "newMessageButton"},
        {6, "/gallery", "photoGalleryScreen", "sharePhotosButton"},
        {7, "/admin", "adminScreen", "adminTile_staff"},
        {8, "/profile", "profileScreen", "changePasswordTile"},
    };
    return all;
}

const Stop &stopOf(int branch)
{
    for (const Stop &stop : stops())
        if (stop.branch == branch)
            return stop;
    throw std::runtime_error("no stop for branch " + std::to_string(branch));
}

// A school with every module on and something on every screen: a family, two
// children of the class (a birthday today), an event today, a notice and a
// thread with a message; the class and the family named with "&".
struct TourSchool {
    StaffSchool school;
    QString familyId;
};

TourSchool schoolWithData(const Role &role)
{
    StaffSchool school = freshStaffSchool(QString::fromLatin1(role.name), role.classBound);
    const HttpReply patched = serviceRequest(
        "PATCH", "/rest/v1/schools?id=eq." + school.schoolId,
        QByteArray(R"({"settings":{"modules":{"billing":true,"messages":true,"photos":true}}})"),
        {{"Content-Type", "application/json"}});
    EXPECT_TRUE(patched.status >= 200 && patched.status < 300) << patched.status;
    const HttpReply renamed = serviceRequest("PATCH", "/rest/v1/classes?id=eq." + school.classId,
                                             QByteArray(R"({"name":"Bees & Ants"})"),
                                             {{"Content-Type", "application/json"}});
    EXPECT_TRUE(renamed.status >= 200 && renamed.status < 300) << renamed.status;
    const QDate today = QDate::currentDate();
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    const QString family = addFamily(school.schoolId, QStringLiteral("Naidoo & Smith"));
    const QString ava = addChild(school.schoolId, school.classId, family, QStringLiteral("Ava"),
                                 today.addYears(-4).toString(Qt::ISODate));
    addChild(school.schoolId, school.classId, std::nullopt, QStringLiteral("Ben"),
             today.addYears(-3).addDays(-40).toString(Qt::ISODate));
    serviceInsert(QStringLiteral("calendar_events"),
                  {{"school_id", school.schoolId},
                   {"title", "Sports day"},
                   {"start_date", today.toString(Qt::ISODate)},
                   {"end_date", today.toString(Qt::ISODate)},
                   {"event_type", "celebration"},
                   {"is_yearly", false}});
    serviceInsert(QStringLiteral("announcements"),
                  {{"school_id", school.schoolId},
                   {"title", "Closed on Friday"},
                   {"body", "The school is closed on Friday."},
                   {"sent_at", now},
                   {"created_by", school.staff.id},
                   {"created_at", now}});
    const QString thread = addThread(school.schoolId, ava, QStringLiteral("Lunch box"), now);
    addMessage(thread, school.staff.id, QStringLiteral("Ava forgot her lunch box."), now);
    return {school, family};
}

// Once armed, the answer of the next read of a table waits for release().
struct HeldRead {
    std::shared_ptr<bool> armed = std::make_shared<bool>(false);
    std::shared_ptr<HoldingTransport> transport = std::make_shared<HoldingTransport>(
        [armed = armed](const platform::backend::HttpRequest &request) {
            return *armed && request.method == "GET" && request.url.path().contains(QStringLiteral("/rest/v1/"));
        });
};

struct TourFixture : HeldRead, AppScreenFixture {
    Role role;
    TourSchool tour;

    explicit TourFixture(const Role &tourRole)
        : AppScreenFixture(options(transport)), role(tourRole), tour(schoolWithData(tourRole))
    {
        runTask(authNotifierProvider.notifier(scope.container())
                    ->signInWithEmail(tour.school.staff.email, tour.school.staff.password));
        waitFor("/home");
    }

    static AppTestScope::Options options(std::shared_ptr<HoldingTransport> held)
    {
        AppTestScope::Options options;
        options.transport = std::move(held);
        return options;
    }

    MainShell *shell() const { return find<MainShell>("mainShell"); }
    platform::ui::WindowHost *host() const { return app->host(); }

    QList<int> branches() const
    {
        QList<int> out;
        if (auto *s = shell())
            for (const ShellDestination &d : s->destinations())
                out << d.branch;
        return out;
    }

    // Taps the destination of branch on the rail.
    void go(int branch)
    {
        auto *rail = shell()->rail();
        const int position = int(branches().indexOf(branch));
        ASSERT_GE(position, 0) << branch;
        QTest::mouseClick(rail, Qt::LeftButton, {}, rail->destinationRect(position).center());
    }

    // The widget that opens the stop's main sheet or page, once it shows; null
    // where the role is offered none.
    QWidget *mainAction(const Stop &stop)
    {
        QString name = stop.action;
        if (name == QStringLiteral("class"))
            name = role.classBound ? QStringLiteral("classDetailLogToday")
                                   : QStringLiteral("classCard_") + tour.school.classId;
        // Who may not add a family opens one.
        if (name == QStringLiteral("familiesAdd") && !role.administers)
            name = QStringLiteral("familyCard_") + tour.familyId;
        if (name.isEmpty() || (stop.location == QStringLiteral("/calendar") && !role.administers))
            return nullptr;
        QWidget *action = nullptr;
        // Laid out: a list lays out its new rows after showing them.
        EXPECT_TRUE(waitUntil([&] {
            return (action = find<QWidget>(name)) && action->isVisible() && action->height() > 0;
        })) << "no "
            << name.toStdString();
        return action;
    }

    // Opens the stop's main sheet or page; *shown is then the screen it opened
    // from, and stays null where the role is offered none.
    void openMain(const Stop &stop, QWidget **shown)
    {
        *shown = nullptr;
        QWidget *action = mainAction(stop);
        if (!action)
            return;
        *shown = router->currentScreen();
        // A card opens from its upper part; its buttons sit at the bottom.
        const QPoint spot = stop.branch == 1 && !role.classBound ? QPoint(action->width() / 2, 30)
                                                                 : action->rect().center();
        QTest::mouseClick(action, Qt::LeftButton, {}, spot);
        ASSERT_TRUE(waitUntil([&] { return host()->modalCount() > 0 || router->currentScreen() != *shown; }))
            << "nothing opened";
    }

    // Closes what openMain opened, back on shown.
    void closeMain(QWidget *shown)
    {
        if (host()->modalCount() > 0) {
            host()->dismissAllModals();
            ASSERT_TRUE(waitUntil([&] { return host()->modalCount() == 0; }));
        } else {
            ASSERT_TRUE(router->canPop());
            router->pop();
            ASSERT_TRUE(waitUntil([&] { return router->currentScreen() == shown; }));
        }
    }

    void setTheme(ThemeMode mode) { runTask(themeModeProvider.notifier(scope.container())->setMode(mode)); }

    void setLanguage(const QString &code)
    {
        runTask(localeProvider.notifier(scope.container())->setLocale(code));
        EXPECT_TRUE(shownIn(code)) << code.toStdString();
    }

    // The window's kit words, and the shell's labels while it shows, are those of language.
    bool shownIn(const QString &language)
    {
        const auto texts = lookupAppLocalizations(language);
        return waitUntil([&] {
            if (!(host()->texts() == texts->kitTexts()))
                return false;
            auto *s = shell();
            if (!s || !s->isVisible())
                return true;
            const auto labels = s->rail()->destinations();
            return !labels.isEmpty() && labels.first().label == texts->text(QStringLiteral("navHome")) &&
                labels.last().label == texts->text(QStringLiteral("navProfile"));
        });
    }
};

class ScreenTour : public ::testing::TestWithParam<Role> { };

TEST_P(ScreenTour, EveryDestinationAndItsMainSheetWithThemeAndLanguageSwitchedOnTheWay)
{
    TourFixture f(GetParam());
    ASSERT_TRUE(waitUntil([&] { return f.branches() == f.role.branches; }))
        << "the shell offers " << f.branches().size() << " destinations";

    bool switchedWithASheetOpen = false;
    for (int branch : f.role.branches) {
        const Stop &stop = stopOf(branch);
        SCOPED_TRACE(stop.location.toStdString());
        f.go(branch);
        ASSERT_TRUE(f.waitFor(stop.location));
        QWidget *screen = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (screen = f.find<QWidget>(stop.screen)) && screen->isVisible(); }));
        QWidget *shown = nullptr;
        ASSERT_NO_FATAL_FAILURE(f.openMain(stop, &shown));
        if (!shown)
            continue;
        if (f.host()->modalCount() > 0 && !std::exchange(switchedWithASheetOpen, true)) {
            f.setTheme(ThemeMode::Dark);
            f.setLanguage(QStringLiteral("af"));
        }
        ASSERT_NO_FATAL_FAILURE(f.closeMain(shown));
        ASSERT_TRUE(f.waitFor(stop.location));
    }
    EXPECT_TRUE(switchedWithASheetOpen);

    // Every screen built, on the profile, the theme and language buttons as a person presses them.
    ASSERT_EQ(f.router->location(), "/profile");
    const std::pair<const char *, QString> presses[] = {
        {"languageOptionEnglish", "en"},   {"themeOptionDark", {}}, {"languageOptionAfrikaans", "af"},
        {"themeOptionLight", {}},          {"themeOptionDark", {}}, {"languageOptionEnglish", "en"},
        {"languageOptionAfrikaans", "af"},
    };
    for (const auto &[button, language] : presses) {
        SCOPED_TRACE(button);
        f.click(QString::fromLatin1(button));
        if (!language.isEmpty()) {
            EXPECT_TRUE(f.shownIn(language));
        }
    }
    EXPECT_EQ(f.get<QPushButton>("profileSignOutButton")->text(),
              lookupAppLocalizations(QStringLiteral("af"))->text(QStringLiteral("signOut")));

    // Every screen built, and a read held on its way back after the connection returns.
    *f.armed = true;
    f.scope.connectivity().setTypes({ConnectionType::None});
    f.scope.connectivity().setTypes({ConnectionType::Wifi});
    ASSERT_TRUE(waitUntil([&] { return f.transport->holding(); }));
    f.setTheme(ThemeMode::Light);
    f.setLanguage(QStringLiteral("en"));
    f.go(1);
    ASSERT_TRUE(f.waitFor("/classes"));
    f.transport->release();
    ASSERT_TRUE(waitUntil([&] { return !f.transport->holding(); }));

    // Back through the branches already built, then out.
    for (int branch : {2, 8}) {
        f.go(branch);
        ASSERT_TRUE(f.waitFor(stopOf(branch).location));
    }
    f.click(QStringLiteral("profileSignOutButton"));
    ASSERT_TRUE(waitUntil([&] { return f.find<QWidget>("confirmAccept") != nullptr; }));
    f.click(QStringLiteral("confirmAccept"));
    ASSERT_TRUE(f.waitFor("/login"));
    f.setTheme(ThemeMode::Dark);
    f.setLanguage(QStringLiteral("af"));
}

// Each screen of the tour and the sheet or page it opens, in both languages:
// every button, check box, radio button, tab, action and menu shows its "&"
// (in a fixed text or a stored name) instead of taking the letter after it
// for a shortcut.
TEST_P(ScreenTour, NoButtonTabActionOrMenuTakesAnAmpersandForAShortcutMark)
{
    using ::testing::IsEmpty;
    TourFixture f(GetParam());
    ASSERT_TRUE(waitUntil([&] { return f.branches() == f.role.branches; }));
    for (const char *language : {"en", "af"}) {
        f.setLanguage(QString::fromLatin1(language));
        for (int branch : f.role.branches) {
            const Stop &stop = stopOf(branch);
            SCOPED_TRACE(stop.location.toStdString() + ", " + language);
            f.go(branch);
            ASSERT_TRUE(f.waitFor(stop.location));
            ASSERT_TRUE(waitUntil([&] {
                auto *screen = f.find<QWidget>(stop.screen);
                return screen && screen->isVisible();
            }));
            EXPECT_THAT(textsMarkingShortcuts(&f.window), IsEmpty());
            QWidget *shown = nullptr;
            ASSERT_NO_FATAL_FAILURE(f.openMain(stop, &shown));
            if (!shown)
                continue;
            EXPECT_THAT(textsMarkingShortcuts(&f.window), IsEmpty()) << "with its sheet or page open";
            ASSERT_NO_FATAL_FAILURE(f.closeMain(shown));
        }
        // The shell keeps each destination's screen: all of them, loaded by now.
        EXPECT_THAT(textsMarkingShortcuts(&f.window), IsEmpty()) << "every screen built, in " << language;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryStaffRole, ScreenTour,
                         ::testing::Values(Role{"admin", false, {0, 1, 2, 3, 4, 5, 6, 7, 8}, true},
                                           Role{"headmaster", false, {0, 1, 2, 3, 4, 5, 6, 7, 8}, false},
                                           Role{"teacher", true, {0, 1, 2, 4, 5, 6, 8}, false},
                                           Role{"temp_teacher", true, {0, 1, 2, 4, 5, 6, 8}, false}),
                         [](const ::testing::TestParamInfo<Role> &role) { return std::string(role.param.name); });

} // namespace
