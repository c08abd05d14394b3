/*
 * Tests the LFO's waveform tables, the 32-bit phase accumulator that tick reads them with, and how
 * a rate and a sample rate become the per-tick increment. A table point spans 2^24 phase steps, so
 * one 2^32 cycle crosses 256 points. Index 256 repeats index 0 for every shape. tick interpolates
 * linearly between neighbouring points and returns the value at the phase it held before stepping.
 * The static incrementFor and fillTable are checked directly as well as through an instance.
 */
#include "engine/MLFO.h"
#include "engine/MRecordEnums.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
// 3 Hz over 256 points is 768 points a second; 768 / 44100 points per sample times 2^24 steps per
// point is about 292174.65, truncated.
constexpr std::uint32_t kThreeHertzAt44100 = 292174; // trunc(768 / 44100 x 2^24)
// 2^32, one full cycle; dividing it by an increment gives the samples per cycle.
constexpr double kPhaseRange = 4294967296.0;

// The shape goes in as its integer code, the form setShape accepts.
MLFO lfoWithShape(MLFOShape shape)
{
    MLFO lfo;
    lfo.setShape(toInt(shape));
    return lfo;
}
} // namespace

TEST(Lfo, ShapesHoldTheirTablePoints)
{
    // The exponent shape climbs from -1 at point 0 to 1 at point 128 and mirrors back, so point
    // 127 sits at x = 127/128 and point 255 at x = 1/128 on (e^x - 1) / (e - 1), scaled to -1..1.
    const float exponentTop = static_cast<float>((std::exp(127.0 / 128) - 1) / (std::exp(1.0) - 1) * 2 - 1);
    const float exponentEnd = static_cast<float>((std::exp(1.0 / 128) - 1) / (std::exp(1.0) - 1) * 2 - 1);
    struct Point
    {
        MLFOShape shape;
        int index;
        float value;
    };
    // The triangle falls 1/64 a point from 0 at 256, so point 255 is -1/64; the saw wraps from 1
    // at 255 to -1 at 256.
    const Point points[] = {
        {MLFOShape::triangle, 0, 0.0f},
        {MLFOShape::triangle, 32, 0.5f},
        {MLFOShape::triangle, 64, 1.0f},
        {MLFOShape::triangle, 96, 0.5f},
        {MLFOShape::triangle, 128, 0.0f},
        {MLFOShape::triangle, 192, -1.0f},
        {MLFOShape::triangle, 255, -1.0f / 64},
        {MLFOShape::triangle, 256, 0.0f},
        {MLFOShape::sine, 0, 0.0f},
        {MLFOShape::sine, 64, 1.0f},
        {MLFOShape::sine, 192, -1.0f},
        {MLFOShape::sine, 256, 0.0f},
        {MLFOShape::saw, 0, -1.0f},
        {MLFOShape::saw, 255, 1.0f},
        {MLFOShape::saw, 256, -1.0f},
        {MLFOShape::square, 0, 1.0f},
        {MLFOShape::square, 127, 1.0f},
        {MLFOShape::square, 128, -1.0f},
        {MLFOShape::square, 255, -1.0f},
        {MLFOShape::square, 256, 1.0f},
        {MLFOShape::exponent, 0, -1.0f},
        {MLFOShape::exponent, 127, exponentTop},
        {MLFOShape::exponent, 128, 1.0f},
        {MLFOShape::exponent, 255, exponentEnd},
        {MLFOShape::exponent, 256, -1.0f},
    };
    for (const auto& p : points)
    {
        const MLFO lfo = lfoWithShape(p.shape);
        EXPECT_NEAR(lfo.getTable()[p.index], p.value, 1e-6f)
            << "shape " << toInt(p.shape) << " point " << p.index;
    }
    // Pins the computed references to plain numbers, so a slip in the formulas above cannot pass
    // by matching a table built the same way.
    EXPECT_NEAR(exponentTop, 0.975f, 0.001f);
    EXPECT_NEAR(exponentEnd, -0.991f, 0.001f);
}

// An out-of-range code leaves the square set earlier in place, and fillTable returns false without
// writing into the zeroed table.
TEST(Lfo, UnknownShapeKeepsTheTable)
{
    MLFO lfo = lfoWithShape(MLFOShape::square);
    for (const int shape : {5, -1, 1000})
    {
        lfo.setShape(shape);
        EXPECT_EQ(lfo.getTable()[0], 1.0f);
        EXPECT_EQ(lfo.getTable()[128], -1.0f);
        MLFO::Table table{};
        EXPECT_FALSE(MLFO::fillTable(shape, table));
        EXPECT_EQ(table[0], 0.0f);
    }
}

// At 44100 Hz one 3 Hz cycle is 14700 samples. The loop's last tick returns phase 3675 x 292174 =
// 1073739450, just short of the peak at 2^30, hence the tolerance.
TEST(Lfo, NewLfoRunsATriangleAtThreeHertz)
{
    MLFO lfo;
    EXPECT_EQ(lfo.getSampleRate(), 44100.0f);
    EXPECT_EQ(lfo.getIncrement(), kThreeHertzAt44100);
    EXPECT_EQ(lfo.getPhase(), 0u);
    EXPECT_EQ(lfo.tick(), 0.0f);
    // The peak comes a quarter of the 14700-sample cycle later.
    float value = 0.0f;
    for (int i = 1; i <= 3675; ++i)
        value = lfo.tick();
    EXPECT_NEAR(value, 1.0f, 1e-3f);
}

// 2^22 is a quarter of the 2^24 steps in a point. The triangle rises 1/64 per point, so each tick
// adds 0.25/64. Five ticks return phases 0 to 4 x 2^22 and leave 5 x 2^22.
TEST(Lfo, TickInterpolatesBetweenPointsAndReturnsThePhaseBeforeTheStep)
{
    MLFO lfo;
    lfo.setIncrement(1u << 22); // a quarter of a table point per tick
    const float expected[] = {0.0f, 0.25f / 64, 0.5f / 64, 0.75f / 64, 1.0f / 64};
    for (const float value : expected)
        EXPECT_FLOAT_EQ(lfo.tick(), value);
    EXPECT_EQ(lfo.getPhase(), 5u << 22);
}

// Unusable sample rates fall back to 44100, NaN and infinite rates give 0, and a negative rate
// wraps modulo 2^32.
TEST(Lfo, IncrementIsDefinedForEveryRate)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case
    {
        float rate;
        float sampleRate;
        std::uint32_t increment;
    };
    const Case cases[] = {
        {3.0f, 44100.0f, kThreeHertzAt44100},
        {-3.0f, 44100.0f, 0u - kThreeHertzAt44100}, // two's complement: runs backwards
        {0.0f, 44100.0f, 0u},
        {nan, 44100.0f, 0u},
        {infinity, 44100.0f, 0u},
        {-infinity, 44100.0f, 0u},
        {1e30f, 44100.0f, 0u},            // a multiple of 2^32 phase steps
        {3.0f, 0.0f, kThreeHertzAt44100}, // no usable sample rate: 44100
        {3.0f, -48000.0f, kThreeHertzAt44100},
        {3.0f, nan, kThreeHertzAt44100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MLFO::incrementFor(c.rate, c.sampleRate), c.increment)
            << c.rate << " Hz at " << c.sampleRate;

    // Beyond one cycle per sample the phase wraps, as a 32-bit accumulator does.
    const float steps = 12345.0f * 256.0f / 10000.0f * 16777216.0f;
    const auto wrapped = static_cast<std::uint32_t>(std::fmod(double(steps), kPhaseRange));
    EXPECT_NE(wrapped, 0u);
    EXPECT_EQ(MLFO::incrementFor(12345.0f, 10000.0f), wrapped);
}

// 48000 / 20 = 2400 samples per cycle; the tolerance covers the truncated increment.
TEST(Lfo, RateGivesTheCycleLength)
{
    MLFO lfo;
    lfo.setSampleRate(48000.0f);
    lfo.setRate(20.0f);
    EXPECT_NEAR(kPhaseRange / lfo.getIncrement(), 2400.0, 1.0);
}

// After a valid 96000 the bad rate falls back to 44100, and the increment ends at the 44100 value
// for the default 3 Hz.
TEST(Lfo, SampleRateWithoutUseIsFortyFourOneAndKeepsTheIncrement)
{
    for (const float rate : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        MLFO lfo;
        lfo.setSampleRate(96000.0f);
        lfo.setSampleRate(rate);
        EXPECT_EQ(lfo.getSampleRate(), 44100.0f);
        EXPECT_EQ(lfo.getIncrement(), kThreeHertzAt44100);
    }
}

// 10000 x 292174 = 2921740000, between 2^31 and 2^32: the second half of the cycle.
TEST(Lfo, ShapeChangeContinuesFromTheSamePhase)
{
    MLFO lfo;
    for (int i = 0; i < 10000; ++i)
        lfo.tick();
    const std::uint32_t phase = lfo.getPhase();
    lfo.setShape(toInt(MLFOShape::square));
    EXPECT_EQ(lfo.getPhase(), phase);
    // 10000 x 292174 lies in the second half of the cycle, where the square is -1.
    EXPECT_EQ(lfo.tick(), -1.0f);
}

// The increment is 2^32 - 292174, so after the first tick the phase sits just below 2^32. That is
// where the triangle climbs from -1 to 0, giving a small negative value.
TEST(Lfo, NegativeRateRunsTheTableBackwards)
{
    MLFO lfo;
    lfo.setRate(-3.0f);
    EXPECT_EQ(lfo.tick(), 0.0f);
    const float second = lfo.tick();
    EXPECT_LT(second, 0.0f);
    EXPECT_GT(second, -0.01f);
}
