/*
 * Tests the rack that runs distortion, delay, chorus and reverb on one stereo frame at a time. It
 * is set up from an MInstrumentSettings struct, a tempo and a sample rate. The helpers build
 * default settings, a rack prepared at a rate, and settings with every stage on and some delay
 * feedback. The tests cover bypass, tempo-synced delay lengths, settings taken again after a rate
 * change, clamped rates, bounded echoes at low rates, non-finite input and settings, and
 * clearMemory ending every tail.
 */
#include "engine/dsp/MEffectsRack.h"
#include "engine/MInstrumentSettings.h"

#include "support/Noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
MInstrumentSettings defaultSettings()
{
    MInstrumentSettings s;
    // Reset and then defaults, giving the baseline settings that every test edits.
    resetInstrumentSettings(s);
    setInstrumentSettingsDefaults(s);
    return s;
}

std::unique_ptr<MEffectsRack> preparedRack(double rate = 48000.0)
{
    auto rack = std::make_unique<MEffectsRack>();
    rack->setSampleRate(rate);
    return rack;
}

MInstrumentSettings everyStageOn()
{
    auto s = defaultSettings();
    s.distortionOn = s.delayOn = s.chorusOn = s.reverbOn = 1;
    // A feedback of 0.4 keeps the delay ringing, so the stages hold state when they are switched
    // off.
    s.delayFeedback = 0.4f;
    return s;
}

} // namespace

TEST(MEffectsRack, EveryStageOffPassesTheFrameUnchanged)
{
    auto rack = preparedRack();
    rack->setParameters(everyStageOn());
    const auto input = testsupport::seededNoise(2000, 3);
    float l = 0.5f, r = -0.5f;
    // Running 1000 frames with every stage on fills lines and filters; the bypass check below then
    // shows that no stored tail leaks out once the stages are off.
    for (int i = 0; i < 1000; ++i)
        rack->process(l, r);

    auto off = everyStageOn();
    off.distortionOn = off.delayOn = off.chorusOn = off.reverbOn = 0;
    rack->setParameters(off);
    // The noise is read as interleaved left and right pairs; the i + 1 bound skips a trailing odd
    // sample.
    for (std::size_t i = 0; i + 1 < input.size(); i += 2)
    {
        l = input[i];
        r = input[i + 1];
        rack->process(l, r);
        ASSERT_EQ(l, input[i]);
        ASSERT_EQ(r, input[i + 1]);
    }
}

// Synced delay lengths at 48 kHz: a 1/divisor note when a whole note lasts as many beats as
// the denominator.
TEST(MEffectsRack, SyncedDelayFollowsTempoAndDenominator)
{
    struct Case
    {
        float tempo;
        int denominator;
        std::int32_t sync;
        float freeTime;
        std::int32_t length; // -1: the previous length stays
    };
    // A whole note lasts denominator beats of 60 / tempo s, so 1/4 at 120 bpm over /4 is 4 x 0.5 /
    // 4 = 0.5 s = 24000 frames, and /8 doubles it. At 30 bpm a whole note is 8 s, the longest
    // accepted; 29 bpm is refused and the length stays. Sync 0, an unknown division, or a zero or
    // NaN tempo use the free time; a NaN free time is refused.
    const Case cases[] = {
        {120.0f, 4, 3, 0.25f, 24000}, // 1/4: 0.5 s
        {120.0f, 4, 1, 0.25f, 96000}, // 1/1: 2 s
        {120.0f, 4, 7, 0.25f, 32000}, // 1/3: 0.6666667 s
        {120.0f, 8, 3, 0.25f, 48000}, // 1 s
        {120.0f, 4, 10, 0.25f, 4000}, // 1/24
        {30.0f, 4, 1, 0.25f, 384000}, // exactly 8 s: accepted
        {29.0f, 4, 1, 0.25f, -1},     // 8.2759 s: ignored
        {1e-30f, 4, 1, 0.25f, -1},    // far beyond 8 s: ignored
        {120.0f, 4, 0, 8.0f, 384000}, // free time 8.0 s: accepted
        {120.0f, 4, 0, 8.01f, -1},    // ignored
        {120.0f, 4, 11, 0.5f, 24000}, // no such division: the free time
        {0.0f, 4, 3, 0.5f, 24000},    // no tempo: the free time
        {std::nanf(""), 4, 3, 0.5f, 24000}, {120.0f, 4, 0, std::nanf(""), -1},
        {120.0f, 0, 3, 0.25f, 0}, // a zero-length note: one frame
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.tempo << " bpm, /" << c.denominator << ", sync " << c.sync
                                          << ", free " << c.freeTime);
        auto rack = preparedRack();
        auto s = defaultSettings();
        s.delayOn = 1;
        // A 4800-frame starting length makes a refused case visible as 4800 remaining.
        s.delayTime = 0.1f; // 4800 frames before the case
        rack->setParameters(s);
        ASSERT_EQ(rack->getDelay().lengthLeft(), 4800);

        rack->setTempo(c.tempo, c.denominator);
        s.delaySyncLeft = c.sync;
        s.delaySyncRight = 0;
        s.delayTime = c.freeTime;
        rack->setParameters(s);
        EXPECT_EQ(rack->getDelay().lengthLeft(), c.length < 0 ? 4800 : c.length);
    }
}

TEST(MEffectsRack, TempoChangesReachTheSyncedDelayAtOnce)
{
    auto rack = preparedRack();
    auto s = defaultSettings();
    s.delayOn = 1;
    s.delaySyncLeft = 3;
    s.delaySyncRight = 1;
    rack->setParameters(s);
    // Sync 3 gives 24000 frames, a quarter note at 120 bpm over 4.
    EXPECT_EQ(rack->getDelay().lengthLeft(), 24000);
    rack->setTempo(60.0f, 4);
    // At 60 bpm a quarter is 1 s = 48000 frames, and the right line's whole note is 4 s = 192000.
    EXPECT_EQ(rack->getDelay().lengthLeft(), 48000);
    EXPECT_EQ(rack->getDelay().lengthRight(), 192000);

    // Off, the delay keeps its times; switched on it takes the tempo of that moment.
    s.delayOn = 0;
    rack->setParameters(s);
    rack->setTempo(240.0f, 4);
    EXPECT_EQ(rack->getDelay().lengthLeft(), 48000);
    s.delayOn = 1;
    rack->setParameters(s);
    // The 240 bpm tempo given while the delay was off takes effect when it is switched on: a
    // quarter of 0.25 s is 12000 frames.
    EXPECT_EQ(rack->getDelay().lengthLeft(), 12000);
}

TEST(MEffectsRack, ANewSampleRateTakesTheLastSettingsAgain)
{
    auto rack = preparedRack(48000.0);
    auto s = defaultSettings();
    s.delayOn = s.chorusOn = 1;
    s.delayTime = 0.5f;
    s.chorusRate = 2.0f;
    rack->setParameters(s);
    rack->setSampleRate(96000.0);
    EXPECT_EQ(rack->getSampleRate(), 96000.0);
    // 0.5 s at 96 kHz is 48000 frames and the 0.1 s chorus line is 9600; the chorus rate 2.0 runs
    // the right oscillator at 2.4.
    EXPECT_EQ(rack->getDelay().lengthLeft(), 48000);
    EXPECT_EQ(rack->getChorus().getLeftOscillator().getFrequency(), 2.0f);
    EXPECT_EQ(rack->getChorus().getRightOscillator().getFrequency(), 2.4f);
    EXPECT_EQ(rack->getChorus().getLineFrames(), 9600);
}

TEST(MEffectsRack, SampleRatesOutsideTheRangeAreHeldAtItsEnds)
{
    struct Case
    {
        double asked;
        double used;
    };
    // Rates in range are kept; 1e12 goes to the maximum, zero and negative rates to the minimum,
    // and NaN to the default.
    const Case cases[] = {{192000.0, 192000.0},
                          {384000.0, 384000.0},
                          {1e12, MEffectsRack::kMaxSampleRate},
                          {0.0, MEffectsRack::kMinSampleRate},
                          {-44100.0, MEffectsRack::kMinSampleRate},
                          {std::nan(""), MEffectsRack::kDefaultSampleRate}};
    for (const auto& c : cases)
    {
        auto rack = preparedRack(c.asked);
        EXPECT_EQ(rack->getSampleRate(), c.used) << c.asked;
        rack->setParameters(everyStageOn());
        float l = 0.0f, r = 0.0f;
        for (int i = 0; i < 2000; ++i)
        {
            // An impulse goes into every stage at each clamped rate, and both outputs must stay
            // finite for 2000 frames.
            l = r = i == 0 ? 1.0f : 0.0f;
            rack->process(l, r);
            ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << c.asked;
        }
    }
}

// A 12 kHz low-pass designed as such at 22.05 kHz would be unstable; the echoes stay bounded.
TEST(MEffectsRack, EchoesStayBoundedAtLowSampleRates)
{
    for (const double rate : {22050.0, 8000.0})
    {
        auto rack = preparedRack(rate);
        auto s = defaultSettings();
        s.delayOn = 1;
        s.delayTime = 0.01f;
        // With 0.01 s echoes and feedback 0.9, the peak stays below 4 only if the echo filters
        // stay stable at these rates.
        s.delayFeedback = 0.9f;
        s.delayMix = 1.0f;
        rack->setParameters(s);
        float peak = 0.0f;
        for (int i = 0; i < static_cast<int>(rate) * 4; ++i)
        {
            float l = i == 0 ? 1.0f : 0.0f, r = l;
            rack->process(l, r);
            peak = std::max(peak, std::fabs(l));
        }
        EXPECT_LT(peak, 4.0f) << rate;
    }
}

TEST(MEffectsRack, SwitchingTheDelayOffAndOnReplaysItsLines)
{
    auto rack = preparedRack();
    auto s = defaultSettings();
    s.delayOn = 1;
    s.delayTime = 100.0f / 48000.0f;
    s.delayMix = 1.0f;
    rack->setParameters(s);
    auto on = [&](bool isOn)
    {
        s.delayOn = isOn ? 1 : 0;
        rack->setParameters(s);
    };
    std::vector<float> heard;
    float l, r;
    for (int i = 0; i < 50; ++i)
    {
        l = r = i == 0 ? 1.0f : 0.0f;
        rack->process(l, r);
        heard.push_back(l);
    }
    on(false);
    // While the delay is off its lines do not move, so the 50 frames before and the 50 after make
    // up the 100 frames the echo needs.
    for (int i = 0; i < 1000; ++i)
    {
        l = r = 0.0f;
        rack->process(l, r);
    }
    on(true);
    for (int i = 0; i < 100; ++i)
    {
        l = r = 0.0f;
        rack->process(l, r);
        heard.push_back(l);
    }
    // The echo arrives 100 frames of delay processing after the impulse.
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(heard[i], 0.0f) << i;
    // heard[100] is the 50th frame after switching on, the 100th frame of delay processing.
    EXPECT_NE(heard[100], 0.0f);
}

// A sample that is not finite enters as silence, so it cannot poison the lines and filters.
TEST(MEffectsRack, NonFiniteInputEntersAsSilence)
{
    auto clean = preparedRack();
    auto poisoned = preparedRack();
    clean->setParameters(everyStageOn());
    poisoned->setParameters(everyStageOn());
    const auto input = testsupport::seededNoise(20000, 11);
    const float bad[] = {std::nanf(""), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (std::size_t i = 0; i + 1 < input.size(); i += 2)
    {
        // Every 997th pair gets a NaN or infinite left sample in the poisoned rack and 0 in the
        // clean one; all outputs must match exactly.
        const bool hit = i % 997 == 0;
        float lc = hit ? 0.0f : input[i], rc = input[i + 1];
        float lp = hit ? bad[i % 3] : input[i], rp = input[i + 1];
        clean->process(lc, rc);
        poisoned->process(lp, rp);
        ASSERT_EQ(lc, lp) << i;
        ASSERT_EQ(rc, rp) << i;
    }
}

// Settings from a damaged file: every stage keeps running and stays finite.
TEST(MEffectsRack, DamagedSettingsNeitherHangNorPoisonTheOutput)
{
    const float nan = std::nanf("");
    const float huge = 1e30f;
    const float values[] = {nan, huge, -huge, std::numeric_limits<float>::infinity()};
    for (const float v : values)
    {
        SCOPED_TRACE(v);
        auto rack = preparedRack();
        auto s = everyStageOn();
        // Every continuous parameter takes the same bad value; the sync divisions and the tempo
        // denominator are also out of range.
        s.distortionTone = s.distortionDrive = s.distortionMix = v;
        s.delayTime = s.delayFeedback = s.delayMix = v;
        s.chorusRate = s.chorusDepth = s.chorusMix = v;
        s.reverbSize = s.reverbDamping = s.reverbWidth = s.reverbMix = v;
        s.delaySyncLeft = -7;
        s.delaySyncRight = 1 << 30;
        rack->setTempo(v, -3);
        rack->setParameters(s);
        const auto input = testsupport::seededNoise(4000, 5);
        for (std::size_t i = 0; i + 1 < input.size(); i += 2)
        {
            // The noise is scaled down to 1e-3; only NaN output fails the test.
            float l = input[i] * 1e-3f, r = input[i + 1] * 1e-3f;
            rack->process(l, r);
            ASSERT_FALSE(std::isnan(l) || std::isnan(r)) << i;
        }
    }
}

// After clearMemory nothing of what the stages were given sounds: silence in, silence out, with
// the amp or the cabinet, while without it the tails ring on.
TEST(MEffectsRack, ClearingTheMemoryEndsEveryTail)
{
    for (const bool cabinet : {false, true})
    {
        SCOPED_TRACE(cabinet ? "cabinet" : "amp");
        auto rack = preparedRack();
        auto s = everyStageOn();
        // Both runs turn the cabinet setting off and then on, so clearMemory is tested with and
        // without it.
        s.cabinetOn = cabinet ? 1 : 0;
        rack->setParameters(s);
        const auto input = testsupport::seededNoise(9000, 12);
        for (std::size_t i = 0; i + 1 < input.size(); i += 2)
        {
            float l = input[i], r = input[i + 1];
            rack->process(l, r);
        }
        const auto tailPeak = [&rack]
        {
            float peak = 0.0f;
            for (int i = 0; i < 2000; ++i)
            {
                float l = 0.0f, r = 0.0f;
                rack->process(l, r);
                peak = std::max({peak, std::fabs(l), std::fabs(r)});
            }
            return peak;
        };
        // Before the clear the tails must still sound; after it, silence in must give exactly zero
        // out.
        EXPECT_GT(tailPeak(), 0.0f);
        rack->clearMemory();
        EXPECT_EQ(tailPeak(), 0.0f);
    }
}
