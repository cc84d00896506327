// One application scope for a test: a backend client (the shared stand-in by
// default), in-memory session stores, a fresh temporary folder for the local
// database, and a provider container with those overrides.
#pragma once

#include "platform/backend/backend_client.h"
#include "platform/backend/memory_preferences_store.h"
#include "platform/backend/memory_secret_store.h"
#include "platform/desktop/fake_connectivity_source.h"
#include "platform/prefs/preferences_store.h"
#include "platform/state/state.h"

#include <QTemporaryDir>
#include <memory>

namespace zumbel::test {

// A loopback URL where nothing listens: every call fails as unreachable.
QUrl unreachableUrl();

class AppTestScope {
public:
    struct Options {
        QUrl url; // empty: the shared stand-in
        std::shared_ptr<platform::backend::HttpTransport> transport; // empty: Qt's network
        std::function<qint64()> clock; // empty: the system clock
        std::shared_ptr<platform::backend::MemoryPreferencesStore> preferences; // shared to "restart"
        std::shared_ptr<platform::backend::MemorySecretStore> secrets;
        std::shared_ptr<QTemporaryDir> directory; // shared to keep the local database
        std::vector<platform::state::Override> overrides; // further overrides
        // Reported connection types; Wi-Fi unless the test changes it.
        std::shared_ptr<platform::desktop::FakeConnectivitySource> connectivity;
        // Languages the "system" prefers (English by default, so texts are predictable).
        QStringList systemLanguages = {QStringLiteral("en")};
        platform::backend::RealtimeSettings realtime{}; // the product's unless the test changes it
    };

    AppTestScope();
    explicit AppTestScope(Options options);
    ~AppTestScope();

    platform::backend::BackendClient &client() { return *client_; }
    platform::state::ProviderContainer &container() { return *container_; }
    platform::desktop::FakeConnectivitySource &connectivity() { return *options_.connectivity; }
    std::shared_ptr<platform::prefs::PreferencesStore> preferences() const { return appPreferences_; }
    const Options &options() const { return options_; }
    // Options for a second scope over the same stores and folder (an app restart).
    Options restartOptions() const;

private:
    Options options_;
    std::unique_ptr<platform::backend::BackendClient> client_;
    std::shared_ptr<platform::prefs::PreferencesStore> appPreferences_;
    std::unique_ptr<platform::state::ProviderContainer> container_;
};

} // namespace zumbel::test
