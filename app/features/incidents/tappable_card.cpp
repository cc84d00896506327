/*
 * Paints a rounded card from stored colours and turns a left click on it into a signal. The
 * setters for the looks only store their value and ask for a repaint; paintEvent then draws fill,
 * strip and border in that order, so the border lies on top.
 */
#include "app/features/incidents/tappable_card.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace zumbel {

TappableCard::TappableCard(QWidget *parent) : QFrame(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void TappableCard::setColors(const QColor &fill, const QColor &border, qreal borderWidth)
{
    fill_ = fill;
    border_ = border;
    borderWidth_ = borderWidth;
    update();
}

void TappableCard::setRadius(int radius)
{
    radius_ = radius;
    update();
}

void TappableCard::setStrip(std::optional<QColor> color)
{
    strip_ = color;
    update();
}

void TappableCard::setTappable(bool tappable)
{
    tappable_ = tappable;
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TappableCard::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    // Letting go outside the card sends nothing, so a press can be called off by dragging away.
    if (tappable_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

void TappableCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path: at width 2 the box shrinks by 1 on each side, which keeps the
    // whole stroke inside the widget.
    const QRectF box = QRectF(rect()).adjusted(borderWidth_ / 2, borderWidth_ / 2, -borderWidth_ / 2,
                                               -borderWidth_ / 2);
    QPainterPath path;
    path.addRoundedRect(box, radius_, radius_);
    p.fillPath(path, fill_);
    if (strip_) {
        p.save();
        // Clipping makes the square strip follow the rounded corners; restore lifts the clip again
        // before the border is drawn.
        p.setClipPath(path);
        p.fillRect(QRectF(box.left(), box.top(), 5, box.height()), *strip_);
        p.restore();
    }
    if (borderWidth_ > 0 && border_.isValid()) {
        p.setPen(QPen(border_, borderWidth_));
        p.drawPath(path);
    }
}

} // namespace zumbel

#include "moc_tappable_card.cpp"
