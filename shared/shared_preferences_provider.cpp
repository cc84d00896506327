/*
 * Defines the preferences provider with a factory that throws, so reading it without an override
 * fails at once instead of yielding a null store.
 */
#include "shared/shared_preferences_provider.h"

#include "shared/unimplemented_error.h"

namespace zumbel {

const platform::state::Provider<SharedPreferences> sharedPreferencesProvider(
    [](platform::state::Ref) -> SharedPreferences {
        throw UnimplementedError(QStringLiteral("sharedPreferencesProvider not overridden"));
    },
    platform::state::Lifetime::KeepAlive, QStringLiteral("sharedPreferencesProvider"));

} // namespace zumbel
