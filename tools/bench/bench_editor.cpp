// What the open editor costs while the plug-in plays. The plug-in's own code (the processor and
// its editor, with the JUCE build they run on inside a host) is linked into this program; an
// instrument without a layout of its own is loaded, so the editor shows the default panel, and
// notes are played in real time on an audio thread (blocks of 512 frames at 48 kHz into every
// output, each rendered when its time comes, as a sound card asks for them). The message thread
// serves the message loop throughout, waiting for messages as a host's does. The editor stands
// in a window of its own at the screen's top left, as the plug-in's window stands in a host's.
//
// Each repetition measures, kRounds times over, kPhaseSeconds each: the editor closed; in its
// place a bare window of the framework of the same size (the reference: what any window of this
// JUCE build costs, its display-refresh timer above all); and the editor open. It reports CPU
// time as a share of one core: of the whole process, of the audio thread, of the message thread
// and of the framework's timer thread, and how often a second those two threads are woken. The
// editor's cost is what the process spends beyond the audio thread with the editor open, less
// the same with it closed: its meters and painting, the framework's window and keyboard behind
// them, and the link that hands the audio thread's echoes to it; the part of it beyond the bare
// window is given apart. The X server's drawing runs in a process of its own and is not
// counted.
//
// Needs an X display; run it under xvfb-run. Without one only the closed phase is measured.

#include "plugin/CKJX.h"
#include "plugin/PluginSettingsFile.h"
#include "plugin/ScopedTestHome.h"
#include "support/MessageLoop.h"
#include "support/TempFolder.h"
#include "support/ZuqWriter.h"

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr double kHostRate = 48000.0;
constexpr int kBlockFrames = 512;
constexpr double kPhaseSeconds = 4.0;
constexpr int kRounds = 3;
constexpr double kSettleSeconds = 1.0; // after the editor opens or closes, before measuring
constexpr int kSampleRate = 44100;
constexpr int kSampleFrames = 2 * kSampleRate;
constexpr double kSampleLevel = 8000.0;
constexpr double kSampleHz = 220.0;
constexpr double kLoadWaitSeconds = 60.0;
constexpr const char* kTimerThreadName = "JUCE Timer";
// The default panel's size, which the reference window takes.
constexpr int kPanelWidth = 593;
constexpr int kPanelHeight = 242;
// A chord of three notes changes every quarter second, so that the meters keep moving.
constexpr int kChordBlocks = 24;
constexpr int kChordNotes[] = {48, 55, 64};
constexpr int kVelocity = 100;

double seconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// CPU seconds that the threads of this process with the given name have spent so far.
double threadsCpu(const juce::String& name)
{
    double total = 0.0;
    for (const auto& task : juce::File("/proc/self/task").findChildFiles(juce::File::findDirectories, false))
        if (task.getChildFile("comm").loadFileAsString().trim() == name)
            total +=
                static_cast<double>(task.getChildFile("schedstat").loadFileAsString().getLargeIntValue()) *
                1e-9;
    return total;
}

// How often a thread has gone to sleep and been woken so far (its voluntary context switches):
// each wake-up of the message thread is a timer, a repaint or an event it was woken for.
double wakeUps(const juce::File& task)
{
    const auto status = task.getChildFile("status").loadFileAsString();
    return status.fromFirstOccurrenceOf("voluntary_ctxt_switches:", false, false).getDoubleValue();
}

double threadsWakeUps(const juce::String& name)
{
    double total = 0.0;
    for (const auto& task : juce::File("/proc/self/task").findChildFiles(juce::File::findDirectories, false))
        if (task.getChildFile("comm").loadFileAsString().trim() == name)
            total += wakeUps(task);
    return total;
}

double messageThreadWakeUps()
{
    return wakeUps(juce::File("/proc/thread-self"));
}

// Serves the message loop as a host's idles: it waits for the next message or event rather
// than polling, until a timer ends it.
void serveMessages(double duration)
{
    struct Wake : juce::Timer
    {
        void timerCallback() override
        {
            stopTimer();
            rang = true;
        }
        bool rang = false;
    } wake;
    wake.startTimer(static_cast<int>(duration * 1000.0));
    while (!wake.rang)
        juce::dispatchNextMessageOnSystemQueue(false);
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
    explicit AudioThread(juce::AudioProcessor& processorToPlay) : processor(processorToPlay)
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
        juce::AudioBuffer<float> buffer(processor.getTotalNumOutputChannels(), kBlockFrames);
        juce::MidiBuffer midi;
        const auto period = std::chrono::duration<double>(kBlockFrames / kHostRate);
        auto due = std::chrono::steady_clock::now();
        for (int block = 0; running.load(); ++block)
        {
            const int shift = (block / kChordBlocks) % 12;
            midi.clear();
            if (block % kChordBlocks == 0)
                for (const int note : kChordNotes)
                    midi.addEvent(
                        juce::MidiMessage::noteOn(1, note + shift, static_cast<juce::uint8>(kVelocity)), 0);
            if (block % kChordBlocks == kChordBlocks / 2)
                for (const int note : kChordNotes)
                    midi.addEvent(juce::MidiMessage::noteOff(1, note + shift), 0);
            buffer.clear();
            processor.processBlock(buffer, midi);
            cpuTime.store(seconds(CLOCK_THREAD_CPUTIME_ID));
            due += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
            std::this_thread::sleep_until(due);
        }
    }

    juce::AudioProcessor& processor;
    std::atomic<bool> running{true};
    std::atomic<double> cpuTime{0.0};
    std::thread thread;
};

// Shares of one core.
struct Phase
{
    double process = 0.0;
    double audio = 0.0;
    double message = 0.0;
    double timers = 0.0;
    // Wake-ups per second.
    double messageWakeUps = 0.0;
    double timerWakeUps = 0.0;

    // Beyond the audio thread.
    double beyondAudio() const { return process - audio; }

    Phase& operator+=(const Phase& other)
    {
        process += other.process / kRounds;
        audio += other.audio / kRounds;
        message += other.message / kRounds;
        timers += other.timers / kRounds;
        messageWakeUps += other.messageWakeUps / kRounds;
        timerWakeUps += other.timerWakeUps / kRounds;
        return *this;
    }
};

// Serves the message loop for `duration` and measures the threads meanwhile.
Phase measure(const AudioThread& audio, double duration)
{
    const double wallStart = seconds(CLOCK_MONOTONIC);
    const double processStart = seconds(CLOCK_PROCESS_CPUTIME_ID);
    const double audioStart = audio.cpu();
    const double messageStart = seconds(CLOCK_THREAD_CPUTIME_ID);
    const double timersStart = threadsCpu(kTimerThreadName);
    const double messageWakeUpsStart = messageThreadWakeUps();
    const double timerWakeUpsStart = threadsWakeUps(kTimerThreadName);
    serveMessages(duration);
    const double wall = seconds(CLOCK_MONOTONIC) - wallStart;
    return {(seconds(CLOCK_PROCESS_CPUTIME_ID) - processStart) / wall,
            (audio.cpu() - audioStart) / wall,
            (seconds(CLOCK_THREAD_CPUTIME_ID) - messageStart) / wall,
            (threadsCpu(kTimerThreadName) - timersStart) / wall,
            (messageThreadWakeUps() - messageWakeUpsStart) / wall,
            (threadsWakeUps(kTimerThreadName) - timerWakeUpsStart) / wall};
}

void report(benchmark::State& state, const std::string& prefix, const Phase& phase)
{
    state.counters[prefix + "process_pct"] = 100.0 * phase.process;
    state.counters[prefix + "audio_pct"] = 100.0 * phase.audio;
    state.counters[prefix + "message_pct"] = 100.0 * phase.message;
    state.counters[prefix + "timers_pct"] = 100.0 * phase.timers;
    state.counters[prefix + "message_wakeups_per_s"] = phase.messageWakeUps;
    state.counters[prefix + "timer_wakeups_per_s"] = phase.timerWakeUps;
}

// A component in an undecorated window at the screen's top left, which takes its size.
class OriginWindow : public juce::Component
{
public:
    explicit OriginWindow(std::unique_ptr<juce::Component> contentToShow) : content(std::move(contentToShow))
    {
        addAndMakeVisible(*content);
        setBounds(content->getBounds().withPosition(0, 0));
        addToDesktop(0);
        setVisible(true);
    }

    void childBoundsChanged(juce::Component*) override { setBounds(content->getBounds().withPosition(0, 0)); }

private:
    std::unique_ptr<juce::Component> content;
};

class Bench
{
public:
    bool prepare()
    {
        if (!writeInstrument(folder.file("Instruments/bench.zuq")) ||
            !plugintest::storePluginSetting(home.home().path(), plugintest::kSearchPathKey,
                                            folder.path() + "/Instruments"))
            return false;
        processor = std::make_unique<CKJX>();
        processor->setRateAndBufferSizeDetails(kHostRate, kBlockFrames);
        processor->prepareToPlay(kHostRate, kBlockFrames);
        const double limit = seconds(CLOCK_MONOTONIC) + kLoadWaitSeconds;
        while (processor->isLoading() && seconds(CLOCK_MONOTONIC) < limit)
            serveMessages(0.05);
        return !processor->isLoading() && processor->lastLoadSucceeded.load() &&
               processor->getLoadedInstrumentPath().isNotEmpty();
    }

    void run(benchmark::State& state)
    {
        const bool display = std::getenv("DISPLAY") != nullptr;
        AudioThread audio(*processor);
        Phase closed;
        Phase window;
        Phase open;
        for (auto _ : state)
        {
            for (int round = 0; round < kRounds; ++round)
            {
                serveMessages(kSettleSeconds);
                closed += measure(audio, kPhaseSeconds);
                if (!display)
                    continue;
                window += measureShowing(audio, std::make_unique<juce::Component>());
                open += measureShowing(audio,
                                       std::unique_ptr<juce::Component>(processor->createEditorIfNeeded()));
            }
        }
        report(state, "closed_", closed);
        if (!display)
            return;
        report(state, "window_", window);
        report(state, "open_", open);
        state.counters["editor_pct"] = 100.0 * (open.beyondAudio() - closed.beyondAudio());
        state.counters["editor_beyond_window_pct"] = 100.0 * (open.beyondAudio() - window.beyondAudio());
    }

    void finish() { processor.reset(); }

private:
    // Measures while `content` stands in its window; a bare component takes the default panel's size.
    Phase measureShowing(const AudioThread& audio, std::unique_ptr<juce::Component> content)
    {
        if (content->getWidth() == 0)
            content->setSize(kPanelWidth, kPanelHeight);
        auto shown = std::make_unique<OriginWindow>(std::move(content));
        serveMessages(kSettleSeconds);
        return measure(audio, kPhaseSeconds);
    }

    plugintest::ScopedTestHome home;
    testsupport::TempFolder folder;
    std::unique_ptr<CKJX> processor;
};

// Xlib's default handler ends the program on the error that a window's first request draws on
// an X server without a window manager (Xvfb); this program is the host here.
int nonFatalXError(Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    XInitThreads();
    XSetErrorHandler(nonFatalXError);
    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    Bench bench;
    if (!bench.prepare())
    {
        std::fputs("zuq_bench_editor: the instrument did not load\n", stderr);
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
    bench.finish();
    return 0;
}
