/*
 * Finds the orientation by walking the 12-byte entries of an Exif block's first TIFF directory;
 * the two letters at its start set the byte order of every later read.
 */
#include "platform/image/exif_orientation.h"

namespace zumbel::platform::image {

namespace {

// Byte i of the result comes from the front or the back of the field: 01 12 read big-endian gives
// 0x12 | 0x01 << 8 = 0x0112.
quint32 readUnsigned(const uchar *p, int size, bool littleEndian)
{
    quint32 value = 0;
    for (int i = 0; i < size; ++i)
        value |= quint32(p[littleEndian ? i : size - 1 - i]) << (8 * i);
    return value;
}

} // namespace

int exifOrientation(const QByteArray &app1)
{
    // "Exif\0\0", then a TIFF header and the first directory.
    if (app1.size() < 14 || !app1.startsWith(QByteArrayLiteral("Exif\0\0")))
        return 1;
    const auto *tiff = reinterpret_cast<const uchar *>(app1.constData()) + 6;
    const qsizetype size = app1.size() - 6;
    bool little;
    if (tiff[0] == 'I' && tiff[1] == 'I')
        little = true;
    else if (tiff[0] == 'M' && tiff[1] == 'M')
        little = false;
    else
        return 1;
    const quint32 ifd = readUnsigned(tiff + 4, 4, little);
    if (ifd + 2 > quint64(size))
        return 1;
    const quint32 count = readUnsigned(tiff + ifd, 2, little);
    for (quint32 i = 0; i < count; ++i) {
        const quint64 entry = ifd + 2 + quint64(i) * 12;
        if (entry + 12 > quint64(size))
            return 1;
        if (readUnsigned(tiff + entry, 2, little) != 0x0112)
            continue;
        // The value follows tag, type and count (2 + 2 + 4 bytes).
        const quint32 value = readUnsigned(tiff + entry + 8, 2, little);
        return value >= 1 && value <= 8 ? int(value) : 1;
    }
    return 1;
}

} // namespace zumbel::platform::image
