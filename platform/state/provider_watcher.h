// Lets a widget watch providers: watch() gives the current value and
// subscribes; any later change schedules one call of the widget's update
// function (coalesced, on the event loop). Subscriptions end with the widget.
#pragma once

#include "platform/state/provider_container.h"

#include <QObject>
#include <QPointer>
#include <unordered_map>

namespace zumbel::platform::state {

class ProviderWatcher : public QObject {
    Q_OBJECT
public:
    // Owned by owner (a widget); onChange is the widget's render().
    ProviderWatcher(ProviderContainer &container, QObject *owner, std::function<void()> onChange);
    ~ProviderWatcher() override;

    template<typename P>
    typename P::Value watch(const P &provider)
    {
        if (!container_)
            throw StateError(QStringLiteral("provider container is gone"));
        if (!subscriptions_.count(&provider))
            subscriptions_.emplace(
                &provider, container_->listen(provider, [this](const auto *, const auto &) { scheduleChange(); }));
        return container_->read(provider);
    }
    // Stops watching everything (the next watch() subscribes again).
    void unwatchAll() { subscriptions_.clear(); }
    ProviderContainer &container() const { return *container_; }

private:
    void scheduleChange();

    QPointer<ProviderContainer> container_;
    std::function<void()> onChange_;
    std::unordered_map<const ProviderBase *, ProviderSubscription> subscriptions_;
    bool pending_ = false;
};

} // namespace zumbel::platform::state
