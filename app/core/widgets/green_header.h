// The green gradient behind the tops of the home and profile pages: square
// at the top, rounded at the two lower corners.
#pragma once

#include <QRectF>

class QPainter;

namespace zumbel {

void paintGreenHeader(QPainter &painter, const QRectF &rect, qreal cornerRadius);

} // namespace zumbel
