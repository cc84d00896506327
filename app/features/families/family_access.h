// Who keeps families: super administrators and administrators (not headmasters).
#pragma once

#include "app/data/models/app_user.h"
#include "app/features/auth/auth_providers.h"
#include "platform/state/state.h"

#include <optional>

namespace zumbel::families {

inline bool canManageFamilies(const std::optional<AppUser> &user)
{
    const std::optional<ZumbelRole> role = user ? user->role() : std::nullopt;
    return role == ZumbelRole::superAdmin || role == ZumbelRole::admin;
}

// The school of the signed-in user's first role, read once; none while the
// user loads, after a failure, or without a role.
inline std::optional<QString> currentSchool(platform::state::ProviderContainer &container)
{
    const std::optional<AppUser> user = heldUser(container.read(authNotifierProvider));
    return user ? user->schoolId() : std::nullopt;
}

} // namespace zumbel::families
