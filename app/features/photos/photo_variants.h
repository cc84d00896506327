// Per-child copies of a photo: in each boxed child's copy the boxes of every
// other boxed child are blurred, so parents see their own child clearly.
#pragma once

#include "app/features/photos/face_boxes.h"
#include "platform/image/image_codec.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

namespace zumbel {

// Column, row, width and height in pixels of the stored image.
struct PixelBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PixelBox &) const = default;
};

using PixelBoxes = QList<std::pair<QString, PixelBox>>;

// Rounded half away from zero; the start clamped one pixel short of the edge,
// the end to the edge, so a box on the right or bottom edge keeps a pixel.
PixelBox toPixelBox(const FaceBox &box, int width, int height);

// The boxes, drawn on the upright picture, on the stored pixels of `image`, in
// the boxes' order.
PixelBoxes pixelBoxes(const FaceBoxes &boxes, const platform::image::DecodedImage &image);

// Blurs, in map order, every box but the owner's on `copy`, each on the copy as
// blurred so far (overlaps of two others are blurred twice). Empty boxes are skipped.
void blurOtherBoxes(QImage &copy, const PixelBoxes &boxes, const QString &owner);

// The owner's copy as a baseline JPEG at quality 85 with the source's EXIF and ICC blocks.
QByteArray makeVariant(const platform::image::DecodedImage &image, const PixelBoxes &boxes, const QString &owner);

} // namespace zumbel
