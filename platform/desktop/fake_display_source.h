// Displays and a cursor position set by tests.
#pragma once

#include "platform/desktop/display_source.h"

namespace zumbel::platform::desktop {

class FakeDisplaySource : public DisplaySource {
public:
    // Starts with no displays, so primaryDisplay() throws until setDisplays() supplies some.
    FakeDisplaySource() = default;
    FakeDisplaySource(std::vector<DisplayInfo> displays, size_t primaryIndex, QPointF cursor);

    DisplayInfo primaryDisplay() const override;
    std::vector<DisplayInfo> displays() const override { return displays_; }
    QPointF cursorPosition() const override { return cursor_; }

    // Replaces the list and the index together. Leaving out primaryIndex makes the first display
    // primary, whichever was before; the cursor stays as it was.
    void setDisplays(std::vector<DisplayInfo> displays, size_t primaryIndex = 0);
    void setCursorPosition(QPointF cursor) { cursor_ = cursor; }

private:
    std::vector<DisplayInfo> displays_;
    size_t primary_ = 0;
    QPointF cursor_;
};

} // namespace zumbel::platform::desktop
