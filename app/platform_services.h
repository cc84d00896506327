// The platform services a host program hands the application; what it leaves
// empty the application makes itself from Qt.
#pragma once

#include "platform/backend/secret_store.h"
#include "platform/desktop/appcast_updater.h"
#include "platform/desktop/connectivity_source.h"
#include "platform/desktop/display_source.h"
#include "platform/desktop/window_manager.h"

#include <functional>
#include <memory>

class QMainWindow;

namespace zumbel {

struct PlatformServices {
    // The manager of the top-level window that holds the application's window.
    std::function<std::shared_ptr<platform::desktop::WindowManager>(QMainWindow *)> windowManager;
    std::function<std::shared_ptr<platform::desktop::DisplaySource>()> displays;
    // Given the version the feed is compared with.
    std::function<std::shared_ptr<platform::desktop::AppcastUpdater>(const QString &)> updater;
    std::function<std::shared_ptr<platform::desktop::ConnectivitySource>()> connectivity;
    // Given the name the credentials are kept under.
    std::function<std::shared_ptr<platform::backend::SecretStore>(const QString &)> secrets;
};

} // namespace zumbel
