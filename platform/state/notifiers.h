// Notifier providers: state owned by a notifier object whose operations change it.
#pragma once

#include "platform/state/providers.h"

namespace zumbel::platform::state {

template<typename N>
class NotifierElement;
template<typename N>
class AsyncNotifierElement;

// Base of notifiers with synchronous state S. build() gives the first state
// (and the state after an invalidation); operations call setState.
template<typename S>
class Notifier {
public:
    using State = S;
    virtual ~Notifier() = default;
    virtual S build() = 0;

    const S &state() const
    {
        auto element = typed();
        if (!element || !element->peek())
            throw StateError(QStringLiteral("notifier has no state"));
        return *element->peek();
    }
    // Ignored once the provider is disposed.
    void setState(S next)
    {
        if (auto element = typed())
            element->setValue(std::move(next));
    }
    bool mounted() const
    {
        auto element = element_.lock();
        return element && !element->isDisposed();
    }
    Ref ref() const
    {
        auto element = element_.lock();
        return Ref(element_, element ? element->generation() : 0);
    }

private:
    template<typename>
    friend class NotifierElement;
    std::shared_ptr<TypedElement<S>> typed() const
    {
        auto element = element_.lock();
        if (!element || element->isDisposed())
            return nullptr;
        return std::static_pointer_cast<TypedElement<S>>(element);
    }
    std::weak_ptr<ElementBase> element_;
};

template<typename N>
class NotifierElement : public TypedElement<typename N::State> {
public:
    NotifierElement(ProviderContainer &c, const ProviderBase &origin, std::function<std::shared_ptr<N>()> factory)
        : TypedElement<typename N::State>(c, origin), factory_(std::move(factory))
    {
    }
    std::shared_ptr<N> notifier()
    {
        this->ensureFresh();
        return notifier_;
    }

protected:
    void runBuild() override
    {
        if (!notifier_) {
            notifier_ = factory_();
            notifier_->element_ = this->weak_from_this();
        }
        try {
            this->setValue(notifier_->build());
        } catch (...) {
            this->setError(std::current_exception());
        }
    }

private:
    std::function<std::shared_ptr<N>()> factory_;
    std::shared_ptr<N> notifier_;
};

template<typename N>
class NotifierProvider : public ProviderBase {
public:
    using Value = typename N::State;
    using Element = NotifierElement<N>;
    using Factory = std::function<std::shared_ptr<N>()>;

    explicit NotifierProvider(Factory factory = [] { return std::make_shared<N>(); },
                              Lifetime lifetime = Lifetime::KeepAlive, QString name = {})
        : ProviderBase(lifetime, std::move(name)), factory_(std::move(factory))
    {
    }
    std::shared_ptr<ElementBase> createElement(ProviderContainer &c, const ProviderBase &origin) const override
    {
        return std::make_shared<Element>(c, origin, factory_);
    }
    // The notifier object of this provider in container (built first if needed).
    std::shared_ptr<N> notifier(ProviderContainer &container) const
    {
        return container.elementFor(*this)->notifier();
    }
    Override overrideWith(Factory factory) const
    {
        return {this, std::make_shared<NotifierProvider>(std::move(factory), lifetime(), name())};
    }

private:
    Factory factory_;
};

// Base of notifiers whose state is an AsyncValue<T>: build() is asynchronous;
// setState keeps the previous value through loading and error.
template<typename T>
class AsyncNotifier {
public:
    using Data = T;
    virtual ~AsyncNotifier() = default;
    virtual QCoro::Task<T> build() = 0;

    AsyncValue<T> state() const
    {
        auto element = typed();
        return element ? element->current() : AsyncValue<T>();
    }
    void setState(AsyncValue<T> next)
    {
        if (auto element = typed())
            element->setExternally(std::move(next));
    }
    bool mounted() const
    {
        auto element = element_.lock();
        return element && !element->isDisposed();
    }
    Ref ref() const
    {
        auto element = element_.lock();
        return Ref(element_, element ? element->generation() : 0);
    }

    // Data with fn's result, or the error it threw.
    static QCoro::Task<AsyncValue<T>> guard(std::function<QCoro::Task<T>()> fn)
    {
        // One statement per await: GCC 12 mis-destroys temporaries of a
        // co_await nested in a larger expression.
        AsyncValue<T> outcome;
        try {
            T value = co_await fn();
            outcome = AsyncValue<T>::data(std::move(value));
        } catch (...) {
            outcome = AsyncValue<T>::error(std::current_exception());
        }
        co_return outcome;
    }

private:
    template<typename>
    friend class AsyncNotifierElement;
    std::shared_ptr<AsyncElement<T>> typed() const
    {
        auto element = element_.lock();
        if (!element || element->isDisposed())
            return nullptr;
        return std::static_pointer_cast<AsyncElement<T>>(element);
    }
    std::weak_ptr<ElementBase> element_;
};

template<typename N>
class AsyncNotifierElement : public AsyncElement<typename N::Data> {
public:
    AsyncNotifierElement(ProviderContainer &c, const ProviderBase &origin, std::function<std::shared_ptr<N>()> factory)
        : AsyncElement<typename N::Data>(c, origin), factory_(std::move(factory))
    {
    }
    std::shared_ptr<N> notifier()
    {
        this->ensureFresh();
        return notifier_;
    }

protected:
    void runBuild() override
    {
        if (!notifier_) {
            notifier_ = factory_();
            notifier_->element_ = this->weak_from_this();
        }
        this->start([notifier = notifier_] { return notifier->build(); });
    }

private:
    std::function<std::shared_ptr<N>()> factory_;
    std::shared_ptr<N> notifier_;
};

template<typename N>
class AsyncNotifierProvider : public ProviderBase {
public:
    using Data = typename N::Data;
    using Value = AsyncValue<Data>;
    using Element = AsyncNotifierElement<N>;
    using Factory = std::function<std::shared_ptr<N>()>;

    explicit AsyncNotifierProvider(Factory factory = [] { return std::make_shared<N>(); },
                                   Lifetime lifetime = Lifetime::KeepAlive, QString name = {})
        : ProviderBase(lifetime, std::move(name)), factory_(std::move(factory))
    {
    }
    std::shared_ptr<ElementBase> createElement(ProviderContainer &c, const ProviderBase &origin) const override
    {
        return std::make_shared<Element>(c, origin, factory_);
    }
    std::shared_ptr<N> notifier(ProviderContainer &container) const
    {
        return container.elementFor(*this)->notifier();
    }
    Override overrideWith(Factory factory) const
    {
        return {this, std::make_shared<AsyncNotifierProvider>(std::move(factory), lifetime(), name())};
    }

private:
    Factory factory_;
};

// Notifier families: the notifier is made from the key.
template<typename N, typename Key>
class NotifierProviderFamily : public ProviderFamily<NotifierProvider<N>, Key> {
public:
    using Factory = std::function<std::shared_ptr<N>(Key)>;
    explicit NotifierProviderFamily(Factory factory, Lifetime lifetime = Lifetime::KeepAlive, QString name = {})
        : ProviderFamily<NotifierProvider<N>, Key>(
            [factory, lifetime](const Key &key) {
                return NotifierProvider<N>([factory, key] { return factory(key); }, lifetime);
            },
            std::move(name))
    {
    }
};

template<typename N, typename Key>
class AsyncNotifierProviderFamily : public ProviderFamily<AsyncNotifierProvider<N>, Key> {
public:
    using Factory = std::function<std::shared_ptr<N>(Key)>;
    explicit AsyncNotifierProviderFamily(Factory factory, Lifetime lifetime = Lifetime::KeepAlive, QString name = {})
        : ProviderFamily<AsyncNotifierProvider<N>, Key>(
            [factory, lifetime](const Key &key) {
                return AsyncNotifierProvider<N>([factory, key] { return factory(key); }, lifetime);
            },
            std::move(name))
    {
    }
};

} // namespace zumbel::platform::state
