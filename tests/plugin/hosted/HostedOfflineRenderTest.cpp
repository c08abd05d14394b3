// Renders made offline, as a host exports a track: the host says it does not render in real
// time and asks for block after block as fast as the plug-in returns them. Streamed instruments
// then play what their memory twins play, the same on every run, and a render begun while an
// instrument loads plays its notes.

#include "HostedSupport.h"

#include "plugin/OfflineLoadWait.h"
#include "plugin/StandInWindowManager.h"
#include "support/WavWriter.h"
#include "support/ZuqWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace
{

using hostedtest::InstrumentHost;
using hostedtest::samePair;
using testhost::PluginFormat;

constexpr int kFileRate = 44100;
// Two tones of whole periods in the loop, so that it joins without a step.
constexpr int kToneFramesA = 200;
constexpr int kToneFramesB = 150;
constexpr std::uint64_t kSampleFrames = 2 * kFileRate;
constexpr std::uint64_t kLoopStart = 15000;
constexpr std::uint64_t kLoopEnd = 45000;
// Eight held notes around the root (60), from a fifth below to an octave above.
const std::vector<int> kChord{53, 55, 57, 60, 62, 64, 67, 72};
constexpr double kHeldSeconds = 2.5;
// Long enough for the releases to end: each render starts from silence.
constexpr double kRenderSeconds = 3.0;

std::vector<testhost::Note> chordFrom(double startSeconds)
{
    std::vector<testhost::Note> notes;
    for (const int key : kChord)
        notes.push_back({key, startSeconds, kHeldSeconds, 100});
    return notes;
}

float twoTone(std::uint64_t frame, int channel)
{
    constexpr double kTwoPi = 6.283185307179586;
    const auto f = static_cast<double>(frame);
    return static_cast<float>(0.3 * std::sin(kTwoPi * f / kToneFramesA) +
                              0.2 * std::sin(kTwoPi * f / kToneFramesB + channel));
}

struct StreamCase
{
    const char* name;
    const char* title; // short: a VST2 host sees 24 characters of a program's name
    std::int32_t streamBufferFrames;
    bool sixteenBit; // the halves, and the samples embedded
    int channels;
};

// The smallest stream buffer the records allow, and a larger one.
const StreamCase kStreamCases[] = {
    {"256 frames, 16-bit, stereo", "Small", 256, true, 2},
    {"4096 frames, float, mono", "Large", 4096, false, 1},
};

std::string titleOf(const StreamCase& c, bool streaming)
{
    return std::string(c.title) + (streaming ? " streamed" : " memory");
}

// One looped zone over every key, its sample embedded.
testsupport::ZuqInstrument twoToneInstrument(const StreamCase& c, bool streaming)
{
    std::vector<float> floats;
    std::vector<std::int16_t> shorts;
    for (std::uint64_t i = 0; i < kSampleFrames; ++i)
        for (int channel = 0; channel < c.channels; ++channel)
        {
            floats.push_back(twoTone(i, channel));
            shorts.push_back(static_cast<std::int16_t>(std::lround(32767.0f * floats.back())));
        }
    const auto sample = c.sixteenBit ? testsupport::sample16(c.channels, shorts, kFileRate)
                                     : testsupport::sampleFloat(c.channels, floats, kFileRate);
    auto zuq = testsupport::loopedSampleInstrument(titleOf(c, streaming), sample, kLoopStart, kLoopEnd);
    zuq.settings.streaming = streaming ? 1 : 0;
    zuq.settings.use16BitBuffers = c.sixteenBit ? 1 : 0;
    zuq.settings.streamBufferFrames = c.streamBufferFrames;
    return zuq;
}

// Every core of the machine spinning while it lives, as other tracks of an export keep them.
class BusyCores
{
public:
    BusyCores()
    {
        for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
            threads.emplace_back(
                [this]
                {
                    volatile std::uint64_t spins = 0;
                    while (busy.load(std::memory_order_relaxed))
                        spins = spins + 1;
                });
    }
    ~BusyCores()
    {
        busy.store(false);
        for (auto& thread : threads)
            thread.join();
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

private:
    std::atomic<bool> busy{true};
    std::vector<std::thread> threads;
};

// Blocks of the first output pair whose difference from the same block of `reference` holds
// more than `share` of the block's energy.
int differingBlocks(const juce::AudioBuffer<float>& audio, const juce::AudioBuffer<float>& reference,
                    int block, double share)
{
    int differing = 0;
    for (int start = 0; start < reference.getNumSamples(); start += block)
    {
        double energy = 0.0;
        double error = 0.0;
        for (int channel = 0; channel < 2; ++channel)
            for (int i = start; i < std::min(start + block, reference.getNumSamples()); ++i)
            {
                const double r = reference.getSample(channel, i);
                const double d = audio.getSample(channel, i) - r;
                energy += r * r;
                error += d * d;
            }
        differing += error > share * energy ? 1 : 0;
    }
    return differing;
}

class HostedOfflineRender : public InstrumentHost
{
protected:
    int programOf(const std::string& title) { return session.findProgram(title); }

    juce::AudioBuffer<float> renderOffline(const std::vector<testhost::Note>& notes,
                                           double seconds = kRenderSeconds)
    {
        session.setOffline(true);
        return session.render(notes, seconds);
    }
};

TEST_P(HostedOfflineRender, StreamedInstrumentsRenderTheSameEveryRunAndMatchTheirMemoryTwins)
{
    // The twins read the same frames at the same positions: no block of them differs by more
    // than -90 dB of its energy, while a half played before its refill came differs by the whole
    // block.
    constexpr double kRoundingShare = 1e-9;
    constexpr int kBlock = 512;
    for (const auto& c : kStreamCases)
        for (const bool streaming : {true, false})
            addInstrument(twoToneInstrument(c, streaming));
    storeSearchPath();
    open(session);

    for (const auto& c : kStreamCases)
    {
        SCOPED_TRACE(c.name);
        const auto notes = chordFrom(0.0);
        ASSERT_TRUE(selectInstrument(titleOf(c, false)));
        const auto memory = renderOffline(notes);
        ASSERT_GT(memory.getMagnitude(0, 0, memory.getNumSamples()), 0.1f);

        ASSERT_TRUE(selectInstrument(titleOf(c, true)));
        const auto first = renderOffline(notes);
        // The host plays in real time for a while, then renders offline again. (Its blocks carry
        // no notes: in real time, halves of a buffer this small would play before their refills
        // came, as the engine thread writes them.)
        session.setOffline(false);
        session.render({}, kRenderSeconds);
        const auto second = renderOffline(notes);
        juce::AudioBuffer<float> busy;
        {
            const BusyCores cores;
            busy = renderOffline(notes);
        }
        EXPECT_TRUE(samePair(first, second)) << "after a real-time render";
        EXPECT_TRUE(samePair(first, busy)) << "with every core busy";
        EXPECT_EQ(differingBlocks(first, memory, kBlock, kRoundingShare), 0);
    }
}

TEST_P(HostedOfflineRender, ARenderBegunWhileAProgramChangeLoadsPlaysItsNotes)
{
    // The instrument takes a while to load: many zones each hold the whole of a four-second
    // sample in memory.
    constexpr int kSlowZones = 200;
    constexpr std::uint64_t kSlowFrames = 4 * kFileRate;
    testsupport::WavSpec wav;
    wav.channels = 2;
    wav.frames = kSlowFrames;
    wav.generator = [](std::uint64_t frame, int channel)
    { return static_cast<std::int32_t>(std::lround(32767.0f * twoTone(frame, channel))); };
    ASSERT_TRUE(testsupport::writeWav(folder.file("Instruments/Samples/two tones.wav"), wav));
    testsupport::ZuqInstrument slow;
    slow.title = "Slow";
    slow.settings.streaming = 0;
    testsupport::ZuqGroup group;
    group.name = "Tones";
    group.settings.active = 1;
    for (int z = 0; z < kSlowZones; ++z)
    {
        testsupport::ZuqZone zone;
        zone.sampleName = "Samples/two tones.wav";
        zone.settings = testsupport::zoneSettingsFor(kSlowFrames);
        // One zone for each key of the chord, the others beyond it.
        zone.settings.keyLow = zone.settings.keyHigh = z < static_cast<int>(kChord.size()) ? kChord[z] : 0;
        zone.settings.velocityLow = z < static_cast<int>(kChord.size()) ? 0 : 127;
        group.zones.push_back(zone);
    }
    slow.groups = {group};
    addInstrument(slow);
    auto quick = twoToneInstrument(kStreamCases[0], false);
    quick.title = "Quick";
    addInstrument(quick);
    storeSearchPath();
    open(session);
    const juce::String slowPath = juce::String(folder.path()) + "/Instruments/Slow.zuq";

    const auto notes = chordFrom(0.05);
    ASSERT_TRUE(selectInstrument("Slow"));
    const auto afterLoad = renderOffline(notes);
    ASSERT_GT(afterLoad.getMagnitude(0, 0, afterLoad.getNumSamples()), 0.1f);

    for (int run = 0; run < 3; ++run)
    {
        SCOPED_TRACE(run);
        ASSERT_TRUE(selectInstrument("Quick"));
        ASSERT_TRUE(session.requestProgram(programOf("Slow"), kWaitLimitMs));
        ASSERT_NE(testhost::instrumentPathOf(session.savePluginState()), slowPath)
            << "the load ended before the render began";
        const auto duringLoad = renderOffline(notes);
        EXPECT_TRUE(samePair(duringLoad, afterLoad));
        ASSERT_TRUE(session.waitUntilReady(kWaitLimitMs));
    }
}

// Opens a chooser on the display: runs apart from the tests that grab the screen.
using HostedOfflineRenderOnTheDisplay = HostedOfflineRender;

TEST_P(HostedOfflineRenderOnTheDisplay, AnOfflineBlockReturnsWithinTheLimitWhileALoadWaitsForTheUser)
{
    // The instrument names a sample found nowhere: the plug-in asks the user for its folder in a
    // chooser, and the load waits for an answer that never comes. The first block rendered
    // offline waits for the load as long as the limit allows, then renders what a host hears
    // while processing is suspended; the blocks after it no longer wait for that load.
    const auto limit = std::chrono::milliseconds(kOfflineLoadWaitMs);
    constexpr auto kSlack = std::chrono::seconds(15);
    constexpr auto kNoWait = std::chrono::seconds(5);
    StandInWindowManager manager; // before the plug-in first connects, so that it finds the atoms
    ASSERT_TRUE(manager.isConnected() && manager.manage());
    addInstrument("a.zuq", levelled("Ay", 0.2f));
    auto lost = levelled("Bee", 0.2f);
    lost.missingSample = "lost";
    const juce::String lostPath = addInstrument("b.zuq", lost);
    storeSearchPath();
    open(session);
    ASSERT_TRUE(session.requestProgram(programOf("Bee"), kWaitLimitMs));

    using Clock = std::chrono::steady_clock;
    const auto began = Clock::now();
    const auto first = renderOffline(chordFrom(0.0), static_cast<double>(kBlockSize) / kSampleRate);
    const auto waited = Clock::now() - began;
    const auto after = renderOffline(chordFrom(0.0), 1.0);
    const auto rest = Clock::now() - began - waited;
    EXPECT_GE(waited, limit - std::chrono::seconds(1));
    EXPECT_LT(waited, limit + kSlack);
    EXPECT_LT(rest, kNoWait);
    EXPECT_EQ(first.getMagnitude(0, first.getNumSamples()), 0.0f);
    EXPECT_EQ(after.getMagnitude(0, after.getNumSamples()), 0.0f);
    EXPECT_NE(testhost::instrumentPathOf(session.savePluginState()), lostPath) << "the load ended";
}

INSTANTIATE_TEST_SUITE_P(Formats, HostedOfflineRender,
                         ::testing::Values(PluginFormat::vst3, PluginFormat::vst), hostedtest::formatName);
INSTANTIATE_TEST_SUITE_P(Formats, HostedOfflineRenderOnTheDisplay,
                         ::testing::Values(PluginFormat::vst3, PluginFormat::vst), hostedtest::formatName);

} // namespace
