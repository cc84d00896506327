// The application's entry point, independent of the program that hosts it.
#pragma once

#include "app/core/desktop/single_instance.h"
#include "app/platform_services.h"
#include "platform/core/errors.h"
#include "platform/state/state.h"
#include "shared/zumbel_config.h"

#include <QCoroTask>
#include <QStringList>
#include <memory>

class QMainWindow;

namespace zumbel {

struct StartedApp {
    // Held for the run: a second copy for the same user stops at its start.
    std::unique_ptr<SingleInstance> instance;
    std::unique_ptr<platform::state::ProviderContainer> container;
};

// The start-up found another copy of the program running for this user.
class AlreadyRunningError : public platform::core::ZumbelError {
public:
    AlreadyRunningError() : ZumbelError(QStringLiteral("Zumbel Staff is already running.")) { }
};

// Fails with AlreadyRunningError when another copy runs for this user. Then
// desktop window and update feed, backend client, preferences, then the
// application view inside the provider scope, placed in window. Fails with
// the first failing step (the update feed's failures are only logged).
QCoro::Task<StartedApp> zumbelStaffMain(QMainWindow *window, QStringList arguments,
                                        ZumbelConfig config = ZumbelConfig::compiledIn(),
                                        PlatformServices platformServices = {});

} // namespace zumbel
