// What the open editor costs while the plug-in plays: the built VST3 hosted through the test
// host's session, an instrument with the default panel loaded, and notes played in real time on
// an audio thread of this program (blocks of 512 frames at 48 kHz, each rendered when its time
// comes, as a sound card asks for them). The message thread runs the message loop throughout,
// as a host's does.
//
// Each repetition measures kPhaseSeconds with the editor closed, then kPhaseSeconds with it open
// at the screen's top left, and reports the CPU time of the whole process and of the audio
// thread, each as a share of one core. The editor's cost is what the process spends beyond the
// audio thread with the editor open, less the same without it: the editor's timers, meters and
// painting, and the link that hands the audio thread's echoes to it. (The X server's drawing
// runs in a process of its own and is not counted.)
//
// Needs an X display; run it under xvfb-run. Without one only the closed phase is measured.

#include "TestHostSession.h"
#include "plugin/PluginSettingsFile.h"
#include "plugin/ScopedTestHome.h"
#include "support/TempFolder.h"
#include "support/ZuqWriter.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

namespace
{
constexpr double kHostRate = 48000.0;
constexpr int kBlockFrames = 512;
constexpr double kPhaseSeconds = 5.0;
constexpr double kSettleSeconds = 1.0; // after the editor opens or closes, before measuring
constexpr int kSampleRate = 44100;
constexpr int kSampleFrames = 2 * kSampleRate;
constexpr double kSampleLevel = 8000.0;
constexpr double kSampleHz = 220.0;
constexpr int kLoadWaitMs = 60000;
constexpr int kMessageLoopMs = 10;
// A chord of three notes changes every quarter second, so that the meters keep moving.
constexpr int kChordBlocks = 24;
constexpr int kChordNotes[] = {48, 55, 64};
constexpr int kVelocity = 100;

// The bundle folder of the built VST3: NAME.vst3/Contents/<arch>/NAME.so.
juce::String builtVst3Bundle()
{
    return juce::File(ZUQ_BENCH_VST3_MODULE)
        .getParentDirectory()
        .getParentDirectory()
        .getParentDirectory()
        .getFullPathName();
}

double cpuSeconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// One instrument of one looped sine zone, without a layout of its own: the default panel.
bool writeInstrument(const std::string& path)
{
    std::vector<std::int16_t> frames(kSampleFrames);
    for (int i = 0; i < kSampleFrames; ++i)
        frames[static_cast<size_t>(i)] =
            static_cast<std::int16_t>(kSampleLevel * std::sin(2.0 * M_PI * kSampleHz * i / kSampleRate));
    testsupport::ZuqInstrument zuq;
    zuq.embedded = true;
    zuq.title = "Editor Bench";
    zuq.settings.streaming = 0;
    testsupport::ZuqZone zone;
    zone.sampleName = "sine";
    zone.sample = testsupport::sample16(1, frames, kSampleRate);
    zone.settings = testsupport::zoneSettingsFor(kSampleFrames);
    testsupport::ZuqGroup group;
    group.name = "Sine";
    group.settings.active = 1;
    group.zones.push_back(zone);
    zuq.groups.push_back(group);
    return testsupport::writeZuq(path, zuq);
}

// Renders blocks in real time on a thread of its own until stopped; counts its CPU time.
class AudioThread
{
public:
    explicit AudioThread(juce::AudioPluginInstance& pluginToPlay) : plugin(pluginToPlay)
    {
        thread = std::thread([this] { run(); });
    }
    ~AudioThread()
    {
        running.store(false);
        thread.join();
    }

    // CPU seconds the thread has spent so far.
    double cpu() const { return cpuTime.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer(plugin.getTotalNumOutputChannels(), kBlockFrames);
        juce::MidiBuffer midi;
        const auto period = std::chrono::duration<double>(kBlockFrames / kHostRate);
        auto due = std::chrono::steady_clock::now();
        for (int block = 0; running.load(); ++block)
        {
            midi.clear();
            if (block % kChordBlocks == 0)
                for (const int note : kChordNotes)
                    midi.addEvent(juce::MidiMessage::noteOn(1, note + (block / kChordBlocks) % 12,
                                                            static_cast<juce::uint8>(kVelocity)),
                                  0);
            if (block % kChordBlocks == kChordBlocks / 2)
                for (const int note : kChordNotes)
                    midi.addEvent(juce::MidiMessage::noteOff(1, note + (block / kChordBlocks) % 12), 0);
            buffer.clear();
            plugin.processBlock(buffer, midi);
            cpuTime.store(cpuSeconds(CLOCK_THREAD_CPUTIME_ID));
            due += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
            std::this_thread::sleep_until(due);
        }
    }

    juce::AudioPluginInstance& plugin;
    std::atomic<bool> running{true};
    std::atomic<double> cpuTime{0.0};
    std::thread thread;
};

struct Phase
{
    double process = 0.0; // share of one core
    double audio = 0.0;
};

// Runs the message loop for `seconds` and measures the process and the audio thread meanwhile.
Phase measure(const AudioThread& audio, double seconds)
{
    const double wallStart = cpuSeconds(CLOCK_MONOTONIC);
    const double processStart = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double audioStart = audio.cpu();
    testhost::Session::runMessageLoop(static_cast<int>(seconds * 1000.0));
    const double wall = cpuSeconds(CLOCK_MONOTONIC) - wallStart;
    return {(cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processStart) / wall, (audio.cpu() - audioStart) / wall};
}

class Bench
{
public:
    bool prepare(juce::String& error)
    {
        const std::string instruments = folder.path() + "/Instruments";
        if (!writeInstrument(folder.file("Instruments/bench.zuq")) ||
            !plugintest::storePluginSetting(home.home().path(), plugintest::kSearchPathKey, instruments))
        {
            error = "cannot write the instrument or the settings";
            return false;
        }
        if (!session.load(builtVst3Bundle(), testhost::PluginFormat::vst3, kHostRate, kBlockFrames, error))
            return false;
        if (!session.waitUntilReady(kLoadWaitMs))
        {
            error = "the instrument did not load";
            return false;
        }
        return true;
    }

    void run(benchmark::State& state)
    {
        const bool display = std::getenv("DISPLAY") != nullptr;
        AudioThread audio(session.plugin());
        Phase closed;
        Phase open;
        for (auto _ : state)
        {
            testhost::Session::runMessageLoop(static_cast<int>(kSettleSeconds * 1000.0));
            closed = measure(audio, kPhaseSeconds);
            if (!display)
                continue;
            session.openEditor(testhost::Session::EditorPlacement::screenOrigin);
            testhost::Session::runMessageLoop(static_cast<int>(kSettleSeconds * 1000.0));
            open = measure(audio, kPhaseSeconds);
            session.closeEditor();
        }
        state.counters["closed_process_pct"] = 100.0 * closed.process;
        state.counters["closed_audio_pct"] = 100.0 * closed.audio;
        if (!display)
            return;
        state.counters["open_process_pct"] = 100.0 * open.process;
        state.counters["open_audio_pct"] = 100.0 * open.audio;
        state.counters["editor_pct_of_core"] =
            100.0 * ((open.process - open.audio) - (closed.process - closed.audio));
    }

private:
    plugintest::ScopedTestHome home;
    testsupport::TempFolder folder;
    testhost::Session session;
};
} // namespace

int main(int argc, char** argv)
{
    testhost::prepareForEditors();
    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    Bench bench;
    juce::String error;
    if (!bench.prepare(error))
    {
        std::fprintf(stderr, "%s\n", error.toRawUTF8());
        return 1;
    }
    benchmark::RegisterBenchmark("EditorOpenWhileNotesPlay",
                                 [&bench](benchmark::State& state) { bench.run(state); })
        ->Iterations(1)
        ->Unit(benchmark::kSecond)
        ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
