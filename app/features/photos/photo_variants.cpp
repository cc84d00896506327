/*
 * Turns face boxes given as fractions of a picture into pixel boxes and makes one child's copy of
 * a photo with the other boxes blurred. readVariantSource settles once whether copies come from
 * JPEG blocks or from decoded pixels, and its result can serve makeVariant for each owner in turn.
 * Both routes skip the same boxes and take their radius from blurRadiusFor, so they agree on what
 * is hidden. Pixel boxes for a source belong to the picture whose size VariantSource::size gives.
 */
#include "app/features/photos/photo_variants.h"

#include "platform/image/gaussian_blur.h"

#include <algorithm>
#include <cmath>

namespace zumbel {

using platform::image::DecodedImage;
using platform::image::JpegBlocks;

namespace {

constexpr int kCopyQuality = 85;

} // namespace

// On a width of 10, left 0.25 and right 0.75 scale to 2.5 and 7.5, which round to 3 and 8, so the
// box is 5 wide. With left and right both 1.0 the ends are 9 and 10, one pixel.
PixelBox toPixelBox(const FaceBox &box, int width, int height)
{
    const auto scaled = [](double fraction, int size) { return int(std::round(fraction * double(size))); };
    // The inner max keeps the upper bound from dropping to -1 for an empty picture; std::clamp is
    // undefined when its bounds are reversed.
    const int x0 = std::clamp(scaled(box.left, width), 0, std::max(width - 1, 0));
    const int y0 = std::clamp(scaled(box.top, height), 0, std::max(height - 1, 0));
    const int x1 = std::clamp(scaled(box.right, width), 0, width);
    const int y1 = std::clamp(scaled(box.bottom, height), 0, height);
    // Width or height can be zero or negative, for example when both sides round to the same
    // column; the blurring code skips such boxes.
    return {x0, y0, x1 - x0, y1 - y0};
}

PixelBoxes pixelBoxes(const FaceBoxes &boxes, const QImage &image)
{
    return pixelBoxes(boxes, image.size());
}

PixelBoxes pixelBoxes(const FaceBoxes &boxes, QSize picture)
{
    PixelBoxes out;
    for (const auto &[childId, box] : boxes.entries())
        out.append({childId, toPixelBox(box, picture.width(), picture.height())});
    return out;
}

int blurRadiusFor(const PixelBox &box)
{
    // Sigma is two thirds of the radius: an eighth of the side is 0.1875 of it.
    const int side = std::max(box.width, box.height);
    // A side of 200 gives 37.5, rounded up to 38, so sigma is just over 25, an eighth of the side.
    // Rounding down would fall short of that eighth.
    return std::max(platform::image::kBlurRadius, int(std::ceil(side * 0.1875)));
}

void blurOtherBoxes(QImage &copy, const PixelBoxes &boxes, const QString &owner)
{
    for (const auto &[childId, box] : boxes) {
        if (childId == owner || box.width < 1 || box.height < 1)
            continue;
        platform::image::blurRegion(copy, QRect(box.x, box.y, box.width, box.height), blurRadiusFor(box));
    }
}

bool hidesEveryOtherChild(const FaceBoxes &boxes, const QStringList &taggedIds, const QString &owner)
{
    // An empty tag list passes, and boxes of untagged children play no part.
    return std::all_of(taggedIds.begin(), taggedIds.end(),
                       [&](const QString &id) { return id == owner || boxes.contains(id); });
}

QByteArray makeVariant(const DecodedImage &image, const PixelBoxes &boxes, const QString &owner)
{
    // The blur writes into its own deep copy, so the shared source stays unblurred for the next
    // owner.
    QImage copy = image.image.copy();
    blurOtherBoxes(copy, boxes, owner);
    return platform::image::encodeJpeg(copy, image.iccProfile, kCopyQuality);
}

QSize VariantSource::size() const
{
    if (const auto *blocks = std::get_if<JpegBlocks>(&picture))
        return blocks->size;
    return std::get<DecodedImage>(picture).image.size();
}

std::optional<VariantSource> readVariantSource(const QByteArray &bytes)
{
    if (std::optional<JpegBlocks> blocks = platform::image::readJpegBlocks(bytes, kPhotoBound))
        return VariantSource{std::move(*blocks)};
    std::optional<DecodedImage> decoded = platform::image::decodeImage(bytes, kPhotoBound);
    if (!decoded)
        return std::nullopt;
    // Encoded once as each copy from pixels would be, so that every copy
    // re-encodes only the blocks its blurred boxes touch.
    const QByteArray encoded = platform::image::encodeJpeg(decoded->image, decoded->iccProfile, kCopyQuality);
    if (std::optional<JpegBlocks> blocks = platform::image::readJpegBlocks(encoded, kPhotoBound))
        return VariantSource{std::move(*blocks)};
    // Encoding only read the decoded picture, so it is still whole here and can be moved into the
    // result.
    return VariantSource{std::move(*decoded)};
}

QByteArray makeVariant(const VariantSource &source, const PixelBoxes &boxes, const QString &owner)
{
    const auto *blocks = std::get_if<JpegBlocks>(&source.picture);
    if (!blocks)
        return makeVariant(std::get<DecodedImage>(source.picture), boxes, owner);
    // The same conditions as in blurOtherBoxes, gathered into a list because blurBlocks takes all
    // regions in one call.
    QList<std::pair<QRect, int>> regions;
    for (const auto &[childId, box] : boxes)
        if (childId != owner && box.width >= 1 && box.height >= 1)
            regions.append({QRect(box.x, box.y, box.width, box.height), blurRadiusFor(box)});
    return platform::image::blurBlocks(*blocks, regions);
}

} // namespace zumbel
