/*
 * Creates elements on first lookup and moves them through build, dirty, rebuild and disposal. A
 * changed value marks its dependents dirty, and marking only queues them: flush(), run by a zero
 * timer or straight from an invalidation, does the rebuilding. Elements point at each other with
 * raw pointers in both directions, so each link must be cut on both sides before either element is
 * destroyed. The generation counter goes up on each rebuild and on disposal, which is how refs and
 * late asynchronous results find out that their build is over.
 */
#include "platform/state/provider_container.h"

#include <QTimer>

namespace zumbel::platform::state {

// The reference does not keep the container alive: call this again after each later co_await.
ProviderContainer &alive(const QPointer<ProviderContainer> &container)
{
    if (!container)
        throw StateError(QStringLiteral("the provider container is gone"));
    return *container;
}

// ---- ElementBase ------------------------------------------------------------

ElementBase::ElementBase(ProviderContainer &container, const ProviderBase &origin)
    : container_(container), origin_(origin)
{
}

ElementBase::~ElementBase() = default;

void ElementBase::ensureFresh()
{
    if (!built_ || (dirty_ && !building_))
        rebuild();
}

void ElementBase::rebuild()
{
    if (disposed_)
        throw StateError(QStringLiteral("provider %1 was disposed").arg(origin_.name()));
    if (building_)
        throw StateError(QStringLiteral("provider %1 depends on itself").arg(origin_.name()));
    // The previous build's subscriptions and resources end here.
    runDisposeCallbacks();
    // Old links go before the body runs, so only what this build watches can mark it dirty again.
    clearDependencies();
    ++generation_;
    // Set before the body runs: a build that fails still counts as built, and reads do not run it
    // again until the element is marked dirty.
    built_ = true;
    dirty_ = false;
    building_ = true;
    // Keep this element alive even if the body drops the last reference to it.
    auto keep = shared_from_this();
    try {
        runBuild();
    } catch (...) {
        // Left set, this flag would make markDirty() ignore the element and every later rebuild()
        // throw.
        building_ = false;
        throw;
    }
    building_ = false;
}

void ElementBase::markDirty()
{
    if (dirty_ || building_ || disposed_)
        return;
    // The flag also keeps further marks from queueing the element again before it is rebuilt.
    dirty_ = true;
    container_.enqueueDirty(*this);
}

void ElementBase::addDependency(ElementBase &dependency)
{
    if (&dependency == this)
        throw StateError(QStringLiteral("provider %1 watches itself").arg(origin_.name()));
    dependencies_.insert(&dependency);
    dependency.dependents_.insert(this);
}

void ElementBase::addOnDispose(std::function<void()> callback)
{
    onDispose_.push_back(std::move(callback));
}

void ElementBase::dispose()
{
    if (disposed_)
        return;
    auto keep = shared_from_this();
    // Set ahead of the callbacks, so a nested dispose() returns at once and a Ref used inside them
    // throws. In rebuild() the callbacks run before the generation changes, so there the old Ref
    // still works.
    disposed_ = true;
    ++generation_;
    runDisposeCallbacks();
    clearDependencies();
    for (ElementBase *dependent : std::set<ElementBase *>(dependents_))
        dependent->dependencies_.erase(this);
    dependents_.clear();
    // Last, so that a coroutine in future() wakes to a fully unlinked element, sees isDisposed()
    // and throws StateError.
    resumeWaiters();
}

void ElementBase::valueChanged(bool settled)
{
    // Dependents are marked before waiters resume, so a resumed coroutine that reads a dependent
    // gets it rebuilt, not its old value.
    for (ElementBase *dependent : std::set<ElementBase *>(dependents_))
        dependent->markDirty();
    if (settled)
        resumeWaiters();
}

void ElementBase::dropListenerSideEffects()
{
    // A disposed element may outlive its container (a subscription let go late).
    if (!disposed_ && !hasSubscribers())
        container_.scheduleDisposeCheck(*this);
}

void ElementBase::clearDependencies()
{
    for (ElementBase *dependency : dependencies_) {
        dependency->dependents_.erase(this);
        // The check is deferred, so a dependency that the coming build watches again survives the
        // moment without subscribers.
        if (!dependency->hasSubscribers())
            container_.scheduleDisposeCheck(*dependency);
    }
    dependencies_.clear();
}

void ElementBase::runDisposeCallbacks()
{
    auto callbacks = std::move(onDispose_);
    onDispose_.clear();
    for (auto &callback : callbacks)
        callback();
}

void ElementBase::resumeWaiters()
{
    // Moved out first because a resumed coroutine may wait again and append to waiters_ during the
    // loop.
    auto waiters = std::move(waiters_);
    waiters_.clear();
    for (auto waiter : waiters)
        waiter.resume();
}

// ---- ProviderContainer ------------------------------------------------------

ProviderContainer::ProviderContainer(std::vector<Override> overrides, QObject *parent) : QObject(parent)
{
    // If one provider is overridden twice, the later entry wins.
    for (auto &o : overrides)
        overrides_[o.original] = std::move(o.replacement);
}

ProviderContainer::~ProviderContainer()
{
    // Set first: callbacks and waiters run by the disposals below can then neither create elements
    // nor start timers.
    destroying_ = true;
    // Dependents first is not required: dispose unlinks both directions.
    auto elements = std::move(elements_);
    elements_.clear();
    for (auto &[provider, element] : elements)
        element->dispose();
}

std::shared_ptr<ElementBase> ProviderContainer::findOrCreate(const ProviderBase &provider)
{
    if (destroying_)
        throw StateError(QStringLiteral("provider container is being destroyed"));
    if (auto it = elements_.find(&provider); it != elements_.end())
        return it->second;
    const auto overridden = overrides_.find(&provider);
    const ProviderBase &source = overridden != overrides_.end() ? *overridden->second : provider;
    // The replacement supplies the body, but the element is stored under the original provider,
    // whose lifetime also decides on auto-disposal.
    auto element = source.createElement(*this, provider);
    elements_.emplace(&provider, element);
    // Covers a plain read: an element nobody subscribes to is removed on a later event loop pass.
    if (provider.lifetime() == Lifetime::AutoDispose)
        scheduleDisposeCheck(*element);
    return element;
}

void ProviderContainer::invalidate(const ProviderBase &provider)
{
    auto it = elements_.find(&provider);
    if (it == elements_.end())
        return;
    it->second->markDirty();
    flush();
}

void ProviderContainer::invalidateFamily(const void *family)
{
    for (auto &[provider, element] : elements_)
        if (provider->family() == family)
            element->markDirty();
    // Only after the loop, since a rebuild may create elements and so change elements_ during the
    // walk.
    flush();
}

void ProviderContainer::enqueueDirty(ElementBase &element)
{
    dirty_.push_back(element.weak_from_this());
    scheduleFlush();
}

void ProviderContainer::scheduleFlush()
{
    if (flushScheduled_ || destroying_)
        return;
    flushScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        flushScheduled_ = false;
        flush();
    });
}

void ProviderContainer::flush()
{
    // A nested call can leave its work to the outer loop, which runs until the queue is empty.
    if (flushing_)
        return;
    flushing_ = true;
    // If B watches A and has a listener, invalidating A gives a first batch of A; its new value
    // queues B, which forms the second batch.
    while (!dirty_.empty()) {
        auto batch = std::move(dirty_);
        dirty_.clear();
        for (auto &weak : batch) {
            auto element = weak.lock();
            // Unwatched elements stay dirty and rebuild when next read.
            if (element && element->isDirty() && !element->isDisposed() && !element->isBuilding() &&
                element->hasSubscribers()) {
                try {
                    element->rebuild();
                } catch (...) {
                    // A body that throws keeps its error in its value; nothing to do here.
                }
            }
        }
    }
    flushing_ = false;
}

void ProviderContainer::scheduleDisposeCheck(ElementBase &element)
{
    if (destroying_ || element.origin().lifetime() != Lifetime::AutoDispose)
        return;
    QTimer::singleShot(0, this, [this, weak = element.weak_from_this()] {
        auto alive = weak.lock();
        if (!alive || alive->isDisposed() || alive->hasSubscribers() || alive->isBuilding())
            return;
        removeElement(*alive);
    });
}

void ProviderContainer::removeElement(ElementBase &element)
{
    auto keep = element.shared_from_this();
    // Erased before disposal, so a read from a dispose callback creates a new element instead of
    // finding this one.
    elements_.erase(&element.origin());
    element.dispose();
}

} // namespace zumbel::platform::state

#include "moc_provider_container.cpp"
