// Network connectivity: Qt's network information on Windows.
#include "platform/desktop/qt_connectivity_source.h"
#include "runner/windows/app_engine/engine_services.h"
#include "runner/windows/plugin_registrant.h"

extern "C" void ZumbelConnectivityPluginRegisterWithRegistrar(ZumbelPluginRegistrarRef registrar)
{
    // Only a factory is stored here; the source object is created when the factory is called, a
    // new one for each call.
    ZumbelRegistrarServices(registrar).connectivity = [] {
        return std::make_shared<zumbel::platform::desktop::QtConnectivitySource>();
    };
}
