#include "platform/core/pause.h"

#include <QCoroTimer>
#include <utility>

namespace zumbel::platform::core {

namespace {
PauseClock &installedClock()
{
    static PauseClock clock;
    return clock;
}
} // namespace

QCoro::Task<void> pauseFor(std::chrono::milliseconds duration)
{
    // A copy: the clock may be replaced while this pause runs.
    const PauseClock clock = installedClock();
    if (clock) {
        auto pause = clock(duration);
        co_await std::move(pause);
        co_return;
    }
    auto sleep = QCoro::sleepFor(duration);
    co_await std::move(sleep);
}

PauseClock setPauseClock(PauseClock clock)
{
    return std::exchange(installedClock(), std::move(clock));
}

} // namespace zumbel::platform::core
