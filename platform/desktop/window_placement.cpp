/*
 * Plain geometry on display descriptions, without asking the system: one function finds a display
 * by point, using the rectangle another one builds, and the third centres a window.
 */
#include "platform/desktop/window_placement.h"

namespace zumbel::platform::desktop {

QRectF displayLookupRect(const DisplayInfo &display)
{
    return QRectF(display.visiblePosition.value_or(QPointF(0, 0)), display.size);
}

DisplayInfo displayUnderPoint(const std::vector<DisplayInfo> &displays, const DisplayInfo &primary, QPointF point)
{
    for (const DisplayInfo &display : displays) {
        const QRectF rect = displayLookupRect(display);
        // Right and bottom edges belong to the next display.
        if (point.x() >= rect.left() && point.x() < rect.left() + rect.width() && point.y() >= rect.top() &&
            point.y() < rect.top() + rect.height())
            return display;
    }
    return primary;
}

QPointF centredPosition(const DisplayInfo &display, QSizeF windowSize)
{
    const QSizeF area = display.visibleSize.value_or(display.size);
    const QPointF origin = display.visiblePosition.value_or(QPointF(0, 0));
    // An 800 × 600 window on a 1920 × 1040 area at (0, 40) lands at (560, 260); a larger window
    // starts before the area's origin.
    return QPointF(origin.x() + area.width() / 2 - windowSize.width() / 2,
                   origin.y() + area.height() / 2 - windowSize.height() / 2);
}

} // namespace zumbel::platform::desktop
