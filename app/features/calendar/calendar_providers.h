// The calendar's repository, shared by the calendar screens.
#pragma once

#include "app/data/repositories/calendar_events_repository.h"
#include "platform/state/state.h"

#include <memory>

namespace zumbel {

extern const platform::state::Provider<std::shared_ptr<CalendarEventsRepository>> calendarEventsRepositoryProvider;

} // namespace zumbel
