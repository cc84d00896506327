// The EXIF orientation tag, and the rectangles drawn on the upright picture.
#pragma once

#include <QByteArray>

namespace zumbel::platform::image {

// A rectangle in fractions (0 … 1) of a picture's width and height.
struct NormalisedRect {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    bool operator==(const NormalisedRect &) const = default;
};

// The orientation (1 … 8) in an APP1 "Exif" block; 1 when absent or unreadable.
int exifOrientation(const QByteArray &app1);

} // namespace zumbel::platform::image
