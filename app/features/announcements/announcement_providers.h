// The announcements repository, the school's announcements and the
// announcements cleared on this device.
#pragma once

#include "app/data/repositories/announcement_repository.h"
#include "app/features/announcements/announcements_notifier.h"
#include "app/features/announcements/staff_cleared_notifier.h"
#include "platform/state/state.h"

#include <memory>

namespace zumbel {

// One repository for the run, on the process-wide backend client and the entity cache.
extern const platform::state::Provider<std::shared_ptr<AnnouncementsRepository>> announcementsRepositoryProvider;

// Kept for the run.
extern const platform::state::AsyncNotifierProvider<AnnouncementsNotifier> announcementsNotifierProvider;
extern const platform::state::NotifierProvider<StaffClearedNotifier> staffClearedAnnouncementIdsProvider;

} // namespace zumbel
