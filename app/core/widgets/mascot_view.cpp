/*
 * Renders an SVG resource into a fixed square widget, centred and multiplied by a scale that
 * setScale() stores before asking for a repaint.
 */
#include "app/core/widgets/mascot_view.h"

#include <QPainter>
#include <QSvgRenderer>

namespace zumbel {

MascotView::MascotView(int size, QWidget *parent)
    : QWidget(parent), renderer_(new QSvgRenderer(QStringLiteral(":/zumbel/images/mascot.svg"), this))
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
}

void MascotView::setScale(qreal scale)
{
    scale_ = scale;
    update();
}

void MascotView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF size = QSizeF(width(), height()) * scale_;
    // At size 100, scale 0.5 draws 50 wide from offset 25.
    const QRectF target((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
    renderer_->render(&painter, target);
}

} // namespace zumbel
