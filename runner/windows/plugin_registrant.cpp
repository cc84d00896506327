/*
 * Connects the plugins to the engine. For each one the engine is asked for a registrar under the
 * plugin's name, and that registrar goes straight to the plugin's own registration function.
 * Nothing is kept here, so a new plugin needs a line here as well as its declaration in the
 * header.
 */
#include "plugin_registrant.h"

void RegisterAllPlugins(ZumbelEngineRef registry)
{
    ZumbelDeepLinksPluginRegisterWithRegistrar(ZumbelEngineGetPluginRegistrar(registry, "ZumbelDeepLinksPlugin"));
    ZumbelUpdaterPluginRegisterWithRegistrar(ZumbelEngineGetPluginRegistrar(registry, "ZumbelUpdaterPlugin"));
    ZumbelConnectivityPluginRegisterWithRegistrar(ZumbelEngineGetPluginRegistrar(registry, "ZumbelConnectivityPlugin"));
    ZumbelFileSelectorPluginRegisterWithRegistrar(ZumbelEngineGetPluginRegistrar(registry, "ZumbelFileSelectorPlugin"));
    ZumbelFirebaseCorePluginRegisterWithRegistrar(ZumbelEngineGetPluginRegistrar(registry, "ZumbelFirebaseCorePlugin"));
    ZumbelSecureStoragePluginRegisterWithRegistrar(
        ZumbelEngineGetPluginRegistrar(registry, "ZumbelSecureStoragePlugin"));
    ZumbelLocalAuthPluginRegisterWithRegistrar(ZumbelEngineGetPluginRegistrar(registry, "ZumbelLocalAuthPlugin"));
    ZumbelPrintingPluginRegisterWithRegistrar(ZumbelEngineGetPluginRegistrar(registry, "ZumbelPrintingPlugin"));
    ZumbelScreenInfoPluginRegisterWithRegistrar(ZumbelEngineGetPluginRegistrar(registry, "ZumbelScreenInfoPlugin"));
    ZumbelSqliteLoaderPluginRegisterWithRegistrar(ZumbelEngineGetPluginRegistrar(registry, "ZumbelSqliteLoaderPlugin"));
    ZumbelUrlLauncherPluginRegisterWithRegistrar(ZumbelEngineGetPluginRegistrar(registry, "ZumbelUrlLauncherPlugin"));
    ZumbelWindowManagerPluginRegisterWithRegistrar(
        ZumbelEngineGetPluginRegistrar(registry, "ZumbelWindowManagerPlugin"));
}
