/*
 * Exercises a container that builds provider values on demand, remembers which provider watches
 * which, and rebuilds or disposes them as their inputs and watchers change. Provider bodies read
 * variables at namespace level, which the container cannot observe, so a test changes the variable
 * first and then calls invalidate(). Disposal and widget rendering wait for the event loop, which
 * is why many checks come after spin(). The fixture resets only the plain-provider state; tests
 * that use other counters or scripts reset those themselves.
 */
#include "platform/state/state.h"
#include "tests/support/run_task.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

using namespace zumbel::platform::state;
using zumbel::test::runTask;
using zumbel::test::waitUntil;

namespace {

// A gate a test opens by hand, so async bodies finish in the order the test picks.
struct Gate {
    QTimer timer;
    // A repeating timer with a zero interval would fire on every pass of the event loop.
    Gate() { timer.setSingleShot(true); }
    // The timeout comes from the event loop and not from this call, so a body that starts waiting
    // after open(), but before events are processed, is still released.
    void open() { timer.start(0); }
    QCoro::Task<void> wait() { co_await qCoro(&timer, &QTimer::timeout); }
};

// Makes several passes, since work done in one may queue more for the next.
void spin()
{
    // Lets queued flushes and disposal checks run.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// ---- Plain providers: chains, laziness, overrides ----------------------------

int sourceValue = 1;
int middleBuilds = 0;
int topBuilds = 0;
// Returns a variable from outside the container, so a new sourceValue stays unnoticed until this
// provider is invalidated.
const Provider<int> sourceProvider([](Ref) { return sourceValue; });
// With sourceValue at 1 this gives 10, and topProvider above it gives 11. The counters tell a
// rebuild from a cached read, which the value alone cannot do.
const Provider<int> middleProvider([](Ref ref) {
    ++middleBuilds;
    return ref.watch(sourceProvider) * 10;
});
const Provider<int> topProvider([](Ref ref) {
    ++topBuilds;
    return ref.watch(middleProvider) + 1;
});
// Another name for the same provider object.
const Provider<int> &topAliasProvider = topProvider;

// Its body can only throw, so a container must be given an override before anything reads it.
const Provider<QString> mustOverrideProvider([](Ref) -> QString {
    throw zumbel::platform::core::ZumbelError("mustOverrideProvider must be overridden");
});

class ProviderContainerTest : public ::testing::Test {
protected:
    // The values live at namespace level and would otherwise carry over from one test to the next.
    void SetUp() override
    {
        sourceValue = 1;
        middleBuilds = 0;
        topBuilds = 0;
    }
};

TEST_F(ProviderContainerTest, DependencyChainRebuildsAtOnceWhenWatchedAndLazilyWhenNot)
{
    {
        ProviderContainer container;
        EXPECT_EQ(container.read(topProvider), 11);
        EXPECT_EQ(container.read(topAliasProvider), 11);
        EXPECT_EQ(topBuilds, 1); // the alias is the same provider, built once

        // Nobody listens: invalidation only marks; the next read rebuilds.
        sourceValue = 2;
        // Invalidating the source also marks what depends on it, two levels up. The read below
        // then rebuilds the chain: 2 * 10 + 1 = 21.
        container.invalidate(sourceProvider);
        EXPECT_EQ(topBuilds, 1);
        EXPECT_EQ(container.read(topProvider), 21);
        EXPECT_EQ(topBuilds, 2);
        EXPECT_EQ(middleBuilds, 2);
    }
    {
        // A second container shares no cached values with the first, so listening builds the chain
        // afresh, while the build counters go on from the first block.
        ProviderContainer container;
        std::vector<int> seen;
        // This listen builds the value 21 without reporting it, so the log holds just the later
        // change to 31.
        auto sub = container.listen(topProvider, [&](const int *, const int &next) { seen.push_back(next); });
        sourceValue = 3;
        container.invalidate(sourceProvider);
        // Watched: the whole chain follows at once.
        EXPECT_EQ(seen, std::vector<int>{31});
        // Two builds from the first block, one from listen() and one from the invalidation.
        EXPECT_EQ(middleBuilds, 4);
    }
}

TEST_F(ProviderContainerTest, UnchangedPlainValueDoesNotRebuildDependents)
{
    ProviderContainer container;
    auto sub = container.listen(topProvider, [](const int *, const int &) {});
    // Taken after listen(), so the first build is not counted as a rebuild.
    const int before = topBuilds;
    container.invalidate(sourceProvider); // same value 1 again
    spin();
    EXPECT_EQ(topBuilds, before);
}

TEST_F(ProviderContainerTest, MissingOverrideThrowsItsMessageAndOverrideSupplies)
{
    ProviderContainer bare;
    try {
        bare.read(mustOverrideProvider);
        FAIL() << "expected a failure";
    } catch (const zumbel::platform::core::ZumbelError &e) {
        EXPECT_EQ(e.message(), "mustOverrideProvider must be overridden");
    }
    // The override is handed to this container alone; the provider object itself is const and
    // shared. Its value stands in for the body, which would throw.
    ProviderContainer overridden({mustOverrideProvider.overrideWithValue(QStringLiteral("store"))});
    EXPECT_EQ(overridden.read(mustOverrideProvider), "store");
}

TEST_F(ProviderContainerTest, CircularDependencyFailsInsteadOfLooping)
{
    // The first body needs the second provider before that exists, so it goes through a pointer
    // that is set before any read. Both are static, which lets the lambdas use them without
    // capturing.
    static Provider<int> *b = nullptr;
    static const Provider<int> a([](Ref ref) { return ref.watch(*b) + 1; });
    static Provider<int> bProvider([](Ref ref) { return ref.watch(a) + 1; });
    b = &bProvider;
    ProviderContainer container;
    // Reading a starts b, which watches a while a is still being built. That must end in a
    // StateError rather than in endless recursion.
    EXPECT_THROW(container.read(a), StateError);
}

TEST_F(ProviderContainerTest, ListenerFiresOnChangesAndOnlyOptionallyForTheCurrentValue)
{
    ProviderContainer container;
    std::vector<std::pair<int, int>> quiet; // (previous or -1, next)
    std::vector<std::pair<int, int>> eager;
    // Makes a listener that writes to the given log, with -1 for a null previous pointer. The log
    // is captured by reference, so it must outlive the subscription; here both logs are declared
    // before s1 and s2.
    auto record = [](auto &log) {
        return [&log](const int *prev, const int &next) { log.emplace_back(prev ? *prev : -1, next); };
    };
    auto s1 = container.listen(middleProvider, record(quiet));
    // The third argument asks for the current value at once. No earlier value exists for that
    // call, hence the pair -1, 10.
    auto s2 = container.listen(middleProvider, record(eager), true);
    EXPECT_TRUE(quiet.empty());
    EXPECT_EQ(eager, (std::vector<std::pair<int, int>>{{-1, 10}}));
    sourceValue = 5;
    container.invalidate(sourceProvider);
    EXPECT_EQ(quiet, (std::vector<std::pair<int, int>>{{10, 50}}));
    // Ending one subscription must not disturb the other on the same provider: s2 still gets the
    // step from 50 to 60.
    s1.reset();
    sourceValue = 6;
    container.invalidate(sourceProvider);
    EXPECT_EQ(quiet.size(), 1u); // unsubscribed
    EXPECT_EQ(eager.back(), std::make_pair(50, 60));
}

// ---- Lifetimes --------------------------------------------------------------

int disposedCount = 0;
int autoBuilds = 0;
const Provider<int> autoProvider(
    [](Ref ref) {
        ++autoBuilds;
        ref.onDispose([] { ++disposedCount; });
        return 7;
    },
    Lifetime::AutoDispose);
// Uses the default lifetime: the value stays without watchers until it is rebuilt or its container
// ends.
const Provider<int> keptProvider([](Ref ref) {
    ref.onDispose([] { ++disposedCount; });
    return 8;
});
// A provider that watches another counts as its watcher, so this one keeps autoProvider alive for
// as long as it lives itself.
const Provider<int> watchesAutoProvider([](Ref ref) { return ref.watch(autoProvider) * 2; }, Lifetime::AutoDispose);

TEST_F(ProviderContainerTest, AutoDisposeEndsAfterTheLastWatcherLeavesKeepAliveStays)
{
    disposedCount = 0;
    autoBuilds = 0;
    ProviderContainer container;
    auto viaDependent = container.listen(watchesAutoProvider, [](const int *, const int &) {});
    auto direct = container.listen(autoProvider, [](const int *, const int &) {});
    auto kept = container.listen(keptProvider, [](const int *, const int &) {});
    EXPECT_EQ(container.read(watchesAutoProvider), 14);

    direct.reset();
    spin();
    EXPECT_TRUE(container.exists(autoProvider)); // still watched by watchesAutoProvider
    // This sets off a chain: watchesAutoProvider loses its last watcher and goes, which takes the
    // last watcher from autoProvider in turn.
    viaDependent.reset();
    kept.reset();
    spin();
    EXPECT_FALSE(container.exists(watchesAutoProvider));
    EXPECT_FALSE(container.exists(autoProvider));
    EXPECT_TRUE(container.exists(keptProvider));
    // Only autoProvider adds to the count here: keptProvider is still alive, and
    // watchesAutoProvider registers no callback.
    EXPECT_EQ(disposedCount, 1);

    // Read again: a fresh build.
    EXPECT_EQ(container.read(autoProvider), 7);
    EXPECT_EQ(autoBuilds, 2);
}

TEST_F(ProviderContainerTest, OnDisposeRunsOnRebuildAndWithTheContainer)
{
    disposedCount = 0;
    {
        ProviderContainer container;
        container.read(keptProvider);
        // Nobody listens, so the rebuild comes with the next read. That ends the first build and
        // leaves a second one to end with the container, for a total of two.
        container.invalidate(keptProvider);
        container.read(keptProvider);
        EXPECT_EQ(disposedCount, 1); // the first build ended
    }
    EXPECT_EQ(disposedCount, 2);
}

// ---- Futures ----------------------------------------------------------------

struct LoadScript {
    // Load number n waits on gates[n] and then yields results[n], so a test needs one result for
    // each load it causes. One load too many makes at() throw.
    std::vector<std::unique_ptr<Gate>> gates;
    std::vector<QString> results; // "!" prefix: throw
    int calls = 0;
};
LoadScript script;

const FutureProvider<QString> scriptedProvider([](Ref) -> QCoro::Task<QString> {
    // The number is taken before the body first suspends, along with its gate and result.
    // Overlapping loads therefore keep their own entries even after calls has moved on.
    const int call = script.calls++;
    Gate *gate = script.gates.at(call).get();
    const QString result = script.results.at(call);
    co_await gate->wait();
    if (result.startsWith('!'))
        throw zumbel::platform::core::ZumbelError(result.mid(1));
    co_return result;
});

void resetScript(std::vector<QString> results)
{
    // Frees the gates of the previous script, which a waiting load would still point to. Call this
    // before creating the container whose loads use the new script.
    script = LoadScript();
    for (size_t i = 0; i < results.size(); ++i)
        script.gates.push_back(std::make_unique<Gate>());
    script.results = std::move(results);
}

TEST_F(ProviderContainerTest, FutureKeepsPreviousValueThroughReloadAndError)
{
    resetScript({"first", "!offline", "third"});
    ProviderContainer container;
    QStringList forms;
    auto sub = container.listen(scriptedProvider, [&](const AsyncValue<QString> *, const AsyncValue<QString> &v) {
        // Reads the value in any state, so the log shows what is kept beside a loading or error
        // flag; a dash means there is none.
        const QString value = v.hasValue() ? v.value() : QStringLiteral("-");
        forms << QString(v.isLoading() ? "loading:" : v.hasError() ? "error:" : "data:") + value;
    });
    // The first loading state is already current and listen() does not report it, so the log
    // starts with data:first.
    EXPECT_TRUE(container.read(scriptedProvider).isLoading());
    script.gates[0]->open();
    ASSERT_TRUE(waitUntil([&] { return !container.read(scriptedProvider).isLoading(); }));

    // The provider is listened to, so the reload starts at once and takes gate 1. Only then is it
    // right to open that gate.
    container.invalidate(scriptedProvider);
    script.gates[1]->open();
    ASSERT_TRUE(waitUntil([&] { return container.read(scriptedProvider).hasError(); }));
    const auto failed = container.read(scriptedProvider);
    EXPECT_EQ(failed.value(), "first");
    EXPECT_EQ(zumbel::platform::core::errorText(failed.error()), "offline");

    container.invalidate(scriptedProvider);
    script.gates[2]->open();
    // Waits for the reload under way: the result is "third", not the "first" that is kept beside
    // the error.
    EXPECT_EQ(runTask(container.future(scriptedProvider)), "third");
    EXPECT_EQ(forms, (QStringList{"data:first", "loading:first", "error:first", "loading:first", "data:third"}));
}

TEST_F(ProviderContainerTest, OverlappingLoadsEndWithTheLastOneAskedFor)
{
    resetScript({"stale", "fresh"});
    ProviderContainer container;
    auto sub = container.listen(scriptedProvider, [](const auto *, const auto &) {});
    container.invalidate(scriptedProvider); // second load starts while the first waits
    // The second load is released first and supplies "fresh" while the first is still waiting.
    script.gates[1]->open();
    ASSERT_TRUE(waitUntil([&] { return container.read(scriptedProvider).hasValue(); }));
    script.gates[0]->open(); // the older load ends last
    // Gives the older load time to finish, since the checks below prove something only once its
    // late "stale" has been dropped.
    spin();
    QCoreApplication::processEvents();
    EXPECT_EQ(container.read(scriptedProvider).value(), "fresh");
    EXPECT_FALSE(container.read(scriptedProvider).isLoading());
}

int dependentFutureBuilds = 0;
const FutureProvider<QString> dependentFutureProvider([](Ref ref) -> QCoro::Task<QString> {
    ++dependentFutureBuilds;
    // Awaiting through ref does two things: it supplies the value and makes this provider depend
    // on scriptedProvider, so invalidating that one reloads this one.
    const QString base = co_await ref.future(scriptedProvider);
    co_return base + "+";
});

TEST_F(ProviderContainerTest, BodyAwaitsAnotherFutureAndFollowsItsInvalidation)
{
    resetScript({"a", "b"});
    ProviderContainer container;
    auto sub = container.listen(dependentFutureProvider, [](const auto *, const auto &) {});
    script.gates[0]->open();
    EXPECT_EQ(runTask(container.future(dependentFutureProvider)), "a+");

    // Only the inner provider is invalidated, yet the outer one must turn to loading at once while
    // still holding "a+".
    container.invalidate(scriptedProvider);
    EXPECT_TRUE(container.read(dependentFutureProvider).isLoading());
    EXPECT_EQ(container.read(dependentFutureProvider).value(), "a+"); // previous kept
    script.gates[1]->open();
    // Loading is checked along with the value, because the old "a+" stays readable until the new
    // load is done.
    ASSERT_TRUE(waitUntil([&] {
        const auto v = container.read(dependentFutureProvider);
        return !v.isLoading() && v.value() == "b+";
    }));
}

TEST_F(ProviderContainerTest, FutureOfAFailingProviderThrowsItsError)
{
    resetScript({"!boom"});
    ProviderContainer container;
    // Opened before any load exists. This works because the timer fires only once the event loop
    // runs, and by then the body is waiting.
    script.gates[0]->open();
    try {
        // The failure reaches the awaiting caller with its own type and message, not wrapped in
        // another error.
        runTask(container.future(scriptedProvider));
        FAIL() << "expected the provider's error";
    } catch (const zumbel::platform::core::ZumbelError &e) {
        EXPECT_EQ(e.message(), "boom");
    }
}

// ---- Streams ----------------------------------------------------------------

struct FakeSource {
    // Set while a build of streamProvider is live and cleared on its disposal, so a test must read
    // the provider before it pushes anything.
    std::function<void(int)> push;
    bool open = false;
};
FakeSource source;

const StreamProvider<int> streamProvider([](Ref ref, StreamSink<int> sink) {
    source.open = true;
    // The function holds its own copy of the sink. A saved copy of push therefore keeps addressing
    // the build it came from, even after a rebuild has replaced source.push.
    source.push = [sink](int v) { sink.add(v); };
    ref.onDispose([] {
        source.open = false;
        source.push = nullptr;
    });
});

TEST_F(ProviderContainerTest, StreamIsLoadingUntilFirstValueThenLatestWinsAndClosesOnDispose)
{
    {
        ProviderContainer container;
        // This read runs the body, which sets source.push for the lines below.
        EXPECT_TRUE(container.read(streamProvider).isLoading());
        source.push(1);
        source.push(2);
        source.push(3);
        // Three values came in without a turn of the event loop, and the read already gives the
        // last one.
        const auto v = container.read(streamProvider);
        EXPECT_FALSE(v.isLoading());
        EXPECT_EQ(v.value(), 3);
        EXPECT_TRUE(source.open);

        // A rebuild closes the old subscription; the old sink goes quiet.
        auto oldPush = source.push;
        container.invalidate(streamProvider);
        container.read(streamProvider);
        oldPush(99);
        EXPECT_NE(container.read(streamProvider).value(), 99);
    }
    // The second build was still open when the container went out of scope, so its disposal is
    // what closes the source.
    EXPECT_FALSE(source.open);
}

// ---- Families ---------------------------------------------------------------

int familyBuilds = 0;
// Each key stands for a provider of its own. The body never suspends, and the counter goes up once
// for each build of any key.
const FutureProviderFamily<QString, QString> greetingFamily([](Ref, QString key) -> QCoro::Task<QString> {
    ++familyBuilds;
    co_return "hello " + key;
});
enum class Status { Draft, Sent };
// Shows that an optional enum can serve as a key, with "no status" as a key of its own: nullopt
// gives 0, Draft gives 1 and Sent gives 2.
const ProviderFamilyOf<int, std::optional<Status>> statusCountFamily([](Ref, std::optional<Status> s) {
    return s ? int(*s) + 1 : 0;
});

TEST_F(ProviderContainerTest, FamilyKeysAreIndependentAndInvalidateTogether)
{
    familyBuilds = 0;
    ProviderContainer container;
    // The same key must give the same provider object, or every call would start with an empty
    // cache.
    EXPECT_EQ(&greetingFamily("a"), &greetingFamily("a"));
    EXPECT_EQ(runTask(container.future(greetingFamily("a"))), "hello a");
    EXPECT_EQ(runTask(container.future(greetingFamily("b"))), "hello b");
    EXPECT_EQ(familyBuilds, 2);

    // Nobody listens to either key, so the reads below are what trigger a rebuild, and only for
    // the key that was marked.
    container.invalidate(greetingFamily("a"));
    container.read(greetingFamily("a"));
    container.read(greetingFamily("b"));
    EXPECT_EQ(familyBuilds, 3); // only key a

    // Marks both keys at once, so the two reads add two builds to the three before.
    container.invalidateFamily(greetingFamily);
    container.read(greetingFamily("a"));
    container.read(greetingFamily("b"));
    EXPECT_EQ(familyBuilds, 5);

    EXPECT_EQ(container.read(statusCountFamily(std::nullopt)), 0);
    EXPECT_EQ(container.read(statusCountFamily(Status::Sent)), 2);
}

// ---- Notifiers --------------------------------------------------------------

class CounterNotifier : public Notifier<int> {
public:
    // Watching the source ties the state to it: when the source changes, build() runs again and
    // its result replaces whatever increment() had set.
    int build() override { return ref().watch(sourceProvider); }
    void increment() { setState(state() + 1); }
};
const NotifierProvider<CounterNotifier> counterProvider;

TEST_F(ProviderContainerTest, NotifierStateChangesThroughOperationsAndRebuildsOnWatchedChange)
{
    ProviderContainer container;
    EXPECT_EQ(container.read(counterProvider), 1);
    auto notifier = counterProvider.notifier(container);
    notifier->increment();
    notifier->increment();
    EXPECT_EQ(container.read(counterProvider), 3);

    // What it watches changed: the pending rebuild runs before the read.
    sourceValue = 10;
    // The two increments are lost here: the state goes from 3 to 10, not to 12.
    container.invalidate(sourceProvider);
    EXPECT_EQ(container.read(counterProvider), 10);
    EXPECT_EQ(counterProvider.notifier(container), notifier); // same object
}

class UserNotifier : public AsyncNotifier<QString> {
public:
    QCoro::Task<QString> build() override
    {
        // Waits on a gate that is not owned, so a test must set buildGate before the first read
        // and keep the gate alive until the build is done.
        co_await buildGate->wait();
        co_return QStringLiteral("from build");
    }
    // Publishes loading first, then the outcome. guard() turns an exception into an error state,
    // so a failed rename ends as a state and not as an exception for the caller.
    QCoro::Task<void> rename(QString name, bool fail)
    {
        setState(AsyncValue<QString>::loading());
        auto renamed = guard([name, fail] { return renameLater(name, fail); });
        setState(co_await std::move(renamed));
    }
    // The arguments are taken by value and so live in the coroutine itself, out of reach of
    // changes elsewhere during the sleep.
    static QCoro::Task<QString> renameLater(QString name, bool fail)
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        if (fail)
            throw zumbel::platform::core::ZumbelError("rename failed");
        co_return name;
    }
    static inline Gate *buildGate = nullptr;
};
const AsyncNotifierProvider<UserNotifier> userProvider;

TEST_F(ProviderContainerTest, AsyncNotifierKeepsPreviousValueAndOperationsWinOverAStaleBuild)
{
    // Declared before the container, so it is destroyed after it and a waiting build never
    // outlives its gate.
    Gate gate;
    UserNotifier::buildGate = &gate;
    ProviderContainer container;
    EXPECT_TRUE(container.read(userProvider).isLoading());
    auto notifier = userProvider.notifier(container);

    // An operation finishes while the first build still waits.
    runTask(notifier->rename("Ann", false));
    EXPECT_EQ(container.read(userProvider).value(), "Ann");
    // Lets the first build return "from build" after the rename has finished. That result is older
    // than the operation and must not replace "Ann".
    gate.open();
    spin();
    QCoreApplication::processEvents();
    EXPECT_EQ(container.read(userProvider).value(), "Ann");

    // A failed operation keeps the previous value beside its error.
    std::vector<AsyncValue<QString>> seen;
    // Attached after the first rename, so the log holds exactly the two states of the failing one.
    auto sub = container.listen(userProvider, [&](const auto *, const auto &v) { seen.push_back(v); });
    runTask(notifier->rename("Bob", true));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].isLoading());
    // rename() sets a bare loading state with no value in it, yet listeners see "Ann" beside it:
    // the earlier value is carried over when the state is set.
    EXPECT_EQ(seen[0].value(), "Ann");
    EXPECT_TRUE(seen[1].hasError());
    EXPECT_EQ(seen[1].value(), "Ann");
    EXPECT_EQ(zumbel::platform::core::errorText(seen[1].error()), "rename failed");
    // The pointer is static and the gate local, so it would dangle after this test.
    UserNotifier::buildGate = nullptr;
}

class KeyedNotifier : public AsyncNotifier<QString> {
public:
    explicit KeyedNotifier(QString key) : key_(std::move(key)) { }
    QCoro::Task<QString> build() override
    {
        ++builds;
        co_return QString(key_);
    }
    // Counts across all keys and containers, so the test using it resets it first.
    static inline int builds = 0;

private:
    QString key_;
};
// The factory passes the key to the notifier's constructor, since build() takes no arguments.
// Auto-disposal then applies to each key separately.
const AsyncNotifierProviderFamily<KeyedNotifier, QString>
    keyedFamily([](QString key) { return std::make_shared<KeyedNotifier>(std::move(key)); }, Lifetime::AutoDispose);

TEST_F(ProviderContainerTest, AsyncNotifierFamilyHasOneNotifierPerKeyDisposedWithItsLastWatcher)
{
    KeyedNotifier::builds = 0;
    ProviderContainer container;
    auto watchA = container.listen(keyedFamily("a"), [](const auto *, const auto &) {});
    auto watchB = container.listen(keyedFamily("b"), [](const auto *, const auto &) {});
    EXPECT_EQ(runTask(container.future(keyedFamily("a"))), "a");
    EXPECT_EQ(runTask(container.future(keyedFamily("b"))), "b");
    const auto first = keyedFamily("a").notifier(container);
    EXPECT_NE(first, keyedFamily("b").notifier(container));

    // Only key a loses its watcher, so only its notifier may go.
    watchA.reset();
    spin();
    EXPECT_FALSE(container.exists(keyedFamily("a")));
    EXPECT_TRUE(container.exists(keyedFamily("b")));
    EXPECT_EQ(runTask(container.future(keyedFamily("a"))), "a");
    EXPECT_NE(keyedFamily("a").notifier(container), first) << "a new notifier after disposal";
    // One build for each key, plus one more for key a after its disposal.
    EXPECT_EQ(KeyedNotifier::builds, 3);
}

// ---- Widgets ----------------------------------------------------------------

class CounterView : public QWidget {
public:
    explicit CounterView(ProviderContainer &container)
        : watcher_(new ProviderWatcher(container, this, [this] { render(); }))
    {
        // The first render is also what subscribes: render() reads through watch(), and without
        // this call no change would ever reach the widget.
        render();
    }
    void render()
    {
        ++renders;
        // The counter starts at 1 and autoProvider gives 7, so the first sum is 8.
        shown = watcher_->watch(counterProvider) + watcher_->watch(autoProvider);
    }
    int renders = 0;
    int shown = 0;

private:
    ProviderWatcher *watcher_;
};

TEST_F(ProviderContainerTest, WatchingWidgetRendersOncePerBurstAndUnsubscribesWhenDestroyed)
{
    disposedCount = 0;
    ProviderContainer container;
    auto *view = new CounterView(container);
    EXPECT_EQ(view->shown, 8);
    auto notifier = counterProvider.notifier(container);
    notifier->increment();
    notifier->increment();
    notifier->increment();
    EXPECT_EQ(view->renders, 1); // not yet: coalesced on the event loop
    spin();
    EXPECT_EQ(view->renders, 2);
    // Three increments made one render, and it shows the last state: 4 + 7 = 11.
    EXPECT_EQ(view->shown, 11);

    // The widget was the only watcher of autoProvider, so deleting it must let that provider go.
    // The counter is not auto-disposed, which is why the notifier can still be used below.
    delete view;
    spin();
    EXPECT_FALSE(container.exists(autoProvider));
    EXPECT_EQ(disposedCount, 1);
    notifier->increment(); // nothing left to render
    spin();
}

// A screen can outlive its container by an event-loop turn (it is deleted
// later); a change that was pending then must not render against nothing.
TEST_F(ProviderContainerTest, PendingChangeIsDroppedWhenTheContainerGoesFirst)
{
    // Both are held by pointer so that the test can end the container first, the reverse of what
    // scope order would do.
    auto container = std::make_unique<ProviderContainer>();
    auto view = std::make_unique<CounterView>(*container);
    // Queues a render that is still pending when the container goes; the one render counted at the
    // end is the constructor's.
    counterProvider.notifier(*container)->increment();
    container.reset();
    spin();
    EXPECT_EQ(view->renders, 1);
}

// ---- Listeners that change the listening while they are told ---------------

StreamSink<int> *toldSink = nullptr;
const StreamProvider<int> toldProvider([](Ref ref, StreamSink<int> sink) {
    // The disposal callback shares ownership of the sink, so the address in toldSink stays good
    // until that callback is released.
    auto kept = std::make_shared<StreamSink<int>>(std::move(sink));
    toldSink = kept.get();
    ref.onDispose([kept] {
        // Clears the pointer only if it is still this build's own, so a late disposal cannot wipe
        // out the sink of a newer build.
        if (toldSink == kept.get())
            toldSink = nullptr;
    });
});

// Does nothing once the provider has been disposed, which lets the test tell a second value even
// after a case has ended the container.
void tell(int value)
{
    if (toldSink)
        toldSink->add(value);
}

TEST_F(ProviderContainerTest, ListenersMayEndListeningOrTheContainerWhileTheyAreTold)
{
    struct Listening {
        std::unique_ptr<ProviderContainer> container = std::make_unique<ProviderContainer>();
        ProviderSubscription subscriptions[3];
        QStringList told;
    };
    struct Case {
        const char *what;
        int acting; // the listener that acts, the first time it is told
        std::function<void(Listening &)> act;
        // The listeners told of the first value, in order of subscription, while one of them acts;
        // secondValue lists those told of the next value.
        QStringList firstValue;
        QStringList secondValue;
    };
    // A change takes effect within the round under way. When listener 0 ends listener 2, the first
    // round is already just 0, 1; when listener 1 ends listener 0, that one has been told, so the
    // first round is still 0, 1, 2 and the second 1, 2.
    const Case cases[] = {
        {"one ends itself", 0, [](Listening &l) { l.subscriptions[0].reset(); }, {"0", "1", "2"}, {"1", "2"}},
        {"one ends a later one", 0, [](Listening &l) { l.subscriptions[2].reset(); }, {"0", "1"}, {"0", "1"}},
        {"one ends an earlier one", 1, [](Listening &l) { l.subscriptions[0].reset(); }, {"0", "1", "2"}, {"1", "2"}},
        {"one ends all",
         1,
         [](Listening &l) {
             for (auto &s : l.subscriptions)
                 s.reset();
         },
         {"0", "1"},
         {}},
        // The container goes while its provider tells its listeners; a later
        // listener's subscription ends after the container is gone.
        {"one ends the container, then another listener",
         0,
         [](Listening &l) {
             // Destroys the container from inside a call that it is making itself. Listeners 1 and
             // 2 must then hear nothing, and ending a subscription afterwards must still work.
             l.container.reset();
             l.subscriptions[2].reset();
         },
         {"0"},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Listening l;
        // Keeps the action to the first time: std::exchange returns the old false once and true
        // from then on.
        bool acted = false;
        for (int i = 0; i < 3; ++i)
            l.subscriptions[i] = l.container->listen(toldProvider, [&l, &c, &acted, i](const auto *, const auto &) {
                l.told << QString::number(i);
                if (i == c.acting && !std::exchange(acted, true))
                    c.act(l);
            });
        // The listeners above have built the provider, so toldSink is set by now.
        tell(1);
        EXPECT_EQ(l.told, c.firstValue);
        l.told.clear();
        tell(2);
        EXPECT_EQ(l.told, c.secondValue);
        // Skipped where the case has ended the container. Where all listeners ended, the provider
        // is still alive and has taken in the 2 with nobody listening.
        if (l.container) {
            EXPECT_EQ(l.container->read(toldProvider).value(), 2);
        }
        // Ends the container before the subscriptions that are left, so they outlive it in the
        // other cases too. The null sink shows that disposal ran, and the next case starts without
        // one.
        l.container.reset();
        EXPECT_EQ(toldSink, nullptr);
    }
}

} // namespace
