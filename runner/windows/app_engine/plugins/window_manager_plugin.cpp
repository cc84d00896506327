// Window manager: the program's host window, through Win32.
#include "platform/desktop/win32_window_manager.h"
#include "runner/windows/app_engine/engine_services.h"
#include "runner/windows/plugin_registrant.h"

#include <QMainWindow>

extern "C" void ZumbelWindowManagerPluginRegisterWithRegistrar(ZumbelPluginRegistrarRef registrar)
{
    // The lambda captures nothing: the content window comes from whoever calls the factory, and
    // the engine's DPI function is passed along as a plain pointer.
    ZumbelRegistrarServices(registrar).windowManager = [](QMainWindow *content) {
        return std::make_shared<zumbel::platform::desktop::Win32WindowManager>(content, &ZumbelGetDpiForMonitor);
    };
}
