/*
 * Decodes a photo once, then makes and uploads one JPEG per box owner, waiting for each upload
 * before the next copy is made. Decoding and blurring go to the worker pool, while the loop and
 * its count stay in the coroutine. Exceptions from these steps end in one catch and become false.
 */
#include "app/features/photos/photo_variant_upload.h"

#include "app/data/repositories/photo_repository.h"
#include "app/features/photos/photo_variants.h"
#include "platform/core/debug_log.h"
#include "platform/core/errors.h"
#include "platform/core/run_on.h"

#include <QCoroFuture>
#include <QFile>
#include <QThreadPool>

namespace zumbel {

using platform::core::runOn;

namespace {

std::optional<VariantSource> readAndDecode(const QString &filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        throw platform::core::ZumbelError(
            QStringLiteral("Cannot open file: %1 (%2)").arg(filePath, file.errorString()));
    return readVariantSource(file.readAll());
}

} // namespace

QCoro::Task<bool> uploadWithVariants(VariantUpload upload, QString filePath,
                                     std::shared_ptr<PhotoRepository> repository, QThreadPool *pool)
{
    QThreadPool &workers = pool ? *pool : *QThreadPool::globalInstance();
    try {
        auto decoding = runOn<std::optional<VariantSource>>(workers, [filePath] { return readAndDecode(filePath); });
        std::optional<VariantSource> decoded = co_await decoding;
        if (!decoded)
            co_return false;
        // Each job holds its own reference, so the decoded image stays alive while a worker reads
        // it, and the jobs share it without copying.
        auto source = std::make_shared<const VariantSource>(std::move(*decoded));
        const PixelBoxes boxes = pixelBoxes(upload.boxes, source->size());
        int stored = 0;
        for (const auto &[owner, box] : boxes) {
            // With a, b and c tagged but boxes only for a and b, both owners are skipped: 0 stored
            // against 2 boxes makes the result false.
            if (!hidesEveryOtherChild(upload.boxes, upload.taggedIds, owner))
                continue;
            auto making = runOn<QByteArray>(
                workers, [source, boxes, owner = owner] { return makeVariant(*source, boxes, owner); });
            const QByteArray jpeg = co_await making;
            auto sending = repository->uploadPhotoBytes(jpeg, upload.caption, {owner}, upload.classId,
                                                        QStringLiteral("jpg"), false, upload.schoolId);
            if (co_await std::move(sending))
                ++stored;
        }
        co_return stored == boxes.size();
    } catch (const std::exception &error) {
        platform::core::debugLog(QStringLiteral("Variant upload error: ") + platform::core::errorText(error));
    }
    co_return false;
}

} // namespace zumbel
