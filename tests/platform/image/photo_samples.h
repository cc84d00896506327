// Sample photos for the image tests and the benchmark: the metadata a phone
// writes (an EXIF block with a preview image, GPS position and maker note,
// XMP, an ICC profile), photo-like pixels, and a look at a JPEG's segments.
#pragma once

#include "platform/image/image_codec.h"

#include <QByteArray>
#include <QImage>
#include <QList>

#include <utility>

namespace zumbel::samples {

// An APP1 "Exif" block whose first directory holds only the orientation.
QByteArray exifBlock(int orientation, bool littleEndian = true);
// An APP1 "Exif" block as a phone writes it: make, model and orientation in
// the first directory, which links an Exif directory (date, maker note) and a
// GPS directory (a position south-east of the equator); a second directory
// points at `preview`, a JPEG of the whole picture.
QByteArray cameraExif(int orientation, const QByteArray &preview, bool littleEndian = true);
// An APP1 XMP packet naming the same position.
QByteArray xmpBlock();
// One APP2 "ICC_PROFILE" chunk holding the sRGB profile.
QByteArray iccBlock();
// Texts inside the samples' metadata that no clean copy may carry.
inline constexpr const char *kMakerNoteText = "SECRET-MAKER-NOTE";
inline constexpr const char *kXmpGpsText = "exif:GPSLatitude";

// Smooth gradients with texture, opaque, so that it compresses like a photo.
QImage photoLikeImage(int width, int height);

// `jpeg` with the given APPn segments (marker code, data) right after its start.
QByteArray withSegments(const QByteArray &jpeg, const QList<std::pair<int, QByteArray>> &segments);
// The marker codes of the metadata segments (APPn, COM) before the image data, in file order.
QList<int> segmentMarkers(const QByteArray &jpeg);

// A small JPEG of the whole `image`, as a camera embeds it for previews.
QByteArray previewOf(const QImage &image);
// A JPEG (q85) of `image` as a phone stores it: the camera EXIF with
// `orientation` and a preview of `image`, XMP and the sRGB profile.
QByteArray photoJpeg(const QImage &image, int orientation = 1);

} // namespace zumbel::samples
