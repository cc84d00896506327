#include "tests/platform/image/photo_samples.h"

#include <QColorSpace>

#include <cmath>

namespace zumbel::samples {

QByteArray exifBlock(int orientation, bool littleEndian)
{
    auto u16 = [&](QByteArray &out, quint16 v) {
        if (littleEndian)
            out.append(char(v & 0xFF)).append(char(v >> 8));
        else
            out.append(char(v >> 8)).append(char(v & 0xFF));
    };
    auto u32 = [&](QByteArray &out, quint32 v) {
        u16(out, littleEndian ? quint16(v & 0xFFFF) : quint16(v >> 16));
        u16(out, littleEndian ? quint16(v >> 16) : quint16(v & 0xFFFF));
    };
    QByteArray out = QByteArrayLiteral("Exif\0\0");
    out.append(littleEndian ? "II" : "MM");
    u16(out, 42);
    u32(out, 8);
    u16(out, 1); // one entry
    u16(out, 0x0112);
    u16(out, 3); // SHORT
    u32(out, 1);
    u16(out, quint16(orientation));
    u16(out, 0);
    u32(out, 0); // no next directory
    return out;
}

QByteArray iccBlock()
{
    QByteArray out = QByteArrayLiteral("ICC_PROFILE\0");
    out.append(char(1)).append(char(1)).append(QColorSpace(QColorSpace::SRgb).iccProfile());
    return out;
}

QList<platform::image::JpegMarker> photoMarkers(int orientation)
{
    return {{0xE1, exifBlock(orientation)}, {0xE2, iccBlock()}};
}

QImage photoLikeImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const double fx = double(x) / width;
            const double fy = double(y) / height;
            const double wave = std::sin(x * 0.05) * std::cos(y * 0.043) * 30;
            const int noise = int((quint32(x * 73856093u) ^ quint32(y * 19349663u)) % 17) - 8;
            row[x * 4 + 0] = uchar(std::clamp(int(90 + 120 * fx + wave + noise), 0, 255));
            row[x * 4 + 1] = uchar(std::clamp(int(140 - 60 * fy + wave + noise), 0, 255));
            row[x * 4 + 2] = uchar(std::clamp(int(60 + 100 * fy * fx - wave + noise), 0, 255));
            row[x * 4 + 3] = 255;
        }
    }
    return image;
}

QByteArray photoJpeg(const QImage &image, int orientation)
{
    return platform::image::encodeJpeg(image, photoMarkers(orientation), 85);
}

} // namespace zumbel::samples
