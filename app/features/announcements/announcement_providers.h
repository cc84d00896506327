// The announcements repository of the announcement screens.
#pragma once

#include "app/data/repositories/announcement_repository.h"
#include "platform/state/state.h"

#include <memory>

namespace zumbel {

// One repository for the run, on the process-wide backend client and the entity cache.
extern const platform::state::Provider<std::shared_ptr<AnnouncementsRepository>> announcementsRepositoryProvider;

} // namespace zumbel
