#include "platform/image/gaussian_blur.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace zumbel::platform::image {

const std::array<float, kBlurTaps> &gaussianKernel()
{
    static const std::array<float, kBlurTaps> kernel = [] {
        const double sigma = 2.0 * kBlurRadius / 3.0;
        std::array<double, kBlurTaps> weights{};
        double sum = 0;
        for (int i = -kBlurRadius; i <= kBlurRadius; ++i) {
            weights[i + kBlurRadius] = std::exp(-double(i) * i / (2 * sigma * sigma));
            sum += weights[i + kBlurRadius];
        }
        std::array<float, kBlurTaps> out{};
        for (int i = 0; i < kBlurTaps; ++i)
            out[i] = float(weights[i] / sum);
        return out;
    }();
    return kernel;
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
void accumulate(float *__restrict out, const float *__restrict in, int count, int step, const float *kernel)
{
    for (int j = 0; j < count; ++j)
        out[j] = 0.f;
    for (int t = 0; t < kBlurTaps; ++t) {
        const float weight = kernel[t];
        const float *__restrict source = in + qsizetype(t) * step;
        for (int j = 0; j < count; ++j)
            out[j] += weight * source[j];
    }
}

ZUMBEL_BLUR_CLONES
void accumulateRows(float *__restrict out, const float *const *rows, int count, const float *kernel)
{
    for (int j = 0; j < count; ++j)
        out[j] = 0.f;
    for (int t = 0; t < kBlurTaps; ++t) {
        const float weight = kernel[t];
        const float *__restrict source = rows[t];
        for (int j = 0; j < count; ++j)
            out[j] += weight * source[j];
    }
}

} // namespace

void blurRegion(QImage &image, const QRect &region)
{
    if (image.format() != QImage::Format_RGBA8888)
        throw std::invalid_argument("blurRegion needs an RGBA8888 image");
    const QRect area = region.intersected(image.rect());
    if (area.isEmpty())
        return;
    const int w = area.width();
    const int h = area.height();
    const int rowFloats = w * 4;
    const float *kernel = gaussianKernel().data();

    // Horizontal pass: each row mirrored out by the radius on both sides.
    std::vector<float> horizontal(qsizetype(rowFloats) * h);
    std::vector<float> padded(qsizetype(w + 2 * kBlurRadius) * 4);
    for (int y = 0; y < h; ++y) {
        const uchar *row = image.constScanLine(area.top() + y) + qsizetype(area.left()) * 4;
        for (int x = -kBlurRadius; x < w + kBlurRadius; ++x) {
            const uchar *pixel = row + qsizetype(mirrorIndex(x, w)) * 4;
            float *target = padded.data() + qsizetype(x + kBlurRadius) * 4;
            for (int c = 0; c < 4; ++c)
                target[c] = pixel[c];
        }
        accumulate(horizontal.data() + qsizetype(y) * rowFloats, padded.data(), rowFloats, 4, kernel);
    }

    // Vertical pass over the horizontal result, rounded once into the image.
    std::vector<float> out(rowFloats);
    std::array<const float *, kBlurTaps> rows{};
    for (int y = 0; y < h; ++y) {
        for (int t = 0; t < kBlurTaps; ++t)
            rows[t] = horizontal.data() + qsizetype(mirrorIndex(y + t - kBlurRadius, h)) * rowFloats;
        accumulateRows(out.data(), rows.data(), rowFloats, kernel);
        uchar *target = image.scanLine(area.top() + y) + qsizetype(area.left()) * 4;
        for (int j = 0; j < rowFloats; ++j) {
            const float value = std::nearbyint(out[j]);
            target[j] = uchar(value < 0.f ? 0.f : (value > 255.f ? 255.f : value));
        }
    }
}

} // namespace zumbel::platform::image
