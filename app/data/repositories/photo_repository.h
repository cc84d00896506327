// Photos of the school: lists of the `photos` rows of a school or a class,
// deleting a photo's rows, and the "photos" function for uploads and signed
// links. Nothing is cached: offline the lists are empty and uploads fail.
#pragma once

#include "app/data/repositories/data_write.h"
#include "platform/backend/backend_client.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace zumbel {

class PhotoRepository {
public:
    explicit PhotoRepository(platform::backend::BackendClient &client, DataWrites writes = {});

    // `photos` rows with their "photo_child_tags", newest first, at most 50.
    QCoro::Task<QList<QJsonObject>> getRecentPhotos(QString schoolId);
    // The photos tagged with an active child of the class.
    QCoro::Task<QList<QJsonObject>> getRecentPhotosForClass(QString classId);
    // The rows only; the stored file stays.
    QCoro::Task<void> deletePhoto(QString photoId);
    // The new photo's id, or none when the file cannot be read or the upload fails.
    QCoro::Task<std::optional<QString>> uploadPhoto(QString filePath, bool isClassPhoto, QString schoolId,
                                                    std::optional<QString> caption = std::nullopt,
                                                    QStringList childIds = {},
                                                    std::optional<QString> classId = std::nullopt);
    QCoro::Task<std::optional<QString>> uploadPhotoBytes(QByteArray bytes, std::optional<QString> caption,
                                                         QStringList childIds, std::optional<QString> classId,
                                                         QString extension, bool isClassPhoto, QString schoolId);
    // A link to a stored photo ("r2_key"), or none.
    QCoro::Task<std::optional<QString>> getSignedUrl(QString key);

private:
    platform::backend::BackendClient *client_;
    DataWrites writes_;
};

} // namespace zumbel
