// The school's modules and this year's holidays, read for the current user's
// first school. Both fall back to their defaults (never an error).
#pragma once

#include "app/features/school/school_modules.h"
#include "platform/state/state.h"

namespace zumbel {

extern const platform::state::FutureProvider<SchoolModules> schoolModulesProvider;
extern const platform::state::FutureProvider<QSet<QString>> schoolHolidaysProvider;

} // namespace zumbel
