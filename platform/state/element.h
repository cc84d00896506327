// The live state of one provider inside one container: its value, who watches
// it, what it watches, and when it must be rebuilt or disposed.
#pragma once

#include "platform/core/errors.h"

#include <QString>
#include <coroutine>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace zumbel::platform::state {

class ProviderContainer;
class ProviderBase;

class StateError : public core::ZumbelError {
public:
    using ZumbelError::ZumbelError;
};

enum class Lifetime { KeepAlive, AutoDispose };

class ElementBase : public std::enable_shared_from_this<ElementBase> {
public:
    ElementBase(ProviderContainer &container, const ProviderBase &origin);
    virtual ~ElementBase();
    ElementBase(const ElementBase &) = delete;
    ElementBase &operator=(const ElementBase &) = delete;

    const ProviderBase &origin() const { return origin_; }
    ProviderContainer &container() const { return container_; }
    quint64 generation() const { return generation_; }
    bool isDisposed() const { return disposed_; }
    bool isDirty() const { return dirty_; }
    bool isBuilding() const { return building_; }
    // Watched by another provider or listened to: rebuilt at once when dirty.
    bool hasSubscribers() const { return !dependents_.empty() || listenerCount() > 0; }

    // Builds the first time and again after it was marked dirty.
    void ensureFresh();
    void rebuild();
    void markDirty();
    // this now watches dependency (until its next rebuild or disposal).
    void addDependency(ElementBase &dependency);
    void addOnDispose(std::function<void()> callback);
    void dispose();

    virtual void removeListener(int id) = 0;
    virtual int listenerCount() const = 0;

    // Coroutines waiting for the value to settle (see ProviderContainer::future).
    void addWaiter(std::coroutine_handle<> waiter) { waiters_.push_back(waiter); }

protected:
    virtual void runBuild() = 0;
    // After the value changed: dependents become dirty and settled waiters resume.
    void valueChanged(bool settled);
    void dropListenerSideEffects();

private:
    void clearDependencies();
    void runDisposeCallbacks();
    void resumeWaiters();

    ProviderContainer &container_;
    const ProviderBase &origin_;
    std::set<ElementBase *> dependencies_;
    std::set<ElementBase *> dependents_;
    std::vector<std::function<void()>> onDispose_;
    std::vector<std::coroutine_handle<>> waiters_;
    quint64 generation_ = 0;
    bool built_ = false;
    bool dirty_ = false;
    bool building_ = false;
    bool disposed_ = false;
};

// An element holding a value of type V (or the exception its body threw), with
// listeners told (previous, next) on every change.
template<typename V>
class TypedElement : public ElementBase {
public:
    using Listener = std::function<void(const V *previous, const V &next)>;
    using ElementBase::ElementBase;

    const V &value()
    {
        ensureFresh();
        if (error_)
            std::rethrow_exception(error_);
        if (!value_)
            throw StateError(QStringLiteral("provider has no value"));
        return *value_;
    }
    const V *peek() const { return value_ ? &*value_ : nullptr; }

    int addListener(Listener listener)
    {
        const int id = ++nextListenerId_;
        listeners_.emplace(id, std::move(listener));
        return id;
    }
    void removeListener(int id) override
    {
        if (listeners_.erase(id))
            dropListenerSideEffects();
    }
    int listenerCount() const override { return int(listeners_.size()); }

    void setValue(V next, bool settled = true)
    {
        // A listener may drop the container's hold on this element (the
        // provider disposed, the container gone): this map must outlive the walk.
        const auto keep = shared_from_this();
        std::optional<V> previous = std::move(value_);
        value_ = std::move(next);
        error_ = nullptr;
        // Copy: a listener may remove itself or others.
        const auto listeners = listeners_;
        for (const auto &[id, listener] : listeners) {
            if (isDisposed())
                return;
            if (listeners_.count(id))
                listener(previous ? &*previous : nullptr, *value_);
        }
        if (!isDisposed())
            valueChanged(settled);
    }
    void setError(std::exception_ptr error)
    {
        error_ = std::move(error);
        valueChanged(true);
    }

private:
    std::optional<V> value_;
    std::exception_ptr error_;
    std::map<int, Listener> listeners_;
    int nextListenerId_ = 0;
};

// Resumes a coroutine when the element's value settles or it is disposed.
struct SettleAwaiter {
    ElementBase *element;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) { element->addWaiter(handle); }
    void await_resume() const noexcept { }
};

} // namespace zumbel::platform::state
