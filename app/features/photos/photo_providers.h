// The photo repository of the gallery and upload screens.
#pragma once

#include "app/data/repositories/photo_repository.h"
#include "platform/state/state.h"

#include <QJsonObject>
#include <QList>
#include <memory>

namespace zumbel {

extern const platform::state::Provider<std::shared_ptr<PhotoRepository>> photoRepositoryProvider;

// The gallery's photo rows: a teacher with a class sees the class's photos,
// everyone else the school's; none without a user or role. Dropped when
// nothing watches it; rebuilt on every authentication event.
extern const platform::state::FutureProvider<QList<QJsonObject>> schoolPhotosProvider;

} // namespace zumbel
