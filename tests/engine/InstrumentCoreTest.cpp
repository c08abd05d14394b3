/*
 * Tests the core of MInstrument: the default instrument, clearing, the derived gain, pan and
 * master-filter values, how voices are routed to output pairs, suspension, parameter ramps, LFO
 * targets, and setting changes and parameter sets coming from other threads. Most tests put a
 * FixedVoice straight into the engine's voice slots through MInstrumentTestAccess and render
 * Blocks, so the output shows only the master path. Derived parameters are published by
 * updateParameters or setSampleRate and taken up by the next rendered block, which is why adopt
 * renders a single sample. Tests that install voices clear the slots before those voices go out of
 * scope.
 */
#include "support/MInstrumentTestAccess.h"

#include "engine/MEngineThread.h"
#include "engine/MGroup.h"
#include "engine/MInstrument.h"
#include "engine/MLFO.h"
#include "engine/MRecordEnums.h"
#include "engine/MTables.h"
#include "engine/MVoice.h"
#include "engine/MZone.h"
#include "resources/DefaultLayout.h"
#include "support/FakeDelegate.h"
#include "support/HeldElsewhere.h"
#include "support/TempFolder.h"
#include "support/WavWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using Access = MInstrumentTestAccess;
using testsupport::FakeDelegate;
using testsupport::HeldElsewhere;

namespace
{
// A voice that sounds a fixed frame for ever, optionally running a hook inside each frame.
class FixedVoice : public MVoice
{
public:
    // Sets the base-class zone, so routing reads the zone's group; a null zone exercises the
    // fallback.
    FixedVoice(float leftValue, float rightValue, MZone* playedZone = nullptr)
        : left(leftValue), right(rightValue)
    {
        zone = playedZone;
    }

    // Always active, so the render keeps reading it every block.
    bool isActive() const noexcept override { return true; }

    // The hook runs before the frame is written, so a test can stall the render partway through a
    // block; the counter is atomic because other threads read it.
    int renderRun(const MVoiceRun& run, int first, float* outLeft, float* outRight) override
    {
        for (int k = first; k < run.frames; ++k)
        {
            frames.fetch_add(1);
            if (onFrame)
                onFrame();
            outLeft[k] = left;
            outRight[k] = right;
        }
        return run.frames;
    }

    float left;
    float right;
    std::atomic<int> frames{0};
    std::function<void()> onFrame;
};

// Output channels of one block.
struct Block
{
    // Every sample starts at 99, a value no test expects, so each expected value, silence
    // included, shows the render wrote that sample.
    Block(int numChannels, int numSamples)
        : samples(numSamples), data(static_cast<size_t>(numChannels), std::vector<float>(numSamples, 99.0f))
    {
        for (auto& channel : data)
            pointers.push_back(channel.data());
    }

    void render(MInstrument& engine)
    {
        engine.renderBlock(pointers.data(), static_cast<int>(pointers.size()), samples);
    }

    float at(int channel, int sample) const
    {
        return data[static_cast<size_t>(channel)][static_cast<size_t>(sample)];
    }

    bool isSilent(int channel) const
    {
        for (const float v : data[static_cast<size_t>(channel)])
            if (v != 0.0f)
                return false;
        return true;
    }

    int samples;
    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
};

// Renders one sample so that the newest published parameters are adopted.
void adopt(MInstrument& engine)
{
    // One stereo sample is the smallest block; its output is thrown away.
    Block block(2, 1);
    block.render(engine);
}

// A zone with no sample on a group whose output pair is the given one.
struct RoutedZone
{
    // The path names no file, so the zone has no sample. The group is declared before the zone, so
    // it is built first and destroyed after the zone that points to it.
    RoutedZone(MInstrument& engine, int outputPair) : zone(&engine, "/nonexistent/missing.wav", nullptr, 0)
    {
        group.settings.output = outputPair;
        zone.setGroup(&group);
    }

    MGroup group;
    MZone zone;
};

// Counts only parametersChanged, so a test can see how many updates were reported.
class CountingDelegate : public ZUQDelegate
{
public:
    bool loadingProgress(float, const std::string&, const std::string&) override { return true; }
    bool reservedQuery() override { return true; }
    void groupsChanged() override {}
    void locateMissingSample(const std::string&, char*) override {}
    void parametersChanged() override { ++parameterReports; }
    void reservedNotification() override {}

    int parameterReports = 0;
};
} // namespace

TEST(InstrumentObject, StartsWithTheDefaultInstrument)
{
    MInstrument engine;
    ASSERT_EQ(engine.getNumGroups(), 1);
    EXPECT_EQ(engine.getGroup(0)->name, "Default Group");
    EXPECT_TRUE(engine.isGroupActive(engine.getGroup(0)));
    EXPECT_EQ(engine.getCurrentGroup(), engine.getGroup(0));
    EXPECT_EQ(engine.title, "Untitled");
    EXPECT_EQ(engine.vendor, "Vennadrix");
    EXPECT_EQ(engine.layoutXml, kDefaultLayoutXml);
    EXPECT_EQ(engine.getSampleRate(), 44100.0f);
    EXPECT_EQ(engine.getPitchBendRatio(), 1.0f);
    EXPECT_FALSE(engine.isSuspended());
}

// clear drops the groups, the current group, the image, info and string list, but keeps the title
// and settings; createDefault restores both and builds one group again.
TEST(InstrumentObject, ClearKeepsSettingsAndTextsAndCreateDefaultRestores)
{
    MInstrument engine;
    engine.title = "Piano";
    engine.image = {1, 2, 3};
    engine.info = "about";
    engine.stringList = {"a"};
    engine.settings.masterVolume = -12.0f;

    engine.clear();
    EXPECT_EQ(engine.getNumGroups(), 0);
    EXPECT_EQ(engine.getCurrentGroup(), nullptr);
    EXPECT_TRUE(engine.image.empty());
    EXPECT_TRUE(engine.info.empty());
    EXPECT_TRUE(engine.stringList.empty());
    EXPECT_EQ(engine.title, "Piano");
    EXPECT_EQ(engine.settings.masterVolume, -12.0f);

    engine.createDefault();
    ASSERT_EQ(engine.getNumGroups(), 1);
    EXPECT_EQ(engine.getCurrentGroup(), engine.getGroup(0));
    EXPECT_EQ(engine.title, "Untitled");
    EXPECT_EQ(engine.settings.masterVolume, 0.0f);
}

TEST(InstrumentParameters, GainTargetAndPanLaw)
{
    struct Row
    {
        float volumeDb, pan;
        float gainTarget, left, right;
    };
    // The gain target is 10^(dB/20) down to a floor between -121 and -110 dB, below which it is
    // exactly 0; for example -110 gives 10^-5.5. The pan law leaves the near side at 1 and scales
    // the far side by 1 - |pan|: pan 0.25 gives left 0.75, pan -1 gives right 0, and pan 1.5 gives
    // left 1 - 1.5 = -0.5, folded to 0.5.
    const Row rows[] = {
        {0.0f, 0.0f, 1.0f, 1.0f, 1.0f},
        {-130.0f, 0.0f, 0.0f, 1.0f, 1.0f}, // below the floor: exactly silent
        {-121.0f, 0.0f, 0.0f, 1.0f, 1.0f},
        {-110.0f, 0.0f, std::pow(10.0f, -5.5f), 1.0f, 1.0f},
        {6.0f, -1.0f, std::pow(10.0f, 0.3f), 1.0f, 0.0f},
        {0.0f, -0.25f, 1.0f, 1.0f, 0.75f},
        {0.0f, 0.25f, 1.0f, 0.75f, 1.0f},
        {0.0f, 1.0f, 1.0f, 0.0f, 1.0f},
        {0.0f, 1.5f, 1.0f, 0.5f, 1.0f}, // beyond the range the law folds back
    };
    MInstrument engine;
    for (const auto& row : rows)
    {
        engine.settings.masterVolume = row.volumeDb;
        engine.settings.masterPan = row.pan;
        engine.updateParameters();
        adopt(engine);
        EXPECT_FLOAT_EQ(Access::outputGainTarget(engine), row.gainTarget) << row.volumeDb;
        EXPECT_FLOAT_EQ(Access::panGainLeft(engine), row.left) << row.pan;
        EXPECT_FLOAT_EQ(Access::panGainRight(engine), row.right) << row.pan;
    }
    // Exact equality confirms the floor yields true zero, not a tiny gain.
    engine.settings.masterVolume = -130.0f;
    engine.updateParameters();
    adopt(engine);
    EXPECT_EQ(Access::outputGainTarget(engine), 0.0f);
}

TEST(InstrumentParameters, ReportsEveryUpdateToTheDelegate)
{
    MInstrument engine;
    CountingDelegate delegate;
    engine.setDelegate(&delegate);
    // updateParameters and setSampleRate each report once.
    engine.updateParameters();
    engine.setSampleRate(48000.0f);
    EXPECT_EQ(delegate.parameterReports, 2);
}

TEST(InstrumentFilter, CutoffMapsToWholeHertzBelowNyquist)
{
    struct Row
    {
        float cutoff, sampleRate, designedHz;
    };
    // The cutoff maps to 20 + cutoff × 19980 Hz, capped at 0.45 of the sample rate. For example
    // 0.5 gives 10010 Hz, under 0.45 × 44100 = 19845; cutoff 1 at 44100 is capped to 19845, and at
    // 22050 both 1 and 0.5 exceed 9922.5, so both are capped there.
    const Row rows[] = {
        {0.0f, 44100.0f, 20.0f},    {0.5f, 44100.0f, 10010.0f}, {1.0f, 48000.0f, 20000.0f},
        {1.0f, 44100.0f, 19845.0f}, {1.0f, 32000.0f, 14400.0f}, {1.0f, 22050.0f, 9922.5f},
        {0.5f, 22050.0f, 9922.5f},  {0.25f, 48000.0f, 5015.0f},
    };
    MInstrument engine;
    engine.settings.filterType = toInt(MFilterType::lowPass);
    for (const auto& row : rows)
    {
        engine.settings.filterCutoff = row.cutoff;
        engine.setSampleRate(row.sampleRate);
        adopt(engine);
        MBiquadRecord expected{};
        ASSERT_TRUE(designFilter(expected, kFilterLowPass, row.designedHz, row.sampleRate, 1.0f, 0.0f));
        for (int channel = 0; channel < 2; ++channel)
        {
            const auto& actual = Access::masterFilter(engine, channel);
            EXPECT_FLOAT_EQ(actual.b0, expected.b0) << row.cutoff << " at " << row.sampleRate;
            EXPECT_FLOAT_EQ(actual.a1, expected.a1) << row.cutoff << " at " << row.sampleRate;
            EXPECT_FLOAT_EQ(actual.a2, expected.a2) << row.cutoff << " at " << row.sampleRate;
        }
    }
}

TEST(InstrumentFilter, TypesSelectTheDesignOrLeaveTheFilterOff)
{
    struct Row
    {
        int filterType;
        bool on;
        int designType;
    };
    const Row rows[] = {
        {1, true, kFilterLowPass},
        {2, true, kFilterHighPass},
        {3, true, kFilterBandPassSkirt},
        {9, true, kFilterHighShelf},
        {0, false, 0},
        {10, false, 0},
        {-1, false, 0},
    };
    MInstrument engine;
    engine.settings.filterCutoff = 0.1f;
    // trunc(0.1 × 19980 + 20) = 2018 Hz at the default 44100 rate.
    const float cutoffHz = std::trunc(0.1f * 19980.0f + 20.0f);
    for (const auto& row : rows)
    {
        engine.settings.filterType = row.filterType;
        engine.updateParameters();
        adopt(engine);
        EXPECT_EQ(Access::isMasterFilterOn(engine), row.on) << row.filterType;
        if (!row.on)
            continue;
        MBiquadRecord expected{};
        designFilter(expected, row.designType, cutoffHz, 44100.0f, 1.0f, 0.0f);
        EXPECT_FLOAT_EQ(Access::masterFilter(engine, 0).b0, expected.b0) << row.filterType;
        EXPECT_FLOAT_EQ(Access::masterFilter(engine, 1).b1, expected.b1) << row.filterType;
    }
}

// Before any block mayHaveSound cannot rule out sound on pair 5; after a suspended block every
// pair is known silent and the voice is not rendered at all.
TEST(InstrumentRender, SuspendedBlockIsSilentAndRendersNothing)
{
    FixedVoice voice(0.5f, 0.5f);
    MInstrument engine;
    Access::voiceSlots(engine) = {&voice};

    // Before any block nothing is known of the output; after a suspended one, all is silent.
    EXPECT_TRUE(engine.mayHaveSound(5));
    engine.setSuspended(true);
    Block block(2, 32);
    block.render(engine);
    EXPECT_TRUE(block.isSilent(0));
    EXPECT_TRUE(block.isSilent(1));
    EXPECT_EQ(voice.frames.load(), 0);
    EXPECT_FALSE(engine.mayHaveSound(0));

    engine.setSuspended(false);
    // Once resumed, all 32 frames render, and at default gain and centre pan the voice's 0.5
    // reaches the output unchanged.
    block.render(engine);
    EXPECT_EQ(block.at(0, 31), 0.5f);
    EXPECT_EQ(voice.frames.load(), 32);
}

TEST(InstrumentRender, SetSuspendedWaitsForTheBlockInProgress)
{
    constexpr int kSamples = 16;
    FixedVoice voice(0.5f, 0.5f);
    MInstrument engine;
    Access::voiceSlots(engine) = {&voice};

    std::atomic<bool> entered{false};
    std::atomic<bool> gateOpen{false};
    // Only the first frame blocks: it flags entry and spins until the gate opens, holding the
    // audio thread inside renderBlock.
    voice.onFrame = [&]
    {
        if (!entered.exchange(true))
            while (!gateOpen.load())
                std::this_thread::yield();
    };
    std::thread audio(
        [&]
        {
            Block block(2, kSamples);
            block.render(engine);
        });
    while (!entered.load())
        std::this_thread::yield();

    std::atomic<bool> suspending{false};
    int framesWhenSuspended = -1;
    // The loader flags just before calling setSuspended; the main thread then opens the gate,
    // letting the block finish.
    std::thread loader(
        [&]
        {
            suspending.store(true);
            engine.setSuspended(true);
            framesWhenSuspended = voice.frames.load();
        });
    while (!suspending.load())
        std::this_thread::yield();
    gateOpen.store(true);
    loader.join();
    audio.join();

    // All 16 frames were rendered by the time setSuspended returned, so it waited for the whole
    // block in progress.
    EXPECT_EQ(framesWhenSuspended, kSamples);
    Block after(2, kSamples);
    after.render(engine);
    EXPECT_TRUE(after.isSilent(0));
    EXPECT_EQ(voice.frames.load(), kSamples);
}

TEST(InstrumentRender, VoicesReachTheirGroupsPairOrThePairThatExists)
{
    struct Row
    {
        int numChannels;
        int outputPair; // -2: the voice has no zone; -3: its zone has no group
        int expectedLeftChannel;
    };
    // Pair p maps to channels 2p and 2p+1 when both exist; otherwise, and for a negative pair, a
    // voice with no zone, or a zone with no group, output goes to pair 0. With 3 channels pair 1
    // would need channel 3, so it falls back to 0; with 32 channels pair 15 reaches channels 30–31
    // and pair 16 falls back.
    const Row rows[] = {
        {4, 0, 0},       {4, 1, 2},    {4, 3, 0},   {4, -1, 0},
        {4, 1000000, 0}, {4, -2, 0},   {4, -3, 0},  {3, 1, 0}, // odd count: the lone last channel is no pair
        {5, 1, 2},       {32, 15, 30}, {32, 16, 0},
    };
    for (const auto& row : rows)
    {
        MInstrument engine;
        RoutedZone routed(engine, row.outputPair);
        if (row.outputPair == -3)
            routed.zone.setGroup(nullptr);
        FixedVoice voice(0.25f, -0.125f, row.outputPair == -2 ? nullptr : &routed.zone);
        Access::voiceSlots(engine) = {&voice};

        Block block(row.numChannels, 4);
        block.render(engine);
        for (int c = 0; c < row.numChannels; ++c)
        {
            const float expected = c == row.expectedLeftChannel       ? 0.25f
                                   : c == row.expectedLeftChannel + 1 ? -0.125f
                                                                      : 0.0f;
            EXPECT_EQ(block.at(c, 3), expected)
                << "pair " << row.outputPair << ", channel " << c << " of " << row.numChannels;
        }
        // Silent pairs are known, so that nothing is clipped or metered there: all but the voice's
        // and the first, which the master section fills too.
        for (int pair = -1; pair < 40; ++pair)
            EXPECT_EQ(engine.mayHaveSound(pair), pair == 0 || pair == row.expectedLeftChannel / 2)
                << "pair " << pair << " of a voice on " << row.outputPair;
        // The voice is destroyed before the engine, so the slots are emptied first.
        Access::voiceSlots(engine).clear();
    }
}

TEST(InstrumentRender, ClippingOnEveryPairFilterOnlyOnTheFirst)
{
    MInstrument engine;
    RoutedZone first(engine, 0);
    RoutedZone second(engine, 1);
    FixedVoice loud0(3.0f, -3.0f, &first.zone);
    FixedVoice loud1(3.0f, -3.0f, &second.zone);
    FixedVoice quiet0(-2.75f, 3.25f, &first.zone);
    FixedVoice quiet1(-2.75f, 3.25f, &second.zone);

    Access::voiceSlots(engine) = {&loud0, &loud1};
    Block clipped(4, 8);
    clipped.render(engine);
    // With default settings both pairs clip to ±1.
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(clipped.at(c, 7), c % 2 == 0 ? 1.0f : -1.0f) << c;

    Access::voiceSlots(engine) = {&quiet0, &quiet1};
    // Clipping off and a 20 Hz low-pass on the master show which pairs each stage reaches: only
    // the first pair is filtered.
    engine.settings.clipOutput = 0;
    engine.settings.filterType = toInt(MFilterType::lowPass);
    engine.settings.filterCutoff = 0.0f;
    engine.updateParameters();
    Block filtered(4, 8);
    filtered.render(engine);
    EXPECT_NEAR(filtered.at(0, 0), 0.0f, 0.01f); // 20 Hz low-pass: the step barely starts
    EXPECT_NEAR(filtered.at(1, 0), 0.0f, 0.01f);
    EXPECT_EQ(filtered.at(2, 0), -2.75f); // pair 1: neither filtered nor clipped
    EXPECT_EQ(filtered.at(3, 0), 3.25f);
    Access::voiceSlots(engine).clear();
}

TEST(InstrumentRender, SlotsBeyondThePoolAreNeverRead)
{
    FixedVoice voice(0.5f, 0.5f);
    MInstrument engine;
    Access::voiceSlots(engine) = {&voice, nullptr};
    // A positive polyphony lets the first slot play; -5 leaves the output silent.
    for (const int polyphony : {64, -5, 1})
    {
        engine.settings.activePolyphony = polyphony;
        Block block(2, 4);
        block.render(engine);
        EXPECT_EQ(block.at(0, 3), polyphony > 0 ? 0.5f : 0.0f) << polyphony;
    }
    Access::voiceSlots(engine).clear();
}

TEST(InstrumentRender, FewerThanTwoChannelsStayUntouchedButRender)
{
    FixedVoice voice(0.5f, 0.5f);
    MInstrument engine;
    Access::voiceSlots(engine) = {&voice};
    Block mono(1, 8);
    mono.render(engine);
    EXPECT_TRUE(mono.isSilent(0));
    EXPECT_EQ(voice.frames.load(), 8);
    // A null channel array with two channels is also rendered; the test expects only that the call
    // returns.
    engine.renderBlock(nullptr, 2, 8);
    Access::voiceSlots(engine).clear();
}

TEST(InstrumentRamps, PitchBendStepsAHundredthPerSampleAndSnaps)
{
    MInstrument engine;
    // A bend of 1.0 is 2 semitones, a ratio of about 1.12246.
    engine.setPitchBend(1.0f); // 2 semitones up
    EXPECT_EQ(engine.getPitchBend(), 1.0f);
    const float target = semitonesToRatio(2.0f);

    int moves = 0;
    float previous = engine.getPitchBendRatio();
    // Each adopt renders one sample, so each loop step is one sample of ramp; the cap of 100 stops
    // the loop if the target is never reached.
    while (engine.getPitchBendRatio() != target && moves < 100)
    {
        adopt(engine);
        EXPECT_TRUE(engine.isPitchBendMoving());
        const float step = engine.getPitchBendRatio() - previous;
        if (engine.getPitchBendRatio() != target)
            EXPECT_NEAR(step, 0.01f, 1e-5f);
        else
            EXPECT_LT(step, 0.01f);
        previous = engine.getPitchBendRatio();
        ++moves;
    }
    // From 1.0, twelve 0.01 steps reach 1.12, and the thirteenth snaps by the remaining 0.00246.
    EXPECT_EQ(moves, 13); // 1.12246: twelve steps, then the snap
    adopt(engine);
    EXPECT_FALSE(engine.isPitchBendMoving());

    // A NaN bend is ignored and leaves the stored bend at 1.0.
    engine.setPitchBend(std::nanf(""));
    EXPECT_EQ(engine.getPitchBend(), 1.0f);
}

TEST(InstrumentRamps, OutputGainStepsTowardItsTarget)
{
    FixedVoice voice(1.0f, 1.0f);
    MInstrument engine;
    Access::voiceSlots(engine) = {&voice};
    // 20 × log10(0.5) ≈ -6.02 dB gives a gain target of 0.5; the voice's 1.0 makes each output
    // sample equal to the current gain.
    engine.settings.masterVolume = 20.0f * std::log10(0.5f);
    engine.updateParameters();

    Block block(2, 64);
    block.render(engine);
    const float target = Access::outputGainTarget(engine);
    // The gain starts at 1 and steps 0.01 per sample, so the first sample already reads 0.99.
    EXPECT_NEAR(block.at(0, 0), 0.99f, 1e-6f);
    int firstAtTarget = -1;
    for (int i = 1; i < 64 && firstAtTarget < 0; ++i)
    {
        if (block.at(0, i) == target)
            firstAtTarget = i;
        else
            EXPECT_NEAR(block.at(0, i - 1) - block.at(0, i), 0.01f, 1e-5f) << i;
    }
    // 0.5 / 0.01 is 50 steps; float accumulation can shift the landing by one sample.
    EXPECT_NEAR(firstAtTarget, 49, 1); // 0.5 away: about 50 samples
    EXPECT_EQ(block.at(0, 63), target);
    Access::voiceSlots(engine).clear();
}

// At +6 dB with expression as the LFO target and depth 0, the output gain is 0.5 from the first
// sample on, with no ramp down from 1.
TEST(InstrumentLfo, ExpressionAtDepthZeroHoldsHalfGain)
{
    FixedVoice voice(1.0f, 1.0f);
    MInstrument engine;
    Access::voiceSlots(engine) = {&voice};
    engine.settings.masterVolume = 6.0f;
    engine.settings.lfoTarget = toInt(MLFOTarget::expression);
    engine.settings.lfoDepth = 0.0f;
    engine.updateParameters();

    Block block(2, 16);
    block.render(engine);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(block.at(0, i), 0.5f) << i;
    EXPECT_EQ(Access::outputGain(engine), 0.5f);
    Access::voiceSlots(engine).clear();
}

TEST(InstrumentLfo, PanTargetOverwritesTheMasterPan)
{
    MInstrument engine;
    engine.settings.masterPan = -0.5f;
    engine.settings.lfoTarget = toInt(MLFOTarget::pan);
    engine.settings.lfoDepth = 0.5f;
    engine.updateParameters();
    adopt(engine); // a new LFO's first value is 0

    // The pan target writes masterPan itself; the first LFO value 0 gives centre pan, so both pan
    // gains are 1.
    EXPECT_EQ(engine.settings.masterPan, 0.0f);
    EXPECT_EQ(Access::panGainLeft(engine), 1.0f);
    EXPECT_EQ(Access::panGainRight(engine), 1.0f);
}

TEST(InstrumentParameters, SetsPublishedWhileRenderingAreAdoptedWhole)
{
    constexpr int kSets = 300;
    MInstrument engine;
    engine.settings.lfoTarget = toInt(MLFOTarget::none);
    engine.settings.filterType = toInt(MFilterType::lowPass);

    // Gain, right pan gain and filter b0 all change with k, so a mix of two sets matches no row.
    struct Row
    {
        float gainTarget, right, b0;
    };
    auto rowOf = [](const MDerivedParameters& d) {
        return Row{d.outputGainTarget, d.panGainRight, d.filter.b0};
    };
    auto applySet = [](MInstrumentSettings& s, int k)
    {
        s.masterVolume = -0.1f * static_cast<float>(k);
        s.masterPan = -static_cast<float>(k) / kSets;
        s.filterCutoff = static_cast<float>(k) / kSets;
    };
    // Rows 0..300 are derived ahead of time from the same settings the writer publishes, while no
    // other thread touches the engine.
    std::vector<Row> published;
    for (int k = 0; k <= kSets; ++k)
    {
        applySet(engine.settings, k);
        published.push_back(rowOf(Access::derive(engine)));
    }
    applySet(engine.settings, 0);
    engine.updateParameters();
    adopt(engine);

    std::atomic<bool> writing{true};
    std::thread writer(
        [&]
        {
            for (int k = 1; k <= kSets; ++k)
            {
                applySet(engine.settings, k);
                engine.updateParameters();
            }
            writing.store(false);
        });

    auto adoptedRow = [&]() -> int
    {
        const Row now{Access::outputGainTarget(engine), Access::panGainRight(engine),
                      Access::masterFilter(engine, 0).b0};
        for (size_t k = 0; k < published.size(); ++k)
            if (published[k].gainTarget == now.gainTarget && published[k].right == now.right &&
                published[k].b0 == now.b0)
                return static_cast<int>(k);
        return -1;
    };
    int blocks = 0;
    int last = 0;
    bool whole = true;
    // Checking blocks == 0 makes at least one adopt happen even if the writer finishes first.
    while (writing.load() || blocks == 0)
    {
        adopt(engine);
        const int row = adoptedRow();
        // A mixed set gives -1, which is below any earlier row, so the same check catches both
        // mixing and going back.
        whole = whole && row >= last; // never a mix, never an older set than before
        last = row;
        ++blocks;
    }
    writer.join();
    adopt(engine);
    EXPECT_TRUE(whole);
    EXPECT_EQ(adoptedRow(), kSets);
}

TEST(InstrumentParameters, UpdateOnTheAudioThreadAppliesAtOnceAndDropsOlderSets)
{
    FixedVoice voice(0.0f, 0.0f);
    MInstrument engine;
    Access::voiceSlots(engine) = {&voice};

    engine.settings.masterVolume = -20.0f;
    // Parameters derived at -20 dB, kept to be published later as an older set.
    const MDerivedParameters stale = Access::derive(engine);
    // At the first frame the hook publishes the stale set and then updates at -6 dB on the audio
    // thread; the test expects the update to apply at once and the stale set never to be adopted,
    // even at the next block.
    voice.onFrame = [&]
    {
        if (voice.frames.load() != 1)
            return;
        Access::publish(engine, stale); // another thread's older update, not yet adopted
        engine.settings.masterVolume = -6.0f;
        engine.updateParameters(); // as a volume controller does during dispatch
    };
    Block block(2, 4);
    block.render(engine);
    const float expected = std::pow(10.0f, -6.0f / 20.0f);
    EXPECT_FLOAT_EQ(Access::outputGainTarget(engine), expected);
    block.render(engine);
    EXPECT_FLOAT_EQ(Access::outputGainTarget(engine), expected);
    Access::voiceSlots(engine).clear();
}

// ---- Settings changed by other threads --------------------------------------------------------

TEST(InstrumentSettingChanges, BetweenBlocksAChangeAppliesAtOnceAndDuringABlockAtItsEnd)
{
    FixedVoice voice(0.0f, 0.0f);
    MInstrument engine;
    FakeDelegate delegate;
    engine.setDelegate(&delegate);
    Access::voiceSlots(engine) = {&voice};

    // Between blocks the setting and the report change at once; derived values follow only at the
    // next block.
    engine.changeSetting(MSettingChange::of(&MInstrumentSettings::masterVolume, -6.0f));
    EXPECT_EQ(engine.settings.masterVolume, -6.0f);
    EXPECT_EQ(delegate.parametersChangedCalls, 1);
    EXPECT_FLOAT_EQ(Access::outputGainTarget(engine), 1.0f) << "derived values wait for a block";
    adopt(engine);
    const float minus6 = std::pow(10.0f, -6.0f / 20.0f);
    EXPECT_FLOAT_EQ(Access::outputGainTarget(engine), minus6);

    // Made from another thread while the block renders: the render reads the old value to the
    // block's end, which applies the change.
    float readInBlock = 0.0f;
    // At the second frame another thread changes the volume and is joined, so changeSetting
    // returns without waiting for the block; the render still reads -6 until the block ends.
    voice.onFrame = [&]
    {
        if (voice.frames.load() != 2)
            return;
        std::thread([&]
                    { engine.changeSetting(MSettingChange::of(&MInstrumentSettings::masterVolume, -12.0f)); })
            .join();
        readInBlock = engine.settings.masterVolume;
    };
    Block block(2, 4);
    block.render(engine);
    EXPECT_EQ(readInBlock, -6.0f);
    EXPECT_EQ(engine.settings.masterVolume, -12.0f);
    EXPECT_EQ(delegate.parametersChangedCalls, 2);
    voice.onFrame = nullptr;
    adopt(engine);
    EXPECT_FLOAT_EQ(Access::outputGainTarget(engine), std::pow(10.0f, -12.0f / 20.0f));
    Access::voiceSlots(engine).clear();
}

TEST(InstrumentSettingChanges, AGroupChangeRecomputesItsZonesAndAMissingGroupChangesNothing)
{
    MInstrument engine;
    FakeDelegate delegate;
    engine.setDelegate(&delegate);
    MGroup& group = *engine.getGroup(0);
    auto* zone = new MZone(&engine, "", nullptr, 0);
    group.addZone(zone);
    EXPECT_FLOAT_EQ(zone->volumeGain, 1.0f);

    // A group change recomputes the gain of that group's zones: -6 dB gives a volumeGain of
    // 10^(-6/20) ≈ 0.501.
    engine.changeSetting(MSettingChange::of(0, &MGroupSettings::volume, -6.0f));
    EXPECT_EQ(group.settings.volume, -6.0f);
    EXPECT_FLOAT_EQ(zone->volumeGain, std::pow(10.0f, -6.0f / 20.0f));
    EXPECT_EQ(delegate.parametersChangedCalls, 1) << "the refresh shows what applied";

    engine.changeSetting(MSettingChange::of(0, &MGroupSettings::output, 3));
    EXPECT_EQ(group.settings.output, 3);
    const MGroupSettings before = group.settings;
    // Indices 9 and -2 name no group, so neither change alters anything, as the byte comparison
    // shows.
    engine.changeSetting(MSettingChange::of(9, &MGroupSettings::volume, 3.0f));
    engine.changeSetting(MSettingChange::of(-2, &MGroupSettings::pan, 1.0f));
    EXPECT_EQ(std::memcmp(&before, &group.settings, sizeof(before)), 0);
}

TEST(InstrumentSettingChanges, WhileAJobHoldsTheEngineChangesWaitForItsEndInOrder)
{
    MInstrument engine;
    {
        // While the guard is held elsewhere, changes wait; for the same field only the newest
        // waiting value is kept.
        const HeldElsewhere job(engine.getStructureGuard());
        engine.changeSetting(MSettingChange::of(&MInstrumentSettings::lfoDepth, 0.1f));
        engine.changeSetting(MSettingChange::of(&MInstrumentSettings::reverbOn, 1));
        engine.changeSetting(MSettingChange::of(&MInstrumentSettings::lfoDepth, 0.3f)); // the newer wins
        EXPECT_NE(engine.settings.lfoDepth, 0.3f);
        EXPECT_NE(engine.settings.reverbOn, 1);
    }
    // The job applies what waited at its end, while it still holds the guard.
    engine.getStructureGuard().lock();
    engine.applyWaitingSettingChanges();
    engine.getStructureGuard().unlock();
    EXPECT_EQ(engine.settings.lfoDepth, 0.3f);
    EXPECT_EQ(engine.settings.reverbOn, 1);

    // Else the end of the next block applies them.
    {
        // The job ends without applying, so the change waits for the next block's end.
        const HeldElsewhere job(engine.getStructureGuard());
        engine.changeSetting(MSettingChange::of(&MInstrumentSettings::lfoDepth, 0.7f));
    }
    EXPECT_EQ(engine.settings.lfoDepth, 0.3f);
    adopt(engine);
    EXPECT_EQ(engine.settings.lfoDepth, 0.7f);
}

TEST(InstrumentSettingChanges, AsManyFieldsAsTheCapacityWaitAndMoreAreDroppedAndCounted)
{
    MInstrument engine;
    const HeldElsewhere job(engine.getStructureGuard());
    const auto capacity = static_cast<int>(MInstrument::kSettingChangeCapacity);
    // Each group index with the tune field is a separate waiting entry, so capacity + 10 entries
    // drop 10 per round; the second round replaces the waiting values and drops 10 more, 20 in
    // all.
    for (int round = 0; round < 2; ++round) // the second round only replaces waiting values
        for (int g = 0; g < capacity + 10; ++g)
            engine.changeSetting(MSettingChange::of(g, &MGroupSettings::tune, static_cast<float>(round)));
    EXPECT_EQ(engine.getDroppedSettingChangeCount(), 20u);
}

TEST(InstrumentSettingChanges, ACopyAskedForDuringABlockIsMadeAtItsEnd)
{
    FixedVoice voice(0.0f, 0.0f);
    MInstrument engine;
    Access::voiceSlots(engine) = {&voice};
    MInstrumentSettings copied{};
    std::vector<MGroupSettings> groups;
    std::thread writer;
    // At the second frame a copy is requested from another thread; the spin makes sure the request
    // is waiting before the block writes lfoDepth, so a copy made at the block's end sees 0.9.
    voice.onFrame = [&]
    {
        if (voice.frames.load() != 2)
            return;
        writer = std::thread([&] { engine.copySettings(copied, groups); });
        while (!Access::settingsCopyWaiting(engine))
            std::this_thread::yield();
        engine.settings.lfoDepth = 0.9f; // as a controller of this block does
    };
    Block block(2, 4);
    block.render(engine);
    writer.join();
    EXPECT_EQ(copied.lfoDepth, 0.9f);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(std::memcmp(&groups[0], &engine.getGroup(0)->settings, sizeof(MGroupSettings)), 0);

    // Between blocks the copy is made at once.
    engine.settings.lfoDepth = 0.2f;
    engine.copySettings(copied, groups);
    EXPECT_EQ(copied.lfoDepth, 0.2f);
    Access::voiceSlots(engine).clear();
}

TEST(InstrumentSettingChanges, HostThreadsChangeSettingsWhileNotesRender)
{
    // Checked by ThreadSanitizer (scripts/run-tsan.sh): host threads change every setting a host
    // parameter or an editor control changes, and the bend, while the audio thread plays notes
    // and controllers on a streaming zone; no thread may write what the render reads.
    struct Range
    {
        float MInstrumentSettings::*field;
        float low;
        float high;
    };
    // Each host sweeps these fields across their ranges in eleven steps of t = 0, 0.1, …, 1.
    const Range floats[] = {
        {&MInstrumentSettings::masterVolume, -60, 6}, {&MInstrumentSettings::masterPan, -1, 1},
        {&MInstrumentSettings::glideTime, 0, 50},     {&MInstrumentSettings::filterCutoff, 0, 1},
        {&MInstrumentSettings::lfoRate, 0.001f, 20},  {&MInstrumentSettings::lfoDepth, 0, 1},
        {&MInstrumentSettings::distortionTone, 0, 1}, {&MInstrumentSettings::distortionDrive, 0, 1},
        {&MInstrumentSettings::distortionMix, 0, 1},  {&MInstrumentSettings::delayTime, 0, 0.5f},
        {&MInstrumentSettings::delayFeedback, 0, 1},  {&MInstrumentSettings::delayMix, 0, 1},
        {&MInstrumentSettings::chorusDepth, 0, 1},    {&MInstrumentSettings::chorusRate, 0, 1},
        {&MInstrumentSettings::chorusMix, 0, 1},      {&MInstrumentSettings::reverbSize, 0, 1},
        {&MInstrumentSettings::reverbDamping, 0, 1},  {&MInstrumentSettings::reverbWidth, 0, 1},
        {&MInstrumentSettings::reverbMix, 0, 1},
    };
    // filterType (flags[4]) gets 1 or 2, the others alternate between 0 and 1.
    std::int32_t MInstrumentSettings::*const flags[] = {
        &MInstrumentSettings::distortionOn, &MInstrumentSettings::delayOn,
        &MInstrumentSettings::chorusOn,     &MInstrumentSettings::reverbOn,
        &MInstrumentSettings::filterType,   &MInstrumentSettings::lfoTarget};
    float MGroupSettings::*const groupFields[] = {&MGroupSettings::volume,      &MGroupSettings::pan,
                                                  &MGroupSettings::tune,        &MGroupSettings::attackScale,
                                                  &MGroupSettings::decayScale,  &MGroupSettings::sustainScale,
                                                  &MGroupSettings::releaseScale};

    const testsupport::TempFolder folder;
    const std::string wav = folder.file("ramp.wav");
    ASSERT_TRUE(testsupport::writeWav(wav, testsupport::rampWav(20000)));
    MInstrument engine;
    // The zone is added while the engine is suspended, so no block renders during the change.
    engine.setSuspended(true);
    auto* zone = new MZone(&engine, wav, nullptr, 0);
    zone->settings.keyHigh = 127;
    zone->settings.velocityHigh = 127;
    zone->settings.rootKey = 60;
    engine.getGroup(0)->addZone(zone);
    engine.setSuspended(false);

    std::atomic<bool> playing{true};
    std::vector<std::thread> hosts;
    for (int h = 0; h < 3; ++h)
        hosts.emplace_back(
            [&, h]
            {
                for (int round = 0; playing.load(); ++round)
                {
                    // Offsetting by h keeps the three hosts writing different values at the same
                    // time.
                    const float t = static_cast<float>((round + h) % 11) / 10.0f;
                    for (const auto& r : floats)
                        engine.changeSetting(MSettingChange::of(r.field, r.low + t * (r.high - r.low)));
                    for (auto flag : flags)
                        engine.changeSetting(
                            MSettingChange::of(flag, (round + h) % 2 + (flag == flags[4] ? 1 : 0)));
                    for (auto field : groupFields)
                        engine.changeSetting(MSettingChange::of(0, field, 0.5f + t));
                    engine.setPitchBend(t - 0.5f);
                }
            });
    Block block(2, 64);
    for (int n = 0; n < 300; ++n)
    {
        // Each block plays notes 48..71, a volume, pan or 13 controller at offset 10, controller
        // 74 at offset 20, and a note-off for the note five below at offset 30.
        const auto note = static_cast<std::uint8_t>(48 + n % 24);
        engine.queueMidiEvent(0x90, 0, note, 100, 0);
        engine.queueMidiEvent(0xB0, 0, 7 + (n % 3) * 3, n % 128, 10); // volume, pan, 13
        engine.queueMidiEvent(0xB0, 0, 74, n % 128, 20);
        engine.queueMidiEvent(0x80, 0, static_cast<std::uint8_t>(note - 5), 0, 30);
        block.render(engine);
    }
    playing.store(false);
    for (auto& host : hosts)
        host.join();
    waitForEngineThreadIdle();
}

TEST(InstrumentSampleRate, DerivesEverythingAgainAtTheNewRate)
{
    MInstrument engine;
    engine.settings.filterType = toInt(MFilterType::highPass);
    engine.settings.filterCutoff = 0.5f;
    engine.settings.lfoRate = 5.0f;
    engine.updateParameters();
    adopt(engine);
    engine.hostTempo = 96.0f;
    engine.timeSignatureDenominator = 8;

    // setSampleRate hands the host tempo and time signature to the effects rack at once, before
    // any block.
    engine.setSampleRate(96000.0f);
    EXPECT_EQ(Access::effectsRack(engine).hostTempo, 96.0f);
    EXPECT_EQ(Access::effectsRack(engine).timeSignatureDenominator, 8);
    // After the next block the LFO and the master filter are derived again at 96 kHz; cutoff 0.5
    // still maps to 10010 Hz, below 0.45 × 96000.
    adopt(engine);

    EXPECT_EQ(engine.getSampleRate(), 96000.0f);
    EXPECT_EQ(Access::lfo(engine).getSampleRate(), 96000.0f);
    EXPECT_EQ(Access::lfo(engine).getIncrement(), MLFO::incrementFor(5.0f, 96000.0f));
    MBiquadRecord expected{};
    designFilter(expected, kFilterHighPass, 10010.0f, 96000.0f, 1.0f, 0.0f);
    EXPECT_FLOAT_EQ(Access::masterFilter(engine, 0).b0, expected.b0);
    EXPECT_FLOAT_EQ(Access::masterFilter(engine, 1).a1, expected.a1);
}

TEST(InstrumentSampleRate, RackFollowsTheHostTempoAtTheNextBlock)
{
    MInstrument engine;
    engine.hostTempo = 140.0f;
    engine.timeSignatureDenominator = 2;
    // Without a sample-rate change, one block passes the tempo and time signature to the rack.
    adopt(engine);
    EXPECT_EQ(Access::effectsRack(engine).hostTempo, 140.0f);
    EXPECT_EQ(Access::effectsRack(engine).timeSignatureDenominator, 2);
}

TEST(InstrumentSampleRate, LeavesTheZonesAndParametersToAJobThatHoldsTheStructureGuard)
{
    MInstrument engine;
    engine.settings.lfoRate = 5.0f;
    auto* zone = new MZone(&engine, "missing.wav", nullptr, 0);
    zone->settings.attack = 10.0f;
    ASSERT_TRUE(engine.getGroup(0)->addZone(zone));
    // The attack rate depends on the sample rate.
    const float rateAt44k = zone->attackRate;

    {
        const HeldElsewhere job(engine.getStructureGuard());
        // While a job holds the guard, setSampleRate leaves the zones alone.
        engine.setSampleRate(96000.0f);
        EXPECT_EQ(zone->attackRate, rateAt44k) << "groups being rebuilt are not walked";
    }

    // The job derives everything again at its end.
    engine.getStructureGuard().lock();
    engine.applyWaitingSettingChanges();
    engine.getStructureGuard().unlock();
    // At 96 kHz the same attack spans more samples, so its rate drops.
    EXPECT_LT(zone->attackRate, rateAt44k);
    adopt(engine);
    EXPECT_EQ(Access::lfo(engine).getIncrement(), MLFO::incrementFor(5.0f, 96000.0f));
}
