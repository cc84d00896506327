// Screen information: the displays and the cursor as Qt's windows plugin sees them.
#include "platform/desktop/qt_display_source.h"
#include "runner/windows/app_engine/engine_services.h"
#include "runner/windows/plugin_registrant.h"

extern "C" void ZumbelScreenInfoPluginRegisterWithRegistrar(ZumbelPluginRegistrarRef registrar)
{
    ZumbelRegistrarServices(registrar).displays = [] {
        return std::make_shared<zumbel::platform::desktop::QtDisplaySource>();
    };
}
