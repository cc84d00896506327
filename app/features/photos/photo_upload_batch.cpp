/*
 * Works through a batch file by file and tallies each one as stored or failed. A file without
 * boxes goes to the repository whole, while a boxed one goes through uploadWithVariants. Each wait
 * ends before the next file starts, so the uploads never overlap.
 */
#include "app/features/photos/photo_upload_batch.h"

#include "app/data/repositories/photo_repository.h"
#include "app/features/photos/photo_variant_upload.h"

namespace zumbel {

QCoro::Task<UploadCounts> uploadBatch(PhotoUploadBatch batch, std::shared_ptr<PhotoRepository> repository,
                                      std::function<void(int)> onProcessed)
{
    UploadCounts counts;
    for (qsizetype i = 0; i < batch.files.size(); ++i) {
        // value(i) yields nullopt past the end, so a batch without any boxes sends its files as
        // picked.
        const std::optional<FaceBoxes> boxes = batch.boxes.value(i);
        bool stored = false;
        if (!boxes || boxes->isEmpty()) {
            auto sending = repository->uploadPhoto(batch.files[i], batch.classPhoto, batch.schoolId, batch.caption,
                                                   batch.taggedIds, batch.classId);
            stored = (co_await std::move(sending)).has_value();
        } else {
            auto sending = uploadWithVariants({*boxes, batch.caption, batch.classId, batch.schoolId, batch.taggedIds},
                                              batch.files[i], repository);
            stored = co_await std::move(sending);
        }
        ++(stored ? counts.uploaded : counts.failed);
        if (onProcessed)
            onProcessed(int(i + 1));
    }
    co_return counts;
}

} // namespace zumbel
