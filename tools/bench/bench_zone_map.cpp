// Adding zones to one group: each zone enters only its own cells, so loading a group of N
// zones takes time linear in N. The reference rebuilds the whole map after every zone, which
// grows with N squared.

#include "engine/MGroup.h"
#include "engine/MInstrument.h"
#include "engine/MZone.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
constexpr int kVelocityBand = 16; // each zone covers one note by 16 velocities

std::vector<MZone*> makeZones(MInstrument& owner, int count)
{
    std::vector<MZone*> zones;
    zones.reserve(static_cast<size_t>(count));
    for (int n = 0; n < count; ++n)
    {
        auto* zone = new MZone(&owner, "/nonexistent/zuq-bench.wav", nullptr, 0);
        zone->settings.keyLow = zone->settings.keyHigh = n % 128;
        zone->settings.velocityLow = (n / 128 % 8) * kVelocityBand;
        zone->settings.velocityHigh = zone->settings.velocityLow + kVelocityBand - 1;
        zones.push_back(zone);
    }
    return zones;
}

template <bool rebuildAfterEachZone> void addZonesToOneGroup(benchmark::State& state)
{
    MInstrument owner;
    const auto count = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        state.PauseTiming();
        auto group = std::make_unique<MGroup>();
        const auto zones = makeZones(owner, count);
        state.ResumeTiming();

        for (auto* zone : zones)
        {
            group->addZone(zone);
            if (rebuildAfterEachZone)
                group->rebuildZoneMap();
        }
        benchmark::DoNotOptimize(group->zones.data());

        state.PauseTiming();
        group.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(count);
}

void addZones(benchmark::State& state)
{
    addZonesToOneGroup<false>(state);
}
void referenceRebuildPerZone(benchmark::State& state)
{
    addZonesToOneGroup<true>(state);
}
} // namespace

BENCHMARK(addZones)->DenseRange(1000, 10000, 1000)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);
BENCHMARK(referenceRebuildPerZone)
    ->DenseRange(250, 1000, 250)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNSquared);

BENCHMARK_MAIN();
