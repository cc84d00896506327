/*
 * Builds a closed outline with square top corners and curved lower ones, and fills it with a green
 * gradient running from top left to bottom right.
 */
#include "app/core/widgets/green_header.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace zumbel {

void paintGreenHeader(QPainter &painter, const QRectF &r, qreal cornerRadius)
{
    QLinearGradient gradient(r.topLeft(), r.bottomRight());
    gradient.setColorAt(0, QColor(0x9D, 0xC4, 0x9C));
    gradient.setColorAt(1, QColor(0x6F, 0xA0, 0x6E));
    QPainterPath path;
    path.moveTo(r.topLeft());
    path.lineTo(r.topRight());
    path.lineTo(r.right(), r.bottom() - cornerRadius);
    // With a bottom right of (100, 80) and radius 20, this curve runs from (100, 60) to (80, 80).
    path.quadTo(r.right(), r.bottom(), r.right() - cornerRadius, r.bottom());
    path.lineTo(r.left() + cornerRadius, r.bottom());
    path.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - cornerRadius);
    path.closeSubpath();
    painter.fillPath(path, gradient);
}

} // namespace zumbel
