/*
 * Prepares the main window and the update checks from a set of services held for the whole
 * process. install must run before initialize or checkForUpdatesNow, since both dereference the
 * stored pointers. initialize waits for the window, gives it its state, size and place, shows it,
 * and then registers the update feed. Window errors pass out of initialize, while update errors
 * end in the debug log.
 */
#include "app/core/desktop/desktop_bootstrap.h"

#include "platform/core/debug_log.h"
#include "platform/core/errors.h"
#include "platform/desktop/window_placement.h"

namespace zumbel {

using platform::core::debugLog;
using platform::core::errorText;

namespace {

DesktopServices &installed()
{
    // Starts with null pointers and an empty host until install replaces it.
    static DesktopServices services;
    return services;
}

} // namespace

void DesktopBootstrap::install(DesktopServices services)
{
    installed() = std::move(services);
}

const DesktopServices &DesktopBootstrap::services()
{
    return installed();
}

QString DesktopBootstrap::appVersion()
{
    // The macro must expand to a quoted string, because QStringLiteral takes a literal.
    return QStringLiteral(ZUMBEL_APP_VERSION);
}

QString DesktopBootstrap::configuredUpdateHost()
{
    return QStringLiteral(ZUMBEL_UPDATE_HOST);
}

QCoro::Task<void> DesktopBootstrap::initialize()
{
    // A copy, so the services stay alive across the waits below even if install replaces the
    // stored set.
    const DesktopServices services = installed();
    auto &window = *services.window;
    window.ensureInitialized();
    co_await window.waitUntilReadyToShow();

    window.setTitleBarStyle(platform::desktop::TitleBarStyle::Normal, true);
    // Leaves full screen, maximized and minimized first, so that the size and position below apply
    // to a normal window.
    if (window.isFullScreen())
        window.setFullScreen(false);
    if (window.isMaximized())
        window.unmaximize();
    if (window.isMinimized())
        window.restore();
    window.setSize(QSizeF(1280, 820));

    // Read back rather than assumed to be 1280 by 820, so the centring uses the size the window
    // really has.
    const QSizeF size = window.bounds().size();
    const auto target = platform::desktop::displayUnderPoint(
        services.displays->displays(), services.displays->primaryDisplay(), services.displays->cursorPosition());
    window.setPosition(platform::desktop::centredPosition(target, size));

    window.setMinimumSize(QSizeF(720, 560));
    window.setBackgroundColor(QColor(0xFA, 0xF8, 0xF4, 0xFF));
    // The product's name: the same in every language.
    window.setTitle(QStringLiteral("Zumbel Staff"));
    // Shown and focused without waiting (both are synchronous here).
    window.show();
    window.focus();

    co_await registerUpdateFeed(services);
}

QCoro::Task<void> DesktopBootstrap::registerUpdateFeed(DesktopServices services)
{
    std::exception_ptr failure;
    try {
        auto &updater = *services.updater;
        // Background and scheduled checks report failures by signal.
        QObject::connect(&updater, &platform::desktop::AppcastUpdater::checkFailed, &updater, [](const QString &error) {
            debugLog(QStringLiteral("[DesktopBootstrap] auto-update setup failed: ") + error);
        });
        updater.setFeedUrl(platform::desktop::AppcastUpdater::feedUrlFor(services.updateHostBaseUrl));
        updater.setScheduledCheckInterval(14400);
        co_await updater.checkForUpdates(true);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        debugLog(QStringLiteral("[DesktopBootstrap] auto-update setup failed: ") + errorText(failure));
}

QCoro::Task<void> DesktopBootstrap::checkForUpdatesNow()
{
    std::exception_ptr failure;
    try {
        // Copies the shared pointer, which keeps the updater alive while the check is suspended.
        auto updater = installed().updater;
        co_await updater->checkForUpdates(false);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        debugLog(QStringLiteral("[DesktopBootstrap] manual update check failed: ") + errorText(failure));
}

} // namespace zumbel
