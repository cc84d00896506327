/*
 * Shows invoice lines under a status filter and a text search, and opens a line's detail on a tap.
 * Two fields drive the page: status_ picks which provider is watched, while query_ narrows the
 * loaded lines in filter(). The pills and the search field change their own field and call
 * render(), which also runs when a watched provider changes. render() hands the provider's state
 * to stack_ and, once lines are loaded, filters them, chooses between the empty state and the
 * list, and updates the keyed tiles. The constructor has to create the widgets before its first
 * render().
 */
#include "app/features/billing/invoices_screen.h"

#include "app/core/router/router_providers.h"
#include "app/core/widgets/error_bar.h"
#include "app/core/widgets/keyed_column.h"
#include "app/core/widgets/page_scaffold.h"
#include "app/core/widgets/page_title_bar.h"
#include "app/core/widgets/state_pages.h"
#include "app/core/widgets/theme_colors.h"
#include "app/features/billing/billing_providers.h"
#include "app/features/billing/invoice_labels.h"
#include "app/features/billing/invoice_tile.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/locale_resolution.h"
#include "platform/ui/chip_button.h"
#include "platform/ui/choice_chips.h"
#include "platform/ui/pull_to_refresh.h"
#include "platform/ui/search_field.h"
#include "shared/shimmer_list.h"
#include "shared/zumbel_empty_state.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace zumbel {

using namespace platform::state;

namespace {

const QString kAll = QStringLiteral("all");

// One filter choice: no status stands for "all", and no color falls back to kInvoiceGreen on the
// chip.
struct Pill {
    std::optional<FeeAssignmentStatus> status;
    std::optional<QColor> color;
};

// The order here is the order of the chips. Cancelled has no pill of its own.
const QList<Pill> &pills()
{
    static const QList<Pill> all = {
        {std::nullopt, std::nullopt},
        {FeeAssignmentStatus::pending, QColor(0xA5, 0xD4, 0xDC)},
        {FeeAssignmentStatus::overdue, kInvoiceRed},
        {FeeAssignmentStatus::partial, kInvoiceAmber},
        {FeeAssignmentStatus::paid, kInvoiceGreen},
    };
    return all;
}

// Ties a chip to its status: the same key names the option, the chip widget and its label, and is
// compared to find the status again, so two pills must not share one.
QString pillKey(const std::optional<FeeAssignmentStatus> &status)
{
    return status ? wireString(*status) : kAll;
}

} // namespace

InvoicesScreen::InvoicesScreen(ProviderContainer &container, QWidget *parent)
    : RenderedWidget(parent), container_(&container),
      watcher_(new ProviderWatcher(container, this, [this] { render(); }))
{
    setObjectName(QStringLiteral("invoicesScreen"));
    PageScaffold page(this,
                      {.name = QStringLiteral("invoices"),
                       .shimmerRows = 6,
                       .shimmerHeight = 80,
                       .margins = QMargins(16, 4, 16, 100),
                       .pullToRefresh = true});
    bar_ = page.titleBar();

    pills_ = new platform::ui::ChoiceChips(platform::ui::ChoiceChips::ReTap::Keeps,
                                           platform::ui::ChipGroup::Arrangement::ScrollRow, this);
    pills_->setObjectName(QStringLiteral("invoicesFilter"));
    pills_->setShowCheckmark(false);
    QList<platform::ui::ChipOption> options;
    for (const Pill &pill : pills())
        options << platform::ui::ChipOption(pillKey(pill.status));
    pills_->setOptions(options);
    for (const Pill &pill : pills()) {
        auto *chip = pills_->chip(pillKey(pill.status));
        chip->setObjectName(QStringLiteral("invoicesPill_") + pillKey(pill.status));
        chip->setSelectedColors(pill.color.value_or(kInvoiceGreen), QColor(Qt::white));
    }
    // Selected before selectionChanged is connected, so this cannot start a render while search_,
    // stack_ and the later widgets are still unset.
    pills_->setSelected(kAll);
    auto *pillBar = new QWidget(this);
    pillBar->setFixedHeight(52);
    auto *pillRow = new QVBoxLayout(pillBar);
    pillRow->setContentsMargins(16, 8, 16, 8);
    pillRow->addWidget(pills_);
    page.addAbove(pillBar);
    connect(pills_, &platform::ui::ChipGroup::selectionChanged, this, [this] {
        const QString key = pills_->selected().value_or(kAll);
        // Cleared first, so a key that matches no pill ends as no filter, the same as "all".
        status_.reset();
        for (const Pill &pill : pills())
            if (pillKey(pill.status) == key)
                status_ = pill.status;
        render();
    });

    search_ = new platform::ui::SearchField(this);
    search_->setObjectName(QStringLiteral("invoicesSearch"));
    auto *searchRow = new QVBoxLayout();
    searchRow->setContentsMargins(16, 4, 16, 8);
    searchRow->addWidget(search_);
    page.addAbove(searchRow);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString &text) {
        // Lower-cased here because filter() lower-cases only the names: "Smi" would otherwise not
        // be found in "smith".
        query_ = text.toLower();
        render();
    });

    stack_ = page.states();

    // The empty state stands outside the pullable list.
    empty_ = new ZumbelEmptyState(QStringLiteral("receipt_long"), QString(), QString(), std::nullopt, {}, page.body());
    empty_->setObjectName(QStringLiteral("invoicesEmpty"));
    page.bodyColumn()->insertWidget(0, empty_, 1);
    QWidget *content = page.content();
    QVBoxLayout *column = page.column();
    tiles_ = new KeyedColumn(8, content);
    tiles_->setObjectName(QStringLiteral("invoicesList"));
    column->addWidget(tiles_);
    column->addStretch();
    pull_ = page.pull();
    // Invalidates only the list of the current filter. The task ends at once without waiting for
    // the new lines; they reach the page through the watcher and render().
    pull_->setOnRefresh([this]() -> QCoro::Task<void> {
        container_->invalidate(feeAssignmentsProvider(status_));
        co_return;
    });

    connect(bar_, &PageTitleBar::backPressed, this, [this] { container_->read(routerProvider)->pop(); });
    render();
}

QList<FeeAssignmentWithDetails> InvoicesScreen::filter(const QList<FeeAssignmentWithDetails> &lines,
                                                       const QString &query)
{
    if (query.isEmpty())
        return lines;
    QList<FeeAssignmentWithDetails> kept;
    for (const FeeAssignmentWithDetails &line : lines) {
        // A missing family name is skipped, so the child and fee names still decide.
        if (line.childFullName().toLower().contains(query) ||
            (line.familyName() && line.familyName()->toLower().contains(query)) ||
            line.feeName().toLower().contains(query))
            kept << line;
    }
    return kept;
}

void InvoicesScreen::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    const auto t = [&texts](const char *key) { return texts->text(QString::fromLatin1(key)); };
    bar_->setTitle(t("invoicesTitle"));
    search_->setPlaceholderText(t("invoicesSearchHint"));
    QHash<QString, QString> labels;
    for (const Pill &pill : pills())
        labels.insert(pillKey(pill.status), pill.status ? localizedStatus(*texts, *pill.status) : t("invoicesAll"));
    pills_->setLabels(labels);
    pills_->setSelected(pillKey(status_));

    const auto lines = watcher_->watch(feeAssignmentsProvider(status_));
    // A null result ends the render here, so the tiles keep their former rows until lines are
    // loaded.
    const auto *loadedLines = stack_->showState(lines, *texts);
    if (!loadedLines)
        return;
    const QList<FeeAssignmentWithDetails> shown = filter(*loadedLines, query_);
    empty_->setTexts(t("invoicesNoneFound"), t("invoicesAll"));
    // Judged on the filtered lines, so a search without a hit shows the empty state as well; of
    // the two, one is shown and the other hidden.
    empty_->setVisible(shown.isEmpty());
    pull_->setVisible(!shown.isEmpty());

    QStringList keys;
    keys.reserve(shown.size());
    for (const FeeAssignmentWithDetails &line : shown)
        keys << line.id();
    // Rows are keyed by line id. keys and shown have the same order, which lets the second
    // callback use its index on shown. That callback refers to locals of this render, so it must
    // not be run later.
    tiles_->setRows(
        keys,
        [this](const QString &id, QWidget *parent) -> QWidget * {
            auto *tile = new InvoiceTile(parent);
            tile->setObjectName(QStringLiteral("invoiceTile_") + id);
            return tile;
        },
        [&](QWidget *row, const QString &, int index) {
            auto *tile = static_cast<InvoiceTile *>(row);
            const FeeAssignmentWithDetails line = shown[index];
            tile->setLine(line, *texts);
            // The record travels with the tap; reconnect so it is this build's copy.
            tile->disconnect(this);
            // line is captured by value, since shown is gone by the time of the tap; an id of 42
            // opens "/billing/invoices/42" with this record.
            connect(tile, &QAbstractButton::clicked, this, [this, line] {
                container_->read(routerProvider)->push(QStringLiteral("/billing/invoices/") + line.id(), line);
            });
        });
    stack_->showContent();
}

} // namespace zumbel

#include "moc_invoices_screen.cpp"
