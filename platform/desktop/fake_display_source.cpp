/*
 * Answers display queries from a stored list, index and cursor. The index is checked when the
 * primary display is asked for, not when it is set.
 */
#include "platform/desktop/fake_display_source.h"

#include "platform/desktop/window_error.h"

namespace zumbel::platform::desktop {

FakeDisplaySource::FakeDisplaySource(std::vector<DisplayInfo> displays, size_t primaryIndex, QPointF cursor)
    : displays_(std::move(displays)), primary_(primaryIndex), cursor_(cursor)
{
}

DisplayInfo FakeDisplaySource::primaryDisplay() const
{
    // An empty list fails here too, since index 0 is not below size 0.
    if (primary_ >= displays_.size())
        throw WindowError(QStringLiteral("No primary display"));
    return displays_[primary_];
}

void FakeDisplaySource::setDisplays(std::vector<DisplayInfo> displays, size_t primaryIndex)
{
    displays_ = std::move(displays);
    primary_ = primaryIndex;
}

} // namespace zumbel::platform::desktop
