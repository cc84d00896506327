#include "plugin_registrant.h"

namespace {

struct Plugin {
    const char *registrar;
    void (*registerWith)(ZumbelPluginRegistrarRef);
};

} // namespace

void RegisterAllPlugins(ZumbelEngineRef registry)
{
    const Plugin plugins[] = {
        {"ZumbelDeepLinksPlugin", &ZumbelDeepLinksPluginRegisterWithRegistrar},
        {"ZumbelUpdaterPlugin", &ZumbelUpdaterPluginRegisterWithRegistrar},
        {"ZumbelConnectivityPlugin", &ZumbelConnectivityPluginRegisterWithRegistrar},
        {"ZumbelFileSelectorPlugin", &ZumbelFileSelectorPluginRegisterWithRegistrar},
        {"ZumbelFirebaseCorePlugin", &ZumbelFirebaseCorePluginRegisterWithRegistrar},
        {"ZumbelSecureStoragePlugin", &ZumbelSecureStoragePluginRegisterWithRegistrar},
        {"ZumbelLocalAuthPlugin", &ZumbelLocalAuthPluginRegisterWithRegistrar},
        {"ZumbelPrintingPlugin", &ZumbelPrintingPluginRegisterWithRegistrar},
        {"ZumbelScreenInfoPlugin", &ZumbelScreenInfoPluginRegisterWithRegistrar},
        {"ZumbelSqliteLoaderPlugin", &ZumbelSqliteLoaderPluginRegisterWithRegistrar},
        {"ZumbelUrlLauncherPlugin", &ZumbelUrlLauncherPluginRegisterWithRegistrar},
        {"ZumbelWindowManagerPlugin", &ZumbelWindowManagerPluginRegisterWithRegistrar},
    };
    for (const Plugin &plugin : plugins)
        plugin.registerWith(ZumbelEngineGetPluginRegistrar(registry, plugin.registrar));
}
