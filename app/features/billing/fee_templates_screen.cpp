/*
 * Shows the fee templates in an active and an inactive group, or an empty state when there are
 * none. The constructor builds the fixed widgets once and ends with render(), which watches the
 * language and the template list and runs again through watcher_. A run that has a list throws the
 * old headers and tiles away and builds new ones. The add button, the empty state and the tiles
 * open the sheet through showTemplateSheet(), and pull to refresh invalidates the list's provider.
 */
#include "app/features/billing/fee_templates_screen.h"

#include "app/core/router/router_providers.h"
#include "app/core/widgets/error_bar.h"
#include "app/core/widgets/floating_action_button.h"
#include "app/core/widgets/page_scaffold.h"
#include "app/core/widgets/page_title_bar.h"
#include "app/core/widgets/state_pages.h"
#include "app/core/widgets/theme_colors.h"
#include "app/features/billing/billing_providers.h"
#include "app/features/billing/fee_template_sheet.h"
#include "app/features/billing/fee_template_tile.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/locale_resolution.h"
#include "platform/ui/pull_to_refresh.h"
#include "platform/ui/text_label.h"
#include "platform/ui/window_host.h"
#include "shared/shimmer_list.h"
#include "shared/zumbel_empty_state.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zumbel {

using namespace platform::state;

FeeTemplatesScreen::FeeTemplatesScreen(ProviderContainer &container, QWidget *parent)
    : RenderedWidget(parent), container_(&container),
      watcher_(new ProviderWatcher(container, this, [this] { render(); }))
{
    setObjectName(QStringLiteral("feeTemplatesScreen"));
    // Room under the last tile for the add button.
    PageScaffold page(this,
                      {.name = QStringLiteral("feeTemplates"),
                       .shimmerHeight = 76,
                       .margins = QMargins(16, 8, 16, 96),
                       .spacing = 8,
                       .pullToRefresh = true});
    bar_ = page.titleBar();
    stack_ = page.states();
    // One content page: the empty state or the pullable list.
    empty_ = new ZumbelEmptyState(
        QStringLiteral("receipt_long"), QString(), QString(), QString(), [this] { showTemplateSheet(std::nullopt); },
        page.body());
    empty_->setObjectName(QStringLiteral("feeTemplatesEmpty"));
    // Shares the column with the list; render() shows one of the two and hides the other.
    page.bodyColumn()->insertWidget(0, empty_, 1);
    list_ = page.column();
    // The task ends once the provider is invalidated and does not wait for the new list, which
    // arrives through render().
    page.pull()->setOnRefresh([this]() -> QCoro::Task<void> {
        container_->invalidate(feeTemplatesProvider);
        co_return;
    });
    listPage_ = page.list();

    add_ = new FloatingActionButton(QStringLiteral("add"), this);
    add_->setObjectName(QStringLiteral("feeTemplatesAdd"));
    connect(add_, &QPushButton::clicked, this, [this] { showTemplateSheet(std::nullopt); });
    connect(bar_, &PageTitleBar::backPressed, this, [this] { container_->read(routerProvider)->pop(); });
    // Has to stay last: render() uses the widgets set above, and its watch() calls are what
    // subscribe the screen to changes.
    render();
}

// An empty optional opens the sheet for a new template, a value opens it for that one. The
// parameter is taken by value because a coroutine keeps it in its own frame, where it outlives the
// click that passed it.
QCoro::Task<void> FeeTemplatesScreen::showTemplateSheet(std::optional<FeeTemplate> feeTemplate)
{
    auto *host = platform::ui::WindowHost::of(this);
    if (!host)
        co_return;
    auto opening = FeeTemplateSheet::open(container_, host, std::move(feeTemplate));
    co_await std::move(opening);
}

void FeeTemplatesScreen::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    const auto t = [&texts](const char *key) { return texts->text(QString::fromLatin1(key)); };
    bar_->setTitle(t("feeTemplatesTitle"));
    add_->setLabel(t("feeAddTemplate"));

    const auto templates = watcher_->watch(feeTemplatesProvider);
    // The title and the button's label are set before this point, so they are right even while
    // there is no list to show. On null the old tiles stay as they were.
    const auto *loadedTemplates = stack_->showState(templates, *texts);
    if (!loadedTemplates)
        return;
    const QList<FeeTemplate> list = *loadedTemplates;
    empty_->setTexts(t("feeNoTemplatesYet"), t("feeNoTemplatesBody"), t("feeAddTemplate"));
    empty_->setVisible(list.isEmpty());
    listPage_->setVisible(!list.isEmpty());

    // takeAt() only unhooks the item from the layout, so item and widget are both deleted here.
    // The stretch from the last run has no widget, and deleting null does nothing.
    while (QLayoutItem *item = list_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QList<FeeTemplate> active;
    QList<FeeTemplate> inactive;
    for (const FeeTemplate &feeTemplate : list)
        (feeTemplate.isActive() ? active : inactive).append(feeTemplate);
    const auto colors = themeColors(this);
    // With three active templates and no inactive ones this yields one header with the count 3 and
    // three tiles; an empty group gets no header.
    const auto group = [&](const char *key, const char *name, const QList<FeeTemplate> &members) {
        if (members.isEmpty())
            return;
        auto *header = new platform::ui::TextLabel(
            texts->format(QString::fromLatin1(key), {{QStringLiteral("count"), QString::number(members.size())}})
                .toUpper(),
            list_->parentWidget());
        header->setObjectName(QString::fromLatin1(name));
        restyle(header,
                QStringLiteral("color: %1; font-size: 12px; font-weight: 700; letter-spacing: 1px; "
                               "padding-top: 8px;")
                    .arg(colors.textSecondary.name()));
        list_->addWidget(header);
        for (const FeeTemplate &feeTemplate : members) {
            auto *tile = new FeeTemplateTile(list_->parentWidget());
            tile->setObjectName(QStringLiteral("feeTile_") + feeTemplate.id());
            tile->setTemplate(feeTemplate, *texts);
            // Captures a copy of the template, since the lists built here are gone by the time of
            // a click.
            connect(tile, &QAbstractButton::clicked, this, [this, feeTemplate] { showTemplateSheet(feeTemplate); });
            list_->addWidget(tile);
        }
    };
    group("feeActiveGroup", "feeActiveHeader", active);
    group("feeInactiveGroup", "feeInactiveHeader", inactive);
    list_->addStretch();
    stack_->showContent();
    // Keeps the button above its sibling widgets, so the content page does not cover it.
    add_->raise();
}

} // namespace zumbel

#include "moc_fee_templates_screen.cpp"
