// The provider container: one scope of named providers per application run.
// Providers are declared once (usually as globals) and live, per container, as
// elements that are built on first use, rebuilt when what they watch changes or
// when invalidated, and disposed with the container (or, for auto-dispose
// providers, when the last watcher leaves). Everything runs on the GUI thread.
#pragma once

#include "platform/state/element.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <unordered_map>

namespace zumbel::platform::state {

class Ref;

class ProviderBase {
public:
    explicit ProviderBase(Lifetime lifetime = Lifetime::KeepAlive, QString name = {})
        : lifetime_(lifetime), name_(std::move(name))
    {
    }
    virtual ~ProviderBase() = default;

    Lifetime lifetime() const { return lifetime_; }
    const QString &name() const { return name_; }
    // The family this provider is one key of, if any.
    const void *family() const { return family_; }
    void attachToFamily(const void *family, QString name)
    {
        family_ = family;
        name_ = std::move(name);
    }

    // origin is the provider the element stands for (differs from *this for overrides).
    virtual std::shared_ptr<ElementBase> createElement(ProviderContainer &container,
                                                       const ProviderBase &origin) const = 0;

private:
    Lifetime lifetime_;
    QString name_;
    const void *family_ = nullptr;
};

// Replaces one provider's body within one container.
struct Override {
    const ProviderBase *original = nullptr;
    std::shared_ptr<const ProviderBase> replacement;
};

class ProviderContainer;

// The container a coroutine holds across its awaits (it may be gone when the
// coroutine resumes): the container, or StateError once it is gone.
ProviderContainer &alive(const QPointer<ProviderContainer> &container);

// Keeps a listener registered while it lives.
class ProviderSubscription {
public:
    ProviderSubscription() = default;
    ProviderSubscription(std::weak_ptr<ElementBase> element, int id) : element_(std::move(element)), id_(id) { }
    ProviderSubscription(ProviderSubscription &&other) noexcept { *this = std::move(other); }
    ProviderSubscription &operator=(ProviderSubscription &&other) noexcept
    {
        if (this != &other) {
            reset();
            element_ = std::move(other.element_);
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }
    ~ProviderSubscription() { reset(); }
    void reset()
    {
        if (auto element = element_.lock(); element && id_)
            element->removeListener(id_);
        element_.reset();
        id_ = 0;
    }

private:
    std::weak_ptr<ElementBase> element_;
    int id_ = 0;
};

class ProviderContainer : public QObject {
    Q_OBJECT
public:
    explicit ProviderContainer(std::vector<Override> overrides = {}, QObject *parent = nullptr);
    ~ProviderContainer() override;

    // The provider's current value (built, or rebuilt if dirty, first).
    template<typename P>
    typename P::Value read(const P &provider)
    {
        auto element = elementFor(provider);
        return element->value();
    }

    // Waits until an asynchronous provider has data and gives it (or throws its error).
    template<typename P>
    QCoro::Task<typename P::Data> future(const P &provider);

    // Calls listener on every change; with fireImmediately also for the current value.
    template<typename P>
    [[nodiscard]] ProviderSubscription listen(const P &provider, typename P::Element::Listener listener,
                                              bool fireImmediately = false);

    // Rebuilds the provider: at once when something watches it, else on next read.
    void invalidate(const ProviderBase &provider);
    // Every key of a family.
    void invalidateFamily(const void *family);
    template<typename F>
    void invalidateFamily(const F &family)
    {
        invalidateFamily(static_cast<const void *>(&family));
    }

    // Rebuilds every dirty provider that something watches.
    void flush();
    bool exists(const ProviderBase &provider) const { return elements_.count(&provider) > 0; }

    // Internal, for elements and Ref.
    template<typename P>
    std::shared_ptr<typename P::Element> elementFor(const P &provider);
    void enqueueDirty(ElementBase &element);
    void scheduleDisposeCheck(ElementBase &element);
    void removeElement(ElementBase &element);

private:
    std::shared_ptr<ElementBase> findOrCreate(const ProviderBase &provider);
    void scheduleFlush();

    std::unordered_map<const ProviderBase *, std::shared_ptr<const ProviderBase>> overrides_;
    std::unordered_map<const ProviderBase *, std::shared_ptr<ElementBase>> elements_;
    std::vector<std::weak_ptr<ElementBase>> dirty_;
    bool flushing_ = false;
    bool flushScheduled_ = false;
    bool destroying_ = false;
};

// What a provider body sees: watch, read, listen and lifecycle hooks, bound to
// one build of one element. After that build is replaced or disposed, mounted()
// is false and watch/listen throw StateError.
class Ref {
public:
    Ref(std::weak_ptr<ElementBase> element, quint64 generation) : element_(std::move(element)), generation_(generation)
    {
    }

    bool mounted() const
    {
        auto element = element_.lock();
        return element && !element->isDisposed() && element->generation() == generation_;
    }
    ProviderContainer &container() const { return self().container(); }

    // Reads the value and rebuilds this provider when it changes.
    template<typename P>
    typename P::Value watch(const P &provider) const
    {
        ElementBase &me = self();
        auto element = me.container().elementFor(provider);
        me.addDependency(*element);
        return element->value();
    }
    template<typename P>
    typename P::Value read(const P &provider) const
    {
        return self().container().read(provider);
    }
    // Watches an asynchronous provider and waits for its data.
    template<typename P>
    QCoro::Task<typename P::Data> future(const P &provider) const
    {
        ElementBase &me = self();
        auto element = me.container().elementFor(provider);
        me.addDependency(*element);
        return me.container().future(provider);
    }
    // Listens without rebuilding this provider; stops at its next rebuild.
    template<typename P>
    void listen(const P &provider, typename P::Element::Listener listener, bool fireImmediately = false) const
    {
        ElementBase &me = self();
        auto subscription = std::make_shared<ProviderSubscription>(
            me.container().listen(provider, std::move(listener), fireImmediately));
        me.addOnDispose([subscription] { subscription->reset(); });
    }
    // Runs when this build is replaced or the provider is disposed.
    void onDispose(std::function<void()> callback) const { self().addOnDispose(std::move(callback)); }
    void invalidate(const ProviderBase &provider) const { self().container().invalidate(provider); }
    void invalidateSelf() const { self().container().invalidate(self().origin()); }

private:
    ElementBase &self() const
    {
        auto element = element_.lock();
        if (!element || element->isDisposed() || element->generation() != generation_)
            throw StateError(QStringLiteral("provider ref used after its build ended"));
        return *element;
    }

    std::weak_ptr<ElementBase> element_;
    quint64 generation_;
};

template<typename P>
std::shared_ptr<typename P::Element> ProviderContainer::elementFor(const P &provider)
{
    return std::static_pointer_cast<typename P::Element>(findOrCreate(provider));
}

template<typename P>
ProviderSubscription ProviderContainer::listen(const P &provider, typename P::Element::Listener listener,
                                               bool fireImmediately)
{
    auto element = elementFor(provider);
    // Built before the listener joins: the current value is not a change.
    element->ensureFresh();
    const int id = element->addListener(listener);
    ProviderSubscription subscription(element, id);
    if (fireImmediately)
        if (const auto *current = element->peek())
            listener(nullptr, *current);
    return subscription;
}

template<typename P>
QCoro::Task<typename P::Data> ProviderContainer::future(const P &provider)
{
    auto element = elementFor(provider);
    // Keeps an auto-dispose provider alive while we wait for it.
    ProviderSubscription keepAlive(element, element->addListener([](auto *, const auto &) {}));
    while (true) {
        if (element->isDisposed())
            throw StateError(QStringLiteral("provider disposed before its value was ready"));
        const auto &value = element->value();
        if (!value.isLoading()) {
            if (value.hasError())
                std::rethrow_exception(value.error());
            co_return value.value();
        }
        co_await SettleAwaiter{element.get()};
    }
}

} // namespace zumbel::platform::state
