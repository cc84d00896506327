#include "platform/sqlite/subscription.h"

#include "platform/sqlite/database.h"

namespace zumbel::platform::sqlite {

Subscription::Subscription(std::shared_ptr<detail::WatchEntry> entry) : entry_(std::move(entry)) { }

Subscription::~Subscription()
{
    cancel();
}

Subscription &Subscription::operator=(Subscription &&other) noexcept
{
    if (this != &other) {
        cancel();
        entry_ = std::move(other.entry_);
    }
    return *this;
}

void Subscription::cancel()
{
    if (entry_) {
        // A result already on its way checks this flag before it calls back.
        entry_->cancelled = true;
        entry_.reset();
    }
}

} // namespace zumbel::platform::sqlite
