// The opened preferences store in the provider scope; the start-up overrides it.
#pragma once

#include "platform/prefs/preferences_store.h"
#include "platform/state/state.h"

#include <memory>

namespace zumbel {

using SharedPreferences = std::shared_ptr<platform::prefs::PreferencesStore>;

extern const platform::state::Provider<SharedPreferences> sharedPreferencesProvider;

} // namespace zumbel
