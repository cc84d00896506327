// Secure storage: the Windows credential store through QtKeychain.
#include "platform/backend/keychain_secret_store.h"
#include "runner/windows/app_engine/engine_services.h"
#include "runner/windows/plugin_registrant.h"

extern "C" void ZumbelSecureStoragePluginRegisterWithRegistrar(ZumbelPluginRegistrarRef registrar)
{
    // Registration creates no store: the service name arrives when the factory is called, and each
    // call makes a new store for that name.
    ZumbelRegistrarServices(registrar).secrets = [](const QString &service) {
        return std::make_shared<zumbel::platform::backend::KeychainSecretStore>(service);
    };
}
