/*
 * Answers questions about the signed-in person from the list of roles given at construction. Role,
 * school and class come from the first entry, while the staff check looks through the list, so the
 * order of the roles matters to the caller.
 */
#include "app/data/models/app_user.h"

namespace zumbel {

AppUser::AppUser(platform::backend::AuthUser user, QString fullName, std::optional<QString> avatarUrl,
                 QList<UserSchoolRole> roles)
    : user_(std::move(user)), fullName_(std::move(fullName)), avatarUrl_(std::move(avatarUrl)), roles_(std::move(roles))
{
}

std::optional<UserSchoolRole> AppUser::primaryRole() const
{
    if (roles_.isEmpty())
        return std::nullopt;
    return roles_.first();
}

std::optional<ZumbelRole> AppUser::role() const
{
    if (roles_.isEmpty())
        return std::nullopt;
    return roles_.first().role();
}

std::optional<QString> AppUser::schoolId() const
{
    if (roles_.isEmpty())
        return std::nullopt;
    return roles_.first().schoolId();
}

std::optional<QString> AppUser::classId() const
{
    if (roles_.isEmpty())
        return std::nullopt;
    return roles_.first().classId();
}

bool AppUser::isClassScopedOnly() const
{
    // With no roles r is empty, and an empty optional equals neither value, so the answer is
    // false.
    const auto r = role();
    return r == ZumbelRole::teacher || r == ZumbelRole::tempTeacher;
}

bool AppUser::hasStaffRole() const
{
    // Roles of parent first and teacher second give true here, although role() reports parent.
    for (const auto &r : roles_)
        if (r.role() != ZumbelRole::parent)
            return true;
    return false;
}

} // namespace zumbel
