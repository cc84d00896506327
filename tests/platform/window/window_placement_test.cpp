// Centring a window on the display under the cursor, with fake displays.
#include "platform/desktop/fake_display_source.h"
#include "platform/desktop/window_placement.h"

#include <gtest/gtest.h>

using namespace zumbel::platform::desktop;

namespace {

DisplayInfo display(const QString &name, QSizeF size, std::optional<QPointF> visiblePosition,
                    std::optional<QSizeF> visibleSize)
{
    return DisplayInfo{name, size, visiblePosition, visibleSize};
}

// Primary 1920x1080 with a 40 px task bar at the bottom; a shorter 1280x720
// display to its right; a display that reports no visible area far right.
const DisplayInfo kPrimary = display("primary", {1920, 1080}, QPointF(0, 0), QSizeF(1920, 1040));
const DisplayInfo kSecondary = display("secondary", {1280, 720}, QPointF(1920, 0), QSizeF(1280, 690));
const DisplayInfo kBare = display("bare", {1600, 900}, std::nullopt, std::nullopt);
const DisplayInfo kLeft = display("left", {1024, 768}, QPointF(-1024, 100), QSizeF(1024, 768));

} // namespace

TEST(WindowPlacement, CentresOnTheDisplayUnderTheCursor)
{
    struct Case {
        const char *what;
        QPointF cursor;
        QString expectedDisplay;
        QPointF expectedPosition; // for a 1280x820 window
    };
    const std::vector<Case> cases = {
        {"cursor on the primary", {100, 100}, "primary", {320, 110}},
        {"cursor on the secondary", {2000, 300}, "secondary", {1920 + 640 - 640, 345 - 410}},
        {"cursor in the gap below the shorter display", {2000, 900}, "primary", {320, 110}},
        {"cursor on a display left of the primary", {-500, 500}, "left", {-1024 + 512 - 640, 100 + 384 - 410}},
        {"left edge belongs to the display", {1920, 0}, "secondary", {1920, -65}},
        {"right edge belongs to the next one", {1919.5, 10}, "primary", {320, 110}},
        {"bottom edge is outside", {2000, 720}, "primary", {320, 110}},
        {"outside every display", {-5000, -5000}, "primary", {320, 110}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const FakeDisplaySource source({kPrimary, kSecondary, kLeft}, 0, c.cursor);
        const DisplayInfo target = displayUnderPoint(source.displays(), source.primaryDisplay(),
                                                     source.cursorPosition());
        EXPECT_EQ(target.name, c.expectedDisplay);
        EXPECT_EQ(centredPosition(target, QSizeF(1280, 820)), c.expectedPosition);
    }
}

TEST(WindowPlacement, DisplayWithoutAVisibleAreaUsesItsFullSizeFromTheOrigin)
{
    // The lookup rectangle of such a display starts at (0, 0) too.
    const std::vector<DisplayInfo> displays = {kBare};
    const DisplayInfo target = displayUnderPoint(displays, kPrimary, QPointF(10, 10));
    EXPECT_EQ(target.name, "bare");
    EXPECT_EQ(centredPosition(target, QSizeF(1280, 820)), QPointF(160, 40));
    EXPECT_EQ(displayLookupRect(kBare), QRectF(0, 0, 1600, 900));
}

TEST(WindowPlacement, LookupUsesTheVisiblePositionWithTheFullSize)
{
    // Visible area starts 30 px down (a task bar at the top): the lookup
    // rectangle reaches 30 px below the display's real bottom.
    const DisplayInfo topBar = display("topBar", {1000, 800}, QPointF(0, 30), QSizeF(1000, 770));
    const DisplayInfo other = display("other", {1000, 800}, QPointF(0, 800), QSizeF(1000, 800));
    const std::vector<DisplayInfo> displays = {topBar, other};
    EXPECT_EQ(displayUnderPoint(displays, other, QPointF(10, 820)).name, "topBar");
    EXPECT_EQ(displayUnderPoint(displays, topBar, QPointF(10, 10)).name, "topBar"); // via primary
    EXPECT_EQ(centredPosition(topBar, QSizeF(200, 100)), QPointF(400, 30 + 385 - 50));
}

TEST(WindowPlacement, FakeSourceWithoutDisplaysHasNoPrimary)
{
    const FakeDisplaySource source;
    EXPECT_ANY_THROW(source.primaryDisplay());
}
