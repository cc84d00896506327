// Per-child copies: which boxes are blurred in whose copy, the box conversion,
// the blocks every photo's copies are made from, how much of a face the blur
// leaves (from pixels and from blocks), and what the copies carry.
#include "app/features/photos/photo_variants.h"
#include "platform/image/gaussian_blur.h"
#include "platform/image/photo_preparation.h"
#include "tests/platform/image/photo_samples.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>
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
    // quarter (its picture encoded again) or upright (its own blocks).
    for (const int orientation : {6, 1}) {
        SCOPED_TRACE(orientation);
        const QByteArray jpeg = samples::photoJpeg(source, orientation);
        const auto decoded = readVariantSource(jpeg);
        ASSERT_TRUE(decoded);
        ASSERT_TRUE(std::holds_alternative<platform::image::JpegBlocks>(decoded->picture));
        for (const QByteArray &variant :
             {makeVariant(*decoded, boxes, "B"),
              makeVariant(DecodedImage{*platform::image::decodeImage(jpeg, kPhotoBound)}, boxes, "B")}) {
            EXPECT_EQ(samples::segmentMarkers(variant), (QList<int>{0xE0, 0xE2})) << "JFIF and the ICC profile only";
            EXPECT_FALSE(variant.contains(samples::previewOf(source)));
            EXPECT_FALSE(variant.contains(samples::kMakerNoteText));
            EXPECT_FALSE(variant.contains(samples::kXmpGpsText));
            const auto reread = platform::image::decodeImage(variant);
            ASSERT_TRUE(reread);
            EXPECT_EQ(reread->image.size(), orientation == 1 ? QSize(60, 40) : QSize(40, 60)) << "upright pixels";
            EXPECT_EQ(reread->iccProfile, platform::image::decodeImage(jpeg)->iccProfile);
        }
        const auto blocks = platform::image::readJpegBlocks(makeVariant(*decoded, boxes, "A"));
        ASSERT_TRUE(blocks);
        for (size_t c = 0; c < blocks->components.size(); ++c)
            EXPECT_EQ(blocks->components[c].coefficients,
                      std::get<platform::image::JpegBlocks>(decoded->picture).components[c].coefficients)
                << "A's copy: the empty boxes change no block";
    }
}

// Mean difference per channel of two same-sized RGBA images over `area`.
double meanDifference(const QImage &a, const QImage &b, const QRect &area)
{
    double sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left() * 4; x < (area.right() + 1) * 4; ++x)
            sum += std::abs(int(a.constScanLine(y)[x]) - int(b.constScanLine(y)[x]));
    return sum / (double(area.width()) * area.height() * 4);
}

// Every photo gives its copies from blocks: the photos the picker prepares
// (upright, within the bound, no EXIF turn) from their own, anything to turn,
// scale or of another colour model from its upright, fitted picture encoded
// once, as a copy from pixels is encoded.
TEST(PhotoVariantsTest, EverySourceIsBlocksOfTheUprightFittedPicture)
{
    const QImage photo = samples::photoLikeImage(1600, 1200);
    const QByteArray phone = samples::photoJpeg(photo, 1);
    const QByteArray picked = platform::image::preparePhoto(phone, kPhotoBound, 70)->bytes;
    QByteArray grey, png;
    {
        QBuffer buffer(&grey);
        buffer.open(QIODevice::WriteOnly);
        photo.convertToFormat(QImage::Format_Grayscale8).save(&buffer, "JPEG");
    }
    const QImage small = photo.scaled(400, 300);
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        small.save(&buffer, "PNG");
    }
    struct Case {
        const char *what;
        QByteArray bytes;
        bool ownBlocks;
        QSize size;
    } cases[] = {
        {"a picked photo as prepared", picked, true, {1200, 900}},
        {"an upright phone photo within the bound", samples::photoJpeg(small, 1), true, {400, 300}},
        {"a phone photo turned a quarter", samples::photoJpeg(small, 6), false, {300, 400}},
        {"a phone photo mirrored", samples::photoJpeg(small, 2), false, {400, 300}},
        {"a phone photo larger than the bound", phone, false, {1200, 900}},
        {"a phone photo larger than the bound, turned", samples::photoJpeg(photo, 8), false, {900, 1200}},
        {"a grey photo", grey, false, {1200, 900}},
        {"a PNG", png, false, {400, 300}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<VariantSource> source = readVariantSource(c.bytes);
        ASSERT_TRUE(source);
        const auto *blocks = std::get_if<platform::image::JpegBlocks>(&source->picture);
        ASSERT_TRUE(blocks);
        EXPECT_EQ(source->size(), c.size);
        if (c.ownBlocks) {
            const auto own = platform::image::readJpegBlocks(c.bytes);
            ASSERT_TRUE(own);
            for (size_t i = 0; i < own->components.size(); ++i)
                EXPECT_EQ(blocks->components[i].coefficients, own->components[i].coefficients) << "kept as they are";
            continue;
        }
        // Upright, fitted, scaled and encoded as a copy from pixels is.
        const auto expected = platform::image::decodeImage(
            makeVariant(DecodedImage{*platform::image::decodeImage(c.bytes, kPhotoBound)}, {}, "A"));
        const auto copy = platform::image::decodeImage(makeVariant(*source, {}, "A"));
        ASSERT_TRUE(expected && copy);
        EXPECT_EQ(copy->image, expected->image);
    }
    EXPECT_FALSE(readVariantSource("no picture here"));
}

// A photo encoded again gives copies that are, outside the units a blurred
// box touches, the very pixels of a copy encoded from pixels (one encode at
// quality 85 of the same picture), and inside the box a blur of it as close.
TEST(PhotoVariantsTest, CopiesFromAnEncodedPictureMatchCopiesFromPixels)
{
    const QByteArray jpeg = samples::photoJpeg(samples::photoLikeImage(1600, 1200), 6);
    const auto decoded = platform::image::decodeImage(jpeg, kPhotoBound);
    const auto source = readVariantSource(jpeg);
    ASSERT_TRUE(decoded && source);
    ASSERT_EQ(source->size(), QSize(900, 1200));
    FaceBoxes boxes;
    boxes.set("A", {0.1, 0.1, 0.3, 0.25});
    boxes.set("B", {0.45, 0.43, 0.81, 0.61});
    boxes.set("C", {0.8, 0.9, 1.0, 1.0}); // on the picture's corner
    const PixelBoxes pixels = pixelBoxes(boxes, source->size());
    const auto &blocks = std::get<platform::image::JpegBlocks>(source->picture);
    const auto fromBlocks = platform::image::decodeImage(makeVariant(*source, pixels, "A"));
    const auto fromPixels = platform::image::decodeImage(makeVariant(*decoded, pixels, "A"));
    ASSERT_TRUE(fromBlocks && fromPixels);
    // The decoder's smooth upsampling of colour reaches a sample (two pixels) across a unit's edge.
    QList<QRect> blurred;
    for (const auto &[id, box] : pixels)
        if (id != "A")
            blurred << platform::image::coveringUnits(blocks, rectOf(box)).adjusted(-2, -2, 2, 2);
    qsizetype outside = 0, differing = 0;
    for (int y = 0; y < 1200; ++y)
        for (int x = 0; x < 900; ++x) {
            if (std::any_of(blurred.begin(), blurred.end(), [&](const QRect &r) { return r.contains(x, y); }))
                continue;
            ++outside;
            differing += fromBlocks->image.pixel(x, y) != fromPixels->image.pixel(x, y);
        }
    EXPECT_GT(outside, 900 * 1200 / 2);
    EXPECT_EQ(differing, 0);
    for (const auto &[id, box] : pixels) {
        if (id == "A")
            continue;
        SCOPED_TRACE(id.toStdString());
        EXPECT_LT(meanDifference(fromBlocks->image, fromPixels->image, rectOf(box)), 1.5);
        EXPECT_GT(meanDifference(fromBlocks->image, decoded->image, rectOf(box)), 3.0) << "blurred";
    }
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
