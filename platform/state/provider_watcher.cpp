#include "platform/state/provider_watcher.h"

#include <QTimer>

namespace zumbel::platform::state {

ProviderWatcher::ProviderWatcher(ProviderContainer &container, QObject *owner, std::function<void()> onChange)
    : QObject(owner), container_(&container), onChange_(std::move(onChange))
{
}

ProviderWatcher::~ProviderWatcher()
{
    // Subscriptions hold weak references; releasing them after the container
    // is gone is harmless.
    subscriptions_.clear();
}

void ProviderWatcher::scheduleChange()
{
    if (pending_)
        return;
    pending_ = true;
    // Queued on this object: dropped if the widget goes away first, and not
    // run once the container is gone (the widget is then about to go too).
    QTimer::singleShot(0, this, [this] {
        pending_ = false;
        if (onChange_ && container_)
            onChange_();
    });
}

} // namespace zumbel::platform::state

#include "moc_provider_watcher.cpp"
