// A JPEG held as its quantised DCT blocks, and copies of it in which a few
// regions are blurred: only the blocks a region touches are decoded, blurred
// and quantised again; every other block is copied as it was, so a copy costs
// little more than its entropy coding and loses nothing where it is unchanged.
#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QSize>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace zumbel::platform::image {

struct JpegBlocks {
    struct Component {
        int hSampling = 1;
        int vSampling = 1;
        int widthInBlocks = 0; // blocks holding picture samples
        int heightInBlocks = 0;
        std::array<quint16, 64> quantisation{}; // natural order
        std::vector<qint16> coefficients; // 64 per block, natural order, blocks row by row
        const qint16 *block(int column, int row) const
        {
            return coefficients.data() + (size_t(row) * size_t(widthInBlocks) + size_t(column)) * 64;
        }
    };
    QSize size; // pixels
    QSize mcu; // pixels covered by one minimum coded unit
    QByteArray iccProfile;
    std::vector<Component> components; // Y, Cb, Cr
};

// The blocks of a colour (YCbCr) 8-bit JPEG, sequential, progressive or
// arithmetic-coded, that is stored upright (no EXIF turn), fits inside `bound`
// (when valid) and whose quantisation a baseline file can carry; none for any
// other picture (grey, CMYK, turned, larger) and for bytes that are no readable JPEG.
std::optional<JpegBlocks> readJpegBlocks(const QByteArray &bytes, QSize bound = QSize());

// `region` grown outwards to whole minimum coded units and clipped to the picture.
QRect coveringUnits(const JpegBlocks &source, const QRect &region);

// A baseline JPEG of `source` (JFIF and its ICC profile, no other metadata,
// the source's quantisation) in which each region, in turn and on the picture
// as blurred so far, is blurred with the Gaussian blur of its radius over its
// covering units. Blocks no region touches are the source's, bit for bit.
// Throws when the encoder fails.
QByteArray blurBlocks(const JpegBlocks &source, const QList<std::pair<QRect, int>> &regions);

} // namespace zumbel::platform::image
