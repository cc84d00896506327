// Runs a QCoro task to completion on a local event loop, with a timeout,
// rethrowing what the task threw.
#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>
#include <QtCore/qtestsupport_core.h>
#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>

namespace zumbel::test {

class TaskTimeout : public std::runtime_error {
public:
    TaskTimeout() : std::runtime_error("task did not finish in time") { }
};

template<typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;

    auto wrapper = [&]() -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                result = true;
            } else {
                result = co_await std::move(task);
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = wrapper();
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeout);
    if (!done)
        loop.exec();
    if (!done)
        throw TaskTimeout();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

// Spins the event loop until pred() holds or the timeout passes; returns pred().
template<typename Pred>
bool waitUntil(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    return QTest::qWaitFor(pred, int(timeout.count()));
}

// Spins the event loop for up to window, stopping as soon as pred() holds: for
// tests that something does not happen, which wait for it and then check.
template<typename Pred>
void waitAtMost(std::chrono::milliseconds window, Pred pred)
{
    const bool happened = QTest::qWaitFor(pred, int(window.count()));
    Q_UNUSED(happened); // the checks that follow say what went wrong
}

} // namespace zumbel::test
