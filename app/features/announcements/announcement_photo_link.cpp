/*
 * Turns a photo id into a signed link in two steps: it reads the photo's storage key from the
 * "photos" table, then has the repository sign that key. The result is empty when either step
 * yields nothing or throws, so awaiting callers only need to test the optional.
 */
#include "app/features/announcements/announcement_photo_link.h"

#include <QJsonObject>

namespace zumbel {

QCoro::Task<std::optional<QString>> resolveAnnouncementPhoto(platform::backend::BackendClient *client,
                                                             std::shared_ptr<PhotoRepository> photos, QString photoId)
{
    // Declared outside the try block so that it can still be returned after a failure. The shared
    // pointer and the id are held by value in the coroutine and survive each suspension, but
    // client is a plain pointer that the caller must keep alive during the query.
    std::optional<QString> link;
    try {
        auto read = client->from(QStringLiteral("photos"))
                        .select(QStringLiteral("r2_key"))
                        .eq(QStringLiteral("id"), photoId)
                        .limit(1)
                        .maybeSingle()
                        .execute();
        const QJsonValue row = co_await std::move(read);
        // If no row matches, toObject() gives an empty object and the key is not a string, so
        // signing is skipped and the link stays empty.
        const QJsonValue key = row.toObject().value(QStringLiteral("r2_key"));
        if (key.isString()) {
            auto signing = photos->getSignedUrl(key.toString());
            link = co_await std::move(signing);
        }
    } catch (...) {
        // A photo that cannot be resolved is left out without a word.
        link.reset();
    }
    co_return link;
}

} // namespace zumbel
