// Application updater: the appcast feed with its own dialogs.
#include "platform/desktop/appcast_updater.h"
#include "platform/desktop/dialog_update_presenter.h"
#include "runner/windows/app_engine/engine_services.h"
#include "runner/windows/plugin_registrant.h"

extern "C" void ZumbelUpdaterPluginRegisterWithRegistrar(ZumbelPluginRegistrarRef registrar)
{
    // Registration builds neither object: each call of the factory makes a new updater for the
    // version it is given, together with a dialog presenter of its own.
    ZumbelRegistrarServices(registrar).updater = [](const QString &version) {
        return std::make_shared<zumbel::platform::desktop::AppcastUpdater>(
            version, std::make_shared<zumbel::platform::desktop::DialogUpdatePresenter>());
    };
}
