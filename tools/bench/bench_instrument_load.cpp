// Loading a streaming instrument of 1,000 zones, with its samples as WAV files beside it or
// embedded in it (as 16-bit integers, or as floats, which are made playable as they are read),
// against reading every byte of the files involved once from the page cache (the files are read
// once before timing, so both sides find them cached). Each run reports the load time, the read
// time (read_ms) and their ratio (load / read).

#include "engine/MGroup.h"
#include "engine/MInstrument.h"
#include "support/TempFolder.h"
#include "support/WavWriter.h"
#include "support/ZuqWriter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace
{
constexpr int kZones = 1000;
constexpr int kGroups = 4;
// A little more than the default stream buffer (44,100 frames), as a short note would be.
constexpr std::uint64_t kSampleFrames = 48000;
constexpr int kChannels = 2;

struct Instrument
{
    std::string path;
    std::vector<std::string> files; // every file a load reads, the instrument first
};

enum class Samples
{
    wav,
    embedded16,
    embeddedFloat,
};

// Frame f holds a ramp; the contents do not matter to the timing.
testsupport::ZuqInstrument layout(Samples samples)
{
    testsupport::ZuqInstrument in;
    in.embedded = samples != Samples::wav;
    in.settings.streaming = 1;
    in.settings.use16BitBuffers = samples == Samples::embeddedFloat ? 0 : 1;
    in.settings.streamBufferFrames = kDefaultStreamBufferFrames;
    for (int g = 0; g < kGroups; ++g)
    {
        testsupport::ZuqGroup group;
        group.name = "Group " + std::to_string(g);
        for (int z = 0; z < kZones / kGroups; ++z)
        {
            const int index = g * (kZones / kGroups) + z;
            MZoneSettings settings = testsupport::zoneSettingsFor(kSampleFrames);
            settings.keyLow = settings.keyHigh = index % 128;
            settings.velocityLow = (index / 128) * 16;
            settings.velocityHigh = settings.velocityLow + 15;
            std::optional<testsupport::ZuqSample> sample;
            if (samples == Samples::embedded16)
                sample = testsupport::rampSample16(kChannels, kSampleFrames);
            else if (samples == Samples::embeddedFloat)
                sample = testsupport::rampSampleFloat(kChannels, kSampleFrames);
            group.zones.push_back({"Samples/s" + std::to_string(index) + ".wav", sample, settings});
        }
        in.groups.push_back(group);
    }
    return in;
}

class Fixture
{
public:
    Fixture()
    {
        wav.path = folder.file("wav.zuq");
        wav.files.push_back(wav.path);
        ok = testsupport::writeZuq(wav.path, layout(Samples::wav));
        testsupport::WavSpec spec;
        spec.frames = kSampleFrames;
        spec.channels = kChannels;
        const auto wavBytes = testsupport::buildWav(spec);
        for (int i = 0; i < kZones; ++i)
        {
            wav.files.push_back(folder.file("Samples/s" + std::to_string(i) + ".wav"));
            ok = ok && testsupport::writeFile(wav.files.back(), wavBytes);
        }
        for (auto [instrument, samples, name] :
             {std::tuple{&embedded, Samples::embedded16, "embedded.zuq"},
              std::tuple{&embeddedFloat, Samples::embeddedFloat, "float.zuq"}})
        {
            instrument->path = folder.file(name);
            instrument->files.push_back(instrument->path);
            ok = ok && testsupport::writeZuq(instrument->path, layout(samples));
        }
    }

    testsupport::TempFolder folder;
    Instrument wav;
    Instrument embedded;
    Instrument embeddedFloat;
    bool ok = false;
};

const Fixture& fixture()
{
    static const Fixture instance;
    return instance;
}

std::size_t readWhole(const std::vector<std::string>& files, std::vector<char>& buffer)
{
    std::size_t total = 0;
    for (const auto& path : files)
    {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr)
            continue;
        for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0;)
            total += got;
        std::fclose(file);
    }
    return total;
}

template <typename Work> double secondsOf(Work&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void loadAgainstRead(benchmark::State& state, const Instrument Fixture::*which)
{
    const Fixture& f = fixture();
    if (!f.ok)
    {
        state.SkipWithError("cannot write the instrument files");
        return;
    }
    const Instrument& instrument = f.*which;
    std::vector<char> buffer(1 << 20);
    readWhole(instrument.files, buffer);
    MInstrument engine;
    double readSeconds = 0.0;
    double loadSeconds = 0.0;
    std::size_t bytes = 0;
    for (auto _ : state)
    {
        readSeconds += secondsOf([&] { bytes = readWhole(instrument.files, buffer); });
        bool loaded = false;
        const double load = secondsOf([&] { loaded = engine.load(instrument.path); });
        if (!loaded || engine.getNumGroups() != kGroups)
        {
            state.SkipWithError("the instrument did not load");
            return;
        }
        loadSeconds += load;
        state.SetIterationTime(load);
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["read_ms"] = readSeconds / runs * 1000.0;
    state.counters["ratio"] = loadSeconds / readSeconds;
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
} // namespace

BENCHMARK_CAPTURE(loadAgainstRead, wavSamples, &Fixture::wav)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(loadAgainstRead, embeddedSamples, &Fixture::embedded)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(loadAgainstRead, embeddedFloatSamples, &Fixture::embeddedFloat)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
