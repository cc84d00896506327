// Per-child copies: which boxes are blurred in whose copy, the box conversion,
// which photos give their copies from blocks, how much of a face the blur
// leaves (from pixels and from blocks), and what the copies carry.
#include "app/features/photos/photo_variants.h"
#include "platform/image/gaussian_blur.h"
#include "platform/image/photo_preparation.h"
#include "tests/platform/image/photo_samples.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QPainter>

#include <cmath>
#include <vector>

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

TEST(PhotoVariantsTest, PixelBoxesKeepTheBoxesOrder)
{
    FaceBoxes boxes;
    boxes.set("b", {0.0, 0.0, 0.5, 0.25});
    boxes.set("a", {0.5, 0.5, 1.0, 1.0});
    boxes.set("b", {0.0, 0.0, 0.5, 0.5}); // redrawn: keeps its place
    const QImage image(200, 100, QImage::Format_RGBA8888);
    EXPECT_EQ(pixelBoxes(boxes, image), (PixelBoxes{{"b", {0, 0, 100, 50}}, {"a", {100, 50, 100, 50}}}));
    boxes.remove("b");
    boxes.set("b", {0.0, 0.0, 0.5, 0.5});
    EXPECT_EQ(boxes.entries().first().first, "a") << "removed and redrawn goes to the end";
}

TEST(PhotoVariantsTest, BlurGrowsWithTheFaceAndCopiesNeedEveryOtherChildBoxed)
{
    EXPECT_EQ(blurRadiusFor({0, 0, 40, 60}), 20);
    EXPECT_EQ(blurRadiusFor({0, 0, 106, 100}), 20);
    EXPECT_EQ(blurRadiusFor({0, 0, 180, 192}), 36); // sigma 24: an eighth of 192
    EXPECT_EQ(blurRadiusFor({0, 0, 1200, 300}), 225);

    FaceBoxes boxes;
    boxes.set("A", {0.1, 0.1, 0.2, 0.2});
    boxes.set("B", {0.5, 0.5, 0.6, 0.6});
    EXPECT_TRUE(hidesEveryOtherChild(boxes, {"A", "B"}, "A"));
    EXPECT_FALSE(hidesEveryOtherChild(boxes, {"A", "B", "C"}, "A")) << "C would show unblurred";
    EXPECT_FALSE(hidesEveryOtherChild(boxes, {"A", "B", "C"}, "B"));
    EXPECT_TRUE(hidesEveryOtherChild(boxes, {"A", "C"}, "C")) << "C's own copy blurs A";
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
                blurRegion(expected, rectOf(box), blurRadiusFor(box));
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

TEST(PhotoVariantsTest, EmptyBoxesAreNotBlurredAndCopiesCarryNoMetadata)
{
    const QImage source = checkerboard(60, 40);
    const PixelBoxes boxes{{"A", {0, 0, 10, 10}}, {"B", {30, 10, 0, 20}}, {"C", {30, 10, 20, 0}}};
    QImage copy = source.copy();
    blurOtherBoxes(copy, boxes, "A");
    EXPECT_EQ(copy, source);

    // A phone photo with a preview, GPS and a maker note, stored turned a
    // quarter (copies from pixels) or upright (copies from its blocks).
    for (const int orientation : {6, 1}) {
        SCOPED_TRACE(orientation);
        const QByteArray jpeg = samples::photoJpeg(source, orientation);
        const auto decoded = readVariantSource(jpeg);
        ASSERT_TRUE(decoded);
        ASSERT_EQ(std::holds_alternative<platform::image::JpegBlocks>(decoded->picture), orientation == 1);
        const QByteArray variant = makeVariant(*decoded, boxes, "B");
        EXPECT_EQ(samples::segmentMarkers(variant), (QList<int>{0xE0, 0xE2})) << "JFIF and the ICC profile only";
        EXPECT_FALSE(variant.contains(samples::previewOf(source)));
        EXPECT_FALSE(variant.contains(samples::kMakerNoteText));
        EXPECT_FALSE(variant.contains(samples::kXmpGpsText));
        const auto reread = platform::image::decodeImage(variant);
        ASSERT_TRUE(reread);
        EXPECT_EQ(reread->image.size(), orientation == 1 ? QSize(60, 40) : QSize(40, 60)) << "upright pixels";
        EXPECT_EQ(reread->iccProfile, platform::image::decodeImage(jpeg)->iccProfile);
        if (orientation == 1) {
            const auto blocks = platform::image::readJpegBlocks(makeVariant(*decoded, boxes, "A"));
            ASSERT_TRUE(blocks);
            for (size_t c = 0; c < blocks->components.size(); ++c)
                EXPECT_EQ(blocks->components[c].coefficients,
                          std::get<platform::image::JpegBlocks>(decoded->picture).components[c].coefficients)
                    << "A's copy: the empty boxes change no block";
        }
    }
}

// The photos the picker prepares (upright, within the bound, no EXIF turn)
// give their copies from blocks; anything to turn, scale or of another
// colour model from pixels, upright and fitted.
TEST(PhotoVariantsTest, SourcesAreBlocksOnlyWhereNothingIsTurnedOrScaled)
{
    const QImage photo = samples::photoLikeImage(1600, 1200);
    const QByteArray phone = samples::photoJpeg(photo, 1);
    const QByteArray picked = platform::image::preparePhoto(phone, kPhotoBound, 70)->bytes;
    QByteArray grey;
    {
        QBuffer buffer(&grey);
        buffer.open(QIODevice::WriteOnly);
        photo.convertToFormat(QImage::Format_Grayscale8).save(&buffer, "JPEG");
    }
    const QImage small = photo.scaled(400, 300);
    struct Case {
        const char *what;
        QByteArray bytes;
        bool blocks;
        QSize size;
    } cases[] = {
        {"a picked photo as prepared", picked, true, {1200, 900}},
        {"an upright phone photo within the bound", samples::photoJpeg(small, 1), true, {400, 300}},
        {"a phone photo turned a quarter", samples::photoJpeg(small, 6), false, {300, 400}},
        {"a phone photo larger than the bound", phone, false, {1200, 900}},
        {"a grey photo", grey, false, {1200, 900}},
    };
    for (const Case &c : cases) {
        const std::optional<VariantSource> source = readVariantSource(c.bytes);
        ASSERT_TRUE(source) << c.what;
        EXPECT_EQ(std::holds_alternative<platform::image::JpegBlocks>(source->picture), c.blocks) << c.what;
        EXPECT_EQ(source->size(), c.size) << c.what;
    }
    EXPECT_FALSE(readVariantSource("no picture here"));
}

// Fills `box` of `image` with a face-sized pattern: fine stripes, a
// checkerboard of a few pixels, or lines of text the size of eyes and brows.
enum class Pattern { Stripes, Checkerboard, Text };

void paintPattern(QImage &image, const QRect &box, Pattern pattern)
{
    QPainter painter(&image);
    painter.setClipRect(box);
    painter.fillRect(box, Qt::white);
    const int side = box.width();
    switch (pattern) {
    case Pattern::Stripes:
        for (int x = box.left(); x <= box.right(); x += std::max(2, side / 12))
            painter.fillRect(QRect(x, box.top(), std::max(1, side / 24), box.height()), Qt::black);
        break;
    case Pattern::Checkerboard: {
        const int cell = std::max(2, side / 150); // 4 px at 600
        for (int y = 0; y < box.height(); y += cell)
            for (int x = (y / cell) % 2 ? cell : 0; x < box.width(); x += 2 * cell)
                painter.fillRect(QRect(box.left() + x, box.top() + y, cell, cell), Qt::black);
        break;
    }
    case Pattern::Text: {
        QFont font;
        font.setPixelSize(std::max(6, side / 8));
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::black);
        const int line = std::max(7, side / 6);
        for (int y = box.top() + line; y < box.bottom() + line; y += line)
            painter.drawText(box.left(), y, QStringLiteral("Ann 08 Ben Wy Cleo 42 Ann 08"));
        break;
    }
    }
}

// Face detail in `box`: the grey level minus its Gaussian mean at sigma a
// sixteenth of the box's longer side (mirrored at the box's edges), as RMS.
// That keeps what is finer than about a third of the face (eyes, brows,
// mouth, glasses, hairline) and leaves out the face's overall colour and
// shape, which no blur of the box removes.
double faceDetail(const QImage &image, const QRect &box)
{
    const int w = box.width(), h = box.height();
    const double sigma = std::max(w, h) / 16.0;
    const int reach = int(std::ceil(3 * sigma));
    std::vector<double> kernel(size_t(2 * reach + 1));
    double sum = 0;
    for (int i = -reach; i <= reach; ++i)
        sum += kernel[size_t(i + reach)] = std::exp(-double(i) * i / (2 * sigma * sigma));
    for (double &k : kernel)
        k /= sum;
    const auto mirror = [](int i, int n) {
        while (i < 0 || i >= n)
            i = i < 0 ? -i - 1 : 2 * n - i - 1;
        return i;
    };
    std::vector<double> grey(size_t(w) * h), across(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            grey[size_t(y) * w + x] = qGray(image.pixel(box.left() + x, box.top() + y));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double mean = 0;
            for (int i = -reach; i <= reach; ++i)
                mean += kernel[size_t(i + reach)] * grey[size_t(y) * w + mirror(x + i, w)];
            across[size_t(y) * w + x] = mean;
        }
    double energy = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double mean = 0;
            for (int i = -reach; i <= reach; ++i)
                mean += kernel[size_t(i + reach)] * across[size_t(mirror(y + i, h)) * w + x];
            const double detail = grey[size_t(y) * w + x] - mean;
            energy += detail * detail;
        }
    return std::sqrt(energy / (double(w) * h));
}

// The privacy check. A face-sized pattern in one child's box, another child's
// box beside it; in the other child's copy the pattern's face detail is
// measured against the detail it had in the photo. At most 5 % may remain:
// for these black-and-white patterns that is a few grey levels, and for the
// contrast of a real face (some 60 levels between skin, eyes and brows) about
// 3 levels, as much as JPEG's own noise: nothing left to see or to sharpen
// back. (Before the blur grew with the box, a 600 px box kept half of it.)
// The owner's own copy keeps the pattern, so the measure does see it.
TEST(PhotoVariantsTest, BlurLeavesNoFaceDetailAtAnySize)
{
    struct Size {
        const char *what;
        QSize photo;
        int side;
    } sizes[] = {
        {"600 px box in a 4000 × 3000 photo", {4000, 3000}, 600},
        {"100 px box in a 4000 × 3000 photo", {4000, 3000}, 100},
        {"600 px box in a 1200 × 900 photo", {1200, 900}, 600},
        {"100 px box in a 1200 × 900 photo", {1200, 900}, 100},
    };
    for (const Size &size : sizes) {
        const QImage background = samples::photoLikeImage(size.photo.width(), size.photo.height());
        const QRect face(size.photo.width() / 4, size.photo.height() / 5, size.side, size.side);
        const QRect other(size.photo.width() / 2 + 20, size.photo.height() / 5, size.side, size.side);
        FaceBoxes boxes;
        const auto fraction = [&](const QRect &r) {
            return FaceBox{double(r.left()) / size.photo.width(), double(r.top()) / size.photo.height(),
                           double(r.right() + 1) / size.photo.width(), double(r.bottom() + 1) / size.photo.height()};
        };
        boxes.set("face", fraction(face));
        boxes.set("other", fraction(other));
        for (Pattern pattern : {Pattern::Stripes, Pattern::Checkerboard, Pattern::Text}) {
            SCOPED_TRACE(testing::Message() << size.what << ", pattern " << int(pattern));
            QImage photo = background.copy();
            paintPattern(photo, face, pattern);
            const double before = faceDetail(photo, face);
            ASSERT_GT(before, 40);
            // The copies from pixels, from the photo as the camera stored it (blocks
            // where it needs no scaling) and from the photo as the picker prepares it.
            const QByteArray jpeg = samples::photoJpeg(photo, 1);
            const auto decoded = platform::image::decodeImage(jpeg, kPhotoBound);
            const auto read = readVariantSource(jpeg);
            const auto picked = readVariantSource(platform::image::preparePhoto(jpeg, kPhotoBound, 70)->bytes);
            ASSERT_TRUE(decoded && read && picked);
            ASSERT_TRUE(std::holds_alternative<platform::image::JpegBlocks>(picked->picture));
            for (const VariantSource &source : {VariantSource{*decoded}, *read, *picked}) {
                const PixelBoxes pixels = pixelBoxes(boxes, source.size());
                const QRect box = rectOf(pixels[0].second);
                const auto blurred = platform::image::decodeImage(makeVariant(source, pixels, "other"));
                const auto own = platform::image::decodeImage(makeVariant(source, pixels, "face"));
                ASSERT_TRUE(blurred && own);
                EXPECT_LT(faceDetail(blurred->image, box) / before, 0.05)
                    << "detail left in the blurred box, from blocks: "
                    << std::holds_alternative<platform::image::JpegBlocks>(source.picture);
                if (source.size() == size.photo && size.side >= 150) {
                    EXPECT_GT(faceDetail(own->image, box) / before, 0.3) << "the owner's copy keeps it";
                }
            }
        }
    }
}

} // namespace
} // namespace zumbel
