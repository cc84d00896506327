/*
 * Turns picture bytes into a copy fit to send. decodeImage yields the pixels and colour profile
 * within the bound, the alpha channel then decides between PNG and JPEG, and the batch function
 * stores each result in one temporary folder shared by the whole run. A picture that fails at some
 * step is reported by name and the loop goes on.
 */
#include "platform/image/photo_preparation.h"

#include "platform/image/image_codec.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QUuid>

namespace zumbel::platform::image {

namespace {

bool hasTransparency(const QImage &rgba)
{
    for (int y = 0; y < rgba.height(); ++y) {
        const uchar *row = rgba.constScanLine(y);
        // Four bytes per pixel with alpha last: pixel x = 2 has its alpha at byte 11. One value
        // below 255 settles the answer.
        for (int x = 0; x < rgba.width(); ++x)
            if (row[x * 4 + 3] != 255)
                return true;
    }
    return false;
}

// A PNG of the pixels alone: a fresh image, so no text chunk of the source
// can ride along.
QByteArray encodePng(const QImage &rgba, const QByteArray &iccProfile)
{
    // The inner QImage only borrows the decoded pixels; copy() gives the result its own memory.
    QImage clean =
        QImage(rgba.constBits(), rgba.width(), rgba.height(), rgba.bytesPerLine(), QImage::Format_RGBA8888).copy();
    if (!iccProfile.isEmpty()) {
        const QColorSpace space = QColorSpace::fromIccProfile(iccProfile);
        // Setting the colour space tags the image and converts no pixels; an unusable profile is
        // dropped.
        if (space.isValid())
            clean.setColorSpace(space);
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(clean))
        return {};
    return out;
}

const QString &preparedFolder()
{
    // Created on first use and removed with its contents at program exit, so returned paths must
    // not outlive the run.
    static const QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/zumbel-photos-XXXXXX"));
    static const QString path = folder.path();
    return path;
}

} // namespace

std::optional<PreparedPhoto> preparePhoto(const QByteArray &bytes, QSize bound, int quality)
{
    const std::optional<DecodedImage> decoded = decodeImage(bytes, bound);
    if (!decoded)
        return std::nullopt;
    if (hasTransparency(decoded->image)) {
        QByteArray png = encodePng(decoded->image, decoded->iccProfile);
        if (png.isEmpty())
            return std::nullopt;
        return PreparedPhoto{std::move(png), QStringLiteral("png")};
    }
    return PreparedPhoto{encodeJpeg(decoded->image, decoded->iccProfile, quality), QStringLiteral("jpg")};
}

PreparedFiles preparePhotoFiles(const QStringList &paths, QSize bound, int quality)
{
    PreparedFiles out;
    for (const QString &path : paths) {
        QFile source(path);
        const std::optional<PreparedPhoto> photo = source.open(QIODevice::ReadOnly)
            ? preparePhoto(source.readAll(), bound, quality)
            : std::nullopt;
        // The path is empty when the folder could not be created.
        if (photo && !preparedFolder().isEmpty()) {
            QFile copy(QDir(preparedFolder())
                           .filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + u'.' + photo->extension));
            // A short write counts as failure, so the name goes to the unreadable list.
            if (copy.open(QIODevice::WriteOnly) && copy.write(photo->bytes) == photo->bytes.size()) {
                out.files << copy.fileName();
                continue;
            }
        }
        out.unreadable << QFileInfo(path).fileName();
    }
    return out;
}

} // namespace zumbel::platform::image
