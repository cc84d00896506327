// The application's names as the platform shows them.
#pragma once

#include <QString>

namespace zumbel {

QString appName();
QString appTitle();

} // namespace zumbel
