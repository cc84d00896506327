/*
 * Lays out the billing start page: summary cards, quick actions and tiles that lead to the other
 * billing screens. The constructor builds every widget once, whatever the role, and connects the
 * navigation. render() then fills in texts, amounts and badges from the watched providers and
 * shows or hides sections by the user's role. Pulling to refresh only invalidates the two billing
 * providers; the new values come back through the watcher and render().
 */
#include "app/features/billing/billing_hub_screen.h"

#include "app/core/router/router_providers.h"
#include "app/core/widgets/page_scaffold.h"
#include "app/core/widgets/page_title_bar.h"
#include "app/core/widgets/state_pages.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/billing/billing_hub_parts.h"
#include "app/features/billing/billing_providers.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/locale_resolution.h"
#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/navigation_tile.h"
#include "platform/ui/pull_to_refresh.h"
#include "shared/rand_format.h"
#include "shared/shimmer_card.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zumbel {

using namespace platform::state;
using platform::ui::NavigationTile;

namespace {

const QColor kGreen(0x9D, 0xC4, 0x9C);
const QColor kRed(0xE7, 0x9A, 0x9A);
const QColor kBlue(0x8E, 0xB8, 0xE5);
const QColor kAmber(0xF2, 0xC1, 0x7D);

// Creates a tile without a title, since render() sets title and subtitle in the current language.
// The parent owns it.
NavigationTile *tile(const QString &name, const QString &icon, const QColor &accent, QWidget *parent)
{
    auto *t = new NavigationTile(QString(), parent);
    t->setObjectName(name);
    t->setIconName(icon, accent);
    return t;
}

} // namespace

BillingHubScreen::BillingHubScreen(ProviderContainer &container, QWidget *parent)
    : RenderedWidget(parent), container_(&container),
      watcher_(new ProviderWatcher(container, this, [this] { render(); }))
{
    setObjectName(QStringLiteral("billingHubScreen"));
    // The summary loads in its own place; the menu is there at once.
    PageScaffold page(this,
                      {.name = QStringLiteral("billingHub"),
                       .shimmerRows = 0,
                       .margins = QMargins(16, 8, 16, 24),
                       .spacing = 8,
                       .pullToRefresh = true});
    bar_ = page.titleBar();
    // Skips the page-wide loading state, so a slow or failed summary does not hold back the
    // buttons and tiles.
    page.states()->showContent();
    QWidget *content = page.content();
    QVBoxLayout *column = page.column();

    // render() picks the pages by number, so the order in which they are added matters: 0 is the
    // shimmer, 1 the empty page, 2 the cards.
    summary_ = new QStackedWidget(content);
    summary_->setObjectName(QStringLiteral("billingSummary"));
    // Keeps the stack from growing past its natural height; spare room goes to the stretch at the
    // end of the column.
    summary_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto *shimmer = new QWidget(summary_);
    shimmer->setObjectName(QStringLiteral("billingSummaryShimmer"));
    auto *shimmerRow = new QHBoxLayout(shimmer);
    shimmerRow->setContentsMargins(0, 0, 0, 0);
    // Two placeholders of 110, the minimum height of BillingSummaryCard, so the page hardly moves
    // when the real cards replace them.
    shimmerRow->addWidget(new ShimmerCard(110, 16, shimmer));
    shimmerRow->addWidget(new ShimmerCard(110, 16, shimmer));
    summary_->addWidget(shimmer);
    summary_->addWidget(new QWidget(summary_)); // a failed summary leaves its place empty
    auto *cards = new QWidget(summary_);
    cards->setObjectName(QStringLiteral("billingSummaryCards"));
    auto *cardRow = new QHBoxLayout(cards);
    cardRow->setContentsMargins(0, 0, 0, 0);
    cardRow->setSpacing(12);
    outstanding_ = new BillingSummaryCard(QStringLiteral("billingOutstanding"),
                                          QStringLiteral("account_balance_wallet"), kGreen, cards);
    overdue_ = new BillingSummaryCard(QStringLiteral("billingOverdue"), QStringLiteral("warning_amber"), kRed, cards);
    cardRow->addWidget(outstanding_);
    cardRow->addWidget(overdue_);
    summary_->addWidget(cards);
    column->addWidget(summary_);

    actionsHeading_ = new BillingHeading(content);
    actionsHeading_->setObjectName(QStringLiteral("billingActionsHeading"));
    column->addWidget(actionsHeading_);
    // The three buttons share one parent so that render() can hide them with a single call.
    actions_ = new QWidget(content);
    actions_->setObjectName(QStringLiteral("billingActions"));
    auto *actionRow = new QHBoxLayout(actions_);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(12);
    generate_ = new BillingActionButton(QStringLiteral("receipt_long"), kGreen, actions_);
    generate_->setObjectName(QStringLiteral("billingGenerate"));
    viewOverdue_ = new BillingActionButton(QStringLiteral("warning_amber"), kRed, actions_);
    viewOverdue_->setObjectName(QStringLiteral("billingViewOverdue"));
    viewInvoices_ = new BillingActionButton(QStringLiteral("description"), kBlue, actions_);
    viewInvoices_->setObjectName(QStringLiteral("billingViewInvoices"));
    for (auto *button : {generate_, viewOverdue_, viewInvoices_})
        actionRow->addWidget(button);
    column->addWidget(actions_);

    manageHeading_ = new BillingHeading(content);
    manageHeading_->setObjectName(QStringLiteral("billingManageHeading"));
    column->addWidget(manageHeading_);
    // The tiles use the same icon and colour as the action buttons that lead to the same places.
    invoicesTile_ = tile(QStringLiteral("billingInvoicesTile"), QStringLiteral("description"), kBlue, content);
    overdueTile_ = tile(QStringLiteral("billingOverdueTile"), QStringLiteral("warning_amber"), kRed, content);
    column->addWidget(invoicesTile_);
    column->addWidget(overdueTile_);

    structureHeading_ = new BillingHeading(content);
    structureHeading_->setObjectName(QStringLiteral("billingStructureHeading"));
    column->addWidget(structureHeading_);
    templatesTile_ = tile(QStringLiteral("billingTemplatesTile"), QStringLiteral("receipt"), kAmber, content);
    settingsTile_ = tile(QStringLiteral("billingSettingsTile"), QStringLiteral("settings"), kGreen, content);
    column->addWidget(templatesTile_);
    column->addWidget(settingsTile_);
    column->addStretch();

    pull_ = page.pull();
    // The body never suspends, so the captured pointer is used only during the call itself. If a
    // co_await is added, the captures must outlive the wait: they belong to the lambda object, not
    // to the coroutine.
    pull_->setOnRefresh([this]() -> QCoro::Task<void> {
        // The new values arrive on their own; the indicator need not wait.
        container_->invalidate(billingSummaryProvider);
        container_->invalidate(overdueAssignmentsProvider);
        co_return;
    });

    // The router is read at the moment of the click and not watched, so a change in it does not
    // cause a render.
    connect(bar_, &PageTitleBar::backPressed, this, [this] { container_->read(routerProvider)->pop(); });
    // Connects a button or tile to a location. The click handler keeps the bare pointer, so pass
    // only string literals, which live as long as the program.
    const auto route = [this](QAbstractButton *button, const char *location) {
        connect(button, &QAbstractButton::clicked, this, [this, location] { push(QString::fromLatin1(location)); });
    };
    route(generate_, "/billing/generate");
    route(viewOverdue_, "/billing/overdue");
    route(viewInvoices_, "/billing/invoices");
    // Same target as the button above. The buttons are hidden for roles without actions, which
    // leaves this tile as their way to the invoices.
    route(invoicesTile_, "/billing/invoices");
    route(overdueTile_, "/billing/overdue");
    route(templatesTile_, "/billing/templates");
    route(settingsTile_, "/billing/settings");
    render();
}

void BillingHubScreen::push(const QString &location)
{
    container_->read(routerProvider)->push(location);
}

// Sets every text and visibility on each run, hidden widgets included, so a section is already up
// to date when a role change reveals it.
void BillingHubScreen::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    const auto t = [&texts](const char *key) { return texts->text(QString::fromLatin1(key)); };
    bar_->setTitle(t("billingTitle"));

    const std::optional<AppUser> user = heldUser(watcher_->watch(authNotifierProvider));
    // An empty role equals neither value below, so without a user or a role both gates stay
    // closed.
    const std::optional<ZumbelRole> role = user ? user->role() : std::nullopt;
    // An admin gets the actions but not the fee structure; a superAdmin gets both. Any other role
    // sees only the summary, the manage heading and the invoices tile.
    const bool actions = role == ZumbelRole::superAdmin || role == ZumbelRole::admin;
    const bool structure = role == ZumbelRole::superAdmin;

    const auto summary = watcher_->watch(billingSummaryProvider);
    // The value is asked for first, so a state that holds both a value and an error still shows
    // the cards. The empty page appears only for an error with nothing to show.
    if (summary.hasValue()) {
        const BillingSummary &s = summary.value();
        // The empty subtitle hides that line on this card; the overdue card uses it for the number
        // of accounts.
        outstanding_->setTexts(formatRand(s.totalOutstanding()), t("billingOutstanding"), QString());
        overdue_->setTexts(formatRand(s.overdueAmount()), t("billingOverdue"),
                           texts->plural(QStringLiteral("billingAccounts"), s.overdueCount()));
        summary_->setCurrentIndex(2);
    } else {
        summary_->setCurrentIndex(summary.hasError() ? 1 : 0);
    }

    // Watched for every role so the list is ready when the gate opens.
    const auto overdue = watcher_->watch(overdueAssignmentsProvider);
    // Counts as 0 while loading or after a failure, which hides the badge on the action button.
    // This is the length of the overdue list and need not match the account count on the summary
    // card, which comes from another provider.
    const int overdueLines = overdue.hasValue() ? int(overdue.value().size()) : 0;

    actionsHeading_->setHeading(t("billingActions"));
    actionsHeading_->setVisible(actions);
    actions_->setVisible(actions);
    platform::ui::setButtonText(generate_, t("billingGenerateInvoices"));
    platform::ui::setButtonText(viewOverdue_, t("billingViewOverdue"));
    viewOverdue_->setBadgeCount(overdueLines);
    platform::ui::setButtonText(viewInvoices_, t("billingViewInvoices"));

    // This heading and the invoices tile have no visibility rule, so the section is never empty.
    manageHeading_->setHeading(t("billingManage"));
    invoicesTile_->setTitle(t("billingInvoices"));
    invoicesTile_->setSubtitle(t("billingInvoicesSubtitle"));
    overdueTile_->setTitle(t("billingOverdue"));
    overdueTile_->setSubtitle(t("billingOverdueSubtitle"));
    overdueTile_->setBadgeCount(overdueLines);
    // Follows the same rule as the action buttons, so both ways to the overdue list appear and
    // vanish together.
    overdueTile_->setVisible(actions);

    structureHeading_->setHeading(t("billingFeeStructure"));
    // Heading and both tiles must share this condition, or a heading could stand over nothing.
    structureHeading_->setVisible(structure);
    templatesTile_->setTitle(t("feeTemplatesTitle"));
    templatesTile_->setSubtitle(t("billingTemplatesSubtitle"));
    templatesTile_->setVisible(structure);
    settingsTile_->setTitle(t("billingSettingsTitle"));
    settingsTile_->setSubtitle(t("billingSettingsSubtitle"));
    settingsTile_->setVisible(structure);
}

} // namespace zumbel

#include "moc_billing_hub_screen.cpp"
