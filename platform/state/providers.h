// The provider kinds: plain values, futures, streams and their families.
#pragma once

#include "platform/state/async_value.h"
#include "platform/state/provider_container.h"

#include <concepts>
#include <map>

namespace zumbel::platform::state {

// ---- Plain provider: a value computed from other providers ------------------

template<typename T>
class Provider;

template<typename T>
class ValueElement : public TypedElement<T> {
public:
    ValueElement(ProviderContainer &container, const ProviderBase &origin, std::function<T(Ref)> body)
        : TypedElement<T>(container, origin), body_(std::move(body))
    {
    }

protected:
    void runBuild() override
    {
        Ref ref(this->weak_from_this(), this->generation());
        try {
            T next = body_(ref);
            if constexpr (std::equality_comparable<T>) {
                if (const T *previous = this->peek(); previous && *previous == next)
                    return;
            }
            this->setValue(std::move(next));
        } catch (...) {
            this->setError(std::current_exception());
        }
    }

private:
    std::function<T(Ref)> body_;
};

template<typename T>
class Provider : public ProviderBase {
public:
    using Value = T;
    using Element = ValueElement<T>;
    using Body = std::function<T(Ref)>;

    explicit Provider(Body body, Lifetime lifetime = Lifetime::KeepAlive, QString name = {})
        : ProviderBase(lifetime, std::move(name)), body_(std::move(body))
    {
    }
    std::shared_ptr<ElementBase> createElement(ProviderContainer &c, const ProviderBase &origin) const override
    {
        return std::make_shared<Element>(c, origin, body_);
    }
    Override overrideWith(Body body) const
    {
        return {this, std::make_shared<Provider>(std::move(body), lifetime(), name())};
    }
    Override overrideWithValue(T value) const
    {
        return overrideWith([value](Ref) { return value; });
    }

private:
    Body body_;
};

// ---- Asynchronous elements: loading, then data or error ---------------------

template<typename T>
class AsyncElement : public TypedElement<AsyncValue<T>> {
public:
    using TypedElement<AsyncValue<T>>::TypedElement;

    // Loading that keeps the previous value.
    void setLoading() { this->setValue(AsyncValue<T>::loading().withPrevious(current()), false); }
    // While loading: forget the previous value, so the load shows as a fresh
    // start rather than a refresh. A build that is running still settles.
    void dropPrevious()
    {
        if (current().isLoading() && current().hasValue())
            this->setValue(AsyncValue<T>::loading(), false);
    }
    // Data, or an error that keeps the previous value.
    void settle(AsyncValue<T> next) { this->setValue(next.withPrevious(current()), true); }
    AsyncValue<T> current() const
    {
        const auto *v = this->peek();
        return v ? *v : AsyncValue<T>();
    }
    // A state set from outside the build (a notifier's operation): a build
    // still running must not overwrite it when it ends.
    // Without keepPrevious a loading or error state forgets the value before it.
    void setExternally(AsyncValue<T> next, bool keepPrevious = true)
    {
        ++epoch_;
        const bool settled = !next.isLoading();
        this->setValue(keepPrevious ? next.withPrevious(current()) : std::move(next), settled);
    }

protected:
    // Runs the task made by makeTask to its end and settles this element with
    // its outcome, unless a newer build or disposal came first (the last load
    // asked for wins). A body that throws before its first suspension fails the
    // same way as one that throws later.
    static QCoro::Task<void> drive(std::weak_ptr<ElementBase> weak, quint64 generation, quint64 epoch,
                                   std::function<QCoro::Task<T>()> makeTask)
    {
        AsyncValue<T> outcome;
        try {
            T value = co_await makeTask();
            outcome = AsyncValue<T>::data(std::move(value));
        } catch (...) {
            outcome = AsyncValue<T>::error(std::current_exception());
        }
        auto element = std::static_pointer_cast<AsyncElement>(weak.lock());
        if (!element || element->isDisposed() || element->generation() != generation || element->epoch_ != epoch)
            co_return;
        element->settle(std::move(outcome));
    }

    void start(std::function<QCoro::Task<T>()> makeTask)
    {
        setLoading();
        // Detached: it settles this element when done.
        drive(this->weak_from_this(), this->generation(), epoch_, std::move(makeTask));
    }

private:
    quint64 epoch_ = 0;
};

// ---- Future provider ---------------------------------------------------------

template<typename T>
class FutureElement : public AsyncElement<T> {
public:
    FutureElement(ProviderContainer &c, const ProviderBase &origin, std::function<QCoro::Task<T>(Ref)> body)
        : AsyncElement<T>(c, origin), body_(std::move(body))
    {
    }

protected:
    void runBuild() override
    {
        this->start([body = body_, ref = Ref(this->weak_from_this(), this->generation())] { return body(ref); });
    }

private:
    std::function<QCoro::Task<T>(Ref)> body_;
};

template<typename T>
class FutureProvider : public ProviderBase {
public:
    using Data = T;
    using Value = AsyncValue<T>;
    using Element = FutureElement<T>;
    using Body = std::function<QCoro::Task<T>(Ref)>;

    explicit FutureProvider(Body body, Lifetime lifetime = Lifetime::KeepAlive, QString name = {})
        : ProviderBase(lifetime, std::move(name)), body_(std::move(body))
    {
    }
    std::shared_ptr<ElementBase> createElement(ProviderContainer &c, const ProviderBase &origin) const override
    {
        return std::make_shared<Element>(c, origin, body_);
    }
    Override overrideWith(Body body) const
    {
        return {this, std::make_shared<FutureProvider>(std::move(body), lifetime(), name())};
    }

private:
    Body body_;
};

// ---- Stream provider: loading until the first value, then the latest -------

template<typename T>
class StreamSink {
public:
    StreamSink(std::weak_ptr<ElementBase> element, quint64 generation)
        : element_(std::move(element)), generation_(generation)
    {
    }
    // False once the build that made this sink has ended.
    bool isOpen() const { return target() != nullptr; }
    void add(T value) const
    {
        if (auto element = target())
            element->settle(AsyncValue<T>::data(std::move(value)));
    }
    void addError(std::exception_ptr error) const
    {
        if (auto element = target())
            element->settle(AsyncValue<T>::error(std::move(error)));
    }

private:
    // Held while it settles: its listeners may dispose the provider.
    std::shared_ptr<AsyncElement<T>> target() const
    {
        auto element = element_.lock();
        if (!element || element->isDisposed() || element->generation() != generation_)
            return nullptr;
        return std::static_pointer_cast<AsyncElement<T>>(element);
    }
    std::weak_ptr<ElementBase> element_;
    quint64 generation_;
};

template<typename T>
class StreamElement : public AsyncElement<T> {
public:
    StreamElement(ProviderContainer &c, const ProviderBase &origin, std::function<void(Ref, StreamSink<T>)> body)
        : AsyncElement<T>(c, origin), body_(std::move(body))
    {
    }

protected:
    void runBuild() override
    {
        this->setLoading();
        Ref ref(this->weak_from_this(), this->generation());
        try {
            // The body subscribes to its source and closes it through ref.onDispose.
            body_(ref, StreamSink<T>(this->weak_from_this(), this->generation()));
        } catch (...) {
            this->settle(AsyncValue<T>::error(std::current_exception()));
        }
    }

private:
    std::function<void(Ref, StreamSink<T>)> body_;
};

template<typename T>
class StreamProvider : public ProviderBase {
public:
    using Data = T;
    using Value = AsyncValue<T>;
    using Element = StreamElement<T>;
    using Body = std::function<void(Ref, StreamSink<T>)>;

    explicit StreamProvider(Body body, Lifetime lifetime = Lifetime::KeepAlive, QString name = {})
        : ProviderBase(lifetime, std::move(name)), body_(std::move(body))
    {
    }
    std::shared_ptr<ElementBase> createElement(ProviderContainer &c, const ProviderBase &origin) const override
    {
        return std::make_shared<Element>(c, origin, body_);
    }
    Override overrideWith(Body body) const
    {
        return {this, std::make_shared<StreamProvider>(std::move(body), lifetime(), name())};
    }

private:
    Body body_;
};

// ---- Families: one provider per key -------------------------------------------

// Key needs operator< (QString, enums, std::optional and std::tuple of those do).
template<typename P, typename Key>
class ProviderFamily {
public:
    using Factory = std::function<P(const Key &)>;

    explicit ProviderFamily(Factory factory, QString name = {}) : factory_(std::move(factory)), name_(std::move(name))
    {
    }
    ProviderFamily(const ProviderFamily &) = delete;
    ProviderFamily &operator=(const ProviderFamily &) = delete;

    // The same provider object for equal keys, so its state is shared.
    const P &operator()(const Key &key) const
    {
        auto it = members_.find(key);
        if (it == members_.end()) {
            auto member = std::make_unique<P>(factory_(key));
            member->attachToFamily(this, name_);
            it = members_.emplace(key, std::move(member)).first;
        }
        return *it->second;
    }

private:
    Factory factory_;
    QString name_;
    mutable std::map<Key, std::unique_ptr<P>> members_;
};

// Families whose body takes the key beside the ref.
template<typename T, typename Key>
class FutureProviderFamily : public ProviderFamily<FutureProvider<T>, Key> {
public:
    using Body = std::function<QCoro::Task<T>(Ref, Key)>;
    explicit FutureProviderFamily(Body body, Lifetime lifetime = Lifetime::KeepAlive, QString name = {})
        : ProviderFamily<FutureProvider<T>, Key>(
              [body, lifetime](const Key &key) {
                  return FutureProvider<T>([body, key](Ref ref) { return body(std::move(ref), key); }, lifetime);
              },
              std::move(name))
    {
    }
};

template<typename T, typename Key>
class StreamProviderFamily : public ProviderFamily<StreamProvider<T>, Key> {
public:
    using Body = std::function<void(Ref, StreamSink<T>, Key)>;
    explicit StreamProviderFamily(Body body, Lifetime lifetime = Lifetime::KeepAlive, QString name = {})
        : ProviderFamily<StreamProvider<T>, Key>(
              [body, lifetime](const Key &key) {
                  return StreamProvider<T>(
                      [body, key](Ref ref, StreamSink<T> sink) { body(std::move(ref), std::move(sink), key); },
                      lifetime);
              },
              std::move(name))
    {
    }
};

template<typename T, typename Key>
class ProviderFamilyOf : public ProviderFamily<Provider<T>, Key> {
public:
    using Body = std::function<T(Ref, Key)>;
    explicit ProviderFamilyOf(Body body, Lifetime lifetime = Lifetime::KeepAlive, QString name = {})
        : ProviderFamily<Provider<T>, Key>(
              [body, lifetime](const Key &key) {
                  return Provider<T>([body, key](Ref ref) { return body(std::move(ref), key); }, lifetime);
              },
              std::move(name))
    {
    }
};

} // namespace zumbel::platform::state
