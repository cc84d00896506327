// Decoding turns a phone's photo upright and keeps only its colour profile;
// what we encode carries no EXIF, XMP or preview image.
#include "platform/image/exif_orientation.h"
#include "platform/image/image_codec.h"
#include "tests/platform/image/photo_samples.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>

#include <cstdlib>

namespace zumbel::platform::image {
namespace {

using samples::exifBlock;
using samples::photoJpeg;
using samples::photoLikeImage;
using samples::segmentMarkers;

QByteArray pngBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QImage readWithQt(const QByteArray &bytes, bool autoTransform = false)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    reader.setAutoTransform(autoTransform);
    return reader.read();
}

// The sample is what a phone writes (Qt finds its orientation through the
// camera's directories); what comes out of decode and encode has the pixels
// upright, the sRGB profile, and nothing else.
TEST(ImageCodecTest, PhonePhotoComesOutUprightWithItsProfileAndNoOtherMetadata)
{
    const QImage stored = photoLikeImage(64, 48);
    const QByteArray source = photoJpeg(stored, 6);
    {
        QBuffer buffer;
        buffer.setData(source);
        QImageReader reader(&buffer);
        ASSERT_EQ(reader.transformation(), QImageIOHandler::TransformationRotate90);
        ASSERT_TRUE(source.contains(samples::previewOf(stored)));
        ASSERT_TRUE(source.contains(samples::kMakerNoteText));
        ASSERT_TRUE(source.contains(samples::kXmpGpsText));
    }

    const auto decoded = decodeImage(source);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->image.size(), QSize(48, 64));
    EXPECT_EQ(decoded->image.format(), QImage::Format_RGBA8888);
    EXPECT_EQ(decoded->iccProfile, QColorSpace(QColorSpace::SRgb).iccProfile());

    const QByteArray again = encodeJpeg(decoded->image, decoded->iccProfile, 85);
    EXPECT_EQ(segmentMarkers(again), (QList<int>{0xE0, 0xE2})) << "JFIF and the ICC profile only";
    EXPECT_FALSE(again.contains(samples::kMakerNoteText));
    EXPECT_FALSE(again.contains(samples::kXmpGpsText));
    EXPECT_FALSE(again.contains("PhoneMaker"));
    QBuffer buffer;
    buffer.setData(again);
    QImageReader reader(&buffer);
    EXPECT_EQ(reader.transformation(), QImageIOHandler::TransformationNone);
    const QImage read = reader.read();
    EXPECT_EQ(read.size(), QSize(48, 64));
    EXPECT_EQ(read.colorSpace(), QColorSpace(QColorSpace::SRgb));
    EXPECT_EQ(segmentMarkers(encodeJpeg(decoded->image)), (QList<int>{0xE0}));
}

TEST(ImageCodecTest, OtherFormatsComeThroughQtAndGarbageIsNone)
{
    QImage image = photoLikeImage(30, 20);
    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    const auto decoded = decodeImage(pngBytes(image));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->image, image.convertToFormat(QImage::Format_RGBA8888));
    EXPECT_EQ(QColorSpace::fromIccProfile(decoded->iccProfile), QColorSpace(QColorSpace::SRgb));

    EXPECT_FALSE(decodeImage(QByteArrayLiteral("not an image at all")));
    EXPECT_FALSE(decodeImage(QByteArray()));
    EXPECT_FALSE(decodeImage(photoJpeg(photoLikeImage(64, 48)).left(20)));
}

// Mean difference per channel of two pictures of one size.
double meanDifference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGBA8888);
    const QImage y = b.convertToFormat(QImage::Format_RGBA8888);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int i = 0; i < x.width() * 4; ++i)
            sum += std::abs(int(x.constScanLine(row)[i]) - int(y.constScanLine(row)[i]));
    return sum / (double(x.width()) * x.height() * 4);
}

// A large photo is fitted inside the bound after it is turned upright, at the
// size fitted from the stored picture whatever scale the JPEG is decoded at
// first; a small one is left as it is. The picture is the whole one scaled
// smoothly: colours in place, channels in order, no detail lost to the
// reduced decode beyond what the fitting loses.
TEST(ImageCodecTest, BoundFitsTheUprightPictureAndNeverEnlarges)
{
    const QImage big = photoLikeImage(4000, 3000);
    // Decoded at 1/2 this rounds to 1200 × 351 before the fitting.
    const QImage odd = photoLikeImage(2400, 701);
    struct Case {
        const char *what;
        QByteArray bytes;
        QSize bound;
        QSize expected;
    } cases[] = {
        {"4000 × 3000 JPEG turned a quarter", photoJpeg(big, 6), {1200, 1200}, {900, 1200}},
        {"4000 × 3000 JPEG upright", photoJpeg(big, 1), {1200, 1200}, {1200, 900}},
        {"2400 × 701 JPEG upright", photoJpeg(odd, 1), {1200, 1200}, {1200, 350}},
        {"2400 × 701 JPEG turned three quarters", photoJpeg(odd, 8), {1200, 1200}, {350, 1200}},
        {"2400 × 701 JPEG mirrored", photoJpeg(odd, 2), {1200, 1200}, {1200, 350}},
        {"3000 × 4000 JPEG upright", photoJpeg(photoLikeImage(3000, 4000), 1), {1200, 1200}, {900, 1200}},
        {"2400 × 1800 JPEG (decoded at half, exactly)",
         photoJpeg(photoLikeImage(2400, 1800), 1),
         {1200, 1200},
         {1200, 900}},
        {"1201 × 901 JPEG (decoded whole)", photoJpeg(photoLikeImage(1201, 901), 3), {1200, 1200}, {1200, 900}},
        {"3000 × 1000 PNG", pngBytes(photoLikeImage(3000, 1000)), {1200, 1200}, {1200, 400}},
        {"small JPEG", photoJpeg(photoLikeImage(300, 200), 8), {1200, 1200}, {200, 300}},
        {"no bound", photoJpeg(photoLikeImage(1500, 1300), 1), QSize(), {1500, 1300}},
    };
    for (const Case &c : cases) {
        const auto decoded = decodeImage(c.bytes, c.bound);
        ASSERT_TRUE(decoded) << c.what;
        EXPECT_EQ(decoded->image.size(), c.expected) << c.what;
        EXPECT_EQ(decoded->image.format(), QImage::Format_RGBA8888) << c.what;
        // Qt's reader decodes the whole file and turns it; scaled smoothly from there.
        const QImage reference = readUpright(c.bytes).scaled(c.expected, Qt::IgnoreAspectRatio,
                                                             Qt::SmoothTransformation);
        EXPECT_LT(meanDifference(decoded->image, reference), 1.5) << c.what;
    }
}

TEST(ImageCodecTest, OrientationIsReadInBothByteOrders)
{
    for (int o = 1; o <= 8; ++o) {
        EXPECT_EQ(exifOrientation(exifBlock(o, true)), o);
        EXPECT_EQ(exifOrientation(exifBlock(o, false)), o);
        EXPECT_EQ(exifOrientation(samples::cameraExif(o, "preview", false)), o);
    }
    EXPECT_EQ(exifOrientation(exifBlock(9)), 1);
    EXPECT_EQ(exifOrientation(QByteArrayLiteral("Exif\0\0II")), 1);
    EXPECT_EQ(exifOrientation(QByteArrayLiteral("http://ns.adobe.com/xap/1.0/")), 1);
}

// For every orientation our upright picture is the one Qt's readers show.
TEST(ImageCodecTest, TurnedUprightAsQtShowsItForAllEightOrientations)
{
    QImage stored(80, 50, QImage::Format_RGBA8888);
    stored.fill(Qt::black);
    for (int y = 5; y < 13; ++y)
        for (int x = 10; x < 26; ++x)
            stored.setPixelColor(x, y, Qt::white);
    const auto markOf = [](const QImage &image) {
        QRect seen;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) > 128)
                    seen |= QRect(x, y, 1, 1);
        return seen;
    };
    for (int o = 1; o <= 8; ++o) {
        const QByteArray bytes = samples::withSegments(encodeJpeg(stored, {}, 95), {{0xE1, exifBlock(o)}});
        const QImage qt = readWithQt(bytes, true);
        const auto ours = decodeImage(bytes);
        ASSERT_TRUE(ours && !qt.isNull()) << "orientation " << o;
        EXPECT_EQ(ours->image.size(), qt.size()) << "orientation " << o;
        EXPECT_EQ(markOf(ours->image), markOf(qt)) << "orientation " << o;
        EXPECT_EQ(markOf(turnUpright(stored, o)), markOf(qt)) << "orientation " << o;
    }
}

} // namespace
} // namespace zumbel::platform::image
