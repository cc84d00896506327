// Per-child blurred copies: ours (libjpeg-turbo decode once, fitted inside
// 1200 × 1200 and turned upright, a copy, our own blur, libjpeg-turbo encode)
// against libvips doing the same work for each copy (thumbnail_buffer to
// 1200 with shrink-on-load, crop, gaussblur with the same sigma as ours for
// that box and min_ampl 0.05, insert, jpegsave Q 85 without metadata,
// concurrency 1). Both run on the same bytes, alternately within each
// iteration, so they see the same machine.
// Counters are per copy: ours_ms (each copy prepared on a pool thread, all
// copies at once), ours_1t_ms (one thread), vips_ms, ratio = ours_ms / vips_ms;
// the codec benchmarks time decode + encode alone.
// Before Qt: glib names a member "signals", which Qt defines as a macro.
#include <vips/vips.h>

#include "app/features/photos/photo_variants.h"
#include "platform/core/run_on.h"
#include "platform/image/image_codec.h"
#include "tests/platform/image/photo_samples.h"

#include <QFuture>
#include <QThread>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace {

using Clock = std::chrono::steady_clock;
using zumbel::FaceBoxes;
using zumbel::PixelBoxes;

double millis(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Sample {
    QByteArray jpeg;
    FaceBoxes boxes;
    int width = 0;
    int height = 0;
};

// A photo-like JPEG with a camera's EXIF and ICC, and `children` boxes of side `side`
// spread over it in a loose grid.
Sample makeSample(int width, int height, int children, int side)
{
    Sample sample;
    sample.width = width;
    sample.height = height;
    sample.jpeg = zumbel::samples::photoJpeg(zumbel::samples::photoLikeImage(width, height));
    const int columns = children <= 3 ? children : (children + 1) / 2;
    const int rows = (children + columns - 1) / columns;
    for (int i = 0; i < children; ++i) {
        const int column = i % columns;
        const int row = i / columns;
        const double cx = (column + 0.5) / columns;
        const double cy = (row + 0.5) / rows;
        const double s = side + (i * 25) % 101; // sides from side to side + 100
        sample.boxes.set(QStringLiteral("child-%1").arg(i),
                         {cx - s / 2 / width, cy - s / 2 / height, cx + s / 2 / width, cy + s / 2 / height});
    }
    return sample;
}

// Every copy of one photo, ours: one decode, then per copy a copy, the blurs
// and an encode, each copy on a pool thread of its own.
double oursPooled(const Sample &sample, QThreadPool &pool)
{
    const auto start = Clock::now();
    auto decoded = zumbel::platform::image::decodeImage(sample.jpeg, zumbel::kPhotoBound);
    if (!decoded)
        throw std::runtime_error("undecodable sample");
    auto source = std::make_shared<const zumbel::platform::image::DecodedImage>(std::move(*decoded));
    const PixelBoxes boxes = zumbel::pixelBoxes(sample.boxes, source->image);
    QList<QFuture<QByteArray>> copies;
    for (const auto &[owner, box] : boxes)
        copies << zumbel::platform::core::runOn<QByteArray>(
            pool, [source, boxes, owner = owner] { return zumbel::makeVariant(*source, boxes, owner); });
    for (QFuture<QByteArray> &copy : copies)
        benchmark::DoNotOptimize(copy.result());
    return millis(start);
}

double oursOneThread(const Sample &sample)
{
    const auto start = Clock::now();
    auto decoded = zumbel::platform::image::decodeImage(sample.jpeg, zumbel::kPhotoBound);
    const PixelBoxes boxes = zumbel::pixelBoxes(sample.boxes, decoded->image);
    for (const auto &[owner, box] : boxes)
        benchmark::DoNotOptimize(zumbel::makeVariant(*decoded, boxes, owner));
    return millis(start);
}

// The same work in libvips: a fresh load for every copy.
double vipsCopies(const Sample &sample)
{
    const auto start = Clock::now();
    const auto *data = sample.jpeg.constData();
    const size_t size = size_t(sample.jpeg.size());
    const int side = zumbel::kPhotoBound.width();
    for (qsizetype copyIndex = 0; copyIndex < sample.boxes.size(); ++copyIndex) {
        VipsImage *copy = nullptr;
        if (vips_thumbnail_buffer(const_cast<char *>(data), size, &copy, side, "height", side, "size", VIPS_SIZE_DOWN,
                                  nullptr))
            throw std::runtime_error(vips_error_buffer());
        // Same pixel boxes as ours, on the picture as libvips fitted it.
        const PixelBoxes boxes = zumbel::pixelBoxes(
            sample.boxes, QImage(vips_image_get_width(copy), vips_image_get_height(copy), QImage::Format_RGBA8888));
        const QString owner = boxes[copyIndex].first;
        for (const auto &[other, box] : boxes) {
            if (other == owner || box.width < 1 || box.height < 1)
                continue;
            VipsImage *crop = nullptr;
            VipsImage *blurred = nullptr;
            VipsImage *inserted = nullptr;
            const double sigma = 2.0 * zumbel::blurRadiusFor(box) / 3.0;
            if (vips_crop(copy, &crop, box.x, box.y, box.width, box.height, nullptr) ||
                vips_gaussblur(crop, &blurred, sigma, "min_ampl", 0.05, nullptr) ||
                vips_insert(copy, blurred, &inserted, box.x, box.y, nullptr))
                throw std::runtime_error(vips_error_buffer());
            g_object_unref(crop);
            g_object_unref(blurred);
            g_object_unref(copy);
            copy = inserted;
        }
        void *out = nullptr;
        size_t outSize = 0;
        if (vips_jpegsave_buffer(copy, &out, &outSize, "Q", 85, "strip", TRUE, nullptr))
            throw std::runtime_error(vips_error_buffer());
        benchmark::DoNotOptimize(out);
        g_free(out);
        g_object_unref(copy);
    }
    return millis(start);
}

const bool vipsReady = [] {
    if (VIPS_INIT("zumbel_bench_photo_variants"))
        std::abort();
    vips_concurrency_set(1);
    vips_cache_set_max(0);
    return true;
}();

void BM_Copies(benchmark::State &state)
{
    const Sample sample = makeSample(int(state.range(0)), int(state.range(1)), int(state.range(2)),
                                     int(state.range(3)));
    QThreadPool pool;
    double pooled = 0, single = 0, vips = 0;
    for (auto _ : state) {
        pooled += oursPooled(sample, pool);
        single += oursOneThread(sample);
        vips += vipsCopies(sample);
    }
    const double copies = double(state.iterations()) * double(sample.boxes.size());
    state.counters["ours_ms"] = pooled / copies;
    state.counters["ours_1t_ms"] = single / copies;
    state.counters["vips_ms"] = vips / copies;
    state.counters["ratio"] = vips > 0 ? pooled / vips : 0;
    state.counters["ratio_1t"] = vips > 0 ? single / vips : 0;
    state.counters["cores"] = double(QThread::idealThreadCount());
}

// Decode + encode alone, ours and libvips, on the same bytes.
void BM_Codec(benchmark::State &state)
{
    const Sample sample = makeSample(int(state.range(0)), int(state.range(1)), 1, 10);
    double ours = 0, vips = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        auto decoded = zumbel::platform::image::decodeImage(sample.jpeg);
        benchmark::DoNotOptimize(zumbel::platform::image::encodeJpeg(decoded->image, decoded->iccProfile, 85));
        ours += millis(start);
        start = Clock::now();
        VipsImage *image = nullptr;
        void *out = nullptr;
        size_t outSize = 0;
        if (vips_jpegload_buffer(const_cast<char *>(sample.jpeg.constData()), size_t(sample.jpeg.size()), &image,
                                 nullptr) ||
            vips_jpegsave_buffer(image, &out, &outSize, "Q", 85, "strip", TRUE, nullptr))
            throw std::runtime_error(vips_error_buffer());
        g_free(out);
        g_object_unref(image);
        vips += millis(start);
    }
    const double n = double(state.iterations());
    state.counters["ours_ms"] = ours / n;
    state.counters["vips_ms"] = vips / n;
    state.counters["ratio"] = vips > 0 ? ours / vips : 0;
}

} // namespace

// width, height, children, box side (sides run from it to it + 100)
BENCHMARK(BM_Copies)
    ->Name("BM_Copies/4000x3000/children:5")
    ->Args({4000, 3000, 5, 600})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_Copies)
    ->Name("BM_Copies/1200x1200/children:2")
    ->Args({1200, 1200, 2, 200})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->UseRealTime();
BENCHMARK(BM_Copies)
    ->Name("BM_Copies/1200x1200/children:5")
    ->Args({1200, 1200, 5, 200})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->UseRealTime();
BENCHMARK(BM_Copies)
    ->Name("BM_Copies/1200x1200/children:10")
    ->Args({1200, 1200, 10, 150})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->UseRealTime();
BENCHMARK(BM_Codec)->Name("BM_Codec/4000x3000")->Args({4000, 3000})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Codec)->Name("BM_Codec/1200x1200")->Args({1200, 1200})->Unit(benchmark::kMillisecond)->Iterations(10);
