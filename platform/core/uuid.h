// Version 4 UUIDs for rows created on this device.
#pragma once

#include <QString>

namespace zumbel::platform::core {

// Lower-case, hyphenated, no braces.
QString newUuidV4();

} // namespace zumbel::platform::core
