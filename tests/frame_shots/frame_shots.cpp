// Renders the splash, the waiting screen and the shell (demo teacher and demo
// admin) at three widths in light and dark, signed in through the notifier;
// then the sign-in, sign-up and profile screens in light and dark, English
// and Afrikaans.
#include "app/app_router.h"
#include "app/core/db/database_providers.h"
#include "app/core/sync/connectivity_providers.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/auth/sign_up_screen.h"
#include "app/features/auth/splash_screen.h"
#include "app/features/children/children_providers.h"
#include "app/features/profile/change_password_sheet.h"
#include "app/l10n/locale_resolution.h"
#include "app/zumbel_staff_app.h"
#include "platform/backend/memory_preferences_store.h"
#include "platform/backend/memory_secret_store.h"
#include "platform/desktop/fake_connectivity_source.h"
#include "shared/shared_preferences_provider.h"
#include "shared/zumbel_config_provider.h"
#include "platform/ui/window_host.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>

using namespace zumbel;

namespace {

template<typename T>
T await(QCoro::Task<T> task)
{
    QEventLoop loop;
    std::optional<T> result;
    auto wrapper = [&]() -> QCoro::Task<void> {
        result = co_await std::move(task);
        loop.quit();
    };
    auto running = wrapper();
    if (!result)
        loop.exec();
    return *result;
}

void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Shot {
    QString name;
    QString email;
    QString password;
    QString route;
    // Run once the route shows: opens what the shot is about.
    std::function<void(platform::state::ProviderContainer &, ZumbelStaffApp *)> prepare;
};

void shoot(const QString &url, const QString &key, const QString &out, const Shot &shot, int width, bool dark,
           bool offline, const QString &language)
{
    QTemporaryDir dir;
    platform::backend::BackendOptions options;
    options.url = QUrl(url);
    options.publishableKey = key;
    platform::backend::BackendClient::Services services;
    services.preferences = std::make_shared<platform::backend::MemoryPreferencesStore>();
    services.secrets = std::make_shared<platform::backend::MemorySecretStore>();
    platform::backend::BackendClient client(options, services);
    await([&]() -> QCoro::Task<bool> { co_await client.start(); co_return true; }());

    const auto directories = platform::desktop::AppDirectories::under(dir.path());
    auto prefs = await(platform::prefs::PreferencesStore::open(directories.appData));
    await([&]() -> QCoro::Task<bool> {
        co_await prefs->setString(QStringLiteral("zumbel_theme_mode"), dark ? "dark" : "light");
        co_return true;
    }());
    auto connectivity = std::make_shared<platform::desktop::FakeConnectivitySource>(
        platform::desktop::ConnectionTypes{offline ? platform::desktop::ConnectionType::None
                                                   : platform::desktop::ConnectionType::Wifi});
    platform::state::ProviderContainer container(
        {appDirectoriesProvider.overrideWithValue(directories), sharedPreferencesProvider.overrideWithValue(prefs),
         zumbelConfigProvider.overrideWithValue(ZumbelConfig{url, key}),
         connectivitySourceProvider.overrideWithValue(
             std::static_pointer_cast<platform::desktop::ConnectivitySource>(connectivity)),
         backendClientProvider.overrideWithValue(&client),
         systemLanguagesProvider.overrideWithValue(QStringList{language}), appRouterOverride()});

    if (!shot.email.isEmpty()) {
        auto notifier = authNotifierProvider.notifier(container);
        await([&]() -> QCoro::Task<bool> { co_await notifier->signInWithEmail(shot.email, shot.password); co_return true; }());
    }
    QWidget window;
    // The profile page is long: shown whole.
    window.resize(width, shot.name == "profile" ? 1560 : 760);
    auto *app = new ZumbelStaffApp(container, &window);
    app->resize(window.size());
    if (shot.route == "/splash") {
        // The first load ends at once with nobody signed in: show the splash itself.
        auto *splash = new SplashScreen(container, app);
        splash->resize(window.size());
    }
    window.show();
    settle(shot.route == "/splash" ? 1000 : 1500);
    if (shot.prepare) {
        shot.prepare(container, app);
        settle(800);
    }
    const QString file = QStringLiteral("%1/%2_%3_%4_%5.png")
                             .arg(out, shot.name)
                             .arg(width)
                             .arg(dark ? "dark" : "light", language);
    window.grab().save(file);
    // A window host goes down cleanly only without open sheets.
    app->host()->dismissAllModals();
    settle(50);
    std::printf("%s\n", qPrintable(file));
}

// The incident screens of the demo school, as its administrator sees them.
QList<Shot> incidentShots()
{
    using platform::state::ProviderContainer;
    const QString email = QStringLiteral("admin@demo.zumbel.local");
    const QString password = QStringLiteral("Demo-Admin-1");
    const auto click = [](ZumbelStaffApp *app, const QString &name) {
        if (auto *widget = app->findChild<QWidget *>(name)) {
            QTest::mouseClick(widget, Qt::LeftButton);
            settle(400);
        }
    };
    const auto openForm = [click](ProviderContainer &container, ZumbelStaffApp *app) {
        const QList<Child> all = await(container.future(visibleChildrenProvider));
        if (all.size() < 3)
            return;
        container.read(routerProvider)->push("/incident/new?childId=" + all.at(0).id());
        settle(600);
        for (int i : {1, 2}) {
            click(app, "addInvolvedChildButton");
            // The row's own signal: a synthetic click may read as a drag of the sheet.
            if (auto *row = app->findChild<QWidget *>("pickerRow_" + all.at(i).id()))
                QMetaObject::invokeMethod(row, "clicked");
            settle(400);
        }
        auto *form = app->findChild<QScrollArea *>("incidentReportScroll");
        auto *add = app->findChild<QWidget *>("addInvolvedChildButton");
        if (form && add)
            form->ensureWidgetVisible(add, 0, 40);
    };
    const auto openList = [](ProviderContainer &container, ZumbelStaffApp *app) {
        container.read(routerProvider)->push("/admin/incidents");
        settle(800);
        if (auto *older = app->findChild<QPushButton *>("showOlderButton"))
            older->click();
        settle(300);
    };
    return {
        {"incident_form", email, password, "/home", openForm},
        {"incident_picker", email, password, "/home",
         [click](ProviderContainer &container, ZumbelStaffApp *app) {
             container.read(routerProvider)->push("/incident/new");
             settle(600);
             click(app, "incidentChildField");
         }},
        {"incidents_list", email, password, "/home", openList},
        {"incident_detail", email, password, "/home",
         [openList](ProviderContainer &container, ZumbelStaffApp *app) {
             openList(container, app);
             if (auto *tile = app->findChild<QWidget *>("incidentTile_da000000-0000-4000-8000-000000000002"))
                 QTest::mouseClick(tile, Qt::LeftButton);
         }},
        {"child_incidents", email, password, "/home",
         [](ProviderContainer &container, ZumbelStaffApp *) {
             container.read(routerProvider)
                 ->push("/child/d4000000-0000-4000-8000-000000000007/incidents", QStringLiteral("Oliver Smith"));
         }},
    };
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: zumbel_frame_shots <api url> <publishable key> <output folder>\n");
        return 2;
    }
    const QString url = QString::fromLocal8Bit(argv[1]);
    const QString key = QString::fromLocal8Bit(argv[2]);
    const QString out = QString::fromLocal8Bit(argv[3]);
    QDir().mkpath(out);
    const Shot shots[] = {
        {"splash", {}, {}, "/splash", {}},
        {"teacher", "teacher.ladybirds@demo.zumbel.local", "Demo-Teacher-1", "/home", {}},
        {"admin", "admin@demo.zumbel.local", "Demo-Admin-1", "/home", {}},
        {"waiting", "parent.naidoo@demo.zumbel.local", "Demo-Parent-1", "/waiting", {}},
    };
    for (const Shot &shot : shots)
        for (int width : {800, 1000, 1280})
            for (bool dark : {false, true})
                shoot(url, key, out, shot, width, dark, shot.name == "teacher" && width == 1000,
                      dark && width == 800 ? QStringLiteral("af") : QStringLiteral("en"));

    using platform::state::ProviderContainer;
    const auto click = [](ZumbelStaffApp *app, const char *name) {
        if (auto *button = app->findChild<QPushButton *>(QString::fromLatin1(name)))
            button->click();
    };
    const Shot screens[] = {
        {"login", {}, {}, "/login", {}},
        {"login_errors", {}, {}, "/login", [click](ProviderContainer &, ZumbelStaffApp *app) { click(app, "signInButton"); }},
        {"signup", {}, {}, "/login",
         [](ProviderContainer &container, ZumbelStaffApp *) {
             ProviderContainer *scope = &container;
             container.read(routerProvider)->pushScreen([scope]() -> QWidget * { return new SignUpScreen(*scope); });
         }},
        {"signup_errors", {}, {}, "/login",
         [click](ProviderContainer &container, ZumbelStaffApp *app) {
             ProviderContainer *scope = &container;
             container.read(routerProvider)->pushScreen([scope]() -> QWidget * { return new SignUpScreen(*scope); });
             settle(300);
             click(app, "createAccountButton");
         }},
        {"profile", "teacher.ladybirds@demo.zumbel.local", "Demo-Teacher-1", "/home",
         [](ProviderContainer &container, ZumbelStaffApp *) { container.read(routerProvider)->go("/profile"); }},
        {"profile_password", "teacher.ladybirds@demo.zumbel.local", "Demo-Teacher-1", "/home",
         [click](ProviderContainer &container, ZumbelStaffApp *app) {
             container.read(routerProvider)->go("/profile");
             settle(500);
             ChangePasswordSheet::open(&container, app->host());
             settle(300);
             click(app, "updatePasswordButton");
         }},
    };
    // An optional fourth argument shoots only the screens whose name starts with it.
    const QString only = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QString();
    for (const Shot &shot : screens)
        for (bool dark : {false, true})
            for (const char *language : {"en", "af"})
                if (shot.name.startsWith(only))
                    shoot(url, key, out, shot, 1000, dark, false, QString::fromLatin1(language));
    for (const Shot &shot : incidentShots())
        for (bool dark : {false, true})
            for (const char *language : {"en", "af"})
                if (shot.name.startsWith(only))
                    shoot(url, key, out, shot, 1000, dark, false, QString::fromLatin1(language));
    return 0;
}
