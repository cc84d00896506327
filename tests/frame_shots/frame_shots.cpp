// Renders the splash, the waiting screen and the shell (demo teacher and demo
// admin) at three widths in light and dark, signed in through the notifier.
#include "app/core/db/database_providers.h"
#include "app/core/sync/connectivity_providers.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/auth/splash_screen.h"
#include "app/l10n/locale_resolution.h"
#include "app/zumbel_staff_app.h"
#include "platform/backend/memory_preferences_store.h"
#include "platform/backend/memory_secret_store.h"
#include "platform/desktop/fake_connectivity_source.h"
#include "shared/shared_preferences_provider.h"
#include "shared/zumbel_config_provider.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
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
         systemLanguagesProvider.overrideWithValue(QStringList{language})});

    if (!shot.email.isEmpty()) {
        auto notifier = authNotifierProvider.notifier(container);
        await([&]() -> QCoro::Task<bool> { co_await notifier->signInWithEmail(shot.email, shot.password); co_return true; }());
    }
    QWidget window;
    window.resize(width, 760);
    auto *app = new ZumbelStaffApp(container, &window);
    app->resize(window.size());
    if (shot.route == "/splash") {
        // The first load ends at once with nobody signed in: show the splash itself.
        auto *splash = new SplashScreen(container, app);
        splash->resize(window.size());
    }
    window.show();
    settle(shot.route == "/splash" ? 1000 : 1500);
    const QString file = QStringLiteral("%1/%2_%3_%4_%5.png")
                             .arg(out, shot.name)
                             .arg(width)
                             .arg(dark ? "dark" : "light", language);
    window.grab().save(file);
    std::printf("%s\n", qPrintable(file));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: zumbel_frame_shots <api url> <publishable key> <output folder>\n");
        return 2;
    }
    const QString url = QString::fromLocal8Bit(argv[1]);
    const QString key = QString::fromLocal8Bit(argv[2]);
    const QString out = QString::fromLocal8Bit(argv[3]);
    QDir().mkpath(out);
    const Shot shots[] = {
        {"splash", {}, {}, "/splash"},
        {"teacher", "teacher.ladybirds@demo.zumbel.local", "Demo-Teacher-1", "/home"},
        {"admin", "admin@demo.zumbel.local", "Demo-Admin-1", "/home"},
        {"waiting", "parent.naidoo@demo.zumbel.local", "Demo-Parent-1", "/waiting"},
    };
    for (const Shot &shot : shots)
        for (int width : {800, 1000, 1280})
            for (bool dark : {false, true})
                shoot(url, key, out, shot, width, dark, shot.name == "teacher" && width == 1000,
                      dark && width == 800 ? QStringLiteral("af") : QStringLiteral("en"));
    return 0;
}
