#include "platform/image/image_codec.h"

#include "platform/image/exif_orientation.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <jpeglib.h>

namespace zumbel::platform::image {

namespace {

const QByteArray kExifHeader = QByteArrayLiteral("Exif\0\0");
const QByteArray kIccHeader = QByteArrayLiteral("ICC_PROFILE\0");

// libjpeg reports fatal errors through error_exit; jump back instead of exiting.
struct ErrorJump {
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
};

[[noreturn]] void jumpOnError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorJump *>(info->err)->jump, 1);
}

void silent(j_common_ptr) { }

void installErrors(ErrorJump &errors)
{
    jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jumpOnError;
    errors.manager.output_message = silent;
}

bool isJpeg(const QByteArray &bytes)
{
    return bytes.size() > 3 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xD8 && uchar(bytes[2]) == 0xFF;
}

// Everything the decoder touches lives here, in memory, so a jump back leaves
// it in a known state.
struct JpegDecode {
    jpeg_decompress_struct info{};
    ErrorJump errors;
    QImage image;
    QList<JpegMarker> markers;
};

bool decodeJpeg(const QByteArray &bytes, JpegDecode &d)
{
    installErrors(d.errors);
    d.info.err = &d.errors.manager;
    if (setjmp(d.errors.jump)) {
        jpeg_destroy_decompress(&d.info);
        return false;
    }
    jpeg_create_decompress(&d.info);
    jpeg_mem_src(&d.info, reinterpret_cast<const unsigned char *>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_save_markers(&d.info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&d.info, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&d.info, TRUE);
    d.info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&d.info);
    d.image = QImage(int(d.info.output_width), int(d.info.output_height), QImage::Format_RGBA8888);
    if (d.image.isNull()) {
        jpeg_destroy_decompress(&d.info);
        return false;
    }
    while (d.info.output_scanline < d.info.output_height) {
        JSAMPROW row = d.image.scanLine(int(d.info.output_scanline));
        jpeg_read_scanlines(&d.info, &row, 1);
    }
    for (jpeg_saved_marker_ptr m = d.info.marker_list; m; m = m->next) {
        const QByteArray data(reinterpret_cast<const char *>(m->data), qsizetype(m->data_length));
        if ((m->marker == JPEG_APP0 + 1 && data.startsWith(kExifHeader)) ||
            (m->marker == JPEG_APP0 + 2 && data.startsWith(kIccHeader)))
            d.markers.append({int(m->marker), data});
    }
    jpeg_finish_decompress(&d.info);
    jpeg_destroy_decompress(&d.info);
    return true;
}

// The ICC profile in APP2 chunks of at most 65519 bytes each.
QList<JpegMarker> iccMarkers(const QByteArray &profile)
{
    QList<JpegMarker> out;
    constexpr qsizetype chunk = 65519 - 14;
    const qsizetype count = (profile.size() + chunk - 1) / chunk;
    if (profile.isEmpty() || count > 255)
        return out;
    for (qsizetype i = 0; i < count; ++i) {
        QByteArray data = kIccHeader;
        data.append(char(i + 1)).append(char(count)).append(profile.mid(i * chunk, chunk));
        out.append({JPEG_APP0 + 2, data});
    }
    return out;
}

// Other formats through Qt's readers. Without an EXIF block to carry, the
// pixels are turned upright here.
std::optional<DecodedImage> decodeWithQt(const QByteArray &bytes)
{
    const QImage image = readUpright(bytes);
    if (image.isNull())
        return std::nullopt;
    DecodedImage out;
    if (image.colorSpace().isValid())
        out.markers = iccMarkers(image.colorSpace().iccProfile());
    out.image = image.convertToFormat(QImage::Format_RGBA8888);
    return out;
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

std::optional<DecodedImage> decodeImage(const QByteArray &bytes)
{
    if (isJpeg(bytes)) {
        JpegDecode d;
        if (decodeJpeg(bytes, d)) {
            DecodedImage out{std::move(d.image), std::move(d.markers), 1};
            for (const JpegMarker &m : out.markers)
                if (m.code == JPEG_APP0 + 1)
                    out.orientation = exifOrientation(m.data);
            return out;
        }
    }
    return decodeWithQt(bytes);
}

namespace {

struct JpegEncode {
    jpeg_compress_struct info{};
    ErrorJump errors;
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
};

bool encode(const QImage &image, const QList<JpegMarker> &markers, int quality, JpegEncode &e)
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
    e.info.in_color_space = JCS_EXT_RGBA;
    jpeg_set_defaults(&e.info);
    jpeg_set_quality(&e.info, quality, TRUE);
    jpeg_start_compress(&e.info, TRUE);
    for (const JpegMarker &m : markers)
        jpeg_write_marker(&e.info, m.code, reinterpret_cast<const JOCTET *>(m.data.constData()),
                          unsigned(m.data.size()));
    while (e.info.next_scanline < e.info.image_height) {
        JSAMPROW row = const_cast<uchar *>(image.constScanLine(int(e.info.next_scanline)));
        jpeg_write_scanlines(&e.info, &row, 1);
    }
    jpeg_finish_compress(&e.info);
    jpeg_destroy_compress(&e.info);
    return true;
}

} // namespace

QByteArray encodeJpeg(const QImage &image, const QList<JpegMarker> &markers, int quality)
{
    if (image.isNull())
        throw std::invalid_argument("cannot encode an empty image");
    const QImage rgba = image.format() == QImage::Format_RGBA8888 ? image
                                                                  : image.convertToFormat(QImage::Format_RGBA8888);
    JpegEncode e;
    const bool ok = encode(rgba, markers, quality, e);
    QByteArray out;
    if (ok)
        out = QByteArray(reinterpret_cast<const char *>(e.buffer), qsizetype(e.size));
    std::free(e.buffer);
    if (!ok)
        throw std::runtime_error("JPEG encoding failed");
    return out;
}

} // namespace zumbel::platform::image
