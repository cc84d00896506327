/*
 * Lays out the frame around the routed screens and keeps both navigation widgets fed from one list
 * of destinations. render() rebuilds that list from the user's role, the school's modules and the
 * language, then marks the router's current branch in the rail and the bar. A tap travels the
 * other way, through select() to the router, whose index change calls render() again. Width
 * decides separately, in applyWidth(), which of the two is visible. The shell also starts the sync
 * worker, reloads data after a reconnection and reports a replaced local database.
 */
#include "app/features/shell/main_shell.h"

#include "app/core/db/database_providers.h"
#include "app/core/sync/connectivity_providers.h"
#include "app/core/sync/sync_worker.h"
#include "app/core/widgets/mascot_view.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/school/school_providers.h"
#include "app/features/shell/sync_pending_banner.h"
#include "app/features/shell/write_reloads.h"
#include "app/l10n/locale_resolution.h"
#include "platform/ui/bottom_navigation_bar.h"
#include "platform/ui/navigation_rail.h"
#include "platform/ui/text_label.h"
#include "platform/ui/window_host.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace zumbel {

using namespace platform::state;

// The router's shell may be null: the frame is then built without a screen area, select() does
// nothing and branch 0 counts as current. The watcher's callback is render(), which needs rail_
// and bar_, so both are made before the first watch().
MainShell::MainShell(ProviderContainer &container, platform::router::NavigationShell *shell, QWidget *parent)
    : QWidget(parent), container_(&container), shell_(shell),
      watcher_(new ProviderWatcher(container, this, [this] { render(); }))
{
    setObjectName(QStringLiteral("mainShell"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    banner_ = new SyncPendingBanner(container, this);
    column->addWidget(banner_);

    auto *row = new QHBoxLayout();
    row->setSpacing(0);
    rail_ = new platform::ui::NavigationRail(this);
    rail_->setObjectName(QStringLiteral("shellRail"));
    auto *header = new QWidget(rail_);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 16, 16, 8);
    headerRow->addWidget(new MascotView(36, header));
    // The product's name: the same in every language.
    brand_ = new platform::ui::TextLabel(QStringLiteral("Zumbel"), header);
    brand_->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 800;"));
    headerRow->addWidget(brand_);
    headerRow->addStretch();
    rail_->setHeader(header);
    row->addWidget(rail_);
    if (shell)
        row->addWidget(shell->navigator(), 1);
    column->addLayout(row, 1);

    bar_ = new platform::ui::BottomNavigationBar(this);
    bar_->setObjectName(QStringLiteral("shellBottomBar"));
    bar_->setFixedHeight(72);
    column->addWidget(bar_);

    // Rail and bar hold the same items, so a position from either one means the same in select().
    connect(rail_, &platform::ui::NavigationRail::destinationSelected, this, [this](int i) { select(i); });
    connect(bar_, &platform::ui::BottomNavigationBar::destinationSelected, this, [this](int i) { select(i); });
    if (shell)
        connect(shell, &platform::router::NavigationShell::currentIndexChanged, this, [this] { render(); });

    // The first build makes and starts the sync worker; watching keeps it.
    watcher_->watch(syncWorkerProvider);
    reconnection_ = container.listen(connectivityRefreshProvider, [this](const auto *, const auto &tick) {
        // A value can still be held while a new one loads; only a finished tick counts, so one
        // reconnection is not taken for two.
        if (tick.hasValue() && !tick.isLoading())
            refreshAfterReconnection(*container_);
    });
    // Covers a file replaced while the shell is on screen; showEvent() covers the time before
    // that.
    connect(&container.read(appDatabaseProvider)->database(), &platform::sqlite::Database::damagedFileMovedAside, this,
            [this] { tellAboutDatabaseReset(); });
    render();
    // Settles rail or bar at once, without waiting for the first resize event.
    applyWidth();
}

// Qt already counts the widget as visible inside showEvent(), so the isVisible() check in
// tellAboutDatabaseReset() passes here.
void MainShell::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The file may have been replaced before the shell was shown.
    tellAboutDatabaseReset();
}

void MainShell::tellAboutDatabaseReset()
{
    auto *host = platform::ui::WindowHost::of(this);
    auto &database = container_->read(appDatabaseProvider)->database();
    // The notice is taken last, after the short-circuit tests. Without a host or while hidden it
    // stays untaken, and a later showEvent() can still report it.
    if (!host || !isVisible() || !database.takeDamageNotice())
        return;
    const auto texts = container_->read(appLocalizationsProvider);
    // With 3 changes carried over the message names that count; with 0 the plain text is used.
    const int carried = database.carriedOverFromDamaged();
    const QString text = carried > 0 ? texts->format(QStringLiteral("localDatabaseResetCarried"),
                                                     {{QStringLiteral("count"), QString::number(carried)}})
                                     : texts->text(QStringLiteral("localDatabaseReset"));
    host->showMessage(platform::ui::MessageBarRequest(text, std::chrono::seconds(10)));
}

void MainShell::refreshAfterReconnection(ProviderContainer &container)
{
    reloadAfter(container, DataWrite::reconnected);
}

// Runs at construction, on every watched change and when the router's index changes, so it has to
// be repeatable.
void MainShell::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    const auto user = heldUser(watcher_->watch(authNotifierProvider));
    const auto modulesValue = watcher_->watch(schoolModulesProvider);
    // While the modules load or after an error the defaults apply, so chat stays hidden and photos
    // stay shown. modulesValue is a named local because modules may refer into it.
    const SchoolModules &modules = modulesValue.hasValue() && !modulesValue.hasError() ? modulesValue.value()
                                                                                       : SchoolModules::defaults();
    destinations_ = shellDestinations(user ? user->role() : std::nullopt, modules, *texts);

    QList<platform::ui::NavigationDestination> items;
    for (const auto &d : destinations_)
        items << d.destination;
    // Turns the router's branch number into a place in the list, which differ as soon as a
    // destination is left out.
    const int position = selectedPosition(destinations_, shell_ ? shell_->currentIndex() : 0);
    // Items are replaced only when they differ, so a mere change of selection leaves the existing
    // ones alone. The index is set afterwards, because it refers to the new list.
    if (rail_->destinations() != items)
        rail_->setDestinations(items);
    if (bar_->destinations() != items)
        bar_->setDestinations(items);
    rail_->setSelectedIndex(position);
    bar_->setSelectedIndex(position);
}

void MainShell::select(int position)
{
    // shell_ is a QPointer and turns null if the router's shell is destroyed first. The range
    // check guards the list access below.
    if (!shell_ || position < 0 || position >= destinations_.size())
        return;
    // Without an admin-like role and without messages, position 3 is the notices entry, whose
    // branch is 4.
    const int branch = destinations_[position].branch;
    // Selecting the current destination again returns its branch to its first screen.
    shell_->goBranch(branch, branch == shell_->currentIndex());
}

void MainShell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyWidth();
}

// At 899 px the bottom bar shows, from 900 px the 72 px rail, and from 1180 px the 200 px rail
// with the brand. The extended limit has to stay above the rail limit, or an extended rail would
// be set up while hidden.
void MainShell::applyWidth()
{
    const int w = width();
    const bool railShown = w >= kRailFromWidth;
    const bool extended = w >= kExtendedFromWidth;
    rail_->setVisible(railShown);
    bar_->setVisible(!railShown);
    rail_->setExtended(extended);
    rail_->setFixedWidth(extended ? 200 : 72);
    brand_->setVisible(extended);
}

} // namespace zumbel

#include "moc_main_shell.cpp"
