/*
 * Lists a school's staff roles as tiles and opens an edit sheet for the tapped one. The watcher
 * calls render() when a watched provider changes, and render() picks the page to show and brings
 * the tiles in line with the rows. Pulling to refresh only invalidates the provider; the new rows
 * arrive through the same render() path.
 */
#include "app/features/admin/current_staff_tab.h"

#include "app/core/widgets/error_bar.h"
#include "app/core/widgets/keyed_column.h"
#include "app/core/widgets/page_scaffold.h"
#include "app/core/widgets/state_pages.h"
#include "app/features/admin/admin_layout.h"
#include "app/features/admin/admin_providers.h"
#include "app/features/admin/staff_edit_sheet.h"
#include "app/features/admin/staff_tile.h"
#include "app/features/classes/classes_providers.h"
#include "app/l10n/locale_resolution.h"
#include "platform/ui/modal_sheet.h"
#include "platform/ui/pull_to_refresh.h"
#include "platform/ui/window_host.h"

#include <QVBoxLayout>

namespace zumbel {

using platform::state::ProviderContainer;

CurrentStaffTab::CurrentStaffTab(ProviderContainer &container, QString schoolId, QWidget *parent)
    : RenderedWidget(parent), container_(&container),
      watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); })),
      schoolId_(std::move(schoolId))
{
    setObjectName(QStringLiteral("currentStaffTab"));
    PageScaffold page(this,
                      {.name = QStringLiteral("currentStaff"),
                       .titleBar = false,
                       .errorName = QStringLiteral("currentStaffMessage"),
                       .shimmerRows = 3,
                       .margins = QMargins(16, 12, 16, 24),
                       .pullToRefresh = true});
    stack_ = page.states();
    // The task finishes at once and does not wait for the reload.
    page.pull()->setOnRefresh([this]() -> QCoro::Task<void> {
        container_->invalidate(staffRolesProvider(schoolId_));
        co_return;
    });
    QVBoxLayout *column = page.column();
    tiles_ = new KeyedColumn(8, page.content());
    column->addWidget(tiles_);
    column->addStretch();
    // Must come last, because render() uses stack_ and tiles_.
    render();
}

// The row is taken by value, so the sheet works on its own copy while the list may be rendered
// again. Without a window host nothing opens.
QCoro::Task<void> CurrentStaffTab::openSheet(QJsonObject row)
{
    auto *host = platform::ui::WindowHost::of(this);
    if (!host)
        co_return;
    auto *sheet = new StaffEditSheet(*container_, std::move(row));
    auto showing = platform::ui::ModalSheet::show<bool>(host, sheet);
    co_await std::move(showing);
}

void CurrentStaffTab::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    const auto rows = watcher_->watch(staffRolesProvider(schoolId_));
    const auto *loadedRows = stack_->showState(rows, *texts);
    if (!loadedRows)
        return;
    const QList<QJsonObject> list = *loadedRows;
    if (list.isEmpty())
        return stack_->showError(texts->text(QStringLiteral("staffNoMembers")));
    // The tiles do not wait for the classes: until these have a value, each tile gets an empty
    // list, and the watch brings another render() when they arrive.
    const auto classes = watcher_->watch(schoolClassesProvider);
    const QList<SchoolClass> known = classes.hasValue() ? classes.value() : QList<SchoolClass>();
    QStringList keys;
    for (const QJsonObject &row : list)
        keys << row.value(QStringLiteral("id")).toString();
    // The first callback builds a tile and connects it once; the tap reads tile->row() at that
    // moment, so it sends the row last set. The second finds its data by index, which works
    // because keys was filled in the order of list. It captures locals by reference and must not
    // be kept beyond this call.
    tiles_->setRows(
        keys,
        [this](const QString &id, QWidget *parent) -> QWidget * {
            auto *tile = new StaffTile(parent);
            tile->setObjectName(QStringLiteral("staffTile_") + id);
            connect(tile, &StaffTile::tapped, this, [this, tile] { openSheet(tile->row()); });
            return tile;
        },
        [&](QWidget *row, const QString &, int index) {
            static_cast<StaffTile *>(row)->setRow(list[index], known, *texts);
        });
    stack_->showContent();
}

} // namespace zumbel

#include "moc_current_staff_tab.cpp"
