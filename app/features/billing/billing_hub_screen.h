// The entry screen of billing ("/billing"): the school's outstanding and
// overdue figures, and the ways to the other billing screens that the
// signed-in user's role allows.
#pragma once

#include "app/core/widgets/rendered_widget.h"
#include "platform/state/state.h"

#include <QStackedWidget>

namespace zumbel {

class BillingActionButton;
class BillingHeading;
class BillingSummaryCard;
class PageTitleBar;

namespace platform::ui {
class NavigationTile;
class PullToRefresh;
} // namespace platform::ui

class BillingHubScreen : public RenderedWidget {
    Q_OBJECT
public:
    explicit BillingHubScreen(platform::state::ProviderContainer &container, QWidget *parent = nullptr);

    platform::ui::PullToRefresh *pull() const { return pull_; }

private:
    void render() override;
    void push(const QString &location);

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    PageTitleBar *bar_;
    platform::ui::PullToRefresh *pull_;
    // Loading placeholders, nothing, or the two cards.
    QStackedWidget *summary_;
    BillingSummaryCard *outstanding_;
    BillingSummaryCard *overdue_;
    BillingHeading *actionsHeading_;
    QWidget *actions_;
    BillingActionButton *generate_;
    BillingActionButton *viewOverdue_;
    BillingActionButton *viewInvoices_;
    BillingHeading *manageHeading_;
    platform::ui::NavigationTile *invoicesTile_;
    platform::ui::NavigationTile *overdueTile_;
    BillingHeading *structureHeading_;
    platform::ui::NavigationTile *templatesTile_;
    platform::ui::NavigationTile *settingsTile_;
};

} // namespace zumbel
