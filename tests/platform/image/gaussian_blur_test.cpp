/*
 * Checks the Gaussian blur against an independent, slow 2-D sum, and pins its kernel, its edge
 * rule and its limits to a region. The reference computes its own weights in double precision but
 * shares mirrorIndex with the code under test, so an error there would cancel out in the
 * comparison and has to be caught by the table of mirror cases. Kernel and mirroring are tested
 * alone first, then whole regions, and last blurPlane, which is held against blurRegion and
 * against a sum written out by hand.
 */
#include "platform/image/gaussian_blur.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <cstdlib>
#include <numeric>
#include <vector>

namespace zumbel::platform::image {
namespace {

// A noisy RGBA image with varying alpha, so every channel carries detail.
QImage noisyImage(int width, int height, unsigned seed)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    // The fixed seed makes the noise repeat within a platform's rand(), so a failing size fails
    // again on the next run.
    std::srand(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * 4; ++x)
            image.scanLine(y)[x] = uchar(std::rand() % 256);
    return image;
}

// The plain 2-D Gaussian in double precision: same weights, same edges.
std::vector<double> referenceBlur(const QImage &image, const QRect &r)
{
    std::vector<double> k(kBlurTaps);
    const double sigma = 40.0 / 3.0;
    double sum = 0;
    // Each weight is stored and added to the sum in one expression; dividing by that sum below
    // makes the weights total 1, so brightness is kept.
    for (int i = 0; i < kBlurTaps; ++i)
        sum += k[i] = std::exp(-double(i - kBlurRadius) * (i - kBlurRadius) / (2 * sigma * sigma));
    for (double &w : k)
        w /= sum;
    std::vector<double> out(size_t(r.width()) * r.height() * 4);
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x)
            for (int c = 0; c < 4; ++c) {
                double v = 0;
                for (int j = 0; j < kBlurTaps; ++j)
                    for (int i = 0; i < kBlurTaps; ++i) {
                        // Mirroring works on coordinates local to the region and the offset is
                        // added afterwards, so a sample is never taken from outside r. At x = 0
                        // and i = 0 the index is -20, which lands on local column 20 if the region
                        // is at least 21 wide.
                        const int sx = r.left() + mirrorIndex(x + i - kBlurRadius, r.width());
                        const int sy = r.top() + mirrorIndex(y + j - kBlurRadius, r.height());
                        v += k[i] * k[j] * image.constScanLine(sy)[sx * 4 + c];
                    }
                out[(size_t(y) * r.width() + x) * 4 + c] = v;
            }
    return out;
}

TEST(GaussianBlurTest, KernelHas41NormalisedSymmetricTaps)
{
    const auto &k = gaussianKernel();
    ASSERT_EQ(k.size(), 41u);
    EXPECT_NEAR(std::accumulate(k.begin(), k.end(), 0.0), 1.0, 1e-6);
    for (int i = 0; i < 20; ++i)
        EXPECT_FLOAT_EQ(k[i], k[40 - i]) << i;
    EXPECT_GT(k[20], k[19]);
    // exp(-400 / (2σ²)) = exp(-9/8) relative to the centre.
    EXPECT_NEAR(k[0] / k[20], std::exp(-9.0 / 8.0), 1e-6);
}

TEST(GaussianBlurTest, MirrorsWithoutRepeatingTheEdgeAndClampsShortRuns)
{
    // An index is reflected once about the first or last pixel and then clamped. For 119 of 100
    // that is 2 × 99 - 119 = 79. For 24 of 5 the reflection gives 8 - 24 = -16, which clamps to 0,
    // and -20 of 5 reflects to 20 and clamps to 4.
    struct Case {
        int i, n, expected;
    } cases[] = {{-1, 100, 1}, {-20, 100, 20}, {100, 100, 98}, {119, 100, 79}, {5, 100, 5},
                 {-20, 5, 4},  {24, 5, 0},     {-3, 5, 3},     {0, 1, 0},      {-20, 1, 0},
                 {20, 1, 0},   {-20, 21, 20},  {40, 21, 0},    {-20, 20, 19},  {39, 20, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(mirrorIndex(c.i, c.n), c.expected) << c.i << " of " << c.n;
}

TEST(GaussianBlurTest, UniformRegionStaysUnchanged)
{
    QImage image(120, 90, QImage::Format_RGBA8888);
    image.fill(QColor(37, 200, 91, 180));
    const QImage before = image.copy();
    // Equality is exact: the weighted mean of equal values has to round back to the same byte in
    // all four channels, alpha included.
    blurRegion(image, QRect(10, 10, 70, 50));
    EXPECT_EQ(image, before);
}

TEST(GaussianBlurTest, NothingOutsideTheRegionBleedsInOrIsTouched)
{
    QImage image(200, 200, QImage::Format_RGBA8888);
    image.fill(QColor(255, 255, 255, 255));
    const QRect region(60, 60, 50, 40);
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            image.setPixelColor(x, y, QColor(10, 20, 30, 40));
    // Both areas are flat but differ in every channel. A sample taken across the border would
    // shift the region's edge pixels towards white, and a write past it would darken the
    // surroundings, so comparing the whole image covers both.
    const QImage before = image.copy();
    blurRegion(image, region);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ(image.pixelColor(x, y), before.pixelColor(x, y)) << x << "," << y;
}

TEST(GaussianBlurTest, MatchesThePlain2dGaussianWithinOneLevel)
{
    // Widths below, at and above the radius; heights likewise.
    const QList<QSize> sizes{{1, 30}, {5, 7}, {20, 20}, {21, 33}, {64, 48}, {30, 1}};
    for (const QSize &size : sizes) {
        // The source is larger than the region, leaving noise on all four sides: 9 columns left,
        // 11 right, 6 rows above and 8 below. Reading any of it would pull the result away from
        // the reference.
        const QImage source = noisyImage(size.width() + 20, size.height() + 14, unsigned(size.width() * 131));
        const QRect region(QPoint(9, 6), size);
        QImage image = source.copy();
        blurRegion(image, region);
        const auto expected = referenceBlur(source, region);
        double worst = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                for (int c = 0; c < 4; ++c) {
                    const int got = image.constScanLine(region.top() + y)[(region.left() + x) * 4 + c];
                    const double want = expected[(size_t(y) * size.width() + x) * 4 + c];
                    worst = std::max(worst, std::abs(got - want));
                }
        // The blurred bytes are whole numbers while the reference is not, so rounding alone can
        // cost half a level; the rest is room for the blur's own arithmetic.
        EXPECT_LE(worst, 1.0) << size.width() << "x" << size.height();
    }
}

TEST(GaussianBlurTest, BlursAWholeNarrowRegionAndRejectsOtherFormats)
{
    QImage image(40, 40, QImage::Format_RGBA8888);
    image.fill(Qt::black);
    for (int y = 0; y < 40; y += 2)
        image.setPixelColor(3, y, Qt::white); // a dotted line in a 5-pixel column
    // The region is 5 wide, far less than the 20-pixel radius, so most horizontal taps are
    // reflected and clamped. The white dots must still reach both outer columns.
    blurRegion(image, QRect(1, 0, 5, 40));
    for (int y = 0; y < 40; ++y)
        for (int x = 1; x <= 5; ++x) {
            const int red = image.pixelColor(x, y).red();
            EXPECT_GT(red, 0) << x << "," << y; // every pixel got some of the line
            EXPECT_LT(red, 255) << x << "," << y;
        }
    QImage argb(10, 10, QImage::Format_ARGB32);
    EXPECT_THROW(blurRegion(argb, QRect(0, 0, 5, 5)), std::invalid_argument);
}

// A plane is blurred as one channel of a region is, unrounded; with its own
// radius across and down it matches the plain separable Gaussian of each.
TEST(GaussianBlurTest, PlaneBlursLikeARegionsChannelWithItsOwnRadiusEachWay)
{
    const QImage source = noisyImage(50, 37, 7);
    QImage image = source.copy();
    blurRegion(image, image.rect(), 20);
    const qsizetype stride = 53; // wider than the plane: the row step is honoured
    // The -1 filling marks the three padding columns, 50 to 52, with a value that no blur of bytes
    // can produce.
    std::vector<float> plane(size_t(stride) * 37, -1.f);
    for (int y = 0; y < 37; ++y)
        for (int x = 0; x < 50; ++x)
            plane[size_t(y * stride + x)] = source.constScanLine(y)[x * 4 + 1];
    blurPlane(plane.data(), 50, 37, stride, 20, 20);
    for (int y = 0; y < 37; ++y) {
        // The region's byte is the plane's value rounded, so the two may differ by half a level;
        // the extra 0.0001 absorbs float error.
        for (int x = 0; x < 50; ++x)
            ASSERT_NEAR(plane[size_t(y * stride + x)], image.constScanLine(y)[x * 4 + 1], 0.5001) << x << "," << y;
        EXPECT_EQ(plane[size_t(y * stride + 50)], -1.f) << "past the width";
    }

    std::vector<float> narrow(size_t(stride) * 37);
    for (int y = 0; y < 37; ++y)
        for (int x = 0; x < 50; ++x)
            narrow[size_t(y * stride + x)] = source.constScanLine(y)[x * 4];
    // blurPlane works in place, so the expected sums need the values from before the call.
    const std::vector<float> before = narrow;
    blurPlane(narrow.data(), 50, 37, stride, 6, 3);
    const std::vector<float> across = gaussianKernel(6), down = gaussianKernel(3);
    for (int y = 0; y < 37; ++y)
        for (int x = 0; x < 50; ++x) {
            // Radius 6 across means 13 taps and radius 3 down means 7. The unequal radii would
            // reveal the two directions being swapped, which the equal radii above cannot.
            double want = 0;
            for (int j = -3; j <= 3; ++j)
                for (int i = -6; i <= 6; ++i)
                    want += double(across[size_t(i + 6)]) * down[size_t(j + 3)] *
                        before[size_t(mirrorIndex(y + j, 37) * stride + mirrorIndex(x + i, 50))];
            ASSERT_NEAR(narrow[size_t(y * stride + x)], want, 1e-3) << x << "," << y;
        }
}

} // namespace
} // namespace zumbel::platform::image
