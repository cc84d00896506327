// An action a widget starts that may finish after the widget is gone: a sheet
// dismissed while it saves, a screen left while its request runs. What belongs
// to the data (invalidating providers, a caller's "after save") still runs; what
// touches the widget runs only while it lives; nothing runs once the provider
// container is gone. A busy flag turns a second press into nothing.
//
//     QCoro::Task<void> Sheet::save()
//     {
//         WidgetAction action(this, *container_, saving_);
//         if (!action.started())
//             co_return;                      // the first press still runs
//         auto writing = ...;                 // read what the request needs before it
//         co_await std::move(writing);
//         action.forData([&](ProviderContainer &container) { container.invalidate(...); });
//         action.forWidget([](Sheet &sheet) { sheet.close(); });
//     }
//
// Everything after the first co_await goes through the action: `this` and the
// widget's members may be gone by then.
//
// The one other guard a widget's coroutine may use is `QPointer<W> self(this)`,
// and only for pure widget work: after the await it touches the widget and
// nothing else (a picked date set on a field, a sheet's answer shown). As soon
// as the container is reached after an await (a read, a write, the router, the
// texts), the coroutine takes a WidgetAction instead, never both. No raw
// `ProviderContainer *` or `&` (a parameter, a local, the widget's `container_`)
// is used after an await; a free coroutine that needs the container later takes
// a QPointer<ProviderContainer>. scripts/check-awaits holds the tree to this.
#pragma once

#include "platform/state/provider_container.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <type_traits>

namespace zumbel::platform::ui {

// What a caller asks to run after a write, on the data: it gets the container
// instead of keeping a pointer to it.
using DataCallback = std::function<void(state::ProviderContainer &)>;

// Whether a widget's action runs. A member of the widget (so it dies with it);
// onChange shows the state, e.g. a busy button or a re-render.
class ActionFlag {
public:
    explicit ActionFlag(std::function<void(bool busy)> onChange = {}) : onChange_(std::move(onChange)) { }
    ActionFlag(const ActionFlag &) = delete;
    ActionFlag &operator=(const ActionFlag &) = delete;

    bool isBusy() const { return busy_; }
    // Claims the flag; false when an action already holds it.
    bool acquire()
    {
        if (busy_)
            return false;
        set(true);
        return true;
    }
    void release() { set(false); }

private:
    void set(bool busy)
    {
        busy_ = busy;
        if (onChange_)
            onChange_(busy);
    }

    bool busy_ = false;
    std::function<void(bool)> onChange_;
};

template<typename W>
class WidgetAction {
public:
    // An action without a busy state (it may run twice at once).
    WidgetAction(W *widget, state::ProviderContainer &container) : widget_(widget), container_(&container) { }
    // Does not start while flag is busy; holds the flag until the action ends.
    WidgetAction(W *widget, state::ProviderContainer &container, ActionFlag &flag)
        : widget_(widget), container_(&container)
    {
        started_ = hold(flag);
    }
    WidgetAction(const WidgetAction &) = delete;
    WidgetAction &operator=(const WidgetAction &) = delete;
    // The flag is the widget's: released only while the widget lives.
    ~WidgetAction() { finish(); }

    // False when a running action holds the flag: this press does nothing.
    bool started() const { return started_; }
    // The container while it lives.
    state::ProviderContainer *container() const { return container_.data(); }
    // The widget while it and the container live.
    W *widget() const { return container_ ? widget_.data() : nullptr; }

    // Work that belongs to the data: runs whenever the container lives.
    template<typename F>
    void forData(F &&work) const
    {
        if constexpr (std::is_constructible_v<bool, F>)
            if (!work)
                return;
        if (container_)
            std::invoke(std::forward<F>(work), *container_);
    }
    // Work on the widget: runs only while it lives.
    template<typename F>
    void forWidget(F &&work) const
    {
        if (W *target = widget())
            std::invoke(std::forward<F>(work), *target);
    }
    // Holds the widget's flag from here on (after a confirmation, say); false
    // when it is busy or the widget is gone.
    bool hold(ActionFlag &flag)
    {
        if (!widget() || flag_ || !flag.acquire())
            return false;
        flag_ = &flag;
        return true;
    }

    // Frees the flag before the action ends (the rest no longer blocks a press).
    void finish()
    {
        if (flag_ && widget_)
            flag_->release();
        flag_ = nullptr;
    }

private:
    QPointer<W> widget_;
    QPointer<state::ProviderContainer> container_;
    ActionFlag *flag_ = nullptr;
    bool started_ = true;
};

} // namespace zumbel::platform::ui
