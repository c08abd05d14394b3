#include "engine/dsp/MDistortion.h"
#include "resources/CabinetImpulse.h"
#include "resources/WaveShaperTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

namespace
{
// Runs the amp long enough for every ramp (441 calls) and filter to settle on a steady input.
float settle(MDistortion& amp, float x, int calls = 4000)
{
    float y = 0.0f;
    for (int i = 0; i < calls; ++i)
    {
        y = x;
        amp.process(y);
    }
    return y;
}
} // namespace

TEST(MDistortion, MixZeroPassesTheInputUnchanged)
{
    auto amp = std::make_unique<MDistortion>();
    amp->setMix(0.0f);
    settle(*amp, 0.3f, 500);
    std::mt19937 generator(1);
    std::uniform_real_distribution<float> distribution(-1.0f, 1.0f);
    for (int i = 0; i < 1000; ++i)
    {
        const float x = distribution(generator);
        float y = x;
        amp->process(y);
        ASSERT_EQ(y, x);
    }
}

TEST(MDistortion, DriveZeroWithFullMixIsSilent)
{
    auto amp = std::make_unique<MDistortion>();
    amp->setDrive(0.0f);
    amp->setMix(1.0f);
    EXPECT_NEAR(settle(*amp, 0.8f), 0.0f, 1e-6f);
}

// The tone stage passes DC with a gain of 1, so a steady x reads the curve at 1.5 x drive x x.
TEST(MDistortion, SteadyInputSettlesOnTheCurve)
{
    struct Case
    {
        float tone;
        float input;
        float curveAt;
    };
    const Case cases[] = {
        {0.9f, 0.1f, 0.15f},
        {0.0f, 0.5f, 0.75f},
        {1.0f, -0.2f, -0.3f},
        {0.5f, 10.0f / 1.5f, 4.5f}, // beyond the limit: read at 4.5
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.tone);
        auto amp = std::make_unique<MDistortion>();
        for (int i = 0; i < 441; ++i)
            amp->setTone(c.tone, 48000.0);
        amp->setDrive(1.0f);
        amp->setMix(1.0f);
        const float want = MDistortion::readCurve(c.curveAt) * MDistortion::kWetGain * MDistortion::kWetLevel;
        // The float coefficients hold the stage's DC gain of 1 to within about 0.1 %.
        EXPECT_NEAR(settle(*amp, c.input, 48000), want, 0.005f * std::fabs(want));
    }
    EXPECT_NEAR(MDistortion::readCurve(10.0f) * MDistortion::kWetGain * MDistortion::kWetLevel, 0.37334f,
                1e-5f);
}

TEST(MDistortion, CurveIsReadExactlyAtEntriesAndBetweenNeighboursElsewhere)
{
    EXPECT_EQ(MDistortion::readCurve(1.0f), kWaveShaperTable[6000]);
    EXPECT_EQ(MDistortion::readCurve(0.0f), 0.0f);
    EXPECT_EQ(MDistortion::readCurve(-4.5f), kWaveShaperTable[500]);
    EXPECT_EQ(MDistortion::readCurve(1e30f), kWaveShaperTable[9500]);
    EXPECT_EQ(MDistortion::readCurve(std::nanf("")), 0.0f);
    const float between = MDistortion::readCurve(1.0005f);
    EXPECT_GT(between, kWaveShaperTable[6000]);
    EXPECT_LT(between, kWaveShaperTable[6001]);
}

TEST(MDistortion, WetSignalStaysBoundedWhateverTheInput)
{
    auto amp = std::make_unique<MDistortion>();
    amp->setMix(1.0f);
    amp->setDrive(1.0f);
    const float inputs[] = {1e6f, -1e6f, 3.0f, -50.0f, 1e30f, -1e30f};
    for (int i = 0; i < 5000; ++i)
    {
        float y = inputs[i % 6];
        amp->process(y);
        ASSERT_LE(std::fabs(y), 0.3801f) << i;
    }
}

// A new tone designs the stage at once and on every call while the tone ramp moves (441
// calls); after that the same tone designs nothing, whatever rate comes with it.
TEST(MDistortion, ToneRedesignsOnlyWhileItsRampMoves)
{
    auto amp = std::make_unique<MDistortion>();
    amp->setTone(0.4f, 48000.0);
    EXPECT_EQ(amp->getSampleRate(), 48000.0f);
    for (int i = 1; i < 441; ++i)
    {
        const double rate = i % 2 == 0 ? 48000.0 : 44100.0;
        amp->setTone(0.4f, rate);
        ASSERT_EQ(amp->getSampleRate(), static_cast<float>(rate)) << i;
    }
    EXPECT_EQ(amp->getLastDesignedTone(), 0.4f);
    amp->setTone(0.4f, 96000.0);
    EXPECT_EQ(amp->getSampleRate(), 48000.0f);
}

TEST(MDistortion, PrepareDesignsTheToneStageForTheNewRate)
{
    auto amp = std::make_unique<MDistortion>();
    for (int i = 0; i < 500; ++i)
        amp->setTone(0.7f, 44100.0);
    amp->prepare(96000.0);
    EXPECT_EQ(amp->getSampleRate(), 96000.0f);
}

TEST(MDistortion, CabinetAnswersAUnitImpulseWithTheScaledImpulseAtOnce)
{
    auto amp = std::make_unique<MDistortion>();
    constexpr int kTrimmed = kCabinetImpulseSize - 78;
    for (int n = 0; n < kCabinetImpulseSize + 1000; ++n)
    {
        float y = n == 0 ? 1.0f : 0.0f;
        amp->processCabinet(y);
        const float want = n < kTrimmed ? 0.054f * kCabinetImpulse[n] : 0.0f;
        ASSERT_NEAR(y, want, 2e-6f) << n;
    }
}
