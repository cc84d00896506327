// Copies that re-encode only the blocks a blurred region touches: which files
// qualify, that the whole region (grown to coding units) loses its detail,
// that every other block stays the source's bit for bit, and what metadata
// the copies carry.
#include "platform/image/image_codec.h"
#include "platform/image/jpeg_blocks.h"
#include "tests/platform/image/photo_samples.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QPainter>

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace zumbel::platform::image {
namespace {

using samples::photoLikeImage;

// The tests fill this by position, so the order of the fields matters: {2, 2, false, true} asks
// for arithmetic coding, not progressive. The sampling factors take effect for JCS_YCbCr alone.
struct Encoding {
    int hLuma = 2, vLuma = 2; // the luma's sampling; chroma 1 × 1
    bool progressive = false;
    bool arithmetic = false;
    J_COLOR_SPACE space = JCS_YCbCr; // or JCS_GRAYSCALE, JCS_CMYK
    int quality = 70;
};

// The picture encoded by libjpeg as asked, with no metadata.
QByteArray encodeAs(const QImage &image, const Encoding &encoding)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(image.width());
    info.image_height = JDIMENSION(image.height());
    const bool cmyk = encoding.space == JCS_CMYK;
    info.input_components = cmyk ? 4 : 3;
    info.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    // The order of these calls matters. The defaults depend on in_color_space, and
    // jpeg_set_colorspace rewrites the component table with its own sampling factors, so the
    // wanted factors have to be set after it. The progressive script is built from the components
    // and comes later still.
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, encoding.space);
    // FALSE lets quantisation entries exceed 255. At quality 5 libjpeg scales its base tables by
    // 5000 / 5 = 1000 percent, so an entry of 99 becomes 990, which needs 16 bits and rules out a
    // baseline file. One of the qualification cases relies on this.
    jpeg_set_quality(&info, encoding.quality, FALSE);
    if (encoding.space == JCS_YCbCr) {
        info.comp_info[0].h_samp_factor = encoding.hLuma;
        info.comp_info[0].v_samp_factor = encoding.vLuma;
    }
    if (encoding.progressive)
        jpeg_simple_progression(&info);
    info.arith_code = encoding.arithmetic ? TRUE : FALSE;
    jpeg_start_compress(&info, TRUE);
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    std::vector<uchar> row(size_t(image.width()) * 4);
    while (info.next_scanline < info.image_height) {
        const uchar *from = rgb.constScanLine(int(info.next_scanline));
        // Ink is the reverse of light: white, 255 in each channel, becomes no ink at all, and the
        // fourth component, black, stays 0. The row filled here is passed on for CMYK only;
        // otherwise the RGB line goes in directly.
        for (int x = 0; x < image.width(); ++x)
            for (int c = 0; c < info.input_components; ++c)
                row[size_t(x * info.input_components + c)] = c < 3 ? uchar(255 - from[x * 3 + c]) : 0;
        JSAMPROW line = cmyk ? row.data() : const_cast<uchar *>(from);
        jpeg_write_scanlines(&info, &line, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // jpeg_mem_dest had the library allocate the buffer, and pointer and size are final only after
    // jpeg_finish_compress. The bytes are copied into the QByteArray before the caller's duty to
    // free the buffer is met.
    QByteArray out(reinterpret_cast<const char *>(buffer), qsizetype(size));
    std::free(buffer);
    return out;
}

// The start-of-frame marker's code: 0xC0 for a baseline file.
int frameMarker(const QByteArray &jpeg)
{
    // The walk starts behind the two-byte start-of-image marker and hops from segment to segment.
    // A segment's big-endian length counts its own two bytes but not the marker, so a length of 16
    // at offset 2 leads to 2 + 2 + 16 = 20.
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && uchar(jpeg[at]) == 0xFF) {
        const int code = uchar(jpeg[at + 1]);
        // 0xC4, 0xC8 and 0xCC lie within the range of frame codes but do not start a frame; 0xC4,
        // for one, holds Huffman tables. If the walk ends without a frame the result is 0.
        if (code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC)
            return code;
        at += 2 + (uchar(jpeg[at + 2]) << 8 | uchar(jpeg[at + 3]));
    }
    return 0;
}

// Black and white squares of 3 pixels over `box`: any detail left shows.
QImage withCheckerboard(QImage image, const QRect &box)
{
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            image.setPixelColor(x, y, ((x / 3 + y / 3) % 2) ? Qt::white : Qt::black);
    return image;
}

// The largest difference of a pixel's grey from the mean of its four
// neighbours inside `box`: 255-ish on the checkerboard, a few levels on a blur.
int sharpestEdge(const QImage &image, const QRect &box)
{
    // The outermost ring of the box is skipped so that all four neighbours lie inside it. The
    // corner pixel of a white 3-pixel square has two white and two black neighbours, giving (4 ×
    // 255 - 510) / 4 = 127, which clears the 100 the test asks for before the blur.
    int sharpest = 0;
    for (int y = box.top() + 1; y < box.bottom(); ++y)
        for (int x = box.left() + 1; x < box.right(); ++x) {
            const int around = qGray(image.pixel(x - 1, y)) + qGray(image.pixel(x + 1, y)) +
                qGray(image.pixel(x, y - 1)) + qGray(image.pixel(x, y + 1));
            sharpest = std::max(sharpest, std::abs(4 * qGray(image.pixel(x, y)) - around) / 4);
        }
    return sharpest;
}

double meanGreyDifference(const QImage &a, const QImage &b, const QRect &box)
{
    double sum = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            sum += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
    return sum / (double(box.width()) * box.height());
}

// Each encoding is judged twice. Decoded pixels show that the boxes lost their detail, and the
// quantised coefficients, read again from the copy, show that blocks elsewhere did not change.
// Pixels could not prove the second point, as a re-encoded block may decode to nearly the same
// picture.
TEST(JpegBlocksTest, RegionsOffTheBlockGridAreBlurredWholeAndOtherBlocksStayAsTheyWere)
{
    // Box edges on no 8 or 16 pixel line; one box runs off the right and bottom edges,
    // which sit inside a coding unit (203 × 157).
    const QList<QRect> boxes{{37, 21, 61, 45}, {150, 100, 53, 57}};
    const QImage picture = withCheckerboard(withCheckerboard(photoLikeImage(203, 157), boxes[0]), boxes[1]);
    struct Case {
        const char *what;
        Encoding encoding;
        QSize mcu;
    } cases[] = {
        {"4:2:0", {}, {16, 16}},
        {"4:4:4", {1, 1}, {8, 8}},
        {"4:2:2", {2, 1}, {16, 8}},
        {"4:4:0", {1, 2}, {8, 16}},
        {"progressive 4:2:0", {2, 2, true}, {16, 16}},
        {"arithmetic-coded 4:2:0", {2, 2, false, true}, {16, 16}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray jpeg = encodeAs(picture, c.encoding);
        const std::optional<JpegBlocks> source = readJpegBlocks(jpeg, QSize(1200, 1200));
        ASSERT_TRUE(source);
        EXPECT_EQ(source->mcu, c.mcu);
        EXPECT_EQ(source->size, picture.size());
        const QByteArray copy = blurBlocks(*source, {{boxes[0], 20}, {boxes[1], 20}});

        const auto before = decodeImage(jpeg);
        const auto after = decodeImage(copy);
        ASSERT_TRUE(before && after);
        ASSERT_EQ(after->image.size(), picture.size());
        for (const QRect &box : boxes) {
            // This guards the next check: if the encoding had already smoothed the checkerboard, a
            // low value after the blur would prove nothing.
            EXPECT_GT(sharpestEdge(before->image, box), 100) << "the checkerboard is there to lose";
            EXPECT_LT(sharpestEdge(after->image, box), 8) << "detail left in the box";
            EXPECT_GT(meanGreyDifference(before->image, after->image, box), 60) << "the box hardly changed";
        }

        // Blocks beyond the covering units are the source's, bit for bit; inside, the blur changed them.
        const std::optional<JpegBlocks> reread = readJpegBlocks(copy);
        ASSERT_TRUE(reread);
        // With 16 × 16 units the first box, x 37 to 97 and y 21 to 65, touches the units from x 32
        // to 111 and y 16 to 79. Blocks there may change although part of them lies outside the
        // box.
        const QList<QRect> covers{coveringUnits(*source, boxes[0]), coveringUnits(*source, boxes[1])};
        EXPECT_TRUE(covers[0].contains(boxes[0]) && covers[1].contains(boxes[1]));
        EXPECT_EQ(covers[1].bottomRight(), QPoint(202, 156)) << "clipped to the picture";
        int kept = 0, changed = 0;
        for (size_t k = 0; k < source->components.size(); ++k) {
            const JpegBlocks::Component &from = source->components[k];
            const JpegBlocks::Component &to = reread->components[k];
            ASSERT_EQ(to.widthInBlocks, from.widthInBlocks);
            ASSERT_EQ(to.heightInBlocks, from.heightInBlocks);
            // Coefficients are stored divided by these tables, so equal coefficients mean an equal
            // picture only while the tables are equal too.
            EXPECT_EQ(to.quantisation, from.quantisation) << "the source's quantisation";
            // At 4:2:0 a luma block covers 16 / 2 = 8 pixels each way and a chroma block 16 / 1 =
            // 16, so blocks of all components can be compared with the covers in picture pixels.
            const int blockWidth = source->mcu.width() / from.hSampling; // pixels under one block
            const int blockHeight = source->mcu.height() / from.vSampling;
            for (int row = 0; row < from.heightInBlocks; ++row)
                for (int column = 0; column < from.widthInBlocks; ++column) {
                    const QRect area(column * blockWidth, row * blockHeight, blockWidth, blockHeight);
                    const bool same = std::equal(from.block(column, row), from.block(column, row) + 64,
                                                 to.block(column, row));
                    if (!area.intersects(covers[0]) && !area.intersects(covers[1])) {
                        ++kept;
                        EXPECT_TRUE(same) << "component " << k << " block " << column << "," << row;
                    } else {
                        // A block inside the covers may come out the same by chance, for instance
                        // where the picture is flat, so changes are counted and not demanded of
                        // each block.
                        changed += same ? 0 : 1;
                    }
                }
        }
        // These floors keep the loop from passing without having tested much. At 4:2:0 there are
        // 26 × 20 luma blocks and twice 13 × 10 chroma blocks, 780 in all.
        EXPECT_GT(kept, 200);
        EXPECT_GT(changed, 40);
    }
}

TEST(JpegBlocksTest, OnlyUprightColourFilesWithinTheBoundQualify)
{
    const QImage picture = photoLikeImage(120, 90);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    struct Case {
        const char *what;
        QByteArray bytes;
        QSize bound;
        bool qualifies;
    } cases[] = {
        {"a phone's upright photo", samples::photoJpeg(picture, 1), QSize(1200, 1200), true},
        {"no bound", encodeAs(picture, {}), QSize(), true},
        {"exactly the bound", encodeAs(picture, {}), QSize(120, 90), true},
        {"turned a quarter by EXIF", samples::photoJpeg(picture, 6), QSize(1200, 1200), false},
        {"mirrored by EXIF", samples::photoJpeg(picture, 2), QSize(1200, 1200), false},
        {"wider than the bound", encodeAs(picture, {}), QSize(100, 100), false},
        {"grey", encodeAs(picture, {2, 2, false, false, JCS_GRAYSCALE}), QSize(), false},
        {"CMYK", encodeAs(picture, {2, 2, false, false, JCS_CMYK}), QSize(), false},
        {"tables only an extended file carries", encodeAs(picture, {2, 2, false, false, JCS_YCbCr, 5}), QSize(), false},
        {"PNG", png, QSize(), false},
        {"no picture", QByteArray("\xFF\xD8\xFF not a jpeg"), QSize(), false},
    };
    // A file that does not qualify gives an empty optional, garbage included. The bound is
    // inclusive, as 120 × 90 passes at exactly that size, and an invalid QSize() means no bound.
    for (const Case &c : cases)
        EXPECT_EQ(readJpegBlocks(c.bytes, c.bound).has_value(), c.qualifies) << c.what;
}

TEST(JpegBlocksTest, CopiesCarryTheProfileAndNothingElseOfThePhone)
{
    const QImage picture = photoLikeImage(64, 48);
    const QByteArray phone = samples::photoJpeg(picture, 1);
    const std::optional<JpegBlocks> source = readJpegBlocks(phone);
    ASSERT_TRUE(source);
    // The empty list and the list with one region run through the same checks, so metadata must be
    // dropped even when there is nothing to blur.
    for (const QList<std::pair<QRect, int>> &regions :
         {QList<std::pair<QRect, int>>{}, QList<std::pair<QRect, int>>{{QRect(5, 5, 20, 20), 20}}}) {
        const QByteArray copy = blurBlocks(*source, regions);
        EXPECT_EQ(samples::segmentMarkers(copy), (QList<int>{0xE0, 0xE2})) << "JFIF and the ICC profile only";
        EXPECT_FALSE(copy.contains(samples::previewOf(picture)));
        EXPECT_FALSE(copy.contains(samples::kMakerNoteText));
        EXPECT_FALSE(copy.contains(samples::kXmpGpsText));
        EXPECT_FALSE(copy.contains("PhoneMaker"));
        const auto decoded = decodeImage(copy);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->iccProfile, decodeImage(phone)->iccProfile);
        EXPECT_EQ(frameMarker(copy), 0xC0) << "baseline";
    }
    // With nothing to blur the copy is the source's blocks.
    const std::optional<JpegBlocks> unchanged = readJpegBlocks(blurBlocks(*source, {}));
    ASSERT_TRUE(unchanged);
    // Coefficients are compared and not file bytes, because the copy leaves out the phone's
    // segments and so cannot equal the source file.
    for (size_t k = 0; k < source->components.size(); ++k)
        EXPECT_EQ(unchanged->components[k].coefficients, source->components[k].coefficients);
}

} // namespace
} // namespace zumbel::platform::image
