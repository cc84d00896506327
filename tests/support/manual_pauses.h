// A clock moved by hand for the application's pauses, installed while it
// lives: a pause ends only when the test moves the clock to its end.
#pragma once

#include "platform/core/pause.h"

#include <QList>
#include <chrono>
#include <memory>

namespace zumbel::test {

class ManualPauses {
public:
    ManualPauses();
    // Puts the previous clock back; pauses still under way never end.
    ~ManualPauses();
    ManualPauses(const ManualPauses &) = delete;
    ManualPauses &operator=(const ManualPauses &) = delete;

    // The length of each pause under way, in the order they began.
    QList<std::chrono::milliseconds> pending() const;
    // Moves the clock on by step; the pauses that are due by then end on the
    // event loop's next turn.
    void advance(std::chrono::milliseconds step);
    // How many pauses have ended and handed back to their waiters, which
    // have then run on to their next wait.
    int ended() const;

    struct State;

private:
    std::shared_ptr<State> state_;
    platform::core::PauseClock previous_;
};

} // namespace zumbel::test
