/*
 * Supplies two fixed strings, built at compile time without run-time allocation.
 */
#include "app/app_info.h"

namespace zumbel {

QString appName()
{
    return QStringLiteral("zumbel_staff");
}
QString appTitle()
{
    return QStringLiteral("Zumbel Staff");
}

} // namespace zumbel
