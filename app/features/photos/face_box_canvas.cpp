/*
 * Shows the photo with its boxes and turns left-button drags into calls on the shared editor
 * state. Mouse positions are moved into the photo's own coordinates before they reach the state,
 * and painting shifts the painter by the same offset, so both agree on where a box is. Boxes are
 * kept as fractions and scaled at each paint, so they follow the photo when the widget is resized.
 */
#include "app/features/photos/face_box_canvas.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

namespace zumbel {

// Expects the painter's origin at the photo's top left corner; save() and restore() keep pen,
// brush and font changes from the caller.
void paintFaceBoxes(QPainter &painter, const FaceBoxEditorState &state, QSizeF area)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QFont labelFont = painter.font();
    labelFont.setBold(true);
    labelFont.setPointSizeF(12);
    const QFontMetricsF metrics(labelFont);
    for (const auto &[childId, box] : state.boxes().entries()) {
        const QColor color = state.colorFor(childId);
        const QRectF rect = FaceBoxEditorState::denormalizeRect(box, area);
        QColor fill = color;
        fill.setAlphaF(0.15f);
        painter.fillRect(rect, fill);
        painter.setPen(QPen(color, 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect);
        const QString label = u' ' + state.nameFor(childId) + u' ';
        const QRectF labelRect(rect.left(), rect.top() - 2 - metrics.height(), metrics.horizontalAdvance(label),
                               metrics.height());
        painter.fillRect(labelRect, color);
        painter.setFont(labelFont);
        painter.setPen(Qt::white);
        painter.drawText(labelRect, Qt::AlignCenter, label);
    }
    // The drag is already in area coordinates, so unlike the stored boxes it isn't scaled.
    if (const auto drag = state.dragRect(); drag && state.activeChild()) {
        painter.setPen(QPen(state.colorFor(*state.activeChild()), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(*drag);
    }
    painter.restore();
}

FaceBoxCanvas::FaceBoxCanvas(FaceBoxEditorState &state, QWidget *parent) : QWidget(parent), state_(&state)
{
    setObjectName(QStringLiteral("faceBoxCanvas"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void FaceBoxCanvas::setImage(QImage image)
{
    image_ = std::move(image);
    update();
}

QRectF FaceBoxCanvas::area() const
{
    if (image_.isNull() || image_.height() == 0)
        return QRectF(rect());
    // A 400 × 300 photo in an 800 × 800 widget is fitted to 800 × 600 and placed at (0, 100).
    const QSizeF fitted = QSizeF(image_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

QPointF FaceBoxCanvas::inArea(QPointF position) const
{
    return position - area().topLeft();
}

void FaceBoxCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF where = area();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(where, image_);
    painter.translate(where.topLeft());
    paintFaceBoxes(painter, *state_, where.size());
}

void FaceBoxCanvas::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    state_->panStart(inArea(event->position()));
    update();
}

void FaceBoxCanvas::mouseMoveEvent(QMouseEvent *event)
{
    state_->panUpdate(inArea(event->position()));
    update();
}

void FaceBoxCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Takes in the release point, which may differ from the last move, before the drag is stored.
    state_->panUpdate(inArea(event->position()));
    // The size must be that of area(), as painting scales the fractions back by it.
    state_->panEnd(area().size());
    update();
    emit boxesChanged();
}

} // namespace zumbel

#include "moc_face_box_canvas.cpp"
