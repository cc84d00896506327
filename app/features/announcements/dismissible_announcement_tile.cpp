/*
 * Lets an announcement tile be dragged left over a green background and asks for a clear once it
 * has gone far enough. Mouse events of the tile and its children meet in one event filter, which
 * turns them into an offset that placeTile applies to tile and background. Nothing is removed
 * here: on release the tile returns to its place, and a completed swipe only emits clearRequested.
 */
#include "app/features/announcements/dismissible_announcement_tile.h"

#include "app/features/announcements/announcement_tile.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/text_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

namespace zumbel {

namespace {

const QColor kGreen(0x9D, 0xC4, 0x9C);
// Movement below this is a tap, not a swipe.
constexpr int kSlop = 8;

} // namespace

DismissibleAnnouncementTile::DismissibleAnnouncementTile(AnnouncementTile *tile, QWidget *parent)
    : QWidget(parent), tile_(tile)
{
    setObjectName(QStringLiteral("dismissibleAnnouncement_") + tile->announcement().id());
    background_ = new QWidget(this);
    background_->setObjectName(QStringLiteral("announcementClearBackground"));
    background_->setAttribute(Qt::WA_StyledBackground);
    auto *row = new QHBoxLayout(background_);
    row->setContentsMargins(16, 0, 24, 0);
    row->addStretch();
    icon_ = new platform::ui::TextLabel(background_);
    icon_->setPixmap(platform::ui::KitIcons::pixmap(QStringLiteral("check"), 22, Qt::white, devicePixelRatioF()));
    row->addWidget(icon_);
    label_ = new platform::ui::TextLabel(background_);
    label_->setObjectName(QStringLiteral("announcementClearLabel"));
    label_->setStyleSheet(QStringLiteral("color: white; font-weight: 700;"));
    row->addWidget(label_);
    // The id selector keeps the green and the rounded corners off the icon and label inside.
    background_->setStyleSheet(
        QStringLiteral("QWidget#announcementClearBackground { background-color: %1; border-radius: 16px; }")
            .arg(kGreen.name()));
    background_->hide();

    // Reparented after the background is made, so the tile is stacked above it.
    tile_->setParent(this);
    tile_->installEventFilter(this);
    // A press goes to the innermost child, so each one needs the filter too; children added to the
    // tile later are not covered.
    for (QWidget *child : tile_->findChildren<QWidget *>())
        child->installEventFilter(this);
}

void DismissibleAnnouncementTile::setClearLabel(const QString &text)
{
    label_->setText(text);
}

QSize DismissibleAnnouncementTile::sizeHint() const
{
    return tile_->sizeHint();
}

QSize DismissibleAnnouncementTile::minimumSizeHint() const
{
    return QSize(0, tile_->minimumSizeHint().height());
}

int DismissibleAnnouncementTile::heightForWidth(int width) const
{
    // A tile without a height for its width answers -1; its size hint serves instead.
    const int height = tile_->heightForWidth(width);
    return height > 0 ? height : tile_->sizeHint().height();
}

void DismissibleAnnouncementTile::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    background_->setGeometry(rect());
    // Applies the current offset again, so a resize in mid-swipe does not make the tile jump.
    placeTile(offset_);
}

void DismissibleAnnouncementTile::placeTile(int offset)
{
    offset_ = offset;
    tile_->setGeometry(offset, 0, width(), height());
    background_->setVisible(offset < 0);
}

bool DismissibleAnnouncementTile::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseMove &&
        event->type() != QEvent::MouseButtonRelease)
        return QWidget::eventFilter(watched, event);
    auto *mouse = static_cast<QMouseEvent *>(event);
    // Measured in this widget, which stays still, because the tile's own coordinates move with the
    // drag.
    const qreal x = mapFromGlobal(mouse->globalPosition()).x();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (mouse->button() == Qt::LeftButton)
            pressX_ = x;
        dragging_ = false;
        break;
    case QEvent::MouseMove:
        if (pressX_ && (mouse->buttons() & Qt::LeftButton)) {
            const int dx = int(x - *pressX_);
            // A dx of -9 starts the drag, -8 does not. Once started it goes on inside the slop
            // too, and right of the press the tile stays at 0.
            if (!dragging_ && dx < -kSlop)
                dragging_ = true;
            if (dragging_) {
                // End to start only.
                placeTile(qMin(0, dx));
                return true;
            }
        }
        break;
    case QEvent::MouseButtonRelease: {
        const bool swiped = dragging_;
        // Worked out before placeTile(0) resets the offset. At a width of 400, an offset of -160
        // completes the swipe and -159 does not.
        const bool completed = swiped && -offset_ >= width() * kThreshold;
        pressX_.reset();
        dragging_ = false;
        // The release that ends a swipe is consumed, so the tile never sees it; that of a plain
        // tap passes through.
        if (swiped) {
            placeTile(0);
            if (completed)
                emit clearRequested();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace zumbel

#include "moc_dismissible_announcement_tile.cpp"
