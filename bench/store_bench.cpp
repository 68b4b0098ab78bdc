// Dispatching an action to a store against calling the same handler directly.
#include "meta/runtime/store.h"

#include <QCoreApplication>

#include "bench_support.h"

#include <benchmark/benchmark.h>

namespace {

const meta::Action<int> bump{"bump"};

struct Tally {
    long total = 0;
};

class TallyStore : public meta::Store<Tally> {
public:
    TallyStore() : Store(Tally{})
    {
        // Replaces the whole state instead of changing it in place: a total of 5 and bump(1) give
        // a new Tally of 6.
        on(bump, [this](int n) { setState(Tally{state().total + n}); });
    }
};

// Makes one new shared state per iteration, with no action or store involved.
void BM_DirectStateReplace(benchmark::State &s)
{
    auto state = std::make_shared<const Tally>();
    for (auto _ : s) {
        state = std::make_shared<const Tally>(Tally{state->total + 1});
        benchmark::DoNotOptimize(state);
    }
}
BENCHMARK(BM_DirectStateReplace);

void BM_DispatchAndRun(benchmark::State &s)
{
    TallyStore store;
    for (auto _ : s) {
        bump(1);
        // Delivered inside the loop, so that the time includes the handler's run and no events
        // pile up between iterations.
        QCoreApplication::sendPostedEvents();
    }
    benchmark::DoNotOptimize(store.state().total);
}
BENCHMARK(BM_DispatchAndRun);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    bench_support::runBenchmarks(argc, argv);
    return 0;
}
