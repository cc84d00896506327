// Decoding any photo the platform reads (JPEG through libjpeg-turbo, others
// through Qt's readers, the format taken from the content) into straight-alpha
// RGBA, keeping the EXIF and ICC blocks so that a re-encoded JPEG carries them.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>

#include <optional>

namespace zumbel::platform::image {

// One APPn segment as stored in a JPEG file (without the marker and length).
struct JpegMarker {
    int code = 0; // JPEG_APP0 + n
    QByteArray data;
};

struct DecodedImage {
    QImage image; // Format_RGBA8888, the stored pixels (not turned upright)
    QList<JpegMarker> markers; // the EXIF (APP1) and ICC (APP2) blocks, in file order
    int orientation = 1; // EXIF orientation 1 … 8
};

// Any format Qt reads (taken from the content), turned upright by its EXIF
// orientation; a null image when unreadable.
QImage readUpright(const QByteArray &bytes);

// None when the bytes are no image the platform can read.
std::optional<DecodedImage> decodeImage(const QByteArray &bytes);

// Baseline JPEG of an RGBA8888 image (alpha dropped) at `quality`, writing the
// given markers after the JFIF header. Throws when the encoder fails.
QByteArray encodeJpeg(const QImage &image, const QList<JpegMarker> &markers, int quality = 85);

} // namespace zumbel::platform::image
