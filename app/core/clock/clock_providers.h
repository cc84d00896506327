// The one clock of the app: screens and queries that depend on "now" (the
// greeting, today's date) read it here so tests can fix the time.
#pragma once

#include "platform/state/state.h"

#include <QDateTime>
#include <functional>

namespace zumbel {

using Clock = std::function<QDateTime()>;

// The device's local time; tests override it with a fixed instant.
extern const platform::state::Provider<Clock> clockProvider;

} // namespace zumbel
