#include "platform/image/exif_orientation.h"
#include "platform/image/image_codec.h"
#include "tests/platform/image/photo_samples.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>

namespace zumbel::platform::image {
namespace {

using samples::exifBlock;
using samples::iccBlock;
using samples::photoJpeg;
using samples::photoLikeImage;

QByteArray pngBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(ImageCodecTest, JpegKeepsExifAndIccThroughDecodeAndEncode)
{
    const QByteArray source = photoJpeg(photoLikeImage(64, 48), 6);
    const auto decoded = decodeImage(source);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->image.size(), QSize(64, 48)); // the stored pixels, not turned
    EXPECT_EQ(decoded->image.format(), QImage::Format_RGBA8888);
    EXPECT_EQ(decoded->orientation, 6);
    ASSERT_EQ(decoded->markers.size(), 2);
    EXPECT_EQ(decoded->markers[0].data, exifBlock(6));
    EXPECT_EQ(decoded->markers[1].data, iccBlock());

    const QByteArray again = encodeJpeg(decoded->image, decoded->markers, 85);
    const auto reread = decodeImage(again);
    ASSERT_TRUE(reread);
    ASSERT_EQ(reread->markers.size(), 2);
    EXPECT_EQ(reread->markers[0].data, exifBlock(6));
    EXPECT_EQ(reread->markers[1].data, iccBlock());
    // Qt reads the same profile and orientation from what we wrote.
    QBuffer buffer;
    buffer.setData(again);
    QImageReader reader(&buffer);
    EXPECT_EQ(reader.transformation(), QImageIOHandler::TransformationRotate90);
    EXPECT_EQ(reader.read().colorSpace(), QColorSpace(QColorSpace::SRgb));
}

TEST(ImageCodecTest, OtherFormatsComeThroughQtTurnedUprightAndGarbageIsNone)
{
    QImage image = photoLikeImage(30, 20);
    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    const auto decoded = decodeImage(pngBytes(image));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->image, image.convertToFormat(QImage::Format_RGBA8888));
    EXPECT_EQ(decoded->orientation, 1);
    ASSERT_EQ(decoded->markers.size(), 1);
    EXPECT_TRUE(decoded->markers[0].data.startsWith("ICC_PROFILE"));

    EXPECT_FALSE(decodeImage(QByteArrayLiteral("not an image at all")));
    EXPECT_FALSE(decodeImage(QByteArray()));
    QByteArray truncated = photoJpeg(photoLikeImage(64, 48)).left(20);
    EXPECT_FALSE(decodeImage(truncated));
}

TEST(ImageCodecTest, OrientationIsReadInBothByteOrders)
{
    for (int o = 1; o <= 8; ++o) {
        EXPECT_EQ(exifOrientation(exifBlock(o, true)), o);
        EXPECT_EQ(exifOrientation(exifBlock(o, false)), o);
    }
    EXPECT_EQ(exifOrientation(exifBlock(9)), 1);
    EXPECT_EQ(exifOrientation(QByteArrayLiteral("Exif\0\0II")), 1);
    EXPECT_EQ(exifOrientation(QByteArrayLiteral("http://ns.adobe.com/xap/1.0/")), 1);
}

// A box drawn on the picture as Qt shows it upright lands on the same pixels
// of the stored image, for every orientation.
TEST(ImageCodecTest, UprightBoxesMapOntoTheStoredPixelsForAllEightOrientations)
{
    const int w = 80, h = 50;
    QImage stored(w, h, QImage::Format_RGBA8888);
    stored.fill(Qt::black);
    const QRect marked(10, 5, 16, 8); // stored pixels
    for (int y = marked.top(); y <= marked.bottom(); ++y)
        for (int x = marked.left(); x <= marked.right(); ++x)
            stored.setPixelColor(x, y, Qt::white);
    for (int o = 1; o <= 8; ++o) {
        const QByteArray bytes = encodeJpeg(stored, {{0xE1, exifBlock(o)}}, 95);
        QBuffer buffer;
        buffer.setData(bytes);
        QImageReader reader(&buffer);
        reader.setAutoTransform(true);
        const QImage upright = reader.read();
        ASSERT_FALSE(upright.isNull());
        // Where the mark shows on the upright picture.
        QRect seen;
        for (int y = 0; y < upright.height(); ++y)
            for (int x = 0; x < upright.width(); ++x)
                if (upright.pixelColor(x, y).red() > 128)
                    seen |= QRect(x, y, 1, 1);
        const NormalisedRect drawn{double(seen.left()) / upright.width(), double(seen.top()) / upright.height(),
                                   double(seen.right() + 1) / upright.width(),
                                   double(seen.bottom() + 1) / upright.height()};
        const NormalisedRect back = uprightToStored(drawn, o);
        EXPECT_NEAR(back.left * w, marked.left(), 1.0) << "orientation " << o;
        EXPECT_NEAR(back.top * h, marked.top(), 1.0) << "orientation " << o;
        EXPECT_NEAR(back.right * w, marked.left() + marked.width(), 1.0) << "orientation " << o;
        EXPECT_NEAR(back.bottom * h, marked.top() + marked.height(), 1.0) << "orientation " << o;
    }
}

} // namespace
} // namespace zumbel::platform::image
