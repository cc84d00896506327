/*
 * Turns photo bytes into upright RGBA pictures and pictures back into JPEG bytes. decodeImage()
 * gives JPEG content to libjpeg, which works out the final size from the header, decodes at a
 * reduced scale, and leaves the turn and the exact scaling for afterwards. Other formats, and a
 * JPEG libjpeg gives up on, go through Qt's reader, which turns the picture itself. Both libjpeg
 * paths report errors by jumping back to a setjmp point, so their working state sits in a struct
 * owned by the caller.
 */
#include "platform/image/image_codec.h"

#include "platform/image/exif_orientation.h"
#include "platform/image/jpeg_support.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QSysInfo>
#include <QTransform>

#include <algorithm>

#include <cstdlib>
#include <stdexcept>

namespace zumbel::platform::image {

jpeg::SavedMarkers jpeg::readSavedMarkers(const jpeg_decompress_struct &info)
{
    // Only the orientation and the colour profile are read out of the markers.
    SavedMarkers out;
    for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next) {
        // This only wraps libjpeg's memory, which goes away with the decompressor; mid() below
        // copies, so the collected chunks outlive it.
        const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char *>(m->data),
                                                        qsizetype(m->data_length));
        // Later Exif blocks are looked at only while the orientation is still 1. A profile chunk
        // keeps its sequence number, the first byte after the header, and drops the count byte
        // behind it.
        if (m->marker == JPEG_APP0 + 1 && data.startsWith(kExifHeader) && out.orientation == 1)
            out.orientation = exifOrientation(data);
        else if (m->marker == JPEG_APP0 + 2 && data.startsWith(kIccHeader) && data.size() > kIccHeader.size() + 2)
            out.iccChunks.append({uchar(data[kIccHeader.size()]), data.mid(kIccHeader.size() + 2)});
    }
    return out;
}

namespace {

using namespace jpeg;

// Everything the decoder touches lives here, in memory, so a jump back leaves
// it in a known state.
struct JpegDecode {
    // Zeroed, so jpeg_destroy_decompress also works when creation itself fails.
    jpeg_decompress_struct info{};
    ErrorJump errors;
    QImage image;
    int orientation = 1;
    QSize fitted; // upright, fitted inside the bound from the stored size
    SavedMarkers markers;
};

// The size the picture is shown at, fitted inside bound (never enlarged).
QSize fittedSize(QSize upright, QSize bound)
{
    // An invalid bound means no limit.
    if (!bound.isValid() || (upright.width() <= bound.width() && upright.height() <= bound.height()))
        return upright;
    // Very thin pictures would round to nothing: 4000 × 1 in 100 × 100 scales to 100 × 0 and is
    // raised to 100 × 1.
    return upright.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

// Orientations 5 to 8 include a quarter turn, so stored width and height are swapped against the
// upright ones.
bool turnsAQuarter(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}

// libjpeg-turbo scales in the inverse transform by N/8: the smallest N that
// still leaves at least `wanted` stored pixels each way, so the smooth scale
// after it never enlarges and has the fewest pixels to read.
unsigned eighthsFor(QSize stored, QSize wanted)
{
    // The + 7 rounds up as libjpeg does for its output size. For 4000 × 3000 stored and 1200 × 900
    // wanted, n = 2 gives 1000 × 750, too small, and n = 3 gives 1500 × 1125, so 3.
    for (unsigned n = 1; n < 8; ++n)
        if ((stored.width() * int(n) + 7) / 8 >= wanted.width() &&
            (stored.height() * int(n) + 7) / 8 >= wanted.height())
            return n;
    return 8;
}

bool decodeJpeg(const QByteArray &bytes, QSize bound, JpegDecode &d)
{
    installErrors(d.errors);
    d.info.err = &d.errors.manager;
    // libjpeg errors return here a second time. A jump runs no destructors, so whatever owns
    // memory must live in d and not in a local variable.
    if (setjmp(d.errors.jump)) {
        jpeg_destroy_decompress(&d.info);
        return false;
    }
    jpeg_create_decompress(&d.info);
    jpeg_mem_src(&d.info, reinterpret_cast<const unsigned char *>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    // Asked for before jpeg_read_header, which otherwise skips these markers; 0xFFFF keeps them at
    // full length.
    jpeg_save_markers(&d.info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&d.info, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&d.info, TRUE);
    d.markers = readSavedMarkers(d.info);
    d.orientation = d.markers.orientation;
    const QSize stored(int(d.info.image_width), int(d.info.image_height));
    // The bound applies to the upright picture, but libjpeg scales the stored one, so the size is
    // turned for fitting and turned back. Stored 4000 × 3000 with orientation 6 and a 1200 × 1200
    // bound: upright 3000 × 4000, fitted 900 × 1200, wanted 1200 × 900.
    d.fitted = fittedSize(turnsAQuarter(d.orientation) ? stored.transposed() : stored, bound);
    const QSize wanted = turnsAQuarter(d.orientation) ? d.fitted.transposed() : d.fitted;
    // The scale must be set between reading the header and starting, when the output size is
    // computed.
    d.info.scale_num = eighthsFor(stored, wanted);
    d.info.scale_denom = 8;
    // What is scaled afterwards is read as Qt's own 32-bit layout, which its
    // smooth scale takes without a conversion of the larger picture.
    const bool scaled = wanted != stored;
    const QImage::Format format = scaled ? QImage::Format_RGB32 : QImage::Format_RGBA8888;
    // Format_RGB32 is a 32-bit number per pixel, so its byte order in memory follows the
    // processor's.
    d.info.out_color_space = !scaled                    ? JCS_EXT_RGBA
        : QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRX
                                                        : JCS_EXT_XRGB;
    jpeg_start_decompress(&d.info);
    d.image = QImage(int(d.info.output_width), int(d.info.output_height), format);
    if (d.image.isNull()) {
        jpeg_destroy_decompress(&d.info);
        return false;
    }
    while (d.info.output_scanline < d.info.output_height) {
        // libjpeg writes straight into the image; each call moves output_scanline on.
        JSAMPROW row = d.image.scanLine(int(d.info.output_scanline));
        jpeg_read_scanlines(&d.info, &row, 1);
    }
    jpeg_finish_decompress(&d.info);
    jpeg_destroy_decompress(&d.info);
    return true;
}

// Scaled smoothly to exactly `size`, as RGBA.
QImage scaledTo(QImage image, QSize size)
{
    if (size != image.size())
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image.format() == QImage::Format_RGBA8888 ? image : image.convertToFormat(QImage::Format_RGBA8888);
}

QImage fitInside(const QImage &image, QSize bound)
{
    return scaledTo(image, fittedSize(image.size(), bound));
}

} // namespace

QImage readUpright(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    return reader.read();
}

QImage turnUpright(const QImage &image, int orientation)
{
    // As Qt's readers do it: mirror or flip first, then a quarter turn clockwise.
    const QTransform quarter = QTransform().rotate(90);
    // The order matters: for 5, the flip takes the top left corner to the bottom left and the
    // quarter turn brings it back to the top left, which swaps rows and columns. For 7 the same
    // corner ends at the bottom right. Values outside 2 to 8 change nothing.
    switch (orientation) {
    case 2:
        return image.mirrored(true, false);
    case 3:
        return image.mirrored(true, true);
    case 4:
        return image.mirrored(false, true);
    case 5:
        return image.mirrored(false, true).transformed(quarter);
    case 6:
        return image.transformed(quarter);
    case 7:
        return image.mirrored(true, false).transformed(quarter);
    case 8:
        return image.transformed(QTransform().rotate(270));
    default:
        return image;
    }
}

std::optional<DecodedImage> decodeImage(const QByteArray &bytes, QSize bound)
{
    if (isJpeg(bytes)) {
        JpegDecode d;
        // Turned before scaling, since d.fitted is the upright size. A failed decode falls through
        // to Qt's reader.
        if (decodeJpeg(bytes, bound, d))
            return DecodedImage{scaledTo(turnUpright(d.image, d.orientation), d.fitted),
                                joinIccChunks(d.markers.iccChunks)};
    }
    const QImage image = readUpright(bytes);
    if (image.isNull())
        return std::nullopt;
    return DecodedImage{fitInside(image, bound),
                        image.colorSpace().isValid() ? image.colorSpace().iccProfile() : QByteArray()};
}

namespace {

struct JpegEncode {
    jpeg_compress_struct info{};
    ErrorJump errors;
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
};

bool encode(const QImage &image, const QList<QByteArray> &iccSegments, int quality, JpegEncode &e)
{
    installErrors(e.errors);
    e.info.err = &e.errors.manager;
    if (setjmp(e.errors.jump)) {
        jpeg_destroy_compress(&e.info);
        return false;
    }
    jpeg_create_compress(&e.info);
    jpeg_mem_dest(&e.info, &e.buffer, &e.size);
    e.info.image_width = JDIMENSION(image.width());
    e.info.image_height = JDIMENSION(image.height());
    e.info.input_components = 4;
    // Set before jpeg_set_defaults, which picks the file's colour space from it. The fourth byte
    // of each pixel is skipped.
    e.info.in_color_space = JCS_EXT_RGBA;
    jpeg_set_defaults(&e.info);
    // TRUE limits the table entries to 255, which baseline JPEG requires.
    jpeg_set_quality(&e.info, quality, TRUE);
    jpeg_start_compress(&e.info, TRUE);
    // Markers are accepted only after the start and before the first row.
    for (const QByteArray &segment : iccSegments)
        jpeg_write_marker(&e.info, JPEG_APP0 + 2, reinterpret_cast<const JOCTET *>(segment.constData()),
                          unsigned(segment.size()));
    while (e.info.next_scanline < e.info.image_height) {
        JSAMPROW row = const_cast<uchar *>(image.constScanLine(int(e.info.next_scanline)));
        jpeg_write_scanlines(&e.info, &row, 1);
    }
    jpeg_finish_compress(&e.info);
    jpeg_destroy_compress(&e.info);
    return true;
}

} // namespace

QByteArray encodeJpeg(const QImage &image, const QByteArray &iccProfile, int quality)
{
    if (image.isNull())
        throw std::invalid_argument("cannot encode an empty image");
    const QImage rgba = image.format() == QImage::Format_RGBA8888 ? image
                                                                  : image.convertToFormat(QImage::Format_RGBA8888);
    JpegEncode e;
    const bool ok = encode(rgba, iccSegments(iccProfile), quality, e);
    QByteArray out;
    // Pointer and size are final only once jpeg_finish_compress has run, so they are read on
    // success alone.
    if (ok)
        out = QByteArray(reinterpret_cast<const char *>(e.buffer), qsizetype(e.size));
    std::free(e.buffer);
    if (!ok)
        throw std::runtime_error("JPEG encoding failed");
    return out;
}

} // namespace zumbel::platform::image
