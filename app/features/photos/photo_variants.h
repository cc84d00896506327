// Per-child copies of a photo: in each boxed child's copy the boxes of every
// other boxed child are blurred, so parents see their own child clearly.
#pragma once

#include "app/features/photos/face_boxes.h"
#include "platform/image/image_codec.h"
#include "platform/image/jpeg_blocks.h"

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <variant>

namespace zumbel {

// Copies are made from the photo fitted inside this, as the picker is asked for.
inline const QSize kPhotoBound(1200, 1200);

// Column, row, width and height in pixels of the upright image.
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

// The boxes, drawn on the upright picture, on the pixels of `image`, in the boxes' order.
PixelBoxes pixelBoxes(const FaceBoxes &boxes, const QImage &image);
PixelBoxes pixelBoxes(const FaceBoxes &boxes, QSize picture);

// The blur grows with the face: radius 20 at least, and sigma an eighth of
// the box's longer side, so eyes, brows and glasses are gone at any size.
int blurRadiusFor(const PixelBox &box);

// Blurs, in map order, every box but the owner's on `copy`, each on the copy as
// blurred so far (overlaps of two others are blurred twice). Empty boxes are skipped.
void blurOtherBoxes(QImage &copy, const PixelBoxes &boxes, const QString &owner);

// Whether the owner's copy hides every other tagged child: each needs a box.
bool hidesEveryOtherChild(const FaceBoxes &boxes, const QStringList &taggedIds, const QString &owner);

// The owner's copy as a baseline JPEG at quality 85, upright, with the source's
// ICC profile and no other metadata.
QByteArray makeVariant(const platform::image::DecodedImage &image, const PixelBoxes &boxes, const QString &owner);

// What a photo's copies are made from, read once, so that each copy re-encodes
// only the blocks its blurred boxes touch: the JPEG's own blocks when the
// photo needs neither turning nor scaling (as the picked photos are prepared);
// otherwise the blocks of its picture, fitted inside kPhotoBound and upright,
// encoded once as a copy from pixels is. The pixels only if that fails.
struct VariantSource {
    std::variant<platform::image::JpegBlocks, platform::image::DecodedImage> picture;
    QSize size() const;
};

// None when the bytes are no picture the platform reads.
std::optional<VariantSource> readVariantSource(const QByteArray &bytes);

// The owner's copy from either source. From blocks each other box is blurred
// over the whole coding units it touches (at most a unit beyond the box), the
// source's quantisation is kept and every untouched block is the source's;
// the metadata is as from pixels: JFIF and the ICC profile alone.
QByteArray makeVariant(const VariantSource &source, const PixelBoxes &boxes, const QString &owner);

} // namespace zumbel
