/*
 * Lists the fee lines that are past due in three bands, under a summary of what is still owed. The
 * constructor builds the fixed widgets once and then calls render(), which is also the watcher's
 * callback. Each render() reads the texts and the overdue list, stops if there is no list to show,
 * and otherwise rebuilds the band rows from nothing. Pulling to refresh only invalidates the
 * provider, and tapping a row pushes the route of that invoice.
 */
#include "app/features/billing/overdue_screen.h"

#include "app/core/router/router_providers.h"
#include "app/core/widgets/error_bar.h"
#include "app/core/widgets/page_scaffold.h"
#include "app/core/widgets/page_title_bar.h"
#include "app/core/widgets/state_pages.h"
#include "app/features/billing/billing_providers.h"
#include "app/features/billing/overdue_parts.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/locale_resolution.h"
#include "platform/ui/pull_to_refresh.h"
#include "shared/rand_format.h"
#include "shared/shimmer_list.h"
#include "shared/zumbel_empty_state.h"

#include <QDateTime>
#include <QScrollArea>
#include <QVBoxLayout>
#include <array>

namespace zumbel {

using namespace platform::state;

OverdueScreen::OverdueScreen(ProviderContainer &container, QWidget *parent)
    : RenderedWidget(parent), container_(&container),
      watcher_(new ProviderWatcher(container, this, [this] { render(); }))
{
    setObjectName(QStringLiteral("overdueScreen"));
    PageScaffold page(this,
                      {.name = QStringLiteral("overdue"), .shimmerHeight = 78, .spacing = 8, .pullToRefresh = true});
    bar_ = page.titleBar();
    stack_ = page.states();
    // The empty state or the pullable list.
    empty_ = new ZumbelEmptyState(QStringLiteral("check"), QString(), QString(), std::nullopt, {}, page.body());
    empty_->setObjectName(QStringLiteral("overdueEmpty"));
    page.bodyColumn()->insertWidget(0, empty_, 1);
    listPage_ = page.list();
    QWidget *content = page.content();
    QVBoxLayout *column = page.column();
    summary_ = new OverdueSummaryCard(content);
    column->addWidget(summary_);
    column->addSpacing(8);
    groups_ = new QVBoxLayout;
    groups_->setSpacing(8);
    column->addLayout(groups_);
    column->addStretch();
    // The task ends at once instead of waiting for the new list; fresh data reaches the screen
    // through render().
    page.pull()->setOnRefresh([this]() -> QCoro::Task<void> {
        container_->invalidate(overdueAssignmentsProvider);
        co_return;
    });

    connect(bar_, &PageTitleBar::backPressed, this, [this] { container_->read(routerProvider)->pop(); });
    // Has to come last, because render() uses the widgets made above.
    render();
}

void OverdueScreen::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    bar_->setTitle(texts->text(QStringLiteral("overdueTitle")));
    const auto overdue = watcher_->watch(overdueAssignmentsProvider);
    // Null means there is no list to show, and render() then leaves the old rows and summary as
    // they were.
    const auto *loadedOverdue = stack_->showState(overdue, *texts);
    if (!loadedOverdue)
        return;
    const QList<FeeAssignmentWithDetails> lines = *loadedOverdue;
    empty_->setTexts(texts->text(QStringLiteral("overdueNone")), texts->text(QStringLiteral("overdueUpToDate")));
    empty_->setVisible(lines.isEmpty());
    listPage_->setVisible(!lines.isEmpty());

    // Spacer items have no widget, so item->widget() is null for them and the first delete does
    // nothing.
    while (QLayoutItem *item = groups_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // What is owed: what was paid on part-paid lines is taken off.
    long long totalCents = 0;
    std::array<QList<std::pair<FeeAssignmentWithDetails, int>>, 3> bands;
    const QDateTime now = QDateTime::currentDateTime();
    for (const FeeAssignmentWithDetails &line : lines) {
        // Summed in whole cents so that no rounding error builds up: 12550 + 9999 = 22549, divided
        // once at the end to give 225.49.
        totalCents += line.owedCents();
        const int days = line.daysOverdue(now);
        // The enum value is the array index, so OverdueBand must stay within 0 to 2 while the
        // array holds three lists.
        bands[size_t(overdueBand(days))].append({line, days});
    }
    summary_->setTexts(formatRand(double(totalCents) / 100.0),
                       texts->plural(QStringLiteral("overdueAccounts"), lines.size()));
    summary_->restyleCard();

    QWidget *parent = groups_->parentWidget();
    for (const OverdueBand band : {OverdueBand::oldest, OverdueBand::middle, OverdueBand::newest}) {
        const auto &members = bands[size_t(band)];
        if (members.isEmpty())
            continue;
        groups_->addWidget(new OverdueGroupHeader(band, overdueBandTitle(band, *texts), parent));
        for (const auto &[line, days] : members) {
            auto *tile = new OverdueTile(line, days, *texts, parent);
            // The click handler needs its own copy, because bands is gone once render() returns.
            const FeeAssignmentWithDetails record = line;
            connect(tile, &QAbstractButton::clicked, this, [this, record] {
                container_->read(routerProvider)->push(QStringLiteral("/billing/invoices/") + record.id(), record);
            });
            groups_->addWidget(tile);
        }
        if (band != OverdueBand::newest)
            groups_->addSpacing(16);
    }
    stack_->showContent();
}

} // namespace zumbel

#include "moc_overdue_screen.cpp"
