// Notifier providers: state owned by a notifier object whose operations change it.
#pragma once

#include "platform/state/providers.h"

namespace zumbel::platform::state {

template<typename N, typename Base>
class NotifierHost;

// What both notifier kinds share: the link to the element that owns the notifier.
class NotifierLink {
public:
    virtual ~NotifierLink() = default;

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

protected:
    // The owning element, or null once it is disposed.
    template<typename E>
    std::shared_ptr<E> liveElement() const
    {
        auto element = element_.lock();
        if (!element || element->isDisposed())
            return nullptr;
        return std::static_pointer_cast<E>(element);
    }

private:
    template<typename, typename>
    friend class NotifierHost;
    std::weak_ptr<ElementBase> element_;
};

// Base of notifiers with synchronous state S. build() gives the first state
// (and the state after an invalidation); operations call setState.
template<typename S>
class Notifier : public NotifierLink {
public:
    using State = S;
    virtual S build() = 0;

    const S &state() const
    {
        auto element = liveElement<TypedElement<S>>();
        if (!element || !element->peek())
            throw StateError(QStringLiteral("notifier has no state"));
        return *element->peek();
    }
    // Ignored once the provider is disposed.
    void setState(S next)
    {
        if (auto element = liveElement<TypedElement<S>>())
            element->setValue(std::move(next));
    }
};

// Base of notifiers whose state is an AsyncValue<T>: build() is asynchronous;
// setState keeps the previous value through loading and error.
template<typename T>
class AsyncNotifier : public NotifierLink {
public:
    using Data = T;
    virtual QCoro::Task<T> build() = 0;

    AsyncValue<T> state() const
    {
        auto element = liveElement<AsyncElement<T>>();
        return element ? element->current() : AsyncValue<T>();
    }
    void setState(AsyncValue<T> next)
    {
        if (auto element = liveElement<AsyncElement<T>>())
            element->setExternally(std::move(next));
    }

    // Loading that forgets the previous value: a fresh start, not a refresh.
    void setLoadingWithoutPrevious()
    {
        if (auto element = liveElement<AsyncElement<T>>())
            element->setExternally(AsyncValue<T>::loading(), false);
    }
    // The same for the build that is running (it still settles).
    void dropPrevious()
    {
        if (auto element = liveElement<AsyncElement<T>>())
            element->dropPrevious();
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
};

// The element of a notifier provider (Base: the element kind holding its
// state). Makes the notifier on the first build and keeps it through rebuilds.
template<typename N, typename Base>
class NotifierHost : public Base {
public:
    NotifierHost(ProviderContainer &c, const ProviderBase &origin, std::function<std::shared_ptr<N>()> factory)
        : Base(c, origin), factory_(std::move(factory))
    {
    }
    std::shared_ptr<N> notifier()
    {
        this->ensureFresh();
        return notifier_;
    }

protected:
    const std::shared_ptr<N> &madeNotifier()
    {
        if (!notifier_) {
            notifier_ = factory_();
            notifier_->element_ = this->weak_from_this();
        }
        return notifier_;
    }

private:
    std::function<std::shared_ptr<N>()> factory_;
    std::shared_ptr<N> notifier_;
};

template<typename N>
class NotifierElement : public NotifierHost<N, TypedElement<typename N::State>> {
public:
    using NotifierHost<N, TypedElement<typename N::State>>::NotifierHost;

protected:
    void runBuild() override
    {
        const auto &notifier = this->madeNotifier();
        try {
            this->setValue(notifier->build());
        } catch (...) {
            this->setError(std::current_exception());
        }
    }
};

template<typename N>
class AsyncNotifierElement : public NotifierHost<N, AsyncElement<typename N::Data>> {
public:
    using NotifierHost<N, AsyncElement<typename N::Data>>::NotifierHost;

protected:
    void runBuild() override
    {
        this->start([notifier = this->madeNotifier()] { return notifier->build(); });
    }
};

// What both notifier providers share: the factory of the notifier, the
// element E made with it, and overriding it.
template<typename N, typename E>
class NotifierProviderBase : public ProviderBase {
public:
    using Element = E;
    using Factory = std::function<std::shared_ptr<N>()>;

    explicit NotifierProviderBase(
        Factory factory = [] { return std::make_shared<N>(); }, Lifetime lifetime = Lifetime::KeepAlive,
        QString name = {})
        : ProviderBase(lifetime, std::move(name)), factory_(std::move(factory))
    {
    }
    std::shared_ptr<ElementBase> createElement(ProviderContainer &c, const ProviderBase &origin) const override
    {
        return std::make_shared<Element>(c, origin, factory_);
    }
    // The notifier object of this provider in container (built first if needed).
    std::shared_ptr<N> notifier(ProviderContainer &container) const { return container.elementFor(*this)->notifier(); }
    Override overrideWith(Factory factory) const
    {
        return {this, std::make_shared<NotifierProviderBase>(std::move(factory), lifetime(), name())};
    }

private:
    Factory factory_;
};

template<typename N>
class NotifierProvider : public NotifierProviderBase<N, NotifierElement<N>> {
public:
    using Value = typename N::State;
    using NotifierProviderBase<N, NotifierElement<N>>::NotifierProviderBase;
};

template<typename N>
class AsyncNotifierProvider : public NotifierProviderBase<N, AsyncNotifierElement<N>> {
public:
    using Data = typename N::Data;
    using Value = AsyncValue<Data>;
    using NotifierProviderBase<N, AsyncNotifierElement<N>>::NotifierProviderBase;
};

// One asynchronous notifier per key, made from the key (e.g. one per class).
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
