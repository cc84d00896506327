// Invalidation cost of a provider that 1,000 listened providers watch.
#include "platform/state/state.h"

#include <benchmark/benchmark.h>

using namespace zumbel::platform::state;

namespace {

// Times how one changed root value spreads: each dependent watches the same root and adds its own
// key, and a listener on each adds the new result to a sum.
int rootValue = 0;
const Provider<int> rootProvider([](Ref) { return rootValue; });
const ProviderFamilyOf<int, int> dependentFamily([](Ref ref, int key) { return ref.watch(rootProvider) + key; });

void InvalidateWithThousandDependents(benchmark::State &state)
{
    const int count = int(state.range(0));
    ProviderContainer container;
    std::vector<ProviderSubscription> subscriptions;
    long long sum = 0;
    for (int i = 0; i < count; ++i)
        subscriptions.push_back(container.listen(dependentFamily(i), [&sum](const int *, const int &v) { sum += v; }));
    for (auto _ : state) {
        // The root must change first, so that the rebuild reads a new value: at root 1, key 5
        // gives 6.
        ++rootValue;
        container.invalidate(rootProvider); // every dependent rebuilds at once
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(InvalidateWithThousandDependents)->Arg(1000);

} // namespace
