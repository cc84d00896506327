// The application's entry point, independent of the program that hosts it.
#pragma once

#include "app/platform_services.h"
#include "platform/state/state.h"
#include "shared/zumbel_config.h"

#include <QCoroTask>
#include <QStringList>
#include <memory>

class QMainWindow;

namespace zumbel {

struct StartedApp {
    std::unique_ptr<platform::state::ProviderContainer> container;
};

// Desktop window and update feed, backend client, preferences, then the
// application view inside the provider scope, placed in window. Fails with
// the first failing step (the update feed's failures are only logged).
QCoro::Task<StartedApp> zumbelStaffMain(QMainWindow *window, QStringList arguments,
                                        ZumbelConfig config = ZumbelConfig::compiledIn(),
                                        PlatformServices platformServices = {});

} // namespace zumbel
