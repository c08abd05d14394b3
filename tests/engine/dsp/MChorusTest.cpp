/*
 * Exercises the stereo chorus through process and its getters for delay and oscillator state. It
 * also tests its static delayed read on a ten-slot buffer and the sine LFO on its own. Each chorus
 * test first calls finishRamps, so the smoothed depth and mix sit on their targets before any
 * delay is read. Expected delays are compared exactly where depth is zero and within 0.01 frames
 * where the LFO sweeps.
 */
#include "engine/dsp/MChorus.h"
#include "engine/dsp/MSampleBuffer.h"
#include "engine/dsp/MSineLFO.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Runs silence through the chorus until its depth and mix ramps (441 frames) are done.
void finishRamps(MChorus& chorus)
{
    // One call per ramp step; after kDefaultRampLength calls both smoothed values equal their
    // targets.
    for (int i = 0; i < MSmoothedValue::kDefaultRampLength; ++i)
    {
        float l = 0.0f, r = 0.0f;
        chorus.process(l, r);
    }
}
} // namespace

TEST(MChorus, NewChorusHasTenthSecondLinesAndItsDefaultRates)
{
    MChorus chorus;
    // 4410 frames is 0.1 s at 44.1 kHz; at 48 kHz the same tenth of a second becomes 4800.
    EXPECT_EQ(chorus.getLineFrames(), 4410);
    EXPECT_EQ(chorus.getLeftOscillator().getFrequency(), 0.7f);
    EXPECT_EQ(chorus.getRightOscillator().getFrequency(), 0.9f);
    chorus.setRate(2.0f);
    chorus.setSampleRate(48000.0f);
    EXPECT_EQ(chorus.getLineFrames(), 4800);
    EXPECT_EQ(chorus.getLeftOscillator().getFrequency(), 0.7f);
    EXPECT_EQ(chorus.getRightOscillator().getFrequency(), 0.9f);
}

TEST(MChorus, DepthZeroHoldsBothDelaysStill)
{
    MChorus chorus;
    chorus.setDepth(0.0f);
    finishRamps(chorus);
    float l = 0.0f, r = 0.0f;
    for (int i = 0; i < 20000; ++i)
    {
        chorus.process(l, r);
        // With depth 0 the delays stay at their centres, compared exactly on every one of 20000
        // frames.
        ASSERT_EQ(chorus.getDelayLeft(), 100.002f) << i;
        ASSERT_EQ(chorus.getDelayRight(), 110.0015f) << i;
    }
}

TEST(MChorus, FullDepthSweepsBetweenTheStatedDelays)
{
    MChorus chorus;
    chorus.setDepth(1.0f);
    chorus.setRate(5.0f);
    finishRamps(chorus);
    float l = 0.0f, r = 0.0f;
    float lowLeft = 1e9f, highLeft = 0.0f, lowRight = 1e9f, highRight = 0.0f;
    // One second at 5 Hz covers five LFO cycles, so both ends of each sweep are reached.
    for (int i = 0; i < 44100; ++i)
    {
        chorus.process(l, r);
        lowLeft = std::min(lowLeft, chorus.getDelayLeft());
        highLeft = std::max(highLeft, chorus.getDelayLeft());
        lowRight = std::min(lowRight, chorus.getDelayRight());
        highRight = std::max(highRight, chorus.getDelayRight());
    }
    // Full depth sweeps 200 frames above one frame past each centre: left 101.002 to 301.002,
    // right 111.0015 to 311.0015.
    EXPECT_NEAR(lowLeft, 101.002f, 0.01f);
    EXPECT_NEAR(highLeft, 301.002f, 0.01f);
    EXPECT_NEAR(lowRight, 111.0015f, 0.01f);
    EXPECT_NEAR(highRight, 311.0015f, 0.01f);
}

TEST(MChorus, EachLineFeedsTheOther)
{
    MChorus chorus;
    chorus.setDepth(0.0f);
    chorus.setMix(1.0f);
    finishRamps(chorus);
    float l = 0.0f, r = 0.0f;
    // An impulse on the left comes out left about 100 frames later, then right about 110
    // frames after that at 0.45 of its level.
    float peakLeft = 0.0f, peakRight = 0.0f;
    int whenLeft = 0, whenRight = 0;
    for (int i = 0; i < 400; ++i)
    {
        // process overwrites both samples, so the inputs are set again on every frame.
        l = i == 0 ? 1.0f : 0.0f;
        r = 0.0f;
        chorus.process(l, r);
        if (std::fabs(l) > peakLeft)
            peakLeft = std::fabs(l), whenLeft = i;
        if (std::fabs(r) > peakRight)
            peakRight = std::fabs(r), whenRight = i;
    }
    EXPECT_NEAR(whenLeft, 100, 1);
    // 210 is the left delay of about 100 frames plus the right delay of about 110.
    EXPECT_NEAR(whenRight, 210, 2);
    EXPECT_NEAR(peakRight / peakLeft, 0.45f, 0.05f);
}

TEST(MChorus, ReadDelayedInterpolatesAndBoundsAnyDelay)
{
    MSampleBuffer line;
    line.resize(10);
    for (int i = 0; i < 10; ++i)
        line.write(static_cast<float>(i)); // the write index is back at 0
    struct Case
    {
        float delay;
        float value;
    };
    // Fractional delays interpolate between neighbouring slots, so 1.5 gives 8.5 between 9 and 8.
    // A delay of the full ten slots, and any NaN, infinite, huge or negative delay, reads 0.
    const Case cases[] = {
        {1.0f, 9.0f},  {1.5f, 8.5f},          {0.25f, 2.25f}, // between the last slot and the first
        {10.0f, 0.0f}, {std::nanf(""), 0.0f}, {std::numeric_limits<float>::infinity(), 0.0f},
        {1e30f, 0.0f}, {-5.0f, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(MChorus::readDelayed(line, c.delay), c.value) << c.delay;
}

TEST(MSineLFO, StartsAtZeroAndRunsAtItsFrequency)
{
    MSineLFO lfo;
    lfo.setSampleRate(1000.0);
    lfo.setFrequency(250.0f);
    // At 1000 Hz and 250 Hz each tick advances a quarter period, so the output walks 0, 1, 0, -1,
    // 0; the first tick returns 0, so the phase is read before it advances.
    const float want[] = {0.0f, 1.0f, 0.0f, -1.0f, 0.0f};
    for (float w : want)
        EXPECT_NEAR(lfo.tick(), w, 1e-5f);
}

// Frequencies from a damaged file must neither stop the oscillator nor hang it.
TEST(MSineLFO, OddFrequenciesKeepItRunningAndFinite)
{
    const float frequencies[] = {std::nanf(""), std::numeric_limits<float>::infinity(), 1e30f, -3.0f, 1e7f};
    for (float f : frequencies)
    {
        MSineLFO lfo;
        lfo.setSampleRate(48000.0);
        lfo.setFrequency(f);
        // For each bad frequency the increment stays within [0, kPeriod), so the phase always
        // moves by less than one period per tick.
        EXPECT_GE(lfo.getIncrement(), 0.0f) << f;
        EXPECT_LT(lfo.getIncrement(), MSineLFO::kPeriod) << f;
        for (int i = 0; i < 1000; ++i)
            ASSERT_TRUE(std::isfinite(lfo.tick())) << f;
    }
    MSineLFO lfo;
    // NaN and zero rates are both refused, so the increment stays that of 440 Hz at 44100 Hz, the
    // increment being frequency x kPeriod / rate.
    lfo.setSampleRate(std::nan(""));
    lfo.setSampleRate(0.0);
    EXPECT_NEAR(lfo.getIncrement(), 440.0f * MSineLFO::kPeriod / 44100.0f, 1e-7f);
}
