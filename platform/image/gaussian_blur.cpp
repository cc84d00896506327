#include "platform/image/gaussian_blur.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace zumbel::platform::image {

std::vector<float> gaussianKernel(int radius)
{
    if (radius < 1)
        throw std::invalid_argument("the blur radius must be at least 1");
    const int taps = 2 * radius + 1;
    const double sigma = 2.0 * radius / 3.0;
    std::vector<double> weights(size_t(taps), 0.0);
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        weights[size_t(i + radius)] = std::exp(-double(i) * i / (2 * sigma * sigma));
        sum += weights[size_t(i + radius)];
    }
    std::vector<float> out(static_cast<size_t>(taps));
    for (int i = 0; i < taps; ++i)
        out[size_t(i)] = float(weights[size_t(i)] / sum);
    return out;
}

int mirrorIndex(int i, int n)
{
    if (n <= 1)
        return 0;
    // One reflection at most; what it cannot reach takes the far edge.
    if (i < 0)
        return std::min(-i, n - 1);
    if (i >= n)
        return std::max(2 * (n - 1) - i, 0);
    return i;
}

namespace {

// The hot loops: contiguous floats, the tap loop outside so the compiler
// vectorises the inner one; built for AVX2 where the processor has it (the
// choice at load time needs ELF's ifunc, which Windows binaries do not have).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#define ZUMBEL_BLUR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ZUMBEL_BLUR_CLONES
#endif

ZUMBEL_BLUR_CLONES
void accumulate(float *__restrict out, const float *__restrict in, int count, int step, const float *kernel, int taps)
{
    for (int j = 0; j < count; ++j)
        out[j] = 0.f;
    for (int t = 0; t < taps; ++t) {
        const float weight = kernel[t];
        const float *__restrict source = in + qsizetype(t) * step;
        for (int j = 0; j < count; ++j)
            out[j] += weight * source[j];
    }
}

ZUMBEL_BLUR_CLONES
void accumulateRows(float *__restrict out, const float *const *rows, int count, const float *kernel, int taps)
{
    for (int j = 0; j < count; ++j)
        out[j] = 0.f;
    for (int t = 0; t < taps; ++t) {
        const float weight = kernel[t];
        const float *__restrict source = rows[t];
        for (int j = 0; j < count; ++j)
            out[j] += weight * source[j];
    }
}

} // namespace

namespace {

// Both passes over `w` × `h` samples of `channels` floats each, read through
// `sample(x, y)` (a pointer to the sample's first channel); each result row
// goes to `store(y, row)`. Rows and columns are mirrored at the edges.
template<typename Sample, typename Store>
void blurPasses(int w, int h, int channels, int radiusX, int radiusY, Sample sample, Store store)
{
    const int rowFloats = w * channels;
    const std::vector<float> across = gaussianKernel(radiusX);
    const std::vector<float> down = radiusY == radiusX ? across : gaussianKernel(radiusY);

    // Horizontal pass: each row mirrored out by the radius on both sides.
    std::vector<float> horizontal(qsizetype(rowFloats) * h);
    std::vector<float> padded(qsizetype(w + 2 * radiusX) * channels);
    for (int y = 0; y < h; ++y) {
        for (int x = -radiusX; x < w + radiusX; ++x) {
            const auto *from = sample(mirrorIndex(x, w), y);
            float *target = padded.data() + qsizetype(x + radiusX) * channels;
            for (int c = 0; c < channels; ++c)
                target[c] = float(from[c]);
        }
        accumulate(horizontal.data() + qsizetype(y) * rowFloats, padded.data(), rowFloats, channels, across.data(),
                   int(across.size()));
    }

    // Vertical pass over the horizontal result.
    std::vector<float> out(rowFloats);
    const int taps = int(down.size());
    std::vector<const float *> rows(size_t(taps), nullptr);
    for (int y = 0; y < h; ++y) {
        for (int t = 0; t < taps; ++t)
            rows[size_t(t)] = horizontal.data() + qsizetype(mirrorIndex(y + t - radiusY, h)) * rowFloats;
        accumulateRows(out.data(), rows.data(), rowFloats, down.data(), taps);
        store(y, out.data());
    }
}

} // namespace

void blurRegion(QImage &image, const QRect &region, int radius)
{
    if (image.format() != QImage::Format_RGBA8888)
        throw std::invalid_argument("blurRegion needs an RGBA8888 image");
    const QRect area = region.intersected(image.rect());
    if (area.isEmpty())
        return;
    const int rowBytes = area.width() * 4;
    blurPasses(
        area.width(), area.height(), 4, radius, radius,
        [&](int x, int y) { return image.constScanLine(area.top() + y) + qsizetype(area.left() + x) * 4; },
        [&](int y, const float *row) {
            // Rounded once, into the image.
            uchar *target = image.scanLine(area.top() + y) + qsizetype(area.left()) * 4;
            for (int j = 0; j < rowBytes; ++j) {
                const float value = std::nearbyint(row[j]);
                target[j] = uchar(value < 0.f ? 0.f : (value > 255.f ? 255.f : value));
            }
        });
}

void blurPlane(float *samples, int width, int height, qsizetype stride, int radiusX, int radiusY)
{
    if (width < 1 || height < 1)
        return;
    // The passes read the plane before the first row is stored: the horizontal pass is whole first.
    blurPasses(
        width, height, 1, radiusX, radiusY, [&](int x, int y) { return samples + qsizetype(y) * stride + x; },
        [&](int y, const float *row) { std::copy(row, row + width, samples + qsizetype(y) * stride); });
}

} // namespace zumbel::platform::image
