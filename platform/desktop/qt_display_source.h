// Displays from QGuiApplication's screens; the visible area is the screen's
// available geometry.
#pragma once

#include "platform/desktop/display_source.h"

class QScreen;

namespace zumbel::platform::desktop {

class QtDisplaySource : public DisplaySource {
public:
    DisplayInfo primaryDisplay() const override;
    std::vector<DisplayInfo> displays() const override;
    QPointF cursorPosition() const override;

    static DisplayInfo fromScreen(const QScreen &screen);
};

} // namespace zumbel::platform::desktop
