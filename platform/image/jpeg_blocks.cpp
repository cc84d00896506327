/*
 * Blurs parts of a JPEG while the rest keeps its quantised coefficients unchanged.
 * readJpegBlocks() takes the coefficients, tables and sampling factors out of a file and refuses
 * files whose blocks could not be reused as they are. blurBlocks() lays a copy-on-write view over
 * that source, turns the units under each region into samples, blurs and quantises them again,
 * then has libjpeg write all blocks to a new file. The source is only read, so several differently
 * blurred copies can be made from one read.
 */
#include "platform/image/jpeg_blocks.h"

#include "platform/image/gaussian_blur.h"
#include "platform/image/jpeg_support.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>
#include <stdexcept>

namespace zumbel::platform::image {

namespace {

using namespace jpeg;

// Everything the reader touches lives here, so a jump back leaves it in a known state.
struct BlockRead {
    jpeg_decompress_struct info{};
    ErrorJump errors;
    SavedMarkers markers;
    JpegBlocks blocks;
};

bool fitsInside(QSize size, QSize bound)
{
    return !bound.isValid() || (size.width() <= bound.width() && size.height() <= bound.height());
}

// Whether the header describes a picture whose blocks can be copied as they are.
bool copiable(const jpeg_decompress_struct &info, const SavedMarkers &markers, QSize bound)
{
    // A turned or larger picture would need new pixels, which copying blocks cannot give.
    if (markers.orientation != 1 || !fitsInside(QSize(int(info.image_width), int(info.image_height)), bound))
        return false;
    // writeBlocks() sets up just this layout: three 8-bit components in YCbCr.
    if (info.jpeg_color_space != JCS_YCbCr || info.num_components != 3 || info.data_precision != 8)
        return false;
    // blurUnits() needs a whole number of pixels per sample: factors 2 and 1 give 2, while 3 and 2
    // are refused.
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info &component = info.comp_info[c];
        if (info.max_h_samp_factor % component.h_samp_factor || info.max_v_samp_factor % component.v_samp_factor)
            return false;
    }
    return true;
}

bool readBlocks(const QByteArray &bytes, QSize bound, BlockRead &r)
{
    installErrors(r.errors);
    r.info.err = &r.errors.manager;
    // Errors inside libjpeg come back here; the plain returns further down must destroy the
    // decompressor themselves.
    if (setjmp(r.errors.jump)) {
        jpeg_destroy_decompress(&r.info);
        return false;
    }
    jpeg_create_decompress(&r.info);
    jpeg_mem_src(&r.info, reinterpret_cast<const unsigned char *>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_save_markers(&r.info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&r.info, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&r.info, TRUE);
    r.markers = readSavedMarkers(r.info);
    if (!copiable(r.info, r.markers, bound)) {
        jpeg_destroy_decompress(&r.info);
        return false;
    }
    // Undoes only the entropy coding, with no inverse transform, so the coefficients arrive
    // exactly as stored.
    jvirt_barray_ptr *arrays = jpeg_read_coefficients(&r.info);
    JpegBlocks &out = r.blocks;
    out.size = QSize(int(r.info.image_width), int(r.info.image_height));
    // With sampling factors up to 2 × 2 a unit is 16 × 16 pixels; with 1 × 1 it is 8 × 8.
    out.mcu = QSize(8 * r.info.max_h_samp_factor, 8 * r.info.max_v_samp_factor);
    out.components.resize(size_t(r.info.num_components));
    for (int c = 0; c < r.info.num_components; ++c) {
        // libjpeg fills in a component's own table while reading its scan, so the check below can
        // come only after jpeg_read_coefficients.
        const jpeg_component_info &info = r.info.comp_info[c];
        JpegBlocks::Component &component = out.components[size_t(c)];
        // A table of 16-bit entries would make the copies extended rather than baseline files.
        if (!info.quant_table ||
            std::any_of(std::begin(info.quant_table->quantval), std::end(info.quant_table->quantval),
                        [](UINT16 q) { return q == 0 || q > 255; })) {
            jpeg_destroy_decompress(&r.info);
            return false;
        }
        // libjpeg holds tables and coefficients in the same row-by-row order, not the file's
        // zigzag, so one index v * 8 + u serves both.
        std::copy(std::begin(info.quant_table->quantval), std::end(info.quant_table->quantval),
                  component.quantisation.begin());
        component.hSampling = info.h_samp_factor;
        component.vSampling = info.v_samp_factor;
        // Counts the blocks that hold picture samples, without those that fill up the last unit:
        // at 100 pixels wide with halved colour, 13 for Y and 7 for Cb and Cr.
        component.widthInBlocks = int(info.width_in_blocks);
        component.heightInBlocks = int(info.height_in_blocks);
        component.coefficients.resize(size_t(info.width_in_blocks) * info.height_in_blocks * 64);
        for (JDIMENSION row = 0; row < info.height_in_blocks; ++row) {
            // The array is reached through the memory manager, one block row at a time; the
            // pointer is good only until the next access, hence the copy.
            JBLOCKARRAY blocks = r.info.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&r.info), arrays[c], row,
                                                                1, FALSE);
            std::memcpy(component.coefficients.data() + size_t(row) * info.width_in_blocks * 64, blocks[0],
                        size_t(info.width_in_blocks) * sizeof(JBLOCK));
        }
    }
    jpeg_finish_decompress(&r.info);
    jpeg_destroy_decompress(&r.info);
    return true;
}

// The orthonormal 8-point DCT-II: basis[u][x] = c(u) / 2 · cos((2x + 1) uπ / 16).
struct DctBasis {
    // This scaling is the one JPEG uses, so coefficients need no further factor, and being
    // orthonormal the same table serves both directions.
    float at[8][8];
    DctBasis()
    {
        for (int u = 0; u < 8; ++u)
            for (int x = 0; x < 8; ++x)
                at[u][x] = float((u == 0 ? std::numbers::sqrt2 / 2 : 1.0) / 2 *
                                 std::cos((2 * x + 1) * u * std::numbers::pi / 16));
    }
};

const DctBasis &basis()
{
    // Built on the first call, and by one thread only even when several arrive together.
    static const DctBasis b;
    return b;
}

// Samples (level-shifted back to 0 … 255) of a quantised block.
void inverseDct(const qint16 *block, const std::array<quint16, 64> &quantisation, float samples[64])
{
    const auto &m = basis().at;
    float across[8][8]; // [v][x]
    // The transform splits into rows and then columns, 2 × 512 products in place of 64 × 64. A
    // block with only the first coefficient set, 36 at a table entry of 16, gives 576 / 8 + 128 =
    // 200 in all samples.
    for (int v = 0; v < 8; ++v)
        for (int x = 0; x < 8; ++x) {
            float sum = 0;
            for (int u = 0; u < 8; ++u)
                sum += float(block[v * 8 + u]) * float(quantisation[size_t(v * 8 + u)]) * m[u][x];
            across[v][x] = sum;
        }
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            float sum = 0;
            for (int v = 0; v < 8; ++v)
                sum += m[v][y] * across[v][x];
            // Quantisation can push samples beyond the range. They stay floats, so nothing is
            // rounded before forwardDct().
            samples[y * 8 + x] = std::clamp(sum + 128.f, 0.f, 255.f);
        }
}

void forwardDct(const float samples[64], const std::array<quint16, 64> &quantisation, qint16 *block)
{
    const auto &m = basis().at;
    float across[8][8]; // [y][u]
    // The inverse's steps backwards: a flat block of 200 becomes (200 - 128) * 8 = 576, stored as
    // 36 at an entry of 16.
    for (int y = 0; y < 8; ++y)
        for (int u = 0; u < 8; ++u) {
            float sum = 0;
            for (int x = 0; x < 8; ++x)
                sum += (samples[y * 8 + x] - 128.f) * m[u][x];
            across[y][u] = sum;
        }
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) {
            float sum = 0;
            for (int y = 0; y < 8; ++y)
                sum += m[v][y] * across[y][u];
            // Samples within 0 … 255 keep the sum within ±1024, which fits 16 bits even at an
            // entry of 1. readBlocks() refuses tables holding 0, so the division is defined.
            block[v * 8 + u] = qint16(std::lround(sum / float(quantisation[size_t(v * 8 + u)])));
        }
}

// One copy's blocks: the source's block rows until a region changes one,
// then that row's own.
class CopyBlocks {
public:
    // Copies no coefficients: the row pointers lead into source, which must outlive this object,
    // and the owned rows start out null.
    explicit CopyBlocks(const JpegBlocks &source) : source_(source)
    {
        for (const JpegBlocks::Component &component : source.components) {
            std::vector<const qint16 *> rows;
            for (int row = 0; row < component.heightInBlocks; ++row)
                rows.push_back(component.block(0, row));
            rows_.push_back(std::move(rows));
            owned_.emplace_back(size_t(component.heightInBlocks));
        }
    }

    const qint16 *block(size_t component, int column, int row) const
    {
        return rows_[component][size_t(row)] + size_t(column) * 64;
    }

    qint16 *writableBlock(size_t component, int column, int row)
    {
        std::unique_ptr<qint16[]> &own = owned_[component][size_t(row)];
        const size_t count = size_t(source_.components[component].widthInBlocks) * 64;
        // The first write copies the whole row, since writeBlocks() takes rows in one piece. From
        // then on block() and row() read the copy, so a later region sees what an earlier one
        // changed.
        if (!own) {
            own = std::make_unique<qint16[]>(count);
            std::memcpy(own.get(), rows_[component][size_t(row)], count * sizeof(qint16));
            rows_[component][size_t(row)] = own.get();
        }
        return own.get() + size_t(column) * 64;
    }

    const qint16 *row(size_t component, int row) const { return rows_[component][size_t(row)]; }

private:
    const JpegBlocks &source_;
    std::vector<std::vector<const qint16 *>> rows_;
    std::vector<std::vector<std::unique_ptr<qint16[]>>> owned_;
};

// The whole units a region touches, on the grid of minimum coded units.
QRect unitsOf(const JpegBlocks &source, const QRect &region)
{
    const int w = source.mcu.width(), h = source.mcu.height();
    const int columns = (source.size.width() + w - 1) / w, rows = (source.size.height() + h - 1) / h;
    // right() is the last pixel inside, so adding the unit's size rounds the end up: pixels 20 to
    // 49 with 16-pixel units give x0 = 1 and x1 = 65 / 16 = 4, so 16 to 63. The clamps make a
    // region outside the picture empty.
    const int x0 = std::clamp(region.left() / w, 0, columns), y0 = std::clamp(region.top() / h, 0, rows);
    const int x1 = std::clamp((region.right() + w) / w, x0, columns);
    const int y1 = std::clamp((region.bottom() + h) / h, y0, rows);
    return QRect(x0 * w, y0 * h, (x1 - x0) * w, (y1 - y0) * h);
}

// Blurs the units `region` touches, each component on its own grid (the
// colour conversion is linear, so blurring Y, Cb and Cr is blurring the
// colours; a subsampled component with the radius scaled to its grid): the
// part inside the picture is blurred, the part beyond its edge filled from
// the edge as an encoder pads it, and the blocks are quantised again.
void blurUnits(CopyBlocks &blocks, const JpegBlocks &source, const QRect &region, int radius)
{
    const QRect units = unitsOf(source, region);
    if (units.isEmpty())
        return;
    const int maxH = source.mcu.width() / 8, maxV = source.mcu.height() / 8;
    std::vector<float> plane;
    float samples[64];
    for (size_t c = 0; c < source.components.size(); ++c) {
        const JpegBlocks::Component &component = source.components[c];
        // With halved colour sx is 1 for Y and 2 for Cb and Cr.
        const int sx = maxH / component.hSampling, sy = maxV / component.vSampling; // pixels per sample
        const int width = units.width() / sx, height = units.height() / sy;
        // Exact divisions, since units start on multiples of 8 * maxH and 8 * maxV pixels.
        const int column0 = units.left() / sx / 8, row0 = units.top() / sy / 8;
        // The last unit can reach past the component's blocks, such as a 14th Y column where 13
        // exist.
        const int columns = std::min(width / 8, component.widthInBlocks - column0);
        const int rows = std::min(height / 8, component.heightInBlocks - row0);
        // Samples of the picture (not of the encoder's padding) in these units.
        const int insideWidth = std::min(width, (source.size.width() + sx - 1) / sx - units.left() / sx);
        const int insideHeight = std::min(height, (source.size.height() + sy - 1) / sy - units.top() / sy);
        plane.assign(size_t(width) * size_t(height), 0.f);
        for (int by = 0; by < rows; ++by)
            for (int bx = 0; bx < columns; ++bx) {
                inverseDct(blocks.block(c, column0 + bx, row0 + by), component.quantisation, samples);
                for (int y = 0; y < 8; ++y)
                    std::copy(samples + y * 8, samples + y * 8 + 8,
                              plane.data() + size_t(by * 8 + y) * size_t(width) + size_t(bx) * 8);
            }
        // Only the inside samples go in, and the blur mirrors at their edges, so neither padding
        // nor neighbouring units mix in. Radius 20 becomes 10 at sx = 2; the minimum of 1 is the
        // least gaussianKernel() accepts.
        blurPlane(plane.data(), insideWidth, insideHeight, width, std::max(1, (radius + sx / 2) / sx),
                  std::max(1, (radius + sy / 2) / sy));
        // Rows beyond the edge repeat the last inside row, which an earlier turn of the loop has
        // already filled to full width. Leaving the old values there would spread into visible
        // samples, because quantising acts on whole blocks.
        for (int y = 0; y < height; ++y) {
            float *line = plane.data() + size_t(y) * size_t(width);
            if (y >= insideHeight)
                std::copy(line - size_t(y - insideHeight + 1) * size_t(width),
                          line - size_t(y - insideHeight + 1) * size_t(width) + width, line);
            std::fill(line + insideWidth, line + width, line[insideWidth - 1]);
        }
        for (int by = 0; by < rows; ++by)
            for (int bx = 0; bx < columns; ++bx) {
                for (int y = 0; y < 8; ++y)
                    std::copy(plane.data() + size_t(by * 8 + y) * size_t(width) + size_t(bx) * 8,
                              plane.data() + size_t(by * 8 + y) * size_t(width) + size_t(bx) * 8 + 8, samples + y * 8);
                forwardDct(samples, component.quantisation, blocks.writableBlock(c, column0 + bx, row0 + by));
            }
    }
}

struct BlockWrite {
    jpeg_compress_struct info{};
    ErrorJump errors;
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
};

// libjpeg works through whole units, so the arrays must cover them: 13 blocks at a factor of 2
// need 14.
JDIMENSION roundedUp(int value, int multiple)
{
    return JDIMENSION((value + multiple - 1) / multiple * multiple);
}

bool writeBlocks(const JpegBlocks &source, const CopyBlocks &blocks, const QList<QByteArray> &iccSegments,
                 BlockWrite &w)
{
    installErrors(w.errors);
    w.info.err = &w.errors.manager;
    if (setjmp(w.errors.jump)) {
        jpeg_destroy_compress(&w.info);
        return false;
    }
    jpeg_create_compress(&w.info);
    jpeg_mem_dest(&w.info, &w.buffer, &w.size);
    w.info.image_width = JDIMENSION(source.size.width());
    w.info.image_height = JDIMENSION(source.size.height());
    w.info.input_components = 3;
    // Input and file colour space are the same, so the defaults give three YCbCr components; their
    // sampling and tables are replaced below.
    w.info.in_color_space = JCS_YCbCr;
    jpeg_set_defaults(&w.info);
    const auto common = reinterpret_cast<j_common_ptr>(&w.info);
    jvirt_barray_ptr arrays[MAX_COMPONENTS] = {};
    int tables = 0;
    for (size_t c = 0; c < source.components.size(); ++c) {
        const JpegBlocks::Component &component = source.components[c];
        jpeg_component_info &info = w.info.comp_info[c];
        info.h_samp_factor = component.hSampling;
        info.v_samp_factor = component.vSampling;
        // Components with the same table share it, as in the source.
        int table = 0;
        // Here table is a component's index, and below it becomes a slot number. When Cb and Cr
        // have equal tables, Cb opens slot 1, and Cr stops at component 1 and takes over its slot.
        while (table < int(c) && source.components[size_t(table)].quantisation != component.quantisation)
            ++table;
        if (table == int(c)) {
            table = tables++;
            JQUANT_TBL *&slot = w.info.quant_tbl_ptrs[table];
            // The defaults allocate two slots, so a third distinct table needs its own.
            if (!slot)
                slot = jpeg_alloc_quant_table(common);
            std::copy(component.quantisation.begin(), component.quantisation.end(), slot->quantval);
            // Marks the table as not yet written, so it goes into the file.
            slot->sent_table = FALSE;
        } else {
            table = w.info.comp_info[table].quant_tbl_no;
        }
        info.quant_tbl_no = table;
        arrays[c] = w.info.mem->request_virt_barray(
            common, JPOOL_IMAGE, TRUE, roundedUp(component.widthInBlocks, component.hSampling),
            roundedUp(component.heightInBlocks, component.vSampling), JDIMENSION(component.vSampling));
    }
    // Space exists only from here on: all requests come before it, all accesses after it.
    w.info.mem->realize_virt_arrays(common);
    for (size_t c = 0; c < source.components.size(); ++c) {
        const JpegBlocks::Component &component = source.components[c];
        for (int row = 0; row < component.heightInBlocks; ++row) {
            JBLOCKARRAY to = w.info.mem->access_virt_barray(common, arrays[c], JDIMENSION(row), 1, TRUE);
            std::memcpy(to[0], blocks.row(c, row), size_t(component.widthInBlocks) * sizeof(JBLOCK));
        }
    }
    // This only registers the arrays. The blocks are written by jpeg_finish_compress, so the
    // profile segments in between still land in the header.
    jpeg_write_coefficients(&w.info, arrays);
    for (const QByteArray &segment : iccSegments)
        jpeg_write_marker(&w.info, JPEG_APP0 + 2, reinterpret_cast<const JOCTET *>(segment.constData()),
                          unsigned(segment.size()));
    jpeg_finish_compress(&w.info);
    jpeg_destroy_compress(&w.info);
    return true;
}

} // namespace

std::optional<JpegBlocks> readJpegBlocks(const QByteArray &bytes, QSize bound)
{
    if (!isJpeg(bytes))
        return std::nullopt;
    BlockRead r;
    if (!readBlocks(bytes, bound, r))
        return std::nullopt;
    r.blocks.iccProfile = joinIccChunks(r.markers.iccChunks);
    // r.blocks is a member, which a plain return would copy with all its coefficients.
    return std::move(r.blocks);
}

QRect coveringUnits(const JpegBlocks &source, const QRect &region)
{
    // The pixels blurBlocks() can change for this region, more than the region itself, with the
    // last units cut at the picture's edge.
    return unitsOf(source, region).intersected(QRect(QPoint(0, 0), source.size));
}

QByteArray blurBlocks(const JpegBlocks &source, const QList<std::pair<QRect, int>> &regions)
{
    CopyBlocks blocks(source);
    // Regions are applied in list order to the same blocks, so units touched by two of them are
    // blurred twice.
    for (const auto &[region, radius] : regions)
        if (!region.isEmpty())
            blurUnits(blocks, source, region, radius);
    BlockWrite w;
    const bool ok = writeBlocks(source, blocks, iccSegments(source.iccProfile), w);
    QByteArray out;
    // libjpeg sets the final pointer and size as it finishes, so they count only on success.
    if (ok)
        out = QByteArray(reinterpret_cast<const char *>(w.buffer), qsizetype(w.size));
    std::free(w.buffer);
    if (!ok)
        throw std::runtime_error("JPEG encoding failed");
    return out;
}

} // namespace zumbel::platform::image
