// The result a pushed page hands back when it is popped, awaited by whoever
// pushed it. A page removed any other way completes with none.
#pragma once

#include <QVariant>
#include <coroutine>
#include <memory>
#include <optional>

namespace zumbel::platform::router {

class PageResult {
public:
    bool isDone() const { return done_; }
    // The first completion counts; the waiter resumes from the event loop,
    // never inside the navigation that completed it.
    void complete(std::optional<QVariant> value);

    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<PageResult> result) : result_(std::move(result)) { }
        bool await_ready() const noexcept { return result_->done_; }
        void await_suspend(std::coroutine_handle<> waiter) { result_->suspend(waiter); }
        std::optional<QVariant> await_resume() const { return result_->value_; }

    private:
        std::shared_ptr<PageResult> result_;
    };

private:
    void suspend(std::coroutine_handle<> waiter);
    void resumeLater();

    bool done_ = false;
    std::optional<QVariant> value_;
    std::coroutine_handle<> waiter_;
};

} // namespace zumbel::platform::router
