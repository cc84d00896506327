// The staff roles of a school, with their wire strings in user_roles.role.
#pragma once

#include <QString>

namespace zumbel {

enum class ZumbelRole { superAdmin, admin, headmaster, teacher, tempTeacher, parent };

// Exact, case-sensitive match of the six wire strings; anything else is teacher.
ZumbelRole zumbelRoleFromString(const QString &text);
QString zumbelRoleWireString(ZumbelRole role);
// The administrator-like roles.
bool canViewAllClasses(ZumbelRole role);

} // namespace zumbel
