// Keeps a watched query alive; destroying or cancelling it stops its callbacks.
#pragma once

#include <functional>
#include <memory>

namespace zumbel::platform::sqlite {

namespace detail {
struct WatchEntry;
}

class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::shared_ptr<detail::WatchEntry> entry);
    ~Subscription();
    Subscription(Subscription &&other) noexcept = default;
    Subscription &operator=(Subscription &&other) noexcept;
    Subscription(const Subscription &) = delete;
    Subscription &operator=(const Subscription &) = delete;

    bool active() const { return entry_ != nullptr; }
    void cancel();

private:
    std::shared_ptr<detail::WatchEntry> entry_;
};

} // namespace zumbel::platform::sqlite
