/*
 * Reads photo rows through the query client and sends uploads and link requests as ordered field
 * lists to the photos function. The two list reads end in the same JSON-to-list conversion and
 * turn a failure into an empty list. An upload from a path only loads the file and picks the
 * extension, then hands over to the byte upload, which builds the request and judges the answer.
 * Deleting is the one operation here without a catch, so its errors reach the caller.
 */
#include "app/data/repositories/photo_repository.h"

#include "app/data/models/record_reading.h"
#include "app/data/repositories/query_rows.h"
#include "platform/core/debug_log.h"
#include "platform/core/errors.h"
#include "platform/core/json_reader.h"

#include <QFile>
#include <QJsonArray>
#include <QSet>

namespace zumbel {

using platform::backend::BackendClient;
using platform::backend::OrderedJsonFields;
using platform::backend::PhotosAnswer;
using platform::core::debugLog;
using platform::core::errorText;
using platform::core::JsonReader;
using record_reading::textOrNull;

namespace {

// Embeds the tag rows in each photo row. Both list reads share it, so their callers get rows of
// the same shape.
const QString kPhotoSelect = QStringLiteral("*, photo_child_tags(child_id)");
// The client fills in the signed-in user's token where this field stands.
const QString kUserToken = QStringLiteral("user_token");

QList<QJsonObject> objects(const QJsonArray &rows)
{
    QList<QJsonObject> out;
    out.reserve(rows.size());
    for (const QJsonValue &row : rows)
        out.append(row.toObject());
    return out;
}

} // namespace

PhotoRepository::PhotoRepository(BackendClient &client, DataWrites writes)
    : client_(&client), writes_(std::move(writes))
{
}

// Returns the same empty list for a school without photos and for a failed read; only the debug
// log tells them apart. The parameter is taken by value because the coroutine still needs it after
// a suspension, when a caller's temporary could be gone.
QCoro::Task<QList<QJsonObject>> PhotoRepository::getRecentPhotos(QString schoolId)
{
    try {
        auto read = fetchRows(client_->from(QStringLiteral("photos"))
                                  .select(kPhotoSelect)
                                  .eq(QStringLiteral("school_id"), schoolId)
                                  .order(QStringLiteral("taken_at"))
                                  .limit(50));
        const QJsonArray rows = co_await std::move(read);
        co_return objects(rows);
    } catch (const std::exception &error) {
        debugLog(QStringLiteral("[Photos] getRecentPhotos offline: ") + errorText(error));
    }
    co_return QList<QJsonObject>();
}

// Goes from class to active children, from children to tags, and from tags to photos, because the
// class is matched through the tagged children and not through the photo row. An exception in any
// of the three reads drops the partial result and gives an empty list.
QCoro::Task<QList<QJsonObject>> PhotoRepository::getRecentPhotosForClass(QString classId)
{
    try {
        auto childrenRead = fetchRows(client_->from(QStringLiteral("children"))
                                          .select(QStringLiteral("id"))
                                          .eq(QStringLiteral("class_id"), classId)
                                          .eq(QStringLiteral("is_active"), true));
        const QJsonArray childRows = co_await std::move(childrenRead);
        QStringList childIds;
        for (const QJsonValue &row : childRows)
            childIds.append(JsonReader(row.toObject(), QStringLiteral("children")).string(QStringLiteral("id")));
        // Without an active child no tag can match, so the remaining two queries are skipped.
        if (childIds.isEmpty())
            co_return QList<QJsonObject>();

        auto tagsRead = fetchRows(client_->from(QStringLiteral("photo_child_tags"))
                                      .select(QStringLiteral("photo_id"))
                                      .in(QStringLiteral("child_id"), childIds));
        const QJsonArray tagRows = co_await std::move(tagsRead);
        QStringList photoIds;
        // A photo showing several children of the class has one tag row for each of them. Tag rows
        // for p1, p2, p1 give the ids p1, p2: the set answers the lookup, the list keeps
        // first-seen order for the next query.
        QSet<QString> seen;
        for (const QJsonValue &row : tagRows) {
            const QString id =
                JsonReader(row.toObject(), QStringLiteral("photo_child_tags")).string(QStringLiteral("photo_id"));
            if (!seen.contains(id)) {
                seen.insert(id);
                photoIds.append(id);
            }
        }
        if (photoIds.isEmpty())
            co_return QList<QJsonObject>();

        // The limit of 50 belongs here, after the ids are unique, so it counts photos and not
        // tags. The id filter leaves the embedded tags alone.
        auto photosRead = fetchRows(client_->from(QStringLiteral("photos"))
                                        .select(kPhotoSelect)
                                        .in(QStringLiteral("id"), photoIds)
                                        .order(QStringLiteral("taken_at"))
                                        .limit(50));
        const QJsonArray rows = co_await std::move(photosRead);
        co_return objects(rows);
    } catch (const std::exception &error) {
        debugLog(QStringLiteral("[Photos] getRecentPhotosForClass offline: ") + errorText(error));
    }
    co_return QList<QJsonObject>();
}

QCoro::Task<void> PhotoRepository::deletePhoto(QString photoId)
{
    // Held in a local so that it lives in the coroutine frame across both awaits, until the
    // function returns or throws.
    const auto reported = writes_.reporting(DataWrite::photoDeleted);
    // Tags go first, so no tag is left pointing at a removed photo. If this request throws, the
    // photo row is not touched; if the second one throws, the tags are already gone.
    auto tags =
        client_->from(QStringLiteral("photo_child_tags")).remove().eq(QStringLiteral("photo_id"), photoId).execute();
    co_await std::move(tags);
    auto photo = client_->from(QStringLiteral("photos")).remove().eq(QStringLiteral("id"), photoId).execute();
    co_await std::move(photo);
}

QCoro::Task<std::optional<QString>> PhotoRepository::uploadPhoto(QString filePath, bool isClassPhoto, QString schoolId,
                                                                 std::optional<QString> caption, QStringList childIds,
                                                                 std::optional<QString> classId)
{
    // Declared outside the try block so the content outlives it, while the file itself is closed
    // at the end of the block, before the upload starts.
    QByteArray bytes;
    try {
        QFile file(filePath);
        if (!file.open(QIODevice::ReadOnly))
            throw platform::core::ZumbelError(
                QStringLiteral("Cannot open file: %1 (%2)").arg(filePath, file.errorString()));
        bytes = file.readAll();
    } catch (const std::exception &error) {
        // An unreadable file ends here, before the byte upload opens its write report.
        debugLog(QStringLiteral("Photo upload error: ") + errorText(error));
        co_return std::nullopt;
    }
    const qsizetype dot = filePath.lastIndexOf(QLatin1Char('.'));
    // Lowercased because the content type is chosen by an exact comparison with "png":
    // "trip.day1/IMG.PNG" gives "png" and so image/png.
    const QString extension = (dot < 0 ? filePath : filePath.mid(dot + 1)).toLower();
    auto upload = uploadPhotoBytes(bytes, caption, childIds, classId, extension, isClassPhoto, schoolId);
    std::optional<QString> photoId = co_await std::move(upload);
    co_return photoId;
}

QCoro::Task<std::optional<QString>> PhotoRepository::uploadPhotoBytes(QByteArray bytes, std::optional<QString> caption,
                                                                      QStringList childIds,
                                                                      std::optional<QString> classId, QString extension,
                                                                      bool isClassPhoto, QString schoolId)
{
    // Opened before the try block, so it is still alive when a failure is caught and logged below.
    const auto reported = writes_.reporting(DataWrite::photoUploaded);
    try {
        // The image travels inside the JSON as base64, which turns every 3 bytes into 4
        // characters: a 3,000,000 byte photo becomes 4,000,000 characters, held in memory beside
        // the original.
        const OrderedJsonFields fields{
            {QStringLiteral("action"), QStringLiteral("upload")},
            {kUserToken, QString()},
            {QStringLiteral("file_base64"), QString::fromLatin1(bytes.toBase64())},
            {QStringLiteral("file_ext"), extension},
            {QStringLiteral("content_type"),
             extension == QLatin1String("png") ? QStringLiteral("image/png") : QStringLiteral("image/jpeg")},
            {QStringLiteral("school_id"), schoolId},
            {QStringLiteral("class_id"), textOrNull(classId)},
            {QStringLiteral("caption"), textOrNull(caption)},
            {QStringLiteral("child_ids"), QJsonArray::fromStringList(childIds)},
            {QStringLiteral("is_class_photo"), isClassPhoto},
        };
        auto call = client_->callPhotos(fields);
        const PhotosAnswer answer = co_await std::move(call);
        // Logged before the checks so that refused uploads leave a trace too, cut to 200
        // characters to keep the log short.
        debugLog(QStringLiteral("Photo upload response %1: %2")
                     .arg(answer.status)
                     .arg(QString::fromUtf8(answer.body).left(200)));
        // Both conditions must hold. The flag has to be the JSON boolean true; a missing flag, the
        // number 1 or the text "true" counts as a failed upload.
        if (answer.status != 200 || answer.object.value(QStringLiteral("success")) != QJsonValue(true))
            co_return std::nullopt;
        std::optional<QString> photoId =
            JsonReader(answer.object, QStringLiteral("photos")).optString(QStringLiteral("photo_id"));
        co_return photoId;
    } catch (const std::exception &error) {
        debugLog(QStringLiteral("Photo upload bytes error: ") + errorText(error));
    }
    co_return std::nullopt;
}

// Asks the same function with another action and opens no write report. Here status 200 alone
// decides, with no success flag checked; other statuses and caught errors both give none.
QCoro::Task<std::optional<QString>> PhotoRepository::getSignedUrl(QString key)
{
    try {
        const OrderedJsonFields fields{
            {QStringLiteral("action"), QStringLiteral("url")},
            {QStringLiteral("key"), key},
            {kUserToken, QString()},
        };
        auto call = client_->callPhotos(fields);
        const PhotosAnswer answer = co_await std::move(call);
        if (answer.status != 200)
            co_return std::nullopt;
        std::optional<QString> url =
            JsonReader(answer.object, QStringLiteral("photos")).optString(QStringLiteral("url"));
        co_return url;
    } catch (const std::exception &error) {
        debugLog(QStringLiteral("Signed URL error: ") + errorText(error));
    }
    co_return std::nullopt;
}

} // namespace zumbel
