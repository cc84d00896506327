// Draws the program's icon file from the mascot drawing: 256 pixels at 32
// bits, and 48, 32 and 16 pixels at 4, 8 and 32 bits each.
//   zumbel_icon_tool <mascot.svg> <out.ico>
#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtEndian>
#include <cstdio>
#include <vector>

namespace {

// One picture of the icon: the edge length in pixels, the bits per pixel for its directory entry,
// and the encoded bytes, either a PNG or a bitmap with its mask.
struct IconImage {
    int size;
    int bits;
    QByteArray data;
};

QImage render(QSvgRenderer &renderer, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    // Painting uses premultiplied colours; the conversion undoes the scaling by alpha, since
    // bitmapEntry copies the channels as they are.
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The sixteen colours every display shows.
QList<QRgb> palette16()
{
    return {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
            qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
            qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
            qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
}

// A colour cube and a grey ramp.
QList<QRgb> palette256()
{
    QList<QRgb> colours;
    // Six levels per channel in steps of 51 run from 0 to 255 and give 216 colours, with black at
    // index 0.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                colours.append(qRgb(r * 51, g * 51, b * 51));
    // The remaining 40 places are greys from 8 to 39 * 6 + 8 = 242.
    for (int i = 0; colours.size() < 256; ++i)
        colours.append(qRgb(i * 6 + 8, i * 6 + 8, i * 6 + 8));
    return colours;
}

void appendLe16(QByteArray &out, int value)
{
    char bytes[2];
    qToLittleEndian<quint16>(static_cast<quint16>(value), bytes);
    out.append(bytes, 2);
}

void appendLe32(QByteArray &out, qint64 value)
{
    char bytes[4];
    qToLittleEndian<quint32>(static_cast<quint32>(value), bytes);
    out.append(bytes, 4);
}

int rowBytes(int width, int bits)
{
    // Bitmap rows are padded to a multiple of four bytes: 16 pixels at 1 bit need 2 bytes but take
    // 4, while 48 pixels at 4 bits fill 24 exactly.
    return ((width * bits + 31) / 32) * 4;
}

// A bottom-up device-independent bitmap with the transparency mask after it.
QByteArray bitmapEntry(const QImage &argb, int bits)
{
    const int size = argb.width();
    QByteArray out;
    appendLe32(out, 40);
    appendLe32(out, size);
    appendLe32(out, size * 2); // colour rows and mask rows
    appendLe16(out, 1);
    appendLe16(out, bits);
    appendLe32(out, 0);
    appendLe32(out, 0);
    appendLe32(out, 0);
    appendLe32(out, 0);
    // Zero colours used means the full palette for the depth, so the table written below must have
    // exactly 16 or 256 entries.
    appendLe32(out, 0);
    appendLe32(out, 0);

    QImage indexed;
    if (bits < 32) {
        const QList<QRgb> colours = bits == 4 ? palette16() : palette256();
        indexed = argb.convertToFormat(QImage::Format_Indexed8, colours, Qt::ThresholdDither);
        for (QRgb colour : colours) {
            // Palette entries are stored as blue, green, red and a zero byte.
            out.append(static_cast<char>(qBlue(colour)));
            out.append(static_cast<char>(qGreen(colour)));
            out.append(static_cast<char>(qRed(colour)));
            out.append('\0');
        }
    }
    for (int y = size - 1; y >= 0; --y) {
        QByteArray row(rowBytes(size, bits), '\0');
        for (int x = 0; x < size; ++x) {
            const QRgb pixel = argb.pixel(x, y);
            if (bits == 32) {
                row[x * 4] = static_cast<char>(qBlue(pixel));
                row[x * 4 + 1] = static_cast<char>(qGreen(pixel));
                row[x * 4 + 2] = static_cast<char>(qRed(pixel));
                row[x * 4 + 3] = static_cast<char>(qAlpha(pixel));
            } else {
                // A pixel less than half opaque gets index 0, which is black in both palettes, so
                // it adds no colour where the mask lets the background through. Black must
                // therefore stay first in each palette.
                const int index = qAlpha(pixel) < 128 ? 0 : indexed.pixelIndex(x, y);
                // At 4 bits two pixels share a byte, the left one in the high half: x = 5 goes
                // into the low half of byte 2.
                if (bits == 8)
                    row[x] = static_cast<char>(index);
                else
                    row[x / 2] = static_cast<char>(row[x / 2] | (x % 2 ? index : index << 4));
            }
        }
        out.append(row);
    }
    // The mask has one bit per pixel, highest bit first, set where the background shows: x = 10
    // sets 0x20 in byte 1. It uses the same threshold of 128 as the palette indexes, so the two
    // agree.
    for (int y = size - 1; y >= 0; --y) {
        QByteArray row(rowBytes(size, 1), '\0');
        for (int x = 0; x < size; ++x)
            if (qAlpha(argb.pixel(x, y)) < 128)
                row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
        out.append(row);
    }
    return out;
}

QByteArray pngEntry(const QImage &argb)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    argb.save(&buffer, "PNG");
    return png;
}

} // namespace

int main(int argc, char **argv)
{
    // Must be set before the application object is constructed, which picks the platform plugin;
    // offscreen lets the tool run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: zumbel_icon_tool <drawing.svg> <out.ico>\n");
        return 2;
    }
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "zumbel_icon_tool: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<IconImage> images;
    images.push_back({256, 32, pngEntry(render(renderer, 256))});
    for (int size : {48, 32, 16}) {
        const QImage drawn = render(renderer, size);
        for (int bits : {4, 8, 32})
            images.push_back({size, bits, bitmapEntry(drawn, bits)});
    }

    QByteArray file;
    appendLe16(file, 0);
    appendLe16(file, 1); // icon
    appendLe16(file, static_cast<int>(images.size()));
    // Image data starts after the 6-byte header and one 16-byte entry per image: with ten images
    // the first offset is 6 + 160 = 166.
    qint64 offset = 6 + 16 * static_cast<qint64>(images.size());
    for (const IconImage &image : images) {
        // One byte cannot hold 256, so the format writes that size as 0.
        file.append(static_cast<char>(image.size == 256 ? 0 : image.size));
        file.append(static_cast<char>(image.size == 256 ? 0 : image.size));
        file.append(static_cast<char>(image.bits == 4 ? 16 : 0)); // palette entries
        file.append('\0');
        appendLe16(file, 1);
        appendLe16(file, image.bits);
        appendLe32(file, image.data.size());
        appendLe32(file, offset);
        offset += image.data.size();
    }
    // The data must follow in the order of the directory entries, because the offsets were summed
    // in that order.
    for (const IconImage &image : images)
        file.append(image.data);

    QFile out(QString::fromLocal8Bit(argv[2]));
    // A short write counts as a failure too, not only a file that cannot be opened.
    if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size()) {
        std::fprintf(stderr, "zumbel_icon_tool: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
