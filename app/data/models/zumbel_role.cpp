/*
 * Maps roles to their stored texts and back by searching one table from the front.
 * canViewAllClasses does not use the table, so a new role must be considered there separately.
 */
#include "app/data/models/zumbel_role.h"

#include <array>
#include <utility>

namespace zumbel {
namespace {

// The size is fixed at 6 and grows with the enum; a role without a row would be written as
// "teacher".
constexpr std::array<std::pair<ZumbelRole, const char *>, 6> kWire{{
    {ZumbelRole::superAdmin, "super_admin"},
    {ZumbelRole::admin, "admin"},
    {ZumbelRole::headmaster, "headmaster"},
    {ZumbelRole::teacher, "teacher"},
    {ZumbelRole::tempTeacher, "temp_teacher"},
    {ZumbelRole::parent, "parent"},
}};

} // namespace

ZumbelRole zumbelRoleFromString(const QString &text)
{
    for (const auto &[role, wire] : kWire)
        if (text == QLatin1String(wire))
            return role;
    return ZumbelRole::teacher;
}

QString zumbelRoleWireString(ZumbelRole role)
{
    for (const auto &[value, wire] : kWire)
        if (value == role)
            return QString::fromLatin1(wire);
    return QStringLiteral("teacher");
}

bool canViewAllClasses(ZumbelRole role)
{
    return role == ZumbelRole::superAdmin || role == ZumbelRole::admin || role == ZumbelRole::headmaster;
}

} // namespace zumbel
