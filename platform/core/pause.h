// The application's own timed waits (the splash screen's pause, the pause
// after an avatar upload) run on one clock that tests can replace, so a test
// ends such a wait when it chooses instead of waiting the time out.
#pragma once

#include <QCoroTask>
#include <chrono>
#include <functional>

namespace zumbel::platform::core {

using PauseClock = std::function<QCoro::Task<void>(std::chrono::milliseconds)>;

// Waits duration on the installed clock: real time unless a test replaced it.
QCoro::Task<void> pauseFor(std::chrono::milliseconds duration);

// Installs clock for the pauses that begin from now on; an empty one puts the
// real clock back. Answers the clock it replaced.
PauseClock setPauseClock(PauseClock clock);

} // namespace zumbel::platform::core
