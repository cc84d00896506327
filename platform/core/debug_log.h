// The debug log: one line per event, the system's own texts, on stderr through
// one logging category so tests can capture exactly these lines.
#pragma once

#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(zumbelLog)

namespace zumbel::platform::core {

inline constexpr const char *kLogCategory = "zumbel";

void debugLog(const QString &line);

} // namespace zumbel::platform::core
