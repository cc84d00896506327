// Adapts the application to the desktop: the main window's size, place,
// colour and title, and the update feed with its scheduled checks.
#pragma once

#include "platform/desktop/appcast_updater.h"
#include "platform/desktop/display_source.h"
#include "platform/desktop/window_manager.h"

#include <QCoroTask>
#include <memory>

namespace zumbel {

struct DesktopServices {
    std::shared_ptr<platform::desktop::WindowManager> window;
    std::shared_ptr<platform::desktop::DisplaySource> displays;
    std::shared_ptr<platform::desktop::AppcastUpdater> updater;
    QString updateHostBaseUrl;
};

class DesktopBootstrap {
public:
    // The services both operations use; set once by the start-up.
    static void install(DesktopServices services);
    static const DesktopServices &services();

    // Window options, show and focus, then the update feed (whose failures are
    // logged and ignored). Window-manager failures reach the caller.
    static QCoro::Task<void> initialize();
    // A foreground check; its failure is logged and ignored.
    static QCoro::Task<void> checkForUpdatesNow();

    // The program's version as the feed compares it ("1.2.1+9").
    static QString appVersion();
    // The build's update host (empty unless the deployment sets one).
    static QString configuredUpdateHost();

private:
    static QCoro::Task<void> registerUpdateFeed(DesktopServices services);
};

} // namespace zumbel
