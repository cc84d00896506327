// Sending a batch of picked photos, one file after another: as picked with
// all tags, or as one blurred copy per boxed child.
#pragma once

#include "app/features/photos/face_boxes.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace zumbel {

class PhotoRepository;

struct PhotoUploadBatch {
    QStringList files;
    QStringList taggedIds; // in tagging order
    bool classPhoto = false;
    std::optional<QString> caption;
    std::optional<QString> classId;
    QString schoolId;
    // Per file, the boxes drawn on it; none or empty sends the file as picked.
    QList<std::optional<FaceBoxes>> boxes;
};

struct UploadCounts {
    int uploaded = 0;
    int failed = 0;
};

// A file counts as uploaded when every copy of it was stored. onProcessed gets
// the number of files done after each.
QCoro::Task<UploadCounts> uploadBatch(PhotoUploadBatch batch, std::shared_ptr<PhotoRepository> repository,
                                      std::function<void(int)> onProcessed = {});

} // namespace zumbel
