/*
 * Gives the photo tests a view of what was really stored, independent of the screens, and pictures
 * whose blurring can be measured. A test draws faces with photoWithFaces, uploads the picture,
 * reads the rows with storedPhotos, hands a row to storedFile and measures the decoded result with
 * sharpness. The same rectangles serve for drawing and measuring as long as the stored picture
 * keeps its size. The one thing kept between calls is the network manager in storedFile.
 */
#include "tests/app/features/photos/photo_test_support.h"

#include "app/data/repositories/photo_repository.h"
#include "tests/app/support/staff_school.h"
#include "tests/platform/image/photo_samples.h"
#include "tests/support/run_task.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <cmath>

namespace zumbel::test {

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

QList<QJsonObject> storedPhotos(const QString &schoolId)
{
    QList<QJsonObject> rows;
    // The tags come embedded in each row, which is where taggedIds looks for them.
    const QJsonArray array = serviceSelect(QStringLiteral("photos?school_id=eq.%1&select=*,photo_child_tags(child_id)"
                                                          "&order=taken_at.asc")
                                               .arg(schoolId));
    for (const QJsonValue &row : array)
        rows << row.toObject();
    return rows;
}

QStringList taggedIds(const QJsonObject &row)
{
    QStringList ids;
    for (const QJsonValue &tag : row.value("photo_child_tags").toArray())
        ids << tag.toObject().value("child_id").toString();
    return ids;
}

QByteArray storedFile(PhotoRepository &repository, const QJsonObject &row)
{
    const auto link = runTask(repository.getSignedUrl(row.value("r2_key").toString()));
    if (!link)
        return {};
    // Created on first use and never deleted, so no static destructor runs on it at exit.
    static QNetworkAccessManager *const manager = new QNetworkAccessManager;
    QNetworkReply *reply = manager->get(QNetworkRequest(QUrl(*link)));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Ends the wait after 20 seconds, so a stalled download yields whatever has arrived and does
    // not hang the test.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    return body;
}

double sharpness(const QImage &image, const QRect &region)
{
    double sum = 0, squares = 0;
    int count = 0;
    // QRect's bottom and right are the last pixels inside, hence <=. The region must lie within
    // the image and not be empty.
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x) {
            const double grey = qGray(image.pixel(x, y));
            sum += grey;
            squares += grey * grey;
            ++count;
        }
    const double mean = sum / count;
    // Mean of the squares less the square of the mean; rounding can take a flat region slightly
    // below zero, hence the max. Half black and half white gives √(32512.5 − 16256.25) = 127.5.
    return std::sqrt(std::max(0.0, squares / count - mean * mean));
}

QImage photoWithFaces(int width, int height, const QList<QRect> &faces)
{
    QImage image = samples::photoLikeImage(width, height);
    // Squares of 4 pixels in pure black and white: strong contrast that blurring averages to grey.
    for (const QRect &face : faces)
        for (int y = face.top(); y <= face.bottom(); ++y)
            for (int x = face.left(); x <= face.right(); ++x)
                image.setPixelColor(x, y, ((x / 4 + y / 4) % 2) ? Qt::white : Qt::black);
    return image;
}

} // namespace zumbel::test
