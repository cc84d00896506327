/*
 * Draws a picture under a centred square frame and keeps two things about it: the zoom and the
 * picture point at the frame's centre. Zooming and dragging go through setZoom() and pan(), which
 * clamp that point so that the frame stays filled and then repaint. sourceRect() derives the
 * framed part from the same state.
 */
#include "shared/avatar_crop_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

namespace zumbel {

// centre_ is computed from image_, not from the moved-from parameter, so image_ must stay declared
// before it.
AvatarCropView::AvatarCropView(QImage image, QWidget *parent)
    : QWidget(parent), image_(std::move(image)), centre_(image_.width() / 2.0, image_.height() / 2.0)
{
    setObjectName(QStringLiteral("avatarCropView"));
    setMinimumSize(320, 320);
    setCursor(Qt::OpenHandCursor);
}

QRectF AvatarCropView::frame() const
{
    const double side = qMin(width(), height()) - 24;
    return QRectF((width() - side) / 2, (height() - side) / 2, side, side);
}

double AvatarCropView::scale() const
{
    // View pixels per picture pixel.
    const double shorter = qMax(1, qMin(image_.width(), image_.height()));
    return frame().width() / shorter * zoom_;
}

QRectF AvatarCropView::sourceRect() const
{
    // The frame's size cancels out, leaving the picture's shorter side divided by the zoom: 3000 x
    // 2000 at zoom 2 gives 1000, whatever the widget's size.
    const double side = frame().width() / scale();
    return QRectF(centre_.x() - side / 2, centre_.y() - side / 2, side, side);
}

void AvatarCropView::clampCentre()
{
    const double half = frame().width() / scale() / 2;
    // For 3000 x 2000 at zoom 1, half is 1000: x may run from 1000 to 2000 and y stays at 1000.
    // The qMax keeps a rounding error from putting the upper bound below the lower one.
    centre_.setX(qBound(half, centre_.x(), qMax(half, image_.width() - half)));
    centre_.setY(qBound(half, centre_.y(), qMax(half, image_.height() - half)));
}

void AvatarCropView::setZoom(double zoom)
{
    zoom = qBound(1.0, zoom, 4.0);
    if (qFuzzyCompare(zoom, zoom_))
        return;
    zoom_ = zoom;
    clampCentre();
    update();
    emit zoomChanged(zoom_);
}

void AvatarCropView::pan(QPointF delta)
{
    // Dragging to the right uncovers what lies to the left, hence the minus. At scale 0.5 a drag
    // of 10 view pixels moves the centre by 20 picture pixels.
    centre_ -= delta / scale();
    clampCentre();
    update();
}

void AvatarCropView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::black);
    const QRectF f = frame();
    const double s = scale();
    const QRectF target(f.center().x() - centre_.x() * s, f.center().y() - centre_.y() * s, image_.width() * s,
                        image_.height() * s);
    p.drawImage(target, image_);
    // Dim what falls outside the square frame.
    QPainterPath outside;
    // The path's default odd-even fill leaves the inner rectangle as a hole, so the frame itself
    // is not dimmed.
    outside.addRect(QRectF(rect()));
    outside.addRect(f);
    p.fillPath(outside, QColor(0, 0, 0, 140));
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(f);
}

void AvatarCropView::mousePressEvent(QMouseEvent *event)
{
    lastPos_ = event->position();
    setCursor(Qt::ClosedHandCursor);
}

void AvatarCropView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    pan(event->position() - lastPos_);
    lastPos_ = event->position();
}

void AvatarCropView::wheelEvent(QWheelEvent *event)
{
    setZoom(zoom_ * (event->angleDelta().y() > 0 ? 1.1 : 1 / 1.1));
}

void AvatarCropView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    clampCentre();
}

} // namespace zumbel

#include "moc_avatar_crop_view.cpp"
