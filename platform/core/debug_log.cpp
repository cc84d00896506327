/*
 * Writes each line to one Qt logging category, without added quotes or escapes.
 */
#include "platform/core/debug_log.h"

Q_LOGGING_CATEGORY(zumbelLog, zumbel::platform::core::kLogCategory, QtDebugMsg)

namespace zumbel::platform::core {

void debugLog(const QString &line)
{
    qCDebug(zumbelLog).noquote() << line;
}

} // namespace zumbel::platform::core
