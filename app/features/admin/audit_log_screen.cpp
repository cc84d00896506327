/*
 * Shows the audit rows of the signed-in user's school as a column of tiles, with pages for
 * loading, errors and an empty list. The constructor builds the fixed widgets and calls render(),
 * which the watcher's callback runs again. render() first settles the user, then the rows, and
 * returns early with a fitting page as soon as one of them is not ready. Loaded rows go into the
 * keyed tile column; a tap on a tile passes its row to showDetail(), which opens the sheet.
 */
#include "app/features/admin/audit_log_screen.h"

#include "app/core/router/router_providers.h"
#include "app/core/widgets/error_bar.h"
#include "app/core/widgets/keyed_column.h"
#include "app/core/widgets/page_scaffold.h"
#include "app/core/widgets/page_title_bar.h"
#include "app/core/widgets/state_pages.h"
#include "app/core/widgets/theme_colors.h"
#include "app/features/admin/admin_layout.h"
#include "app/features/admin/admin_providers.h"
#include "app/features/admin/audit_detail_sheet.h"
#include "app/features/admin/audit_tile.h"
#include "app/features/auth/auth_providers.h"
#include "app/l10n/locale_resolution.h"
#include "platform/ui/pull_to_refresh.h"
#include "platform/ui/text_label.h"
#include "platform/ui/window_host.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zumbel {

using platform::state::ProviderContainer;

AuditLogScreen::AuditLogScreen(ProviderContainer &container, QWidget *parent)
    : RenderedWidget(parent), container_(&container),
      watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); }))
{
    setObjectName(QStringLiteral("auditLogScreen"));
    PageScaffold page(this,
                      {.name = QStringLiteral("auditLog"),
                       .shimmerRows = 3,
                       .margins = QMargins(16, 8, 16, 24),
                       .pullToRefresh = true});
    bar_ = page.titleBar();
    stack_ = page.states();
    // Drops the whole provider family, whatever school it was asked for, and finishes at once
    // without waiting for the new rows; those arrive through the watcher.
    page.pull()->setOnRefresh([this]() -> QCoro::Task<void> {
        container_->invalidateFamily(auditLogProvider);
        co_return;
    });
    QVBoxLayout *column = page.column();
    QWidget *content = page.content();
    // The empty notice and the tile column share the content page, so an empty list counts as
    // loaded content and render() only toggles this widget.
    empty_ = new QWidget(content);
    empty_->setObjectName(QStringLiteral("auditLogEmpty"));
    auto *emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->setContentsMargins(0, 48, 0, 0);
    emptyTitle_ = new platform::ui::TextLabel(empty_);
    emptyTitle_->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyTitle_);
    emptyHint_ = new platform::ui::TextLabel(empty_);
    emptyHint_->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyHint_);
    column->addWidget(empty_);
    tiles_ = new KeyedColumn(8, content);
    column->addWidget(tiles_);
    column->addStretch();
    connect(bar_, &PageTitleBar::backPressed, this, [this] { container_->read(routerProvider)->pop(); });
    // Must stay behind the creation of the widgets, since render() writes to the title bar, the
    // notice and the tile column.
    render();
}

void AuditLogScreen::showDetail(const QJsonObject &row)
{
    // Without a window host there is nothing to open the sheet in, and the tap has no effect. The
    // returned task is not awaited, so this method returns while the sheet is open. The texts are
    // read once, not watched, as nothing here renders again because of them.
    if (auto *host = platform::ui::WindowHost::of(this))
        AuditDetailSheet::show(host, row, *container_->read(appLocalizationsProvider));
}

// Title and notice are set before the early returns below, so they follow language and theme in
// every state.
void AuditLogScreen::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    const ZumbelAdaptiveColors colors = themeColors(this);
    bar_->setTitle(texts->text(QStringLiteral("adminAuditLog")));
    emptyTitle_->setText(texts->text(QStringLiteral("auditNoEntries")));
    emptyTitle_->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(colors.textPrimary.name()));
    emptyHint_->setText(texts->text(QStringLiteral("auditNoEntriesHint")));
    emptyHint_->setStyleSheet(QStringLiteral("color: %1;").arg(colors.textSecondary.name()));
    // The order of the checks matters: error, then no value yet, then no user or no role. The
    // value is dereferenced only after these, and the rows are not watched before a user with a
    // role is known.
    const auto user = watcher_->watch(currentUserProvider);
    if (user.hasError())
        return stack_->showError(errorMessage(*texts, user.error()));
    if (!user.hasValue())
        return stack_->showLoading();
    if (!user.value() || !user.value()->hasRole())
        return stack_->showBlank();
    const auto rows = watcher_->watch(auditLogProvider(user.value()->schoolId().value_or(QString())));
    const auto *loadedRows = stack_->showState(rows, *texts);
    // A null pointer means there are no rows to lay out, and the page on display is left to
    // showState().
    if (!loadedRows)
        return;
    const QList<QJsonObject> list = *loadedRows;
    empty_->setVisible(list.isEmpty());
    QStringList keys;
    // Keys and list stay in step, so the index given to the binding callback below picks the
    // matching row. Ids have to be JSON strings: toString() gives an empty key for other types.
    for (const QJsonObject &row : list)
        keys << row.value(QStringLiteral("id")).toString();
    tiles_->setRows(
        keys,
        [this](const QString &id, QWidget *parent) -> QWidget * {
            auto *tile = new AuditTile(parent);
            tile->setObjectName(QStringLiteral("auditTile_") + id);
            // Asks the tile for its row at the time of the tap. Capturing the row here would
            // freeze the first one, although setRow() can give the tile another later.
            connect(tile, &AuditTile::tapped, this, [this, tile] { showDetail(tile->row()); });
            return tile;
        },
        [&](QWidget *row, const QString &, int index) { static_cast<AuditTile *>(row)->setRow(list[index], *texts); });
    stack_->showContent();
}

} // namespace zumbel

#include "moc_audit_log_screen.cpp"
