// What the open editor costs while the plug-in plays, on the built-in layout and on crowded
// layouts at the bounds that the layout check and the panel allow. The plug-in's own code (the
// processor and its editor, with the JUCE build they run on inside a host) is linked into this
// program; one instrument per layout is loaded in turn, and chords are played in real time on an
// audio thread (blocks of 512 frames at 48 kHz into every output, each rendered when its time
// comes, as a sound card asks for them). The message thread serves the message loop
// throughout, waiting for messages as a host's does. The editor stands in a window of its own
// at the screen's top left, as the plug-in's window stands in a host's.
//
// Each layout is one benchmark. Each of its repetitions measures, kRounds times over,
// kPhaseSeconds each: the editor closed; for the built-in layout, in its place a bare window of
// the framework of the same size (the reference: what any window of this JUCE build costs, its
// display-refresh timer above all); the editor open while chords play; and the editor open
// and idle, once the chords have ended and the meters have come to rest. It reports CPU time as
// a share of one core: of the whole process, of the audio thread, of the message thread and of
// the framework's timer thread, and how often a second those two threads are woken. The
// editor's cost is what the process spends beyond the audio thread with the editor open, less
// the same with it closed: its meters, keyboards and painting, the framework's window behind
// them, and the link that hands the audio thread's echoes to it; for the built-in layout the
// part of it beyond the bare window is given apart. Opening is timed from the editor's creation
// until its window has painted once, closing until the editor and its window are gone: the
// host's message thread does nothing else meanwhile. The longest of the rounds is given; the
// first editor of the process opens before the measures. The X server's drawing runs in a
// process of its own and is not counted.
//
// Crowded layouts spread their widgets over the built-in panel's area, overlapping: keyboards,
// meters (bar and needle in equal numbers, each naming an output channel, so that they move
// with the notes), combo boxes, each at its bound; the total of widgets at its bound in the
// kinds that have no bound of their own; combo boxes as large as the panel covering as many
// pixels as the panel allows, under a meter as large as the panel; and one layout at every
// count bound at once.
//
// Needs an X display; run it under xvfb-run. Without one only the closed phases are measured.

#include "editor/CPlayerGUI.h"
#include "editor/LayoutTextCheck.h"
#include "plugin/CKJX.h"
#include "plugin/PluginSettingsFile.h"
#include "plugin/ScopedTestHome.h"
#include "support/CrowdedLayouts.h"
#include "support/MessageLoop.h"
#include "support/TempFolder.h"
#include "support/ZuqWriter.h"

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double kHostRate = 48000.0;
constexpr int kBlockFrames = 512;
constexpr double kPhaseSeconds = 4.0;
constexpr int kRounds = 3;
constexpr double kSettleSeconds = 1.0; // after the editor opens or closes, before measuring
// After the last chord, before the idle phase: the chord ends and the meters fall to rest.
constexpr double kRestSeconds = 2.5;
constexpr int kSampleRate = 44100;
constexpr int kSampleFrames = 2 * kSampleRate;
constexpr double kSampleLevel = 8000.0;
constexpr double kSampleHz = 220.0;
constexpr double kLoadWaitSeconds = 60.0;
// Longest wait for an opened editor's first paint.
constexpr double kPaintWaitSeconds = 30.0;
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

// The layouts measured: none of its own (the built-in panel), or a crowd of widgets.
struct LayoutCase
{
    const char* name;
    std::string layoutXml;
};

// The kinds without a bound of their own, in equal numbers, `total` in all.
std::vector<testsupport::WidgetCount> plainWidgets(int total)
{
    const char* const kinds[] = {"Label", "knob", "Button", "fader"};
    constexpr int kKinds = 4;
    std::vector<testsupport::WidgetCount> widgets;
    for (int i = 0; i < kKinds; ++i)
        widgets.emplace_back(kinds[i], total / kKinds + (i < total % kKinds ? 1 : 0));
    return widgets;
}

// Combo boxes covering the panel up to the bound of covered pixels, under a meter as large as
// the panel that moves with the first output: every one of them paints again as it moves.
std::string coveredUnderAMeter()
{
    const int panel = testsupport::kCrowdedPanelWidth * testsupport::kCrowdedPanelHeight;
    auto text = testsupport::coveredLayout(CPlayerGUI::kMaxCoveredPixels - panel);
    const std::string end = "</Player>";
    text.insert(text.size() - end.size(), "<meter x='0' y='0' width='" +
                                              std::to_string(testsupport::kCrowdedPanelWidth) + "' height='" +
                                              std::to_string(testsupport::kCrowdedPanelHeight) + "' 2='1'/>");
    return text;
}

std::vector<LayoutCase> layoutCases()
{
    const int halfMeters = layout::kMaxMeters / 2;
    const std::vector<testsupport::WidgetCount> meters = {{"meter", layout::kMaxMeters - halfMeters},
                                                          {"vu", halfMeters}};
    auto everyBound = meters;
    everyBound.emplace_back("keyboard", layout::kMaxKeyboards);
    everyBound.emplace_back("Combo", layout::kMaxComboBoxes);
    const auto rest = plainWidgets(layout::kMaxWidgets - layout::kMaxKeyboards - layout::kMaxMeters -
                                   layout::kMaxComboBoxes);
    everyBound.insert(everyBound.end(), rest.begin(), rest.end());
    using testsupport::crowdedLayout;
    return {
        {"BuiltIn", {}},
        {"Keyboards", crowdedLayout({{"keyboard", layout::kMaxKeyboards}})},
        {"Meters", crowdedLayout(meters)},
        {"ComboBoxes", crowdedLayout({{"Combo", layout::kMaxComboBoxes}})},
        {"Widgets", crowdedLayout(plainWidgets(layout::kMaxWidgets))},
        {"CoveredPixels", coveredUnderAMeter()},
        {"EveryBound", crowdedLayout(everyBound)},
    };
}

// One instrument of one looped sine zone, with the layout given (none: the built-in panel).
bool writeInstrument(const std::string& path, const std::string& layoutXml)
{
    std::vector<std::int16_t> frames(kSampleFrames);
    for (int i = 0; i < kSampleFrames; ++i)
        frames[static_cast<size_t>(i)] =
            static_cast<std::int16_t>(kSampleLevel * std::sin(2.0 * M_PI * kSampleHz * i / kSampleRate));
    testsupport::ZuqInstrument zuq;
    zuq.embedded = true;
    zuq.title = "Editor Bench";
    zuq.layoutXml = layoutXml;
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
    // Chords start, or no longer start (the one sounding still ends at its time).
    void playNotes(bool play) { notes.store(play); }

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
            if (block % kChordBlocks == 0 && notes.load())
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
    std::atomic<bool> notes{true};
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

// A component in an undecorated window at the screen's top left, which takes its size. It
// notes when it has painted, its content included.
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
    void paintOverChildren(juce::Graphics&) override { painted = true; }

    bool hasPainted() const noexcept { return painted; }

private:
    std::unique_ptr<juce::Component> content;
    bool painted = false;
};

// Milliseconds of wall time, per round.
struct Timings
{
    double openMs = 0.0;
    double closeMs = 0.0;
};

class Bench
{
public:
    bool prepare()
    {
        const auto cases = layoutCases();
        for (size_t i = 0; i < cases.size(); ++i)
        {
            // Numbered, so that the program list keeps the cases' order.
            const auto path =
                folder.file("Instruments/" + std::to_string(10 + i) + " " + cases[i].name + ".zuq");
            if (!writeInstrument(path, cases[i].layoutXml))
                return false;
            paths.add(juce::String(path));
        }
        if (!plugintest::storePluginSetting(home.home().path(), plugintest::kSearchPathKey,
                                            folder.path() + "/Instruments"))
            return false;
        processor = std::make_unique<CKJX>();
        processor->setRateAndBufferSizeDetails(kHostRate, kBlockFrames);
        processor->prepareToPlay(kHostRate, kBlockFrames);
        if (!waitForLoad(0))
            return false;
        // What the first editor of a process sets up once (fonts, the window system) is no
        // part of any layout's opening.
        if (std::getenv("DISPLAY") != nullptr)
            openUntilPainted();
        return true;
    }

    void run(benchmark::State& state, int caseIndex)
    {
        if (!waitForLoad(caseIndex))
        {
            state.SkipWithError("the instrument did not load");
            return;
        }
        const bool display = std::getenv("DISPLAY") != nullptr;
        const bool builtIn = caseIndex == 0;
        AudioThread audio(*processor);
        Phase closed;
        Phase window;
        Phase open;
        Phase idle;
        Timings timings;
        for (auto _ : state)
        {
            for (int round = 0; round < kRounds; ++round)
            {
                serveMessages(kSettleSeconds);
                closed += measure(audio, kPhaseSeconds);
                if (!display)
                    continue;
                if (builtIn)
                    window += measureShowing(audio, std::make_unique<juce::Component>());
                measureEditor(audio, open, idle, timings);
            }
        }
        report(state, "closed_", closed);
        if (!display)
            return;
        report(state, "open_", open);
        report(state, "idle_", idle);
        state.counters["open_ms"] = timings.openMs;
        state.counters["close_ms"] = timings.closeMs;
        state.counters["editor_pct"] = 100.0 * (open.beyondAudio() - closed.beyondAudio());
        state.counters["editor_idle_pct"] = 100.0 * (idle.beyondAudio() - closed.beyondAudio());
        if (!builtIn)
            return;
        report(state, "window_", window);
        state.counters["editor_beyond_window_pct"] = 100.0 * (open.beyondAudio() - window.beyondAudio());
    }

    void finish() { processor.reset(); }

private:
    // Selects the case's instrument, as a host's program change does, and waits for its load.
    bool waitForLoad(int caseIndex)
    {
        if (processor->getCurrentProgram() != caseIndex)
            processor->setCurrentProgram(caseIndex);
        const double limit = seconds(CLOCK_MONOTONIC) + kLoadWaitSeconds;
        while ((processor->isLoading() || processor->getLoadedInstrumentPath() != paths[caseIndex]) &&
               seconds(CLOCK_MONOTONIC) < limit)
            serveMessages(0.05);
        return !processor->isLoading() && processor->lastLoadSucceeded.load() &&
               processor->getLoadedInstrumentPath() == paths[caseIndex];
    }

    // Measures while `content` stands in its window; a bare component takes the default panel's size.
    Phase measureShowing(const AudioThread& audio, std::unique_ptr<juce::Component> content)
    {
        if (content->getWidth() == 0)
            content->setSize(kPanelWidth, kPanelHeight);
        auto shown = std::make_unique<OriginWindow>(std::move(content));
        serveMessages(kSettleSeconds);
        return measure(audio, kPhaseSeconds);
    }

    // The editor in its window, once the window has painted (or the wait for it has ended).
    std::unique_ptr<OriginWindow> openUntilPainted()
    {
        auto shown = std::make_unique<OriginWindow>(
            std::unique_ptr<juce::Component>(processor->createEditorIfNeeded()));
        const double limit = seconds(CLOCK_MONOTONIC) + kPaintWaitSeconds;
        while (!shown->hasPainted() && seconds(CLOCK_MONOTONIC) < limit)
            juce::dispatchNextMessageOnSystemQueue(false);
        return shown;
    }

    // Opens the editor until it has painted, measures while it is open, first while notes play,
    // then once they have ended and the meters have come to rest, and closes it. The timings
    // are the longest of all rounds.
    void measureEditor(AudioThread& audio, Phase& open, Phase& idle, Timings& timings)
    {
        const double opening = seconds(CLOCK_MONOTONIC);
        auto shown = openUntilPainted();
        timings.openMs = std::max(timings.openMs, 1000.0 * (seconds(CLOCK_MONOTONIC) - opening));
        serveMessages(kSettleSeconds);
        open += measure(audio, kPhaseSeconds);
        audio.playNotes(false);
        serveMessages(kRestSeconds);
        idle += measure(audio, kPhaseSeconds);
        audio.playNotes(true);
        const double closing = seconds(CLOCK_MONOTONIC);
        shown.reset();
        timings.closeMs = std::max(timings.closeMs, 1000.0 * (seconds(CLOCK_MONOTONIC) - closing));
    }

    plugintest::ScopedTestHome home;
    testsupport::TempFolder folder;
    juce::StringArray paths;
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
    const auto cases = layoutCases();
    for (size_t i = 0; i < cases.size(); ++i)
        benchmark::RegisterBenchmark((std::string("EditorOpenWhileNotesPlay/") + cases[i].name).c_str(),
                                     [&bench, i](benchmark::State& state)
                                     { bench.run(state, static_cast<int>(i)); })
            ->Iterations(1)
            ->Unit(benchmark::kSecond)
            ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench.finish();
    return 0;
}
