// Disk streaming against memory: N voices on looped stereo 16-bit WAV files on disk, one minute
// of audio per run at 44.1 and 48 kHz, rendered as fast as possible in blocks of 512 frames; the
// voices begin one per block, as notes played one after another would.
// The benchmark never waits for the engine thread between blocks, so a refill that is slower
// than the playing of a half is counted as late. Each run reports the audio thread's CPU time
// per second of audio (cpu_per_s), the engine thread's busy time per second of audio
// (engine_per_s), the refills and the late refills; the summary gives the ratio of each
// streaming run's CPU time to that of the same voices from memory. Machines shared with other
// work are best measured with --benchmark_repetitions=3: the summary keeps the least CPU time
// and the most late refills of the repetitions.

#include "engine/MEngineThread.h"
#include "engine/MGroup.h"
#include "engine/MInstrument.h"
#include "engine/MStreamStats.h"
#include "engine/MZone.h"
#include "support/TempFolder.h"
#include "support/WavWriter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace
{
constexpr int kFiles = 8;
constexpr int kFileRate = 44100;
constexpr std::uint64_t kFileFrames = 6 * kFileRate;
constexpr std::uint64_t kLoopMargin = 1000; // the loop leaves this many frames at either end
constexpr double kAudioSeconds = 60.0;
constexpr int kBlockFrames = 512;
constexpr int kLowestNote = 48;
constexpr int kNotesPerFile = 3; // notes 48..71: each file on three neighbouring notes
constexpr std::uint8_t kVelocity = 100;
constexpr std::int32_t kSmallStreamBuffer = 4096;
constexpr std::int32_t kFromMemory = 0; // stream buffer frames of a run with memory voices
constexpr double kLevel = 6000.0;

// A few harmonics of a base that differs per file, with the channels out of phase.
testsupport::WavSpec sampleSpec(int file)
{
    testsupport::WavSpec spec;
    spec.channels = 2;
    spec.sampleRate = kFileRate;
    spec.frames = kFileFrames;
    spec.smpl = true;
    spec.unityNote = kLowestNote + file * kNotesPerFile + 1;
    spec.loops = {
        {static_cast<std::int32_t>(kLoopMargin), static_cast<std::int32_t>(kFileFrames - kLoopMargin)}};
    spec.generator = testsupport::harmonicsGenerator(110.0 * (1.0 + file / 4.0), kFileRate, kLevel);
    return spec;
}

// The sample files, written once and removed at exit.
class SampleFiles
{
public:
    SampleFiles()
    {
        for (int f = 0; f < kFiles; ++f)
        {
            paths.push_back(folder.file("sample" + std::to_string(f) + ".wav"));
            testsupport::writeWav(paths.back(), sampleSpec(f));
        }
    }
    const std::vector<std::string>& all() const { return paths; }

private:
    testsupport::TempFolder folder;
    std::vector<std::string> paths;
};

const SampleFiles& sampleFiles()
{
    static const SampleFiles files;
    return files;
}

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct Setup
{
    int voices;
    int sampleRate;
    std::int32_t streamBufferFrames; // kFromMemory: memory voices
};

// CPU seconds of the audio thread per second of audio, by voices, rate and stream buffer.
std::map<std::tuple<int, int, std::int32_t>, double> gCpuPerSecond;
std::map<std::tuple<int, int, std::int32_t>, std::uint64_t> gLateRefills;

// One engine with a zone per file over three notes each, and a pool of exactly N voices.
class Player
{
public:
    explicit Player(const Setup& setup)
    {
        engine.setSuspended(true);
        MInstrumentSettings& s = engine.settings;
        s.activeStreaming = setup.streamBufferFrames != kFromMemory ? 1 : 0;
        s.activeStreamBufferFrames =
            setup.streamBufferFrames != kFromMemory ? setup.streamBufferFrames : kDefaultStreamBufferFrames;
        s.active16BitBuffers = 1;
        s.activePolyphony = setup.voices;
        engine.createVoices();
        engine.setSampleRate(static_cast<float>(setup.sampleRate));
        group = engine.getGroup(0);
        for (int f = 0; f < kFiles; ++f)
        {
            auto* zone = new MZone(&engine, sampleFiles().all()[static_cast<std::size_t>(f)], nullptr, 0);
            zone->settings.keyLow = kLowestNote + f * kNotesPerFile;
            zone->settings.keyHigh = zone->settings.keyLow + kNotesPerFile - 1;
            zone->settings.velocityHigh = 127;
            group->addZone(zone);
        }
        engine.setSuspended(false);
    }

    // Voice k begins with block k, so that no two voices read the same frames at once.
    void startVoice(int k)
    {
        const auto note = static_cast<std::uint8_t>(kLowestNote + k % (kFiles * kNotesPerFile));
        engine.noteOn(group, MMidiEvent{0x90, note, kVelocity, 0});
    }

    MInstrument engine;
    MGroup* group = nullptr;
};

void playVoices(benchmark::State& state, Setup setup)
{
    Player player(setup);
    std::vector<float> left(kBlockFrames);
    std::vector<float> right(kBlockFrames);
    float* channels[] = {left.data(), right.data()};
    const auto frames = static_cast<int>(kAudioSeconds * setup.sampleRate);
    double cpu = 0.0;
    for (auto _ : state)
    {
        streamStats().reset();
        const double before = threadCpuSeconds();
        for (int block = 0; block * kBlockFrames < frames; ++block)
        {
            if (block < setup.voices)
                player.startVoice(block);
            player.engine.renderBlock(channels, 2, kBlockFrames);
            benchmark::DoNotOptimize(left.data());
        }
        cpu = threadCpuSeconds() - before;
        // As a load does: suspended, so that no refill of the engine thread is under way.
        player.engine.setSuspended(true);
        player.engine.silenceAllVoices();
        player.engine.setSuspended(false);
        waitForEngineThreadIdle();
    }
    const MStreamStats& stats = streamStats();
    const auto key = std::make_tuple(setup.voices, setup.sampleRate, setup.streamBufferFrames);
    // Over repetitions (--benchmark_repetitions), the least CPU time and the most late refills.
    const auto known = gCpuPerSecond.find(key);
    gCpuPerSecond[key] =
        known == gCpuPerSecond.end() ? cpu / kAudioSeconds : std::min(known->second, cpu / kAudioSeconds);
    gLateRefills[key] = std::max(gLateRefills[key], stats.lateRefills.load());
    state.counters["cpu_per_s"] = cpu / kAudioSeconds;
    state.counters["engine_per_s"] = static_cast<double>(stats.busyNanoseconds.load()) * 1e-9 / kAudioSeconds;
    state.counters["refills"] = static_cast<double>(stats.refills.load());
    state.counters["late_refills"] = static_cast<double>(stats.lateRefills.load());
}

std::string runName(const Setup& setup)
{
    const std::string kind = setup.streamBufferFrames == kFromMemory
                                 ? "memory"
                                 : "stream" + std::to_string(setup.streamBufferFrames);
    return kind + "/voices:" + std::to_string(setup.voices) + "/rate:" + std::to_string(setup.sampleRate);
}

void printSummary(const std::vector<int>& voiceCounts, const std::vector<int>& rates,
                  const std::vector<std::int32_t>& buffers)
{
    std::printf("\nAudio thread CPU per second of audio; streaming against the same voices from memory\n");
    std::printf("%8s %8s %10s %12s %10s %8s %8s\n", "voices", "rate", "buffer", "cpu_ms/s", "memory", "ratio",
                "late");
    for (const int voices : voiceCounts)
        for (const int rate : rates)
        {
            const double memory = gCpuPerSecond[std::make_tuple(voices, rate, kFromMemory)];
            for (const std::int32_t buffer : buffers)
            {
                const auto key = std::make_tuple(voices, rate, buffer);
                const double cpu = gCpuPerSecond[key];
                std::printf("%8d %8d %10d %12.2f %10.2f %8.2f %8llu\n", voices, rate, buffer, cpu * 1e3,
                            memory * 1e3, memory > 0.0 ? cpu / memory : 0.0,
                            static_cast<unsigned long long>(gLateRefills[key]));
            }
        }
}
} // namespace

int main(int argc, char** argv)
{
    const std::vector<int> voiceCounts = {32, 256};
    const std::vector<int> rates = {44100, 48000};
    const std::vector<std::int32_t> buffers = {kSmallStreamBuffer, kDefaultStreamBufferFrames};
    for (const int voices : voiceCounts)
        for (const int rate : rates)
        {
            std::vector<Setup> setups = {{voices, rate, kFromMemory}};
            for (const std::int32_t buffer : buffers)
                setups.push_back({voices, rate, buffer});
            for (const Setup& setup : setups)
                benchmark::RegisterBenchmark(runName(setup).c_str(), playVoices, setup)
                    ->Iterations(1)
                    ->Unit(benchmark::kSecond);
        }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary(voiceCounts, rates, buffers);
    return 0;
}
