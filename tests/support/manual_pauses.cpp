/*
 * Replaces the application's pause clock with coroutines that each wait on a timer, the gate,
 * which advance() starts once the time has reached the pause's end. The object and its pauses meet
 * in one State with the time, the waiting gates and the count of ended pauses. advance() only arms
 * the gates, so the event loop must turn before ended() grows.
 */
#include "tests/support/manual_pauses.h"

#include <QCoroSignal>
#include <QTimer>

namespace zumbel::test {

struct ManualPauses::State {
    struct Waiting {
        std::chrono::milliseconds due;
        std::chrono::milliseconds length;
        std::shared_ptr<QTimer> gate;
    };
    std::chrono::milliseconds now{0};
    QList<Waiting> waiting;
    int ended = 0;
};

namespace {

// Parameters, not captures: they live in the pause's own frame.
QCoro::Task<void> manualPause(std::shared_ptr<ManualPauses::State> state, std::chrono::milliseconds length)
{
    // Deleted later: the pause ends inside the gate's own signal.
    const std::shared_ptr<QTimer> gate(new QTimer, [](QTimer *timer) { timer->deleteLater(); });
    gate->setSingleShot(true);
    state->waiting.append({state->now + length, length, gate});
    const std::weak_ptr<ManualPauses::State> weak = state;
    // Drops the strong reference before suspending, so a pause that never ends does not keep the
    // State alive. After resuming, the weak one tells whether there is still a count to raise.
    state.reset();
    co_await qCoro(gate.get(), &QTimer::timeout);
    if (const auto alive = weak.lock())
        ++alive->ended;
}

} // namespace

ManualPauses::ManualPauses() : state_(std::make_shared<State>())
{
    previous_ = platform::core::setPauseClock(
        [state = state_](std::chrono::milliseconds length) { return manualPause(state, length); });
}

ManualPauses::~ManualPauses()
{
    platform::core::setPauseClock(std::move(previous_));
}

QList<std::chrono::milliseconds> ManualPauses::pending() const
{
    QList<std::chrono::milliseconds> lengths;
    for (const State::Waiting &w : std::as_const(state_->waiting))
        lengths.append(w.length);
    return lengths;
}

int ManualPauses::ended() const
{
    return state_->ended;
}

void ManualPauses::advance(std::chrono::milliseconds step)
{
    state_->now += step;
    for (auto it = state_->waiting.begin(); it != state_->waiting.end();) {
        if (it->due <= state_->now) {
            // The pause holds the gate until it has resumed.
            it->gate->start(0);
            it = state_->waiting.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace zumbel::test
