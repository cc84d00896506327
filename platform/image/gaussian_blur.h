// Gaussian blur of radius 20 (41 taps, sigma 40/3) over one region of an RGBA
// image: a horizontal then a vertical pass over the region alone, all four
// channels weighted alike, float in between and rounded once at the end.
#pragma once

#include <QImage>
#include <QRect>

#include <array>

namespace zumbel::platform::image {

inline constexpr int kBlurRadius = 20;
inline constexpr int kBlurTaps = 2 * kBlurRadius + 1;

// exp(-i² / 2σ²) for i = -20 … 20, σ = 40/3, scaled to sum to 1; made once.
const std::array<float, kBlurTaps> &gaussianKernel();

// Where sample i of a run of n falls: mirrored at the ends without repeating
// the edge pixel (-1 → 1, n → n - 2); in runs too short for the mirror to
// reach back (under 21 pixels), clamped to the far edge.
int mirrorIndex(int i, int n);

// Blurs `region` of `image` (Format_RGBA8888, straight alpha) in place; pixels
// outside the region are neither read nor written. An empty region is a no-op.
void blurRegion(QImage &image, const QRect &region);

} // namespace zumbel::platform::image
