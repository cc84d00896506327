// Where a window goes: the display under a point, and the position that
// centres a window on a display's visible area.
#pragma once

#include "platform/desktop/display_info.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <vector>

namespace zumbel::platform::desktop {

// The rectangle a display covers for the lookup: its visible position (or
// (0, 0) when unknown) with the display's full size.
QRectF displayLookupRect(const DisplayInfo &display);

// The first display (in the given order) whose lookup rectangle contains point,
// where left <= x < right and top <= y < bottom; primary when none does.
DisplayInfo displayUnderPoint(const std::vector<DisplayInfo> &displays, const DisplayInfo &primary, QPointF point);

// (X + W / 2 - w / 2, Y + H / 2 - h / 2) over the display's visible area, or
// its full size from (0, 0) when no visible area is known.
QPointF centredPosition(const DisplayInfo &display, QSizeF windowSize);

} // namespace zumbel::platform::desktop
