// Photos as they leave the device: upright, no larger than asked, in a format
// the photos service takes (JPEG, or PNG where there is transparency), and
// carrying nothing of the original file but its pixels and colour profile:
// no EXIF preview, GPS position or maker notes, no XMP, no comments.
#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

namespace zumbel::platform::image {

struct PreparedPhoto {
    QByteArray bytes;
    QString extension; // "jpg" or "png"
};

// None when the bytes are no picture the platform reads.
std::optional<PreparedPhoto> preparePhoto(const QByteArray &bytes, QSize bound, int quality);

struct PreparedFiles {
    QStringList files; // the prepared copies, in the order given
    QStringList unreadable; // file names of the pictures that could not be read
};

// Prepares each file into a folder of the program's own that lasts for the
// run; the originals are left as they are. Blocking: run it off the GUI thread.
PreparedFiles preparePhotoFiles(const QStringList &paths, QSize bound, int quality);

} // namespace zumbel::platform::image
