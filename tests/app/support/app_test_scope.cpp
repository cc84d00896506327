/*
 * Assembles a working application scope for a test and takes it down again. The constructor first
 * fills in what the options leave open, then starts a backend client over the session stores,
 * opens the application's preferences in the temporary folder and finally builds the provider
 * container on top of them all. The filled-in options are kept, which lets restartOptions pass the
 * same stores and folder to a second scope.
 */
#include "tests/app/support/app_test_scope.h"

#include "app/app_router.h"
#include "app/core/backend/backend_providers.h"
#include "app/core/db/database_providers.h"
#include "app/core/sync/connectivity_providers.h"
#include "app/features/shell/write_reloads.h"
#include "app/l10n/locale_resolution.h"
#include "shared/shared_preferences_provider.h"
#include "shared/zumbel_config_provider.h"
#include "tests/backend/support/backend_fixture.h"
#include "tests/support/run_task.h"

#include <QTcpServer>

namespace zumbel::test {

QUrl unreachableUrl()
{
    // Bind and release a port: nothing listens there afterwards.
    QTcpServer probe;
    // Port 0 lets the system pick a free port.
    probe.listen(QHostAddress::LocalHost, 0);
    // The port must be read before closing, since a closed server reports 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
}

AppTestScope::AppTestScope() : AppTestScope(Options{}) { }

// Defaults are written back into options_ and not held in locals, because restartOptions and
// connectivity() read them from there.
AppTestScope::AppTestScope(Options options) : options_(std::move(options))
{
    if (options_.url.isEmpty())
        options_.url = QUrl(backend().apiUrl);
    if (!options_.preferences)
        options_.preferences = std::make_shared<platform::backend::MemoryPreferencesStore>();
    if (!options_.secrets)
        options_.secrets = std::make_shared<platform::backend::MemorySecretStore>();
    if (!options_.directory)
        options_.directory = std::make_shared<QTemporaryDir>();

    platform::backend::BackendOptions backendOptions;
    backendOptions.url = options_.url;
    // The key is the shared backend's even when a test supplies its own URL.
    backendOptions.publishableKey = backend().publishableKey;
    backendOptions.realtime = options_.realtime;
    platform::backend::BackendClient::Services services;
    services.preferences = options_.preferences;
    services.secrets = options_.secrets;
    services.clock = options_.clock;
    services.transport = options_.transport;
    client_ = std::make_unique<platform::backend::BackendClient>(backendOptions, services);
    // Waits until the client has started, so providers never see one that is still starting.
    runTask(client_->start());

    if (!options_.connectivity)
        options_.connectivity = std::make_shared<platform::desktop::FakeConnectivitySource>();
    const auto directories = platform::desktop::AppDirectories::under(options_.directory->path());
    appPreferences_ = runTask(platform::prefs::PreferencesStore::open(directories.appData));

    // The scope's defaults first: a test's own overrides come later and win.
    std::vector<platform::state::Override> overrides;
    overrides.push_back(appDirectoriesProvider.overrideWithValue(directories));
    overrides.push_back(sharedPreferencesProvider.overrideWithValue(appPreferences_));
    overrides.push_back(
        zumbelConfigProvider.overrideWithValue(ZumbelConfig{options_.url.toString(), backend().publishableKey}));
    overrides.push_back(connectivitySourceProvider.overrideWithValue(
        std::static_pointer_cast<platform::desktop::ConnectivitySource>(options_.connectivity)));
    overrides.push_back(systemLanguagesProvider.overrideWithValue(options_.systemLanguages));
    // The container gets a plain pointer and client_ keeps ownership. The client must therefore
    // outlive the container, which the destructor and the member order ensure.
    overrides.push_back(backendClientProvider.overrideWithValue(client_.get()));
    overrides.push_back(appRouterOverride());
    overrides.push_back(writeReloadsOverride());
    overrides.push_back(drainedWritesOverride());
    overrides.insert(overrides.end(), options_.overrides.begin(), options_.overrides.end());
    container_ = std::make_unique<platform::state::ProviderContainer>(std::move(overrides));
}

AppTestScope::~AppTestScope()
{
    // The container goes first, while the client, the stores and the folder its providers use
    // still exist; those follow as members afterwards.
    container_.reset();
    // Let the database worker finish closing before the folder goes.
    QCoreApplication::processEvents();
}

// Carries over the stores, the folder and the connectivity source. URL, transport, clock,
// languages, realtime settings and overrides return to their defaults, so a test that set one of
// them, say a URL from unreachableUrl(), must set it again for the second scope.
AppTestScope::Options AppTestScope::restartOptions() const
{
    Options next;
    next.preferences = options_.preferences;
    next.secrets = options_.secrets;
    next.directory = options_.directory;
    next.connectivity = options_.connectivity;
    return next;
}

} // namespace zumbel::test
