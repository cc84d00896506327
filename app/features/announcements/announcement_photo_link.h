// Turns an announcement's photo id into a signed link: the `photos` row's
// stored-object key, then a link from the photos function.
#pragma once

#include "app/data/repositories/photo_repository.h"

#include <QCoroTask>
#include <memory>
#include <optional>

namespace zumbel {

// None when the row is gone, has no key, or anything fails on the way; never throws.
QCoro::Task<std::optional<QString>> resolveAnnouncementPhoto(platform::backend::BackendClient *client,
                                                             std::shared_ptr<PhotoRepository> photos, QString photoId);

} // namespace zumbel
