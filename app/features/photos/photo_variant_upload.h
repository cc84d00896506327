// Uploads one picked photo as one blurred copy per boxed child. The image work
// runs on pool threads; the uploads go one after another.
#pragma once

#include "app/features/photos/face_boxes.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QThreadPool;

namespace zumbel {

class PhotoRepository;

struct VariantUpload {
    FaceBoxes boxes; // never empty
    std::optional<QString> caption;
    std::optional<QString> classId;
    QString schoolId;
    // Every child tagged on the photo: a copy is made only for an owner whose
    // fellow tagged children all have a box, else one of them would show unblurred.
    QStringList taggedIds;
};

// True when every copy of the file was stored. An undecodable file is false
// without a log line, and so is a file on which a tagged child has no box
// (nothing is sent); any failure (reading, encoding, an upload that throws)
// logs "Variant upload error: " and sends no further copy of this file.
QCoro::Task<bool> uploadWithVariants(VariantUpload upload, QString filePath,
                                     std::shared_ptr<PhotoRepository> repository, QThreadPool *pool = nullptr);

} // namespace zumbel
