/*
 * Shows photos as day headers with square grids below them, driven by watched providers. A
 * provider change runs render(), which picks the error, loading, empty or list state and passes
 * changed rows to buildDays(). That method carries tiles over between builds through tiles_, so a
 * photo still listed need not load its image again. A tap on a tile opens the detail dialog, while
 * a long press leads to deletion after a confirmation. The share button lies outside the layouts
 * and is placed by hand after a render or a resize.
 */
#include "app/features/photos/photo_gallery_screen.h"

#include "app/core/router/router_providers.h"
#include "app/core/widgets/error_bar.h"
#include "app/core/widgets/page_scaffold.h"
#include "app/core/widgets/state_pages.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/photos/photo_day_groups.h"
#include "app/features/photos/photo_detail_dialog.h"
#include "app/features/photos/photo_providers.h"
#include "app/features/photos/photo_tile.h"
#include "app/l10n/locale_resolution.h"
#include "platform/core/errors.h"
#include "platform/ui/confirm_dialog.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/network_image_view.h"
#include "platform/ui/pull_to_refresh.h"
#include "platform/ui/text_label.h"
#include "platform/ui/widget_action.h"
#include "platform/ui/window_host.h"
#include "shared/shimmer_card.h"
#include "shared/zumbel_empty_state.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace zumbel {

using platform::state::ProviderContainer;
using platform::ui::KitColors;
using platform::ui::KitIcons;

namespace {

constexpr int kColumns = 3;
constexpr int kSpacing = 6;
const QColor kDeleteRed(0xE7, 0x9A, 0x9A);

// Square cells, three to a row: the width decides every row's height. Placed
// by hand so that nothing but the width sets the size.
class SquareCells : public QWidget {
public:
    // The height-for-width flag in the size policy makes the enclosing layout ask heightForWidth()
    // for the height that belongs to the width it gives.
    explicit SquareCells(QWidget *parent, int margin = 0) : QWidget(parent), margin_(margin)
    {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // Adding a cell causes no resize by itself, so the cells are placed here at once.
    // updateGeometry() then tells the layout that another row may have been started.
    void add(QWidget *cell)
    {
        cell->setParent(this);
        cells_ << cell;
        place();
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return true; }
    // Rounds the number of rows up. Seven cells at width 300 without margin make (7 + 2) / 3 = 3
    // rows with sides of (300 - 12) / 3 = 96, so the height is 3 * 96 + 2 * 6 = 300. No cells give
    // height 0, even with a margin.
    int heightForWidth(int width) const override
    {
        const int rows = int((cells_.size() + kColumns - 1) / kColumns);
        return rows == 0 ? 0 : rows * side(width) + (rows - 1) * kSpacing + 2 * margin_;
    }
    QSize sizeHint() const override { return QSize(300, heightForWidth(300)); }
    // A minimum this small lets the grid shrink with the window instead of forcing a width on the
    // scroll area.
    QSize minimumSizeHint() const override { return QSize(kColumns, 0); }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        place();
    }

private:
    // Whole pixels only: a remainder of one or two pixels stays unused at the right. The lower
    // bound of 1 keeps the size positive when the width is smaller than the margins and gaps.
    int side(int width) const { return std::max(1, (width - 2 * margin_ - (kColumns - 1) * kSpacing) / kColumns); }
    void place()
    {
        const int edge = side(width());
        for (int i = 0; i < cells_.size(); ++i) {
            // A cell deleted elsewhere reads as null. Its slot stays empty and the cells after it
            // keep their positions.
            if (!cells_[i])
                continue;
            // With sides of 96 and no margin, cell 4 falls in column 1 of row 1 and is put at
            // (102, 102).
            cells_[i]->setGeometry(margin_ + (i % kColumns) * (edge + kSpacing),
                                   margin_ + (i / kColumns) * (edge + kSpacing), edge, edge);
            // setParent() hides a widget, so a cell taken in by add() has to be shown again.
            cells_[i]->show();
        }
    }

    int margin_;
    QList<QPointer<QWidget>> cells_;
};

} // namespace

// Builds the fixed frame and leaves texts, icons and photos to render(). The watcher calls
// render() on later changes; the first call stands at the end, since it uses the widgets created
// before it.
PhotoGalleryScreen::PhotoGalleryScreen(platform::state::ProviderContainer &container, bool withBack, QWidget *parent)
    : QWidget(parent), container_(&container),
      watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); }))
{
    setObjectName(QStringLiteral("photoGalleryScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *titleRow = new QHBoxLayout();
    titleRow->setContentsMargins(withBack ? 8 : 0, withBack ? 8 : 0, 0, 0);
    titleRow->setSpacing(0);
    back_ = new QToolButton(this);
    back_->setObjectName(QStringLiteral("photoGalleryBack"));
    back_->setAutoRaise(true);
    back_->setCursor(Qt::PointingHandCursor);
    back_->setIconSize(QSize(24, 24));
    back_->setVisible(withBack);
    connect(back_, &QToolButton::clicked, this, [this] { container_->read(routerProvider)->pop(); });
    title_ = new platform::ui::TextLabel(this);
    title_->setObjectName(QStringLiteral("photoGalleryTitle"));
    title_->setProperty("textRole", QStringLiteral("appBarTitle"));
    title_->setContentsMargins(withBack ? 4 : 16, 16, 16, 8);
    titleRow->addWidget(back_, 0, Qt::AlignBottom);
    titleRow->addWidget(title_, 1);
    outer->addLayout(titleRow);

    auto *page = new QWidget(this);
    outer->addWidget(page, 1);
    PageScaffold scaffold(page,
                          {.name = QStringLiteral("photoGallery"),
                           .titleBar = false,
                           .loading =
                               [](QWidget *states) {
                                   auto *loading = new QScrollArea(states);
                                   loading->setObjectName(QStringLiteral("photoGalleryLoading"));
                                   loading->setFrameShape(QFrame::NoFrame);
                                   loading->setWidgetResizable(true);
                                   auto *placeholders = new SquareCells(loading, 16);
                                   // Twelve placeholders make four rows of the same grid that the
                                   // photos use.
                                   for (int i = 0; i < 12; ++i)
                                       placeholders->add(new ShimmerCard(100, 12, placeholders));
                                   loading->setWidget(placeholders);
                                   return loading;
                               },
                           // Photos use the whole width; room below the last row for the floating button.
                           .maxWidth = 0,
                           .margins = QMargins(16, 4, 16, 100),
                           .spacing = 8,
                           .pullToRefresh = true});
    scaffold.scrollArea()->setObjectName(QStringLiteral("photoGalleryScroll"));
    // Only marks the photo rows as outdated and finishes at once; the new rows arrive through the
    // watcher and render().
    scaffold.pull()->setOnRefresh([this]() -> QCoro::Task<void> {
        container_->invalidate(schoolPhotosProvider);
        co_return;
    });
    states_ = scaffold.states();
    list_ = scaffold.list();
    listContent_ = scaffold.content();
    listColumn_ = scaffold.column();
    empty_ = new QWidget(scaffold.body());
    new QVBoxLayout(empty_);
    empty_->hide();
    // The empty page sits in the same column as the list, with stretch, and showList() makes just
    // one of the two visible.
    scaffold.bodyColumn()->insertWidget(0, empty_, 1);

    shareButton_ = new QPushButton(this);
    shareButton_->setObjectName(QStringLiteral("sharePhotosButton"));
    shareButton_->setProperty("variant", QStringLiteral("fab"));
    shareButton_->setCursor(Qt::PointingHandCursor);
    shareButton_->setIconSize(QSize(20, 20));
    shareButton_->setStyleSheet(
        QStringLiteral("QPushButton { padding: 12px 20px; min-height: 24px; border-radius: 16px; }"));
    connect(shareButton_, &QPushButton::clicked, this, [this] { sharePhotos(); });
    render();
}

QList<PhotoTile *> PhotoGalleryScreen::tiles() const
{
    return listContent_->findChildren<PhotoTile *>();
}

QStringList PhotoGalleryScreen::dayHeaders() const
{
    QStringList out;
    for (QLabel *label : listContent_->findChildren<QLabel *>(QStringLiteral("photoDayHeader")))
        out << label->text();
    return out;
}

// Nobody signed in, or a user without a role, may not delete. This decides only whether
// buildDays() gives the tiles a long press action.
bool PhotoGalleryScreen::mayDelete() const
{
    const std::optional<AppUser> user = heldUser(container_->read(authNotifierProvider));
    if (!user || !user->role())
        return false;
    const ZumbelRole role = *user->role();
    return role == ZumbelRole::superAdmin || role == ZumbelRole::admin || role == ZumbelRole::headmaster;
}

void PhotoGalleryScreen::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    const KitColors colors = KitColors::of(this);
    title_->setText(texts->text(QStringLiteral("photosTitle")));
    back_->setIcon(KitIcons::icon(QStringLiteral("arrow_back"), 24, colors.textPrimary));
    platform::ui::setButtonText(shareButton_, texts->text(QStringLiteral("photosSharePhotos")));
    shareButton_->setIcon(KitIcons::icon(QStringLiteral("add_photo_alternate"), 20, colors.onBrand));
    // Watched so that the delete action follows the signed-in user.
    watcher_->watch(authNotifierProvider);

    const auto rows = watcher_->watch(schoolPhotosProvider);
    // An error is shown only once no reload is running. During a reload the code falls through to
    // the branches below, so rows still held stay on screen instead of the error.
    if (rows.hasError() && !rows.isLoading()) {
        states_->showError(texts->format(QStringLiteral("photosError"),
                                         {{QStringLiteral("error"), failureText(*texts, rows.error())}}));
    } else if (!rows.hasValue()) {
        states_->showLoading();
    } else if (rows.value().isEmpty()) {
        // Clears the previous empty page, whose texts may be in another language. Deleting the
        // layout item does not delete its widget, so the loop below removes the widget itself. On
        // the first pass there is no item, and deleting null does nothing.
        delete empty_->layout()->takeAt(0);
        for (QWidget *old : empty_->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            old->deleteLater();
        empty_->layout()->addWidget(
            new ZumbelEmptyState(QStringLiteral("photo_library"), texts->text(QStringLiteral("photosNoPhotos")),
                                 texts->text(QStringLiteral("photosNoPhotosHint")), std::nullopt, {}, empty_));
        showList(false);
    } else {
        // Other watched changes, such as the language, also lead here; with equal rows the tiles
        // and layout are left alone. A cleared shown_ forces a build even for equal rows.
        if (!shown_ || rows.value() != shownRows_)
            buildDays(rows.value());
        const QDate today = QDate::currentDate();
        // Header texts depend on the date and the language as well as on the rows, so they are set
        // outside buildDays(), which creates them blank.
        for (const auto &[day, header] : std::as_const(dayHeaders_))
            if (header)
                header->setText(photoDayHeader(day, today, *texts));
        showList(true);
    }
    // Comes after the button text is set, because a translated label changes the button's width.
    placeFloating();
}

void PhotoGalleryScreen::showList(bool photos)
{
    empty_->setVisible(!photos);
    list_->setVisible(photos);
    states_->showContent();
}

// Polishing first applies the style sheet, so that its padding counts in the size hint. In a
// screen 400 wide, a hint of 132 gives a button of 160 placed at x = 216, which leaves 24 pixels
// at the right. raise() keeps it above the page.
void PhotoGalleryScreen::placeFloating()
{
    shareButton_->ensurePolished();
    shareButton_->resize(shareButton_->sizeHint() + QSize(28, 0));
    shareButton_->move(width() - shareButton_->width() - 24, height() - shareButton_->height() - 24);
    shareButton_->raise();
}

// Replaces the whole column but reuses tiles by photo id. The order matters: tiles to keep are
// detached first, then the old grids are deleted, and only then are new grids filled.
void PhotoGalleryScreen::buildDays(const QList<QJsonObject> &rows)
{
    shown_ = true;
    shownRows_ = rows;
    const KitColors colors = KitColors::of(this);
    const auto repository = container_->read(photoRepositoryProvider);
    const bool deletes = mayDelete();

    // Tiles of photos still listed are kept (with their links); the rest go.
    QHash<QString, QPointer<PhotoTile>> kept;
    for (const QJsonObject &row : rows) {
        const QString id = row.value(QStringLiteral("id")).toString();
        if (QPointer<PhotoTile> tile = tiles_.value(id)) {
            // The tile is a child of an old grid that is deleted below; without detaching it would
            // be deleted along with that grid.
            tile->setParent(nullptr);
            kept.insert(id, tile);
        }
    }
    // Tiles whose id is no longer in the rows go here. Deletion is deferred to the event loop, so
    // a tile whose own handler is still running is not destroyed under it.
    for (auto it = tiles_.begin(); it != tiles_.end(); ++it)
        if (it.value() && !kept.contains(it.key()))
            it.value()->deleteLater();
    // takeAt() passes ownership of the item to this loop, while the widget needs its own deletion.
    // The stretch at the end of the column has no widget, hence the check.
    while (QLayoutItem *item = listColumn_->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // From here on the map holds only reused tiles, so a lookup below that finds nothing means a
    // new tile is needed.
    tiles_ = kept;
    dayHeaders_.clear();

    for (const auto &[day, dayRows] : groupPhotosByDay(rows)) {
        auto *header = new platform::ui::TextLabel(listContent_);
        header->setObjectName(QStringLiteral("photoDayHeader"));
        dayHeaders_.append({day, header});
        header->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; font-weight: 800; letter-spacing: 1.5px;"
                                             " padding-top: 8px;")
                                  .arg(colors.textSecondary.name()));
        listColumn_->addWidget(header);
        auto *cells = new SquareCells(listContent_);
        for (const QJsonObject &row : dayRows) {
            const QString id = row.value(QStringLiteral("id")).toString();
            PhotoTile *tile = tiles_.value(id);
            if (tile) {
                tile->setRow(row);
            } else {
                tile = new PhotoTile(row, repository);
                tiles_.insert(id, tile);
                // Connected only on creation. A reused tile still has its connection, and a second
                // one would open the dialog twice for one tap.
                connect(tile, &PhotoTile::tapped, this, [this, tile] { showDetail(tile); });
            }
            // Set again for reused tiles too, since the right to delete may differ from the last
            // build; an empty function takes the action away. The row is read when the press
            // happens, so it is the one last given to setRow().
            tile->setLongPress(deletes ? std::function<void()>([this, tile] { deletePhoto(tile->row()); })
                                       : std::function<void()>());
            cells->add(tile);
        }
        listColumn_->addWidget(cells);
    }
    // Takes up the spare height, so that a few photos stay at the top instead of being spread out.
    listColumn_->addStretch();
}

void PhotoGalleryScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeFloating();
}

void PhotoGalleryScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        // The header colour is written into style sheets during the build and does not follow the
        // palette. Clearing the flag makes render() build the days again with the new colours.
        shown_ = false;
        render();
    }
}

// Does nothing until the tile has its link. The dialog gets the image the tile's view already
// holds, so nothing is fetched here; without a view it gets a null image and sets no picture.
void PhotoGalleryScreen::showDetail(PhotoTile *tile)
{
    auto *host = platform::ui::WindowHost::of(this);
    if (!host || !tile->url())
        return;
    auto *view = tile->findChild<platform::ui::NetworkImageView *>();
    auto *dialog = new PhotoDetailDialog(host, tile->row(), view ? view->image() : QImage());
    dialog->open();
}

QCoro::Task<void> PhotoGalleryScreen::sharePhotos()
{
    // The uploads reload the gallery themselves.
    auto pushing = container_->read(routerProvider)->pushForResult(QStringLiteral("/photos/upload"));
    co_await std::move(pushing);
}

// The row is taken by value because the coroutine pauses at the question, and the tile it came
// from may be gone or hold another row by then.
QCoro::Task<void> PhotoGalleryScreen::deletePhoto(QJsonObject row)
{
    auto *host = platform::ui::WindowHost::of(this);
    if (!host)
        co_return;
    platform::ui::WidgetAction action(this, *container_);
    const auto texts = container_->read(appLocalizationsProvider);
    // Texts and repository are fetched before the first pause. After it the code uses only these
    // locals, not members of the screen.
    const auto repository = container_->read(photoRepositoryProvider);
    platform::ui::ConfirmRequest request;
    request.title = texts->text(QStringLiteral("photosDeleteTitle"));
    request.message = texts->text(QStringLiteral("photosDeleteMessage"));
    request.confirmLabel = texts->text(QStringLiteral("photosDelete"));
    request.cancelLabel = texts->text(QStringLiteral("photosCancel"));
    request.confirmColor = kDeleteRed;
    auto asking = platform::ui::ConfirmDialog::ask(host, request);
    // Goes on only when the question was confirmed and the screen still exists after the wait.
    if (!co_await std::move(asking) || !action.widget())
        co_return;
    try {
        auto deleting = repository->deletePhoto(row.value(QStringLiteral("id")).toString());
        co_await std::move(deleting);
    } catch (...) {
        // Not reported; the list reads again what is stored.
    }
}

} // namespace zumbel

#include "moc_photo_gallery_screen.cpp"
