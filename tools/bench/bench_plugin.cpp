// The whole plug-in as a host runs it, against a plug-in made only of JUCE's stock sampler.
//
// The built VST3 is loaded through the test host's session (JUCE's hosting). The reference is a
// plug-in built into this program from juce::Synthesiser, juce::SamplerSound and
// juce::SamplerVoice alone. Both are driven by the same loop through
// juce::AudioProcessor::processBlock at 48 kHz in blocks of 512 frames, outputs on the first
// stereo bus, and play the same eight stereo 16-bit looped samples recorded at 44.1 kHz (each on
// three neighbouring keys, its root in the middle) with 32, 128 or 256 held notes. The notes
// begin one per block; once all of them sound, kMeasuredSeconds of audio are measured: the CPU
// time of the rendering thread and of the whole process (the plug-in's engine thread, which
// refills streaming voices, counts there) per second of audio. The plug-in plays with linear
// and with the default interpolation, from memory and streaming with the default and 4096-frame
// stream buffers.
//
// Repetitions run in random order (5 unless --benchmark_repetitions says otherwise); the tables
// keep the least CPU time of each run: of the whole process, of the render thread, and of the
// rest of the process (the engine thread's refills, mostly; process less render thread of one
// repetition), each the least of its own.
// A run whose level strays from the reference's in any repetition is marked, so that a silent
// render cannot look fast.
//
// The measured runs render as fast as they can, many times faster than real time, which gives the
// engine thread many times less time for each refill than a host gives it. So whether refills
// come in time is judged apart, once the measurements are done: every streaming run is played
// once more at the pace of a host running in real time (each block no earlier than its moment in
// the audio, after the blocks before it) and compared block by block with a memory run of the
// same notes, rendered before the measurements. A block that differs by more than rounding played
// frames of a refill that came late.
//
// The processor's output guard, which silences a block holding a sample that is not a finite
// number, is measured on its own as well: the time to check a block of 512 frames of the first
// pair alone (what it reads while no group plays on another pair) and of all 32 channels, against
// a plain loop of std::isfinite over the same samples, and as a share of the time the render
// thread spends on a block of the default memory runs.
//
// --vst3=BUNDLE measures another build of the plug-in (an older one, say, for a before and after
// on the same machine at the same time). --memory instead reports the resident memory of
// streaming instruments of 1,000 short samples (a quarter second each, one-shots and looped) with
// the default stream buffers.

#include "TestHostSession.h"
#include "engine/MInstrumentSettings.h"
#include "engine/MRecordEnums.h"
#include "plugin/FiniteSamples.h"
#include "plugin/PluginSettingsFile.h"
#include "plugin/ScopedTestHome.h"
#include "support/TempFolder.h"
#include "support/WavWriter.h"
#include "support/ZuqWriter.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double kHostRate = 48000.0;
constexpr int kBlockFrames = 512;
constexpr int kFileRate = 44100;
constexpr int kFiles = 8;
constexpr int kNotesPerFile = 3;
constexpr int kLowestNote = 48;
constexpr int kKeys = kFiles * kNotesPerFile;
constexpr int kVelocity = 100;
constexpr int kMidiChannels = 16;
constexpr int kVoices = 256;           // the largest polyphony of an instrument, and the reference's voices
constexpr double kSettleSeconds = 0.5; // after the last note began, before the measurement
constexpr double kMeasuredSeconds = 4.0;
constexpr double kReleaseSeconds = 0.3; // the notes fade between runs
constexpr float kZoneReleaseMs = 100.0f;
// The stock sampler plays its samples once without looping: long enough for every note of a
// run at the highest pitch.
constexpr std::uint64_t kFileFrames = 9 * kFileRate;
constexpr std::uint64_t kLoopMargin = 1000; // the loop leaves this many frames at either end
constexpr double kMaxSampleSeconds = 10.0;
constexpr double kSampleLevel = 3000.0;
constexpr std::int32_t kSmallStreamBuffer = 4096;
constexpr int kDefaultRepetitions = 5;
constexpr int kLoadWaitMs = 60000;
// A run is heard as the reference is when its level lies within this many dB of it.
constexpr double kLevelToleranceDb = 6.0;
// A block of a streaming run that differs from the memory run by more than this, relative to
// the block's level, played frames other than the sample's: a refill came late.
constexpr double kStaleBlockDb = -30.0;

// The output guard reads the channels of the pairs the engine may have filled: the first pair
// alone, or every output channel.
const int kGuardChannels[] = {2, 32};
constexpr int kGuardIterations = 200000;

constexpr int kShortSamples = 1000;
constexpr std::uint64_t kShortSampleFrames = kFileRate / 4;

enum class Storage
{
    memory,
    streamDefault,
    streamSmall,
};

struct Variant
{
    const char* name;
    MInterpolation interpolation;
    Storage storage;
};

const Variant kVariants[] = {
    {"linear memory", MInterpolation::low, Storage::memory},
    {"linear stream", MInterpolation::low, Storage::streamDefault},
    {"linear stream4096", MInterpolation::low, Storage::streamSmall},
    {"default memory", MInterpolation::high, Storage::memory},
    {"default stream", MInterpolation::high, Storage::streamDefault},
    {"default stream4096", MInterpolation::high, Storage::streamSmall},
};
constexpr const char* kReference = "stock sampler";
const int kNoteCounts[] = {32, 128, 256};

double cpuSeconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A few harmonics of a base that differs per file, the channels out of phase.
testsupport::WavSpec sampleSpec(int file, std::uint64_t frames, bool loops)
{
    testsupport::WavSpec spec;
    spec.channels = 2;
    spec.sampleRate = kFileRate;
    spec.frames = frames;
    spec.smpl = loops;
    spec.unityNote = kLowestNote + file * kNotesPerFile + 1;
    if (loops)
        spec.loops = {
            {static_cast<std::int32_t>(kLoopMargin), static_cast<std::int32_t>(frames - kLoopMargin)}};
    spec.generator =
        testsupport::harmonicsGenerator(110.0 * (1.0 + (file % kFiles) / 4.0), kFileRate, kSampleLevel);
    return spec;
}

int rootOf(int file)
{
    return kLowestNote + file * kNotesPerFile + 1;
}

std::string sampleName(int file)
{
    return "sample" + std::to_string(file) + ".wav";
}

MInstrumentSettings instrumentSettings(MInterpolation interpolation, Storage storage)
{
    MInstrumentSettings s = testsupport::newEngineSettings();
    s.interpolation = toInt(interpolation);
    s.polyphony = s.activePolyphony = kVoices;
    s.streaming = s.activeStreaming = storage == Storage::memory ? 0 : 1;
    s.streamBufferFrames = s.activeStreamBufferFrames =
        storage == Storage::streamSmall ? kSmallStreamBuffer : kDefaultStreamBufferFrames;
    // The reference does not clip: levels compare only unclipped.
    s.clipOutput = 0;
    return s;
}

// A zone over the whole sample with its loop, held at full level until released.
MZoneSettings zoneSettings(std::uint64_t frames, bool loops)
{
    MZoneSettings z = testsupport::zoneSettingsFor(frames);
    z.velocityLow = 0;
    z.velocityHigh = 127;
    z.release = kZoneReleaseMs;
    if (loops)
    {
        z.playMode = toInt(MPlayMode::loop);
        z.loopStart = kLoopMargin;
        z.loopEnd = frames - kLoopMargin;
    }
    return z;
}

testsupport::ZuqInstrument benchInstrument(const Variant& variant)
{
    testsupport::ZuqInstrument zuq;
    zuq.title = variant.name;
    zuq.settings = instrumentSettings(variant.interpolation, variant.storage);
    testsupport::ZuqGroup group;
    group.name = "Samples";
    group.settings.active = 1;
    for (int f = 0; f < kFiles; ++f)
    {
        testsupport::ZuqZone zone;
        zone.sampleName = sampleName(f);
        zone.settings = zoneSettings(kFileFrames, true);
        zone.settings.rootKey = rootOf(f);
        zone.settings.keyLow = rootOf(f) - 1;
        zone.settings.keyHigh = rootOf(f) + 1;
        group.zones.push_back(zone);
    }
    zuq.groups.push_back(group);
    return zuq;
}

// The reference: a plug-in of JUCE's stock sampler classes only, one sound per sample file.
class StockSampler final : public juce::AudioProcessor
{
public:
    explicit StockSampler(const std::string& folder)
        : AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true))
    {
        for (int v = 0; v < kVoices; ++v)
            synth.addVoice(new juce::SamplerVoice());
        juce::WavAudioFormat wav;
        for (int f = 0; f < kFiles; ++f)
        {
            const juce::File file(folder + "/" + sampleName(f));
            std::unique_ptr<juce::AudioFormatReader> reader(
                wav.createReaderFor(file.createInputStream().release(), true));
            if (reader == nullptr)
                continue;
            juce::BigInteger keys;
            keys.setRange(rootOf(f) - 1, kNotesPerFile, true);
            synth.addSound(new juce::SamplerSound(sampleName(f), *reader, keys, rootOf(f), 0.0,
                                                  kZoneReleaseMs / 1000.0, kMaxSampleSeconds));
        }
    }

    const juce::String getName() const override { return kReference; }
    void prepareToPlay(double sampleRate, int) override { synth.setCurrentPlaybackSampleRate(sampleRate); }
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        buffer.clear();
        synth.renderNextBlock(buffer, midi, 0, buffer.getNumSamples());
        midi.clear();
    }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}

private:
    juce::Synthesiser synth;
};

// The output of a measured stretch of audio, both channels of the first bus.
struct Recording
{
    std::vector<float> left;
    std::vector<float> right;
};

struct Measurement
{
    double renderCpu = 0.0;  // seconds of the rendering thread per second of audio
    double processCpu = 0.0; // seconds of the whole process per second of audio
    Recording output;
};

// Note k: the keys in turn, each further round on the next MIDI channel, so that the reference
// never stops a ringing note for the same key.
juce::MidiMessage noteOn(int k)
{
    return juce::MidiMessage::noteOn(1 + (k / kKeys) % kMidiChannels, kLowestNote + k % kKeys,
                                     static_cast<juce::uint8>(kVelocity));
}

int blocksOf(double seconds)
{
    return static_cast<int>(std::ceil(seconds * kHostRate / kBlockFrames));
}

enum class Pace
{
    asFastAsPossible,
    realTime, // each block no earlier than its moment in the audio
};

// Plays `notes` held notes through a prepared processor as a host does, block by block, and
// measures the blocks once every note sounds; then lets the notes go and fade.
Measurement play(juce::AudioProcessor& processor, int notes, Pace pace = Pace::asFastAsPossible)
{
    const int channels =
        std::max(processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    juce::AudioBuffer<float> block(channels, kBlockFrames);
    juce::MidiBuffer midi;
    const auto began = std::chrono::steady_clock::now();
    const std::chrono::duration<double> blockDuration(kBlockFrames / kHostRate);
    long long rendered = 0;
    const auto render = [&]
    {
        if (pace == Pace::realTime)
            std::this_thread::sleep_until(began +
                                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                              blockDuration * static_cast<double>(rendered)));
        ++rendered;
        const juce::ScopedNoDenormals noDenormals;
        block.clear();
        processor.processBlock(block, midi);
        midi.clear();
    };
    const int startBlocks = notes + blocksOf(kSettleSeconds);
    for (int b = 0; b < startBlocks; ++b)
    {
        if (b < notes)
            midi.addEvent(noteOn(b), 0);
        render();
    }

    const int measuredBlocks = blocksOf(kMeasuredSeconds);
    Measurement result;
    result.output.left.resize(static_cast<std::size_t>(measuredBlocks * kBlockFrames));
    result.output.right.resize(result.output.left.size());
    const double threadBefore = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const double processBefore = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    for (int b = 0; b < measuredBlocks; ++b)
    {
        render();
        const auto at = static_cast<std::size_t>(b * kBlockFrames);
        std::memcpy(&result.output.left[at], block.getReadPointer(0), kBlockFrames * sizeof(float));
        std::memcpy(&result.output.right[at], block.getReadPointer(1), kBlockFrames * sizeof(float));
    }
    const double audioSeconds = measuredBlocks * kBlockFrames / kHostRate;
    result.renderCpu = (cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - threadBefore) / audioSeconds;
    result.processCpu = (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processBefore) / audioSeconds;

    for (int channel = 1; channel <= kMidiChannels; ++channel)
        midi.addEvent(juce::MidiMessage::allNotesOff(channel), 0);
    for (int b = 0; b < blocksOf(kReleaseSeconds); ++b)
        render();
    return result;
}

// Root mean square of both channels, in dB of full scale; a very low number for silence.
double levelDb(const Recording& r, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += static_cast<double>(r.left[i]) * r.left[i] + static_cast<double>(r.right[i]) * r.right[i];
    const double mean = sum / std::max<double>(1.0, 2.0 * static_cast<double>(to - from));
    return 10.0 * std::log10(std::max(mean, 1e-30));
}

// How far a streaming run's blocks lie from the memory run's: the largest difference of a block,
// in dB relative to that block of the memory run, and the blocks beyond rounding.
struct Staleness
{
    double largestDb = -300.0;
    int staleBlocks = 0;
};

Staleness compare(const Recording& stream, const Recording& memory)
{
    Staleness staleness;
    const std::size_t frames = std::min(stream.left.size(), memory.left.size());
    Recording difference{std::vector<float>(kBlockFrames), std::vector<float>(kBlockFrames)};
    for (std::size_t from = 0; from + kBlockFrames <= frames; from += kBlockFrames)
    {
        for (std::size_t i = 0; i < kBlockFrames; ++i)
        {
            difference.left[i] = stream.left[from + i] - memory.left[from + i];
            difference.right[i] = stream.right[from + i] - memory.right[from + i];
        }
        const double db = levelDb(difference, 0, kBlockFrames) - levelDb(memory, from, from + kBlockFrames);
        staleness.largestDb = std::max(staleness.largestDb, db);
        staleness.staleBlocks += db > kStaleBlockDb ? 1 : 0;
    }
    return staleness;
}

struct Result
{
    double renderCpu = 0.0;
    double processCpu = 0.0;
    double restCpu = 0.0; // the process but the render thread, least of the repetitions
    double lowestLevel = 300.0;
    double highestLevel = -300.0;
    Staleness staleness; // of the run played in real time
};

// The least CPU time of each run over its repetitions, the range of its levels and the most
// stale blocks.
std::map<std::pair<std::string, int>, Result> gResults;
// The memory runs that streaming runs are compared with, by interpolation and notes.
std::map<std::pair<MInterpolation, int>, Recording> gMemoryRecordings;

void keep(const Variant* variant, const std::string& player, int notes, const Measurement& measurement)
{
    const auto key = std::make_pair(player, notes);
    const bool first = gResults.find(key) == gResults.end();
    Result& result = gResults[key];
    const double rest = measurement.processCpu - measurement.renderCpu;
    if (first)
    {
        result.renderCpu = measurement.renderCpu;
        result.processCpu = measurement.processCpu;
        result.restCpu = rest;
    }
    result.renderCpu = std::min(result.renderCpu, measurement.renderCpu);
    result.processCpu = std::min(result.processCpu, measurement.processCpu);
    result.restCpu = std::min(result.restCpu, rest);
    const double level = levelDb(measurement.output, 0, measurement.output.left.size());
    result.lowestLevel = std::min(result.lowestLevel, level);
    result.highestLevel = std::max(result.highestLevel, level);
}

// Every streaming run measured, played once more in real time and compared with memory.
void checkRefillsInRealTime(const std::vector<std::unique_ptr<testhost::Session>>& sessions)
{
    for (std::size_t v = 0; v < sessions.size(); ++v)
    {
        const Variant& variant = kVariants[v];
        if (variant.storage == Storage::memory)
            continue;
        for (const int notes : kNoteCounts)
        {
            const auto found = gResults.find({variant.name, notes});
            if (found == gResults.end())
                continue;
            const Measurement paced = play(sessions[v]->plugin(), notes, Pace::realTime);
            found->second.staleness =
                compare(paced.output, gMemoryRecordings[{variant.interpolation, notes}]);
        }
    }
}

// The variant is null for the reference.
void runPlayer(benchmark::State& state, juce::AudioProcessor* processor, const Variant* variant)
{
    const auto notes = static_cast<int>(state.range(0));
    Measurement measurement;
    for (auto _ : state)
        measurement = play(*processor, notes);
    state.counters["render_ms_per_s"] = measurement.renderCpu * 1e3;
    state.counters["process_ms_per_s"] = measurement.processCpu * 1e3;
    keep(variant, variant != nullptr ? variant->name : kReference, notes, measurement);
}

// The reference for the output guard: a plain test of every sample.
bool plainFinite(const float* samples, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(samples[i]))
            return false;
    return true;
}

// The least time of a check of one block over the repetitions, in ns, by channels read: the
// guard's and the reference's.
std::map<int, double> gGuardNs;
std::map<int, double> gPlainNs;

// Blocks of finite samples, every channel of its own, so that every check reads them all.
void runGuard(benchmark::State& state, bool plain)
{
    const auto count = static_cast<int>(state.range(0));
    std::vector<std::vector<float>> samples(static_cast<std::size_t>(count),
                                            std::vector<float>(kBlockFrames));
    for (int c = 0; c < count; ++c)
        for (int i = 0; i < kBlockFrames; ++i)
            samples[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] =
                std::sin(0.01f * static_cast<float>(i * (c + 1)));
    std::int64_t checks = 0;
    const auto began = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        bool finite = true;
        for (auto& channel : samples)
        {
            benchmark::DoNotOptimize(channel.data());
            finite = (plain ? plainFinite(channel.data(), kBlockFrames)
                            : allSamplesFinite(channel.data(), kBlockFrames)) &&
                     finite;
        }
        benchmark::DoNotOptimize(finite);
        ++checks;
    }
    const double ns =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - began).count() /
        static_cast<double>(std::max<std::int64_t>(checks, 1));
    double& least = (plain ? gPlainNs : gGuardNs)[count];
    least = least > 0.0 ? std::min(least, ns) : ns;
    state.counters["ns_per_block"] = ns;
}

const Result& resultOf(const std::string& player, int notes)
{
    static const Result none;
    const auto found = gResults.find({player, notes});
    return found != gResults.end() ? found->second : none;
}

double ratio(double a, double b)
{
    return b > 0.0 ? a / b : 0.0;
}

// "*" after a run whose level strayed from the reference's in any repetition.
const char* levelMark(const Result& run, const Result& reference)
{
    const bool near = run.lowestLevel >= reference.highestLevel - kLevelToleranceDb &&
                      run.highestLevel <= reference.lowestLevel + kLevelToleranceDb;
    return near ? " " : "*";
}

void printTables()
{
    std::printf("\nRender thread, CPU ms per second of audio (least of the repetitions), memory voices\n");
    std::printf("%6s %10s %10s %7s %10s %7s\n", "notes", "stock", "linear", "ratio", "default", "ratio");
    for (const int notes : kNoteCounts)
    {
        const Result& stock = resultOf(kReference, notes);
        const Result& linear = resultOf("linear memory", notes);
        const Result& optimal = resultOf("default memory", notes);
        std::printf("%6d %10.2f %9.2f%s %7.2f %9.2f%s %7.2f\n", notes, stock.renderCpu * 1e3,
                    linear.renderCpu * 1e3, levelMark(linear, stock),
                    ratio(linear.renderCpu, stock.renderCpu), optimal.renderCpu * 1e3,
                    levelMark(optimal, stock), ratio(optimal.renderCpu, stock.renderCpu));
    }

    std::printf(
        "\nWhole process, CPU ms per second of audio: streaming against memory voices, default (44100)\n"
        "and 4096-frame stream buffers; of which the render thread and the rest (the engine thread);\n"
        "stale: blocks of %d that played a late refill, rendered in real time\n",
        blocksOf(kMeasuredSeconds));
    std::printf("%-8s %5s %8s | %8s %7s %6s %6s %5s | %8s %7s %6s %6s %5s\n", "interp", "notes", "memory",
                "stream", "render", "engine", "ratio", "stale", "s4096", "render", "engine", "ratio",
                "stale");
    for (const char* interpolation : {"linear", "default"})
        for (const int notes : kNoteCounts)
        {
            const std::string prefix = std::string(interpolation) + " ";
            const Result& stock = resultOf(kReference, notes);
            const Result& memory = resultOf(prefix + "memory", notes);
            std::printf("%-8s %5d %7.2f%s", interpolation, notes, memory.processCpu * 1e3,
                        levelMark(memory, stock));
            for (const char* kind : {"stream", "stream4096"})
            {
                const Result& stream = resultOf(prefix + kind, notes);
                std::printf(" | %7.2f%s %7.2f %6.2f %6.2f %5d", stream.processCpu * 1e3,
                            levelMark(stream, stock), stream.renderCpu * 1e3, stream.restCpu * 1e3,
                            ratio(stream.processCpu, memory.processCpu), stream.staleness.staleBlocks);
            }
            std::printf("\n");
        }

    std::printf("\nLevels, dB RMS of the measured audio, lowest of the repetitions (* in the tables: more "
                "than %.0f dB from the stock sampler's)\n",
                kLevelToleranceDb);
    std::printf("%-20s", "run");
    for (const int notes : kNoteCounts)
        std::printf(" %8d", notes);
    std::printf("   largest difference of a block from memory (dB)\n");
    std::vector<std::string> players = {kReference};
    for (const Variant& variant : kVariants)
        players.push_back(variant.name);
    for (const auto& player : players)
    {
        std::printf("%-20s", player.c_str());
        for (const int notes : kNoteCounts)
            std::printf(" %8.1f", resultOf(player, notes).lowestLevel);
        if (player.find("stream") != std::string::npos)
            for (const int notes : kNoteCounts)
                std::printf(" %6.0f", resultOf(player, notes).staleness.largestDb);
        std::printf("\n");
    }
    std::printf(
        "A block of a streaming run played in real time is stale when it differs from the memory run by\n"
        "more than %.0f dB: it played frames of a refill that came late.\n",
        kStaleBlockDb);

    std::printf(
        "\nOutput guard, ns to check a block of %d frames (least of the repetitions), against a plain "
        "std::isfinite loop;\nshare of the render thread's time per block of the default memory runs\n",
        kBlockFrames);
    std::printf("%8s %8s %8s %7s", "channels", "guard", "plain", "ratio");
    for (const int notes : kNoteCounts)
        std::printf(" %11d", notes);
    std::printf("   (notes)\n");
    const double blockSeconds = kBlockFrames / kHostRate;
    for (const int channels : kGuardChannels)
    {
        std::printf("%8d %8.0f %8.0f %7.2f", channels, gGuardNs[channels], gPlainNs[channels],
                    ratio(gGuardNs[channels], gPlainNs[channels]));
        for (const int notes : kNoteCounts)
        {
            const double renderNs = resultOf("default memory", notes).renderCpu * blockSeconds * 1e9;
            std::printf(" %10.3f%%", 100.0 * ratio(gGuardNs[channels], renderNs));
        }
        std::printf("\n");
    }
    std::printf("render thread per block of the default memory runs, us:");
    for (const int notes : kNoteCounts)
        std::printf(" %.1f (%d notes)", resultOf("default memory", notes).renderCpu * blockSeconds * 1e6,
                    notes);
    std::printf("\n");
}

// Resident memory of this process, in bytes.
std::uint64_t residentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoull(line.substr(6)) * 1024;
    return 0;
}

// Everything a benchmark run needs: the samples and instruments in a folder of their own, a
// home whose settings point the plug-in there, and the players.
class Bench
{
public:
    explicit Bench(juce::String bundle) : vst3Bundle(std::move(bundle)) {}

    bool prepare(juce::String& error)
    {
        for (int f = 0; f < kFiles; ++f)
            if (!testsupport::writeWav(folder.file(sampleName(f)), sampleSpec(f, kFileFrames, true)))
            {
                error = "cannot write the samples";
                return false;
            }
        for (const Variant& variant : kVariants)
            if (!testsupport::writeZuq(folder.file(std::string(variant.name) + ".zuq"),
                                       benchInstrument(variant)))
            {
                error = "cannot write the instruments";
                return false;
            }
        if (!plugintest::storePluginSetting(home.home().path(), plugintest::kSearchPathKey, folder.path()))
        {
            error = "cannot write the plug-in's settings";
            return false;
        }
        for (const Variant& variant : kVariants)
        {
            auto session = std::make_unique<testhost::Session>();
            if (!session->load(vst3Bundle, testhost::PluginFormat::vst3, kHostRate, kBlockFrames, error))
                return false;
            const int program = session->findProgram(variant.name);
            if (program < 0 || !session->selectProgram(program, kLoadWaitMs))
            {
                error = juce::String("the plug-in did not load ") + variant.name;
                return false;
            }
            sessions.push_back(std::move(session));
        }
        stock = std::make_unique<StockSampler>(folder.path());
        stock->setRateAndBufferSizeDetails(kHostRate, kBlockFrames);
        stock->prepareToPlay(kHostRate, kBlockFrames);
        for (std::size_t v = 0; v < sessions.size(); ++v)
            if (kVariants[v].storage == Storage::memory)
                for (const int notes : kNoteCounts)
                    gMemoryRecordings[{kVariants[v].interpolation, notes}] =
                        play(sessions[v]->plugin(), notes).output;
        return true;
    }

    void registerRuns()
    {
        for (const int channels : kGuardChannels)
        {
            benchmark::RegisterBenchmark("output guard", runGuard, false)
                ->Arg(channels)
                ->Iterations(kGuardIterations)
                ->Unit(benchmark::kNanosecond);
            benchmark::RegisterBenchmark("output guard reference", runGuard, true)
                ->Arg(channels)
                ->Iterations(kGuardIterations)
                ->Unit(benchmark::kNanosecond);
        }
        for (const int notes : kNoteCounts)
        {
            benchmark::RegisterBenchmark(kReference, runPlayer, stock.get(), nullptr)
                ->Arg(notes)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
            for (std::size_t v = 0; v < sessions.size(); ++v)
                benchmark::RegisterBenchmark(kVariants[v].name, runPlayer, &sessions[v]->plugin(),
                                             &kVariants[v])
                    ->Arg(notes)
                    ->Iterations(1)
                    ->Unit(benchmark::kMillisecond);
        }
    }

    void checkRefillsInRealTime() const { ::checkRefillsInRealTime(sessions); }

    // The resident memory that a streaming instrument of many short samples adds to an instance
    // that played one of a single sample before: one-shots, and samples that loop.
    bool reportShortSamples(juce::String& error)
    {
        std::printf(
            "Streaming instruments of %d stereo 16-bit samples of %llu frames each, stream buffers of "
            "%d frames, %d voices\n",
            kShortSamples, static_cast<unsigned long long>(kShortSampleFrames), kDefaultStreamBufferFrames,
            kVoices);
        for (const bool loops : {false, true})
        {
            std::uint64_t added = 0;
            if (!measureShortSamples(loops, added, error))
                return false;
            std::printf("%-10s resident memory added: %.1f MB (the sample frames alone: %.1f MB)\n",
                        loops ? "looped" : "one-shot", static_cast<double>(added) / 1e6,
                        static_cast<double>(kShortSamples * kShortSampleFrames * 4) / 1e6);
        }
        return true;
    }

private:
    // Loads the instrument of one sample in a new instance, then the instrument of many, and
    // gives the resident memory that the second added.
    bool measureShortSamples(bool loops, std::uint64_t& added, juce::String& error)
    {
        const std::string shortFolder = folder.file(loops ? "short-looped" : "short-one-shots");
        if (!juce::File(shortFolder).createDirectory() ||
            !writeShortSamples(shortFolder + "/A single sample.zuq", 1, loops) ||
            !writeShortSamples(shortFolder + "/B short samples.zuq", kShortSamples, loops) ||
            !plugintest::storePluginSetting(home.home().path(), plugintest::kSearchPathKey, shortFolder))
        {
            error = "cannot write the instruments";
            return false;
        }
        testhost::Session session;
        if (!session.load(vst3Bundle, testhost::PluginFormat::vst3, kHostRate, kBlockFrames, error))
            return false;
        if (!session.waitUntilReady(kLoadWaitMs))
        {
            error = "the plug-in did not load the first instrument";
            return false;
        }
        const std::uint64_t before = residentBytes();
        if (!session.selectProgram(1, kLoadWaitMs))
        {
            error = "the plug-in did not load the instrument of short samples";
            return false;
        }
        added = residentBytes() - before;
        return true;
    }

    // An instrument of `zones` samples, one-shots or looped, each on a key of its own (in turn),
    // with its WAV files beside it.
    static bool writeShortSamples(const std::string& path, int zones, bool loops)
    {
        const std::string folderOfFile =
            juce::File(path).getParentDirectory().getFullPathName().toStdString();
        testsupport::ZuqInstrument zuq;
        zuq.title = juce::File(path).getFileNameWithoutExtension().toStdString();
        zuq.settings = instrumentSettings(MInterpolation::high, Storage::streamDefault);
        testsupport::ZuqGroup group;
        group.name = "Samples";
        group.settings.active = 1;
        for (int z = 0; z < zones; ++z)
        {
            const std::string name = "short" + std::to_string(z) + ".wav";
            if (!testsupport::writeWav(folderOfFile + "/" + name, sampleSpec(z, kShortSampleFrames, loops)))
                return false;
            testsupport::ZuqZone zone;
            zone.sampleName = name;
            zone.settings = zoneSettings(kShortSampleFrames, loops);
            zone.settings.rootKey = zone.settings.keyLow = zone.settings.keyHigh = z % 128;
            group.zones.push_back(zone);
        }
        zuq.groups.push_back(group);
        return testsupport::writeZuq(path, zuq);
    }

    juce::String vst3Bundle;
    plugintest::ScopedTestHome home;
    testsupport::TempFolder folder;
    std::vector<std::unique_ptr<testhost::Session>> sessions;
    std::unique_ptr<StockSampler> stock;
};

// The rest of the first argument that begins with prefix, or none.
const char* argumentAfter(int argc, char** argv, const char* prefix)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], prefix, std::strlen(prefix)) == 0)
            return argv[i] + std::strlen(prefix);
    return nullptr;
}
} // namespace

int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const char* bundle = argumentAfter(argc, argv, "--vst3=");
    // By default the plug-in built with this benchmark.
    const juce::String plugin =
        bundle != nullptr ? juce::String(bundle) : testhost::vst3BundleOf(ZUQ_BENCH_VST3_MODULE);
    Bench bench(plugin);
    std::printf("plug-in: %s\n", plugin.toRawUTF8());
    juce::String error;
    if (argumentAfter(argc, argv, "--memory") != nullptr)
    {
        if (!bench.reportShortSamples(error))
        {
            std::fprintf(stderr, "%s\n", error.toRawUTF8());
            return 1;
        }
        return 0;
    }
    if (!bench.prepare(error))
    {
        std::fprintf(stderr, "%s\n", error.toRawUTF8());
        return 1;
    }
    bench.registerRuns();

    // Google Benchmark takes its own flags and the defaults of this benchmark.
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i)
        if (std::strncmp(argv[i], "--vst3=", 7) != 0)
            arguments.emplace_back(argv[i]);
    if (argumentAfter(argc, argv, "--benchmark_repetitions") == nullptr)
        arguments.push_back("--benchmark_repetitions=" + std::to_string(kDefaultRepetitions));
    if (argumentAfter(argc, argv, "--benchmark_enable_random_interleaving") == nullptr)
        arguments.push_back("--benchmark_enable_random_interleaving=true");
    std::vector<char*> pointers;
    for (auto& argument : arguments)
        pointers.push_back(argument.data());
    int count = static_cast<int>(pointers.size());
    benchmark::Initialize(&count, pointers.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench.checkRefillsInRealTime();
    printTables();
    return 0;
}
