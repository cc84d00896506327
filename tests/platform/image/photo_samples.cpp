/*
 * Builds EXIF, XMP and ICC metadata byte by byte, draws a test picture, and inserts metadata into
 * a JPEG or lists the segments in one. The EXIF blocks start as Entry lists that directorySize
 * measures and writeDirectory writes; the two must agree, since cameraExif works out its offsets
 * from the sizes before it writes anything. photoJpeg joins the parts, with withSegments placing
 * them in the encoded image.
 */
#include "tests/platform/image/photo_samples.h"

#include <QColorSpace>

#include <algorithm>
#include <cmath>

namespace zumbel::samples {

namespace {

// Little- or big-endian TIFF values.
struct Tiff {
    bool little = true;
    QByteArray bytes;

    void u16(quint16 v)
    {
        if (little)
            bytes.append(char(v & 0xFF)).append(char(v >> 8));
        else
            bytes.append(char(v >> 8)).append(char(v & 0xFF));
    }
    // The halves swap along with the bytes inside them: 8 becomes 08 00 00 00 in little-endian
    // order, 00 00 00 08 in big-endian.
    void u32(quint32 v)
    {
        u16(little ? quint16(v & 0xFFFF) : quint16(v >> 16));
        u16(little ? quint16(v >> 16) : quint16(v & 0xFFFF));
    }
};

// One directory entry: its value inline when it fits in four bytes, else
// placed in the data area after the directory.
struct Entry {
    quint16 tag;
    quint16 type; // 2 ASCII, 3 SHORT, 4 LONG, 5 RATIONAL, 7 UNDEFINED
    quint32 count;
    QByteArray value; // already in the file's byte order
};

QByteArray ascii(const char *text)
{
    // The closing zero is part of the value and of the entry's count: "PhoneMaker" has 10 letters
    // and a count of 11.
    return QByteArray(text) + '\0';
}

QByteArray rationals(bool little, std::initializer_list<std::pair<quint32, quint32>> values)
{
    Tiff t{little, {}};
    for (const auto &[n, d] : values) {
        t.u32(n);
        t.u32(d);
    }
    return t.bytes;
}

QByteArray longValue(bool little, quint32 v)
{
    Tiff t{little, {}};
    t.u32(v);
    return t.bytes;
}

QByteArray shortValue(bool little, quint16 v)
{
    Tiff t{little, {}};
    t.u16(v);
    t.u16(0);
    return t.bytes;
}

// Must mirror writeDirectory: a 2-byte count, 12 bytes per entry, a 4-byte link, then the values
// above four bytes, padded to even length. The first directory of cameraExif has 5 entries and
// strings of 11 and 9 bytes: 2 + 60 + 4 + 12 + 10 = 88.
qsizetype directorySize(const QList<Entry> &entries)
{
    qsizetype size = 2 + 12 * entries.size() + 4;
    for (const Entry &e : entries)
        if (e.value.size() > 4)
            size += e.value.size() + (e.value.size() % 2);
    return size;
}

// Writes a directory at the current end of `tiff` (offsets count from the TIFF header).
void writeDirectory(Tiff &tiff, const QList<Entry> &entries, quint32 next)
{
    const quint32 start = quint32(tiff.bytes.size());
    // Where the data area will begin once it is appended after the table. This works as an offset
    // because the TIFF header sits at byte 0 of `bytes`; the "Exif" prefix is added later.
    quint32 data = start + 2 + 12 * quint32(entries.size()) + 4;
    QByteArray area;
    tiff.u16(quint16(entries.size()));
    for (const Entry &e : entries) {
        tiff.u16(e.tag);
        tiff.u16(e.type);
        tiff.u32(e.count);
        if (e.value.size() <= 4) {
            tiff.bytes.append(e.value.leftJustified(4, '\0', true));
        } else {
            tiff.u32(data + quint32(area.size()));
            area.append(e.value);
            if (e.value.size() % 2)
                area.append('\0');
        }
    }
    tiff.u32(next);
    tiff.bytes.append(area);
}

} // namespace

QByteArray exifBlock(int orientation, bool littleEndian)
{
    Tiff tiff{littleEndian, {}};
    tiff.bytes.append(littleEndian ? "II" : "MM");
    tiff.u16(42);
    tiff.u32(8);
    writeDirectory(tiff, {{0x0112, 3, 1, shortValue(littleEndian, quint16(orientation))}}, 0);
    return QByteArrayLiteral("Exif\0\0") + tiff.bytes;
}

QByteArray cameraExif(int orientation, const QByteArray &preview, bool littleEndian)
{
    const bool le = littleEndian;
    const QByteArray makerNote = QByteArray(kMakerNoteText) + QByteArray(40, '\x5A');
    const QList<Entry> exif{{0x9003, 2, 20, ascii("2026:12:01 10:15:00")},
                            {0x927C, 7, quint32(makerNote.size()), makerNote}};
    // The same place as in xmpBlock: 1234/100 seconds are 12.34 / 60 = 0.2057 minutes, hence
    // 55.2057 there.
    const QList<Entry> gps{{0x0001, 2, 2, ascii("S")},
                           {0x0002, 5, 3, rationals(le, {{33, 1}, {55, 1}, {1234, 100}})},
                           {0x0003, 2, 2, ascii("E")},
                           {0x0004, 5, 3, rationals(le, {{18, 1}, {25, 1}, {4321, 100}})}};
    // Offsets are known once the sizes are: IFD0, Exif, GPS, IFD1, preview.
    QList<Entry> first{{0x010F, 2, 11, ascii("PhoneMaker")},
                       {0x0110, 2, 9, ascii("Model 12")},
                       {0x0112, 3, 1, shortValue(le, quint16(orientation))},
                       {0x8769, 4, 1, longValue(le, 0)},
                       {0x8825, 4, 1, longValue(le, 0)}};
    // The directories lie back to back, so each start is the previous start plus the previous
    // size: 8 + 88 = 96, 96 + 108 = 204, 204 + 102 = 306. The zero links in `first` already have
    // their final length of four bytes, so filling them in below leaves these sums valid.
    const quint32 exifAt = quint32(8 + directorySize(first));
    const quint32 gpsAt = exifAt + quint32(directorySize(exif));
    const quint32 secondAt = gpsAt + quint32(directorySize(gps));
    // Indexes 3 and 4 are the 0x8769 and 0x8825 entries; a new entry ahead of them shifts both.
    first[3].value = longValue(le, exifAt);
    first[4].value = longValue(le, gpsAt);
    QList<Entry> second{{0x0103, 3, 1, shortValue(le, 6)},
                        {0x0201, 4, 1, longValue(le, 0)},
                        {0x0202, 4, 1, longValue(le, quint32(preview.size()))}};
    second[1].value = longValue(le, secondAt + quint32(directorySize(second)));

    Tiff tiff{le, {}};
    tiff.bytes.append(le ? "II" : "MM");
    tiff.u16(42);
    tiff.u32(8);
    writeDirectory(tiff, first, secondAt);
    writeDirectory(tiff, exif, 0);
    writeDirectory(tiff, gps, 0);
    writeDirectory(tiff, second, 0);
    tiff.bytes.append(preview);
    return QByteArrayLiteral("Exif\0\0") + tiff.bytes;
}

QByteArray xmpBlock()
{
    return QByteArrayLiteral("http://ns.adobe.com/xap/1.0/\0") +
        QByteArray("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                   "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                   "<rdf:Description xmlns:exif=\"http://ns.adobe.com/exif/1.0/\" ") +
        kXmpGpsText + "=\"33,55.2057S\" exif:GPSLongitude=\"18,25.7202E\"/></rdf:RDF></x:xmpmeta>";
}

QByteArray iccBlock()
{
    QByteArray out = QByteArrayLiteral("ICC_PROFILE\0");
    out.append(char(1)).append(char(1)).append(QColorSpace(QColorSpace::SRgb).iccProfile());
    return out;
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
            // Hashes the coordinates instead of drawing random numbers, so a given size yields the
            // same pixels on each run. The remainder, 0 to 16, less 8 gives -8 to 8.
            const int noise = int((quint32(x * 73856093u) ^ quint32(y * 19349663u)) % 17) - 8;
            row[x * 4 + 0] = uchar(std::clamp(int(90 + 120 * fx + wave + noise), 0, 255));
            row[x * 4 + 1] = uchar(std::clamp(int(140 - 60 * fy + wave + noise), 0, 255));
            row[x * 4 + 2] = uchar(std::clamp(int(60 + 100 * fy * fx - wave + noise), 0, 255));
            row[x * 4 + 3] = 255;
        }
    }
    return image;
}

QByteArray withSegments(const QByteArray &jpeg, const QList<std::pair<int, QByteArray>> &segments)
{
    // After the start of image and the JFIF header, where cameras put them.
    qsizetype at = 2;
    // A segment's length counts its own two bytes but not the marker, hence the extra 2: a JFIF
    // header of length 16 moves `at` to 2 + 2 + 16 = 20.
    if (jpeg.size() > 6 && uchar(jpeg[2]) == 0xFF && uchar(jpeg[3]) == 0xE0)
        at += 2 + ((qsizetype(uchar(jpeg[4])) << 8) | uchar(jpeg[5]));
    QByteArray out = jpeg.left(at);
    for (const auto &[code, data] : segments) {
        // The length is written in two bytes, so `data` may hold at most 65533 bytes.
        const qsizetype length = data.size() + 2;
        out.append(char(0xFF)).append(char(code)).append(char(length >> 8)).append(char(length & 0xFF)).append(data);
    }
    return out + jpeg.mid(at);
}

QList<int> segmentMarkers(const QByteArray &jpeg)
{
    QList<int> out;
    qsizetype at = 2;
    // Bytes that are not a marker, or fewer than four bytes left, end the walk without an error;
    // the codes found so far are returned.
    while (at + 4 <= jpeg.size() && uchar(jpeg[at]) == 0xFF) {
        const int code = uchar(jpeg[at + 1]);
        if (code == 0xDA) // start of scan: the image data follows
            break;
        if ((code >= 0xE0 && code <= 0xEF) || code == 0xFE)
            out << code;
        at += 2 + ((qsizetype(uchar(jpeg[at + 2])) << 8) | uchar(jpeg[at + 3]));
    }
    return out;
}

QByteArray previewOf(const QImage &image)
{
    // Fits the picture into 160 x 120 without distorting it: 3000 x 4000 becomes 90 x 120.
    return platform::image::encodeJpeg(image.scaled(160, 120, Qt::KeepAspectRatio, Qt::SmoothTransformation), {}, 70);
}

QByteArray photoJpeg(const QImage &image, int orientation)
{
    return withSegments(platform::image::encodeJpeg(image, {}, 85),
                        {{0xE1, cameraExif(orientation, previewOf(image))}, {0xE1, xmpBlock()}, {0xE2, iccBlock()}});
}

} // namespace zumbel::samples
