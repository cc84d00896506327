// What leaves the device: every format the picker offers comes out as JPEG
// (PNG with transparency), upright, within the bound, without metadata.
#include "platform/image/photo_preparation.h"
#include "tests/platform/image/photo_samples.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

namespace zumbel::platform::image {
namespace {

using samples::photoLikeImage;

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A gtest ASSERT needs a function returning void, so a failed save is only recorded here; the
    // check for empty bytes in the format test then stops before using them.
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return bytes;
}

QImage withAlpha(int width, int height)
{
    QImage image = photoLikeImage(width, height);
    // The upper half becomes fully transparent through the fourth byte of each pixel, and the
    // colours stay. For a height of 20 these are rows 0 to 9, which is why the test later looks at
    // a pixel in row 2.
    for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width; ++x)
            image.scanLine(y)[x * 4 + 3] = 0;
    return image;
}

QImage withText(QImage image)
{
    image.setText(QStringLiteral("Location"), QStringLiteral("-33.9201,18.4287"));
    return image;
}

// Each result is read back with Qt's own reader, so format, orientation and size are judged from
// the bytes that would be sent and not from what preparePhoto reports. The extension is checked
// against the real format in the same way.
TEST(PhotoPreparation, EveryOfferedFormatLeavesCleanUprightAndWithinTheBound)
{
    struct Case {
        const char *what;
        QByteArray bytes;
        QString extension;
        QSize size;
    } cases[] = {
        {"phone JPEG, turned a quarter", samples::photoJpeg(photoLikeImage(400, 300), 6), "jpg", {300, 400}},
        {"4000 × 3000 JPEG", samples::photoJpeg(photoLikeImage(4000, 3000), 1), "jpg", {1200, 900}},
        {"BMP", encoded(photoLikeImage(50, 40), "BMP"), "jpg", {50, 40}},
        {"TIFF", encoded(photoLikeImage(60, 40), "TIFF"), "jpg", {60, 40}},
        {"opaque PNG with a text chunk", encoded(withText(photoLikeImage(30, 20)), "PNG"), "jpg", {30, 20}},
        {"PNG with transparency and a text chunk", encoded(withText(withAlpha(30, 20)), "PNG"), "png", {30, 20}},
    };
    // The large photo shows the fitting: 1200 / 4000 = 0.3, and 3000 × 0.3 = 900. Pictures already
    // within the bound keep their size, apart from the quarter turn that swaps 400 × 300.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.bytes.isEmpty());
        const auto prepared = preparePhoto(c.bytes, {1200, 1200}, 70);
        ASSERT_TRUE(prepared);
        EXPECT_EQ(prepared->extension, c.extension);
        QBuffer buffer;
        buffer.setData(prepared->bytes);
        QImageReader reader(&buffer);
        EXPECT_EQ(reader.format(), c.extension == "png" ? QByteArray("png") : QByteArray("jpeg"));
        EXPECT_EQ(reader.transformation(), QImageIOHandler::TransformationNone);
        const QImage image = reader.read();
        EXPECT_EQ(image.size(), c.size);
        // Text chunks are looked for both as keys the reader finds and, below, as raw bytes in the
        // file.
        EXPECT_TRUE(image.textKeys().isEmpty()) << image.textKeys().join(',').toStdString();
        if (c.extension == "jpg")
            EXPECT_EQ(samples::segmentMarkers(prepared->bytes).count(0xE1), 0) << "no EXIF or XMP";
        else
            EXPECT_EQ(qAlpha(image.pixel(5, 2)), 0) << "transparency kept";
        EXPECT_FALSE(prepared->bytes.contains(samples::kMakerNoteText));
        EXPECT_FALSE(prepared->bytes.contains(samples::kXmpGpsText));
        EXPECT_FALSE(prepared->bytes.contains("-33.9201"));
    }
    EXPECT_FALSE(preparePhoto("not a picture", {1200, 1200}, 70));
}

TEST(PhotoPreparation, FilesKeepTheirOrderAndTheUnreadableAreNamed)
{
    QTemporaryDir dir;
    // The QFile is closed when the lambda returns, so the content is on disk before the files are
    // prepared. The returned path goes straight into the chosen list.
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    // Two kinds of failure sit between and after the good files: one that exists but holds no
    // picture, and one that was never written.
    const QStringList chosen{write("a.bmp", encoded(photoLikeImage(50, 40), "BMP")),
                             write("notes.jpg", "no picture here"), write("c.png", encoded(withAlpha(10, 10), "PNG")),
                             dir.filePath("gone.jpg")};
    const PreparedFiles prepared = preparePhotoFiles(chosen, {1200, 1200}, 70);
    ASSERT_EQ(prepared.files.size(), 2);
    EXPECT_TRUE(prepared.files[0].endsWith(".jpg"));
    EXPECT_TRUE(prepared.files[1].endsWith(".png"));
    EXPECT_EQ(QImage(prepared.files[0]).size(), QSize(50, 40));
    // Failures are listed in the chosen order by bare file name, without the directory, and do not
    // stop the files after them.
    EXPECT_EQ(prepared.unreadable, (QStringList{"notes.jpg", "gone.jpg"}));
    EXPECT_TRUE(QFile::exists(chosen[0])) << "the original stays";
}

} // namespace
} // namespace zumbel::platform::image
