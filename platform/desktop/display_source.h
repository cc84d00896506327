// The displays and the cursor position: Qt's screens in the program, fixed
// values in tests.
#pragma once

#include "platform/desktop/display_info.h"

#include <QPointF>
#include <vector>

namespace zumbel::platform::desktop {

class DisplaySource {
public:
    virtual ~DisplaySource() = default;

    // Throw WindowError when the platform has no display to answer with.
    virtual DisplayInfo primaryDisplay() const = 0;
    // In the order the platform lists them.
    virtual std::vector<DisplayInfo> displays() const = 0;
    virtual QPointF cursorPosition() const = 0;
};

} // namespace zumbel::platform::desktop
