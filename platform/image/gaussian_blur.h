// Gaussian blur over one region of an RGBA image: 2r + 1 taps, sigma two
// thirds of the radius r (radius 20 by default: 41 taps, sigma 40/3); a
// horizontal then a vertical pass over the region alone, all four channels
// weighted alike, float in between and rounded once at the end.
#pragma once

#include <QImage>
#include <QRect>

#include <vector>

namespace zumbel::platform::image {

inline constexpr int kBlurRadius = 20;
inline constexpr int kBlurTaps = 2 * kBlurRadius + 1;

// exp(-i² / 2σ²) for i = -r … r, σ = 2r/3, scaled to sum to 1.
std::vector<float> gaussianKernel(int radius = kBlurRadius);

// Where sample i of a run of n falls: mirrored at the ends without repeating
// the edge pixel (-1 → 1, n → n - 2); in runs too short for the mirror to
// reach back (no longer than the radius), clamped to the far edge.
int mirrorIndex(int i, int n);

// Blurs `region` of `image` (Format_RGBA8888, straight alpha) in place; pixels
// outside the region are neither read nor written. An empty region is a no-op.
void blurRegion(QImage &image, const QRect &region, int radius = kBlurRadius);

// The same blur over one plane of float samples (`stride` floats apart from
// row to row), in place and unrounded, with its own radius across and down
// (for a plane sampled more coarsely one way than the other).
void blurPlane(float *samples, int width, int height, qsizetype stride, int radiusX, int radiusY);

} // namespace zumbel::platform::image
