// The frame around the shell's branches: the destinations the role and the
// school's modules allow, as a rail (900 px and wider) or a bottom bar, the
// pending-sync banner, the sync worker, and the reload after a reconnection.
#pragma once

#include "app/features/shell/shell_destinations.h"
#include "platform/router/navigation_shell.h"
#include "platform/state/state.h"

#include <QPointer>
#include <QWidget>

class QLabel;

namespace zumbel {

namespace platform::ui {
class NavigationRail;
class BottomNavigationBar;
} // namespace platform::ui

class SyncPendingBanner;

class MainShell : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRailFromWidth = 900;
    static constexpr int kExtendedFromWidth = 1180;

    MainShell(platform::state::ProviderContainer &container, platform::router::NavigationShell *shell,
              QWidget *parent = nullptr);

    const QList<ShellDestination> &destinations() const { return destinations_; }
    platform::ui::NavigationRail *rail() const { return rail_; }
    platform::ui::BottomNavigationBar *bottomBar() const { return bar_; }
    SyncPendingBanner *banner() const { return banner_; }

    // Invalidates what the screens read, so they load again after a reconnection.
    static void refreshAfterReconnection(platform::state::ProviderContainer &container);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void render();
    // Once per run, when a damaged local database was replaced by a fresh one.
    void tellAboutDatabaseReset();
    void applyWidth();
    void select(int position);

    platform::state::ProviderContainer *container_;
    QPointer<platform::router::NavigationShell> shell_;
    platform::state::ProviderWatcher *watcher_;
    platform::state::ProviderSubscription reconnection_;
    SyncPendingBanner *banner_;
    platform::ui::NavigationRail *rail_;
    QLabel *brand_;
    platform::ui::BottomNavigationBar *bar_;
    QList<ShellDestination> destinations_;
};

} // namespace zumbel
