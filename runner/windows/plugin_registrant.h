/* The platform plugins the Windows program registers with the engine, in the
 * order it registers them. Each plugin DLL exports its one registration
 * function; the Firebase core plugin is a static library. */
#ifndef ZUMBEL_RUNNER_WINDOWS_PLUGIN_REGISTRANT_H
#define ZUMBEL_RUNNER_WINDOWS_PLUGIN_REGISTRANT_H

#include "engine_api.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(ZUMBEL_PLUGIN_IMPLEMENTATION)
#define ZUMBEL_PLUGIN_EXPORT __declspec(dllexport)
#else
#define ZUMBEL_PLUGIN_EXPORT __declspec(dllimport)
#endif

/* Registrar names, one per plugin, asked of the engine in this order:
 *  1 "ZumbelDeepLinksPlugin"          zumbel_deep_links_plugin.dll
 *  2 "ZumbelUpdaterPlugin"            zumbel_updater_plugin.dll
 *  3 "ZumbelConnectivityPlugin"       zumbel_connectivity_plugin.dll
 *  4 "ZumbelFileSelectorPlugin"       zumbel_file_selector_plugin.dll
 *  5 "ZumbelFirebaseCorePlugin"       static library zumbel_firebase_core_plugin
 *  6 "ZumbelSecureStoragePlugin"      zumbel_secure_storage_plugin.dll
 *  7 "ZumbelLocalAuthPlugin"          zumbel_local_auth_plugin.dll
 *  8 "ZumbelPrintingPlugin"           zumbel_printing_plugin.dll
 *  9 "ZumbelScreenInfoPlugin"         zumbel_screen_info_plugin.dll
 * 10 "ZumbelSqliteLoaderPlugin"       zumbel_sqlite_loader_plugin.dll
 * 11 "ZumbelUrlLauncherPlugin"        zumbel_url_launcher_plugin.dll
 * 12 "ZumbelWindowManagerPlugin"      zumbel_window_manager_plugin.dll
 * Each registration function is the registrar name followed by
 * "RegisterWithRegistrar". */
ZUMBEL_PLUGIN_EXPORT void ZumbelDeepLinksPluginRegisterWithRegistrar(ZumbelPluginRegistrarRef registrar);
ZUMBEL_PLUGIN_EXPORT void ZumbelUpdaterPluginRegisterWithRegistrar(ZumbelPluginRegistrarRef registrar);
ZUMBEL_PLUGIN_EXPORT void ZumbelConnectivityPluginRegisterWithRegistrar(ZumbelPluginRegistrarRef registrar);
ZUMBEL_PLUGIN_EXPORT void ZumbelFileSelectorPluginRegisterWithRegistrar(ZumbelPluginRegistrarRef registrar);
void ZumbelFirebaseCorePluginRegisterWithRegistrar(ZumbelPluginRegistrarRef registrar);
ZUMBEL_PLUGIN_EXPORT void ZumbelSecureStoragePluginRegisterWithRegistrar(ZumbelPluginRegistrarRef registrar);
ZUMBEL_PLUGIN_EXPORT void ZumbelLocalAuthPluginRegisterWithRegistrar(ZumbelPluginRegistrarRef registrar);
ZUMBEL_PLUGIN_EXPORT void ZumbelPrintingPluginRegisterWithRegistrar(ZumbelPluginRegistrarRef registrar);
ZUMBEL_PLUGIN_EXPORT void ZumbelScreenInfoPluginRegisterWithRegistrar(ZumbelPluginRegistrarRef registrar);
ZUMBEL_PLUGIN_EXPORT void ZumbelSqliteLoaderPluginRegisterWithRegistrar(ZumbelPluginRegistrarRef registrar);
ZUMBEL_PLUGIN_EXPORT void ZumbelUrlLauncherPluginRegisterWithRegistrar(ZumbelPluginRegistrarRef registrar);
ZUMBEL_PLUGIN_EXPORT void ZumbelWindowManagerPluginRegisterWithRegistrar(ZumbelPluginRegistrarRef registrar);

#ifdef __cplusplus
}

/* Registers the twelve plugins with the engine, in the order above. */
void RegisterAllPlugins(ZumbelEngineRef registry);
#endif

#endif
