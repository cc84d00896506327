// Per-child blurred copies of one photo, ours against libvips doing the same
// work with the same advantages: each decodes the photo once per photo (libvips
// into memory, so no copy decodes it again), then makes every copy (blur every
// other box with the same sigma and the same number of taps, encode at the
// quality of our output, no metadata), on one thread and on a pool as large as
// the application's (QThread::idealThreadCount(), one copy per task on either
// side, libvips at concurrency 1 inside each copy; the one load may use the
// pool's threads on both sides: Qt's scaling and conversions through Qt's
// global pool, held to the same count, libvips's through its concurrency).
// Two photos: the file the application really gets (a picked 4000 × 3000 photo
// as the picker prepares it: 1200 × 900, quality 70, upright, no EXIF), whose
// copies keep every block no box touches; and the 4000 × 3000 camera file
// itself, which the copies fit inside 1200 × 1200 first (decoded at the
// smallest N/8 scale that covers the size, then scaled smoothly; libvips
// shrinks on load) and, on our side, encode once per photo at the copies'
// quality, whose blocks the copies then keep where no box touches them (that
// encode is in the photo's work, divided over its copies as the decode is).
// Counters are per copy, decode included: ours_1t_ms / ours_pool_ms (what the
// application does), pixels_* (the copies from decoded pixels, as before),
// vips_*; ratio_* = ours / vips and pixels_ratio_* = pixels / vips from the same
// run; vips_approx_1t_ms and ratio_approx_1t against libvips's approximate
// Gaussian (less work than ours, its fastest blur). The application makes one
// file's copies one after another, so the one-thread figures are what a user
// waits for.
// Before Qt: glib names a member "signals", which Qt defines as a macro.
#include <vips/vips.h>
// clang-format off
#include <vips/vector.h> // needs vips.h first
// clang-format on

#include "app/features/photos/photo_variants.h"
#include "platform/core/run_on.h"
#include "platform/image/image_codec.h"
#include "platform/image/photo_preparation.h"
#include "tests/platform/image/photo_samples.h"

#include <QFuture>
#include <QThread>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <stdexcept>

namespace {

using Clock = std::chrono::steady_clock;
using zumbel::FaceBoxes;
using zumbel::PixelBoxes;

double millis(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// libvips's kernel keeps the taps whose weight is at least this fraction of the
// centre's: exp(-9/8) is ours at the radius (sigma two thirds of it), so both
// blur with 2r + 1 taps (for radii up to some 600).
constexpr double kSameTaps = 0.3235;

struct Sample {
    QByteArray jpeg;
    FaceBoxes boxes;
    int quality = 85; // of our copies, and so of libvips's
    bool shrink = false; // libvips fits the copies inside the bound
};

// `children` boxes of side `side` (in a 4000-wide photo, to side + 100) spread
// over it in a loose grid.
FaceBoxes boxesFor(int children, int side)
{
    FaceBoxes boxes;
    const int columns = children <= 3 ? children : (children + 1) / 2;
    const int rows = (children + columns - 1) / columns;
    for (int i = 0; i < children; ++i) {
        const double cx = (i % columns + 0.5) / columns;
        const double cy = (i / columns + 0.5) / rows;
        const double s = side + (i * 25) % 101;
        boxes.set(QStringLiteral("child-%1").arg(i),
                  {cx - s / 2 / 4000, cy - s / 2 / 3000, cx + s / 2 / 4000, cy + s / 2 / 3000});
    }
    return boxes;
}

// A camera's 4000 × 3000 JPEG (EXIF with a preview, XMP, ICC), or the file the picker makes of it.
Sample makeSample(bool prepared, int children, int side)
{
    Sample sample;
    sample.jpeg = zumbel::samples::photoJpeg(zumbel::samples::photoLikeImage(4000, 3000));
    sample.boxes = boxesFor(children, side);
    sample.shrink = !prepared;
    if (prepared) {
        sample.jpeg = zumbel::platform::image::preparePhoto(sample.jpeg, zumbel::kPhotoBound, 70)->bytes;
        sample.quality = 70;
    }
    return sample;
}

// Runs copy(i) for every copy: here one after another, or each as a task on the pool.
void eachCopy(qsizetype copies, QThreadPool *pool, const std::function<void(qsizetype)> &copy)
{
    if (!pool) {
        for (qsizetype i = 0; i < copies; ++i)
            copy(i);
        return;
    }
    QList<QFuture<void>> tasks;
    for (qsizetype i = 0; i < copies; ++i)
        tasks << zumbel::platform::core::runOn<void>(*pool, [&copy, i] { copy(i); });
    for (QFuture<void> &task : tasks)
        task.waitForFinished();
}

// What the application does: read the source once, then each copy.
double ours(const Sample &sample, QThreadPool *pool)
{
    const auto start = Clock::now();
    const std::optional<zumbel::VariantSource> source = zumbel::readVariantSource(sample.jpeg);
    if (!source)
        throw std::runtime_error("undecodable sample");
    const PixelBoxes boxes = zumbel::pixelBoxes(sample.boxes, source->size());
    eachCopy(boxes.size(), pool,
             [&](qsizetype i) { benchmark::DoNotOptimize(zumbel::makeVariant(*source, boxes, boxes[i].first)); });
    return millis(start);
}

// The copies from decoded pixels, as they were made before.
double pixels(const Sample &sample, QThreadPool *pool)
{
    const auto start = Clock::now();
    const auto decoded = zumbel::platform::image::decodeImage(sample.jpeg, zumbel::kPhotoBound);
    if (!decoded)
        throw std::runtime_error("undecodable sample");
    const PixelBoxes boxes = zumbel::pixelBoxes(sample.boxes, decoded->image);
    eachCopy(boxes.size(), pool,
             [&](qsizetype i) { benchmark::DoNotOptimize(zumbel::makeVariant(*decoded, boxes, boxes[i].first)); });
    return millis(start);
}

void check(int failed)
{
    if (failed)
        throw std::runtime_error(vips_error_buffer());
}

// The same in libvips: one load into memory, then per copy crop, blur and
// insert each other box, and save. Its exact Gaussian on 8-bit pixels is the
// integer one (the default); the approximate one sums box filters instead.
double vips(const Sample &sample, QThreadPool *pool, VipsPrecision precision = VIPS_PRECISION_INTEGER)
{
    const auto start = Clock::now();
    auto *data = const_cast<char *>(sample.jpeg.constData());
    const size_t size = size_t(sample.jpeg.size());
    const int side = zumbel::kPhotoBound.width();
    VipsImage *loaded = nullptr;
    // The load may use the pool's threads (its resize runs on them), each copy one.
    vips_concurrency_set(pool ? pool->maxThreadCount() : 1);
    if (sample.shrink)
        check(vips_thumbnail_buffer(data, size, &loaded, side, "height", side, "size", VIPS_SIZE_DOWN, nullptr));
    else
        check(vips_jpegload_buffer(data, size, &loaded, nullptr));
    VipsImage *decoded = vips_image_copy_memory(loaded);
    g_object_unref(loaded);
    vips_concurrency_set(1);
    if (!decoded)
        check(1);
    const PixelBoxes boxes = zumbel::pixelBoxes(sample.boxes,
                                                QSize(vips_image_get_width(decoded), vips_image_get_height(decoded)));
    eachCopy(boxes.size(), pool, [&](qsizetype copyIndex) {
        VipsImage *copy = decoded;
        g_object_ref(copy);
        for (const auto &[other, box] : boxes) {
            if (other == boxes[copyIndex].first || box.width < 1 || box.height < 1)
                continue;
            VipsImage *crop = nullptr;
            VipsImage *blurred = nullptr;
            VipsImage *inserted = nullptr;
            const double sigma = 2.0 * zumbel::blurRadiusFor(box) / 3.0;
            check(vips_crop(copy, &crop, box.x, box.y, box.width, box.height, nullptr) ||
                  vips_gaussblur(crop, &blurred, sigma, "min_ampl", kSameTaps, "precision", precision, nullptr));
            // Rendered once: left lazy, the save would blur each strip's margins again.
            VipsImage *rendered = vips_image_copy_memory(blurred);
            check(!rendered || vips_insert(copy, rendered, &inserted, box.x, box.y, nullptr));
            g_object_unref(crop);
            g_object_unref(blurred);
            g_object_unref(rendered);
            g_object_unref(copy);
            copy = inserted;
        }
        void *out = nullptr;
        size_t outSize = 0;
        check(vips_jpegsave_buffer(copy, &out, &outSize, "Q", sample.quality, "strip", TRUE, nullptr));
        benchmark::DoNotOptimize(out);
        g_free(out);
        g_object_unref(copy);
    });
    g_object_unref(decoded);
    return millis(start);
}

const bool vipsReady = [] {
    if (VIPS_INIT("zumbel_bench_photo_variants"))
        std::abort();
    vips_concurrency_set(1);
    vips_cache_set_max(0);
    // Its run-time compiled vector code crashed in concurrent blurs (orc, two
    // threads); the plain loops measured no slower here.
    vips_vector_set_enabled(FALSE);
    return true;
}();

void BM_Copies(benchmark::State &state)
{
    const Sample sample = makeSample(state.range(0) != 0, int(state.range(1)), int(state.range(2)));
    const int threads = QThread::idealThreadCount();
    QThreadPool pool;
    pool.setMaxThreadCount(threads);
    double ours1 = 0, oursPool = 0, pixels1 = 0, pixelsPool = 0, vips1 = 0, vipsPool = 0, approx1 = 0;
    // Qt's smooth scale and image conversions split large pictures over the
    // global pool when called outside it: held to one thread for the
    // one-thread figures, the pool's size for the pool's (as libvips's load).
    QThreadPool &qtWorkers = *QThreadPool::globalInstance();
    for (auto _ : state) {
        qtWorkers.setMaxThreadCount(1);
        ours1 += ours(sample, nullptr);
        pixels1 += pixels(sample, nullptr);
        vips1 += vips(sample, nullptr);
        approx1 += vips(sample, nullptr, VIPS_PRECISION_APPROXIMATE);
        qtWorkers.setMaxThreadCount(threads);
        oursPool += ours(sample, &pool);
        pixelsPool += pixels(sample, &pool);
        vipsPool += vips(sample, &pool);
    }
    const double copies = double(state.iterations()) * double(sample.boxes.size());
    state.counters["ours_1t_ms"] = ours1 / copies;
    state.counters["ours_pool_ms"] = oursPool / copies;
    state.counters["pixels_1t_ms"] = pixels1 / copies;
    state.counters["pixels_pool_ms"] = pixelsPool / copies;
    state.counters["vips_1t_ms"] = vips1 / copies;
    state.counters["vips_pool_ms"] = vipsPool / copies;
    state.counters["ratio_1t"] = ours1 / vips1;
    state.counters["ratio_pool"] = oursPool / vipsPool;
    state.counters["pixels_ratio_1t"] = pixels1 / vips1;
    state.counters["pixels_ratio_pool"] = pixelsPool / vipsPool;
    state.counters["vips_approx_1t_ms"] = approx1 / copies;
    state.counters["ratio_approx_1t"] = ours1 / approx1;
    state.counters["threads"] = threads;
}

// Decode + encode alone, ours and libvips, on the same bytes.
void BM_Codec(benchmark::State &state)
{
    const Sample sample = makeSample(state.range(0) != 0, 1, 10);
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
        check(vips_jpegload_buffer(const_cast<char *>(sample.jpeg.constData()), size_t(sample.jpeg.size()), &image,
                                   nullptr) ||
              vips_jpegsave_buffer(image, &out, &outSize, "Q", 85, "strip", TRUE, nullptr));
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

// prepared (1) or the camera's file (0), children, box side in the 4000-wide photo
BENCHMARK(BM_Copies)
    ->Name("BM_Copies/picked_1200x900/children:5")
    ->Args({1, 5, 600})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->UseRealTime();
BENCHMARK(BM_Copies)
    ->Name("BM_Copies/picked_1200x900/children:10")
    ->Args({1, 10, 450})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->UseRealTime();
BENCHMARK(BM_Copies)
    ->Name("BM_Copies/camera_4000x3000/children:5")
    ->Args({0, 5, 600})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_Codec)->Name("BM_Codec/4000x3000")->Args({0})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Codec)->Name("BM_Codec/1200x900")->Args({1})->Unit(benchmark::kMillisecond)->Iterations(10);
