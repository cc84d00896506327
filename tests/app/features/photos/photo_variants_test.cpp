// Per-child copies on pixels: which boxes are blurred in whose copy, the box
// conversion, and the blocks the copies carry.
#include "app/features/photos/photo_variants.h"
#include "platform/image/gaussian_blur.h"
#include "tests/platform/image/photo_samples.h"

#include <gtest/gtest.h>

namespace zumbel {
namespace {

using platform::image::blurRegion;
using platform::image::DecodedImage;

QRect rectOf(const PixelBox &box)
{
    return QRect(box.x, box.y, box.width, box.height);
}

// Black and white squares: any blur shows.
QImage checkerboard(int width, int height)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, ((x / 3 + y / 3) % 2) ? Qt::white : Qt::black);
    return image;
}

TEST(PhotoVariantsTest, BoxesConvertRoundedHalfAwayFromZeroAndClamped)
{
    struct Case {
        const char *what;
        FaceBox box;
        int width, height;
        PixelBox expected;
    } cases[] = {
        {"a quarter of 1002 is 250.5", {0.25, 0.5, 0.75, 1.0}, 1002, 800, {251, 400, 501, 400}},
        {"beyond the right edge", {1.0, 0.0, 1.0, 0.1}, 1000, 100, {999, 0, 1, 10}},
        {"beyond the bottom edge", {0.0, 1.0, 0.2, 1.0}, 50, 640, {0, 639, 10, 1}},
        {"zero size inside", {0.5, 0.5, 0.5, 0.7}, 100, 100, {50, 50, 0, 20}},
        {"the whole picture", {0.0, 0.0, 1.0, 1.0}, 33, 17, {0, 0, 33, 17}},
        {"past both ends", {-0.2, -1.0, 1.5, 2.0}, 10, 10, {0, 0, 10, 10}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(toPixelBox(c.box, c.width, c.height), c.expected) << c.what;
}

TEST(PhotoVariantsTest, PixelBoxesFollowTheOrientationAndTheBoxesOrder)
{
    FaceBoxes boxes;
    boxes.set("b", {0.0, 0.0, 0.5, 0.25});
    boxes.set("a", {0.5, 0.5, 1.0, 1.0});
    boxes.set("b", {0.0, 0.0, 0.5, 0.5}); // redrawn: keeps its place
    DecodedImage image{QImage(200, 100, QImage::Format_RGBA8888), {}, 1};
    EXPECT_EQ(pixelBoxes(boxes, image), (PixelBoxes{{"b", {0, 0, 100, 50}}, {"a", {100, 50, 100, 50}}}));
    // Stored 200 × 100, shown turned a quarter clockwise (100 × 200): the upright
    // top-left quarter is the stored bottom-left.
    image.orientation = 6;
    EXPECT_EQ(pixelBoxes(boxes, image), (PixelBoxes{{"b", {0, 50, 100, 50}}, {"a", {100, 0, 100, 50}}}));
    boxes.remove("b");
    boxes.set("b", {0.0, 0.0, 0.5, 0.5});
    EXPECT_EQ(boxes.entries().first().first, "a") << "removed and redrawn goes to the end";
}

TEST(PhotoVariantsTest, EachCopyBlursEveryOtherBoxOnTheCopySoFar)
{
    // Gradients: a second blur of a blurred area still changes it.
    const QImage source = samples::photoLikeImage(160, 120);
    // B and C overlap; A reaches into B.
    const PixelBoxes boxes{{"A", {10, 10, 40, 40}}, {"B", {40, 30, 50, 40}}, {"C", {70, 50, 60, 50}}};
    const QRect a = rectOf(boxes[0].second), b = rectOf(boxes[1].second), c = rectOf(boxes[2].second);

    for (const auto &[owner, ownBox] : boxes) {
        SCOPED_TRACE(owner.toStdString());
        QImage copy = source.copy();
        blurOtherBoxes(copy, boxes, owner);
        QImage expected = source.copy();
        for (const auto &[other, box] : boxes)
            if (other != owner)
                blurRegion(expected, rectOf(box));
        EXPECT_EQ(copy, expected);
        // The owner's box is untouched wherever no other box covers it.
        QRect others;
        for (const auto &[other, box] : boxes)
            if (other != owner)
                others |= rectOf(box);
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x) {
                bool covered = false;
                for (const auto &[other, box] : boxes)
                    covered = covered || (other != owner && rectOf(box).contains(x, y));
                if (!covered) {
                    ASSERT_EQ(copy.pixel(x, y), source.pixel(x, y)) << x << "," << y;
                }
            }
    }
    // In A's copy the overlap of B and C was blurred twice: unlike blurring C alone over B's result.
    QImage onlyOnce = source.copy();
    blurRegion(onlyOnce, b);
    QImage twice = onlyOnce.copy();
    blurRegion(twice, c);
    QImage aCopy = source.copy();
    blurOtherBoxes(aCopy, boxes, "A");
    const QRect overlap = b.intersected(c);
    ASSERT_FALSE(overlap.isEmpty());
    EXPECT_EQ(aCopy.copy(overlap), twice.copy(overlap));
    EXPECT_NE(aCopy.copy(overlap), onlyOnce.copy(overlap));
    // In B's copy the part of B inside A is blurred with A.
    QImage bCopy = source.copy();
    blurOtherBoxes(bCopy, boxes, "B");
    const QRect shared = a.intersected(b);
    EXPECT_NE(bCopy.copy(shared), source.copy(shared));
}

TEST(PhotoVariantsTest, EmptyBoxesAreNotBlurredAndCopiesCarryTheBlocks)
{
    const QImage source = checkerboard(60, 40);
    const PixelBoxes boxes{{"A", {0, 0, 10, 10}}, {"B", {30, 10, 0, 20}}, {"C", {30, 10, 20, 0}}};
    QImage copy = source.copy();
    blurOtherBoxes(copy, boxes, "A");
    EXPECT_EQ(copy, source);

    const QByteArray jpeg = samples::photoJpeg(source, 3);
    const auto decoded = platform::image::decodeImage(jpeg);
    ASSERT_TRUE(decoded);
    const QByteArray variant = makeVariant(*decoded, boxes, "B");
    ASSERT_TRUE(variant.startsWith("\xFF\xD8\xFF"));
    const auto reread = platform::image::decodeImage(variant);
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->orientation, 3);
    ASSERT_EQ(reread->markers.size(), 2);
    EXPECT_EQ(reread->markers[0].data, samples::exifBlock(3));
    EXPECT_EQ(reread->markers[1].data, samples::iccBlock());
    EXPECT_EQ(decoded->image.size(), reread->image.size());
}

} // namespace
} // namespace zumbel
