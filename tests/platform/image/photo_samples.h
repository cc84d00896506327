// Sample photos for the image tests and the benchmark: EXIF and ICC blocks,
// photo-like pixels with faces of known colours.
#pragma once

#include "platform/image/image_codec.h"

#include <QByteArray>
#include <QImage>

namespace zumbel::samples {

// An APP1 "Exif" block whose first directory holds only the orientation.
QByteArray exifBlock(int orientation, bool littleEndian = true);
// One APP2 "ICC_PROFILE" chunk holding the sRGB profile.
QByteArray iccBlock();
QList<platform::image::JpegMarker> photoMarkers(int orientation = 1);

// Smooth gradients with texture, opaque, so that it compresses like a photo.
QImage photoLikeImage(int width, int height);

// A JPEG (q85) of `image` carrying an EXIF block with `orientation` and an ICC block.
QByteArray photoJpeg(const QImage &image, int orientation = 1);

} // namespace zumbel::samples
