// One display as the window placement sees it, in logical pixels.
#pragma once

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <optional>

namespace zumbel::platform::desktop {

struct DisplayInfo {
    QString name;
    // Full size of the display.
    QSizeF size;
    // The part not covered by task bars, where known.
    std::optional<QPointF> visiblePosition;
    std::optional<QSizeF> visibleSize;
    qreal scaleFactor = 1.0;
};

} // namespace zumbel::platform::desktop
