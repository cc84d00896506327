#include "tests/app/support/app_test_scope.h"

#include "app/core/db/database_providers.h"
#include "app/features/auth/auth_providers.h"
#include "tests/backend/support/backend_fixture.h"
#include "tests/support/run_task.h"

#include <QTcpServer>

namespace zumbel::test {

QUrl unreachableUrl()
{
    // Bind and release a port: nothing listens there afterwards.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
}

AppTestScope::AppTestScope() : AppTestScope(Options{}) {}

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
    backendOptions.publishableKey = backend().publishableKey;
    backendOptions.transferTimeout = std::chrono::seconds(5);
    platform::backend::BackendClient::Services services;
    services.preferences = options_.preferences;
    services.secrets = options_.secrets;
    services.clock = options_.clock;
    client_ = std::make_unique<platform::backend::BackendClient>(backendOptions, services);
    runTask(client_->start());

    std::vector<platform::state::Override> overrides = options_.overrides;
    overrides.push_back(appDirectoriesProvider.overrideWithValue(
        platform::desktop::AppDirectories::under(options_.directory->path())));
    overrides.push_back(backendClientProvider.overrideWithValue(client_.get()));
    container_ = std::make_unique<platform::state::ProviderContainer>(std::move(overrides));
}

AppTestScope::~AppTestScope()
{
    container_.reset();
    // Let the database worker finish closing before the folder goes.
    QCoreApplication::processEvents();
}

AppTestScope::Options AppTestScope::restartOptions() const
{
    Options next;
    next.preferences = options_.preferences;
    next.secrets = options_.secrets;
    next.directory = options_.directory;
    return next;
}

} // namespace zumbel::test
