// Decoding any photo the platform reads (JPEG through libjpeg-turbo, others
// through Qt's readers, the format taken from the content) into upright
// straight-alpha RGBA, and encoding JPEG. Of a photo's metadata only the ICC
// profile survives: EXIF (with its preview image, GPS position and maker
// notes), XMP and comments are dropped, so a re-encoded picture carries
// nothing but its pixels and colours.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <optional>

namespace zumbel::platform::image {

struct DecodedImage {
    QImage image; // Format_RGBA8888, turned upright by the EXIF orientation
    QByteArray iccProfile; // empty when the file has none
};

// Any format Qt reads (taken from the content), turned upright by its EXIF
// orientation; a null image when unreadable.
QImage readUpright(const QByteArray &bytes);

// None when the bytes are no image the platform can read. With a valid
// `bound`, a larger picture is scaled down (smoothly) to fit inside it; a
// JPEG is decoded at a reduced scale first, so a large one never sits in
// memory whole.
std::optional<DecodedImage> decodeImage(const QByteArray &bytes, QSize bound = QSize());

// `image` turned by an EXIF orientation (1 … 8), as Qt's readers turn it.
QImage turnUpright(const QImage &image, int orientation);

// Baseline JPEG of an image (alpha dropped) at `quality`: a JFIF header and
// the ICC profile when given, no other metadata. Throws when the encoder fails.
QByteArray encodeJpeg(const QImage &image, const QByteArray &iccProfile = {}, int quality = 85);

} // namespace zumbel::platform::image
