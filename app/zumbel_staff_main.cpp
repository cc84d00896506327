/*
 * Starts the application as one coroutine that runs in a fixed order: the single-instance hold,
 * the desktop services, the preferences store, the backend client, and last the provider container
 * with the view. Each awaited step finishes before the next begins, so an exception from one of
 * them ends the task before a view exists. The caller gets back the instance hold and the
 * container, which the view placed in the window goes on using.
 */
#include "app/zumbel_staff_main.h"

#include "app/app_router.h"
#include "app/core/db/database_providers.h"
#include "app/core/desktop/desktop_bootstrap.h"
#include "app/core/prefs/backend_preferences_adapter.h"
#include "app/core/sync/connectivity_providers.h"
#include "app/features/shell/write_reloads.h"
#include "app/zumbel_staff_app.h"
#include "platform/backend/backend_client.h"
#include "platform/desktop/dialog_update_presenter.h"
#include "platform/desktop/qt_display_source.h"
#include "platform/desktop/qt_window_manager.h"
#include "platform/prefs/preferences_store.h"
#include "shared/shared_preferences_provider.h"
#include "shared/zumbel_config_provider.h"

#include <QMainWindow>

namespace zumbel {

// The config and the services are taken by value, so the coroutine keeps its own copies across
// each co_await. window is a bare pointer and has to stay valid until the task ends.
QCoro::Task<StartedApp> zumbelStaffMain(QMainWindow *window, QStringList arguments, ZumbelConfig config,
                                        PlatformServices platformServices)
{
    Q_UNUSED(arguments); // the application reads no arguments
    const auto directories = platform::desktop::AppDirectories::standard();
    StartedApp started;
    // Taken before the preferences store in the same directory is opened, so a second copy stops
    // without opening it.
    started.instance = SingleInstance::acquire(directories.appData);
    if (!started.instance)
        throw AlreadyRunningError();

    // An empty factory in platformServices selects the built-in class. The window manager and the
    // displays below follow the same rule.
    auto updater = platformServices.updater
        ? platformServices.updater(DesktopBootstrap::appVersion())
        : std::make_shared<platform::desktop::AppcastUpdater>(
              DesktopBootstrap::appVersion(), std::make_shared<platform::desktop::DialogUpdatePresenter>());
    auto windowManager = platformServices.windowManager ? platformServices.windowManager(window)
                                                        : std::make_shared<platform::desktop::QtWindowManager>(window);
    auto displays = platformServices.displays ? platformServices.displays()
                                              : std::make_shared<platform::desktop::QtDisplaySource>();
    DesktopBootstrap::install({windowManager, displays, updater, DesktopBootstrap::configuredUpdateHost()});
    co_await DesktopBootstrap::initialize();
    // The portrait-orientation and edge-to-edge requests have no meaning on the desktop.

    // The store is opened before the client, which keeps the public part of
    // the session in it (its tokens go to the credential store).
    auto opening = platform::prefs::PreferencesStore::open(directories.appData);
    std::shared_ptr<platform::prefs::PreferencesStore> preferences = co_await std::move(opening);

    platform::backend::BackendOptions options;
    options.url = QUrl(config.backendUrl);
    options.publishableKey = config.publishableKey;
    platform::backend::BackendClient::Services services;
    // The client's adapter and sharedPreferencesProvider work on this one store object.
    services.preferences = std::make_shared<BackendPreferencesAdapter>(preferences);
    if (platformServices.secrets)
        services.secrets = platformServices.secrets(options.credentialService);
    auto init = platform::backend::BackendClient::initialize(options, services);
    co_await std::move(init);

    std::vector<platform::state::Override> overrides;
    overrides.push_back(sharedPreferencesProvider.overrideWithValue(preferences));
    overrides.push_back(zumbelConfigProvider.overrideWithValue(config));
    overrides.push_back(appRouterOverride());
    overrides.push_back(writeReloadsOverride());
    overrides.push_back(drainedWritesOverride());
    if (platformServices.connectivity)
        overrides.push_back(connectivitySourceProvider.overrideWithValue(platformServices.connectivity()));
    // Held by pointer because the view keeps using the container by reference: moving StartedApp
    // to the caller leaves the container at the same address. It has to outlive the view.
    started.container = std::make_unique<platform::state::ProviderContainer>(std::move(overrides));
    window->setCentralWidget(new ZumbelStaffApp(*started.container, window));
    co_return started;
}

} // namespace zumbel
