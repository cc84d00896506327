// Shared by the photo tests: files on disk, stored copies fetched by their
// signed links, and how sharp a region is.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTemporaryDir>

namespace zumbel {
class PhotoRepository;
}

namespace zumbel::test {

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes);

// The school's `photos` rows with their tags, as the service role reads them.
QList<QJsonObject> storedPhotos(const QString &schoolId);
// The child ids tagged on a row.
QStringList taggedIds(const QJsonObject &row);
// The stored file of a row, fetched through its signed link.
QByteArray storedFile(PhotoRepository &repository, const QJsonObject &row);

// Standard deviation of the grey level over `region`: a checkerboard face is
// far above 50, blurred far below.
double sharpness(const QImage &image, const QRect &region);

// A photo-like picture with a checkerboard "face" in each of `faces`.
QImage photoWithFaces(int width, int height, const QList<QRect> &faces);

} // namespace zumbel::test
