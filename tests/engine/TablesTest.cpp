/*
 * Tests the engine's conversion tables and velocity curves against values computed exactly with
 * exp2 and pow. semitonesToRatio and decibelsToGain are expected to read a table entry found by
 * truncating toward zero to a whole cent or a hundredth of a decibel, and inputs outside the
 * table's range are expected to be computed without truncation. One test calls both conversions
 * from several threads on first use. velocityCurve picks a curve by integer id and is checked at
 * known rows, for shape (rising, convex or concave), and for its step size.
 */
#include "engine/MTables.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

namespace
{
// Curve ids passed to velocityCurve; any other id falls back to the weak curve, as
// CurveValuesSelectTheCurve checks.
constexpr std::int32_t kNormal = 0;
constexpr std::int32_t kWeak = 1;
constexpr std::int32_t kStrong = 2;
constexpr int kTopVelocity = 127;
// Every value of the normal curve is a whole multiple of this step.
constexpr double kNormalStep = 1.0 / 300.0;

// Adjacent table entries differ by a factor of 1.00058 (one cent) or 1.00115 (0.01 dB), so this
// tolerance tells every entry from its neighbours.
constexpr double kRelativeTolerance = 1e-6;

// The cast keeps velocities up to 255 intact, so 128, 200 and 255 reach the curve as velocities
// above the top.
float curveAt(std::int32_t curve, int velocity)
{
    return velocityCurve(curve, static_cast<std::uint8_t>(velocity));
}

// A positive result means the slope grows at v (convex), and a negative one means it shrinks
// (concave).
double secondDifference(std::int32_t curve, int v)
{
    return double(curveAt(curve, v - 1)) - 2.0 * double(curveAt(curve, v)) + double(curveAt(curve, v + 1));
}
} // namespace

TEST(Tables, SemitonesReadTheCentTableTruncatedTowardZero)
{
    struct Case
    {
        float semitones;
        double cents; // the entry read, or the exact interval on the direct path
    };
    // Inputs truncate toward zero: 0.019 reads entry 1, -0.019 reads -1 and 23.999 reads 2399.
    // Values past ±24 semitones, such as 24.5 and -30, are not truncated and expect the exact 2450
    // and -3000 cents.
    const Case cases[] = {
        {0.0f, 0.0},         {0.009f, 0.0},     {-0.009f, 0.0},    {-0.019f, -1.0}, {0.019f, 1.0},
        {12.0f, 1200.0},     {-12.0f, -1200.0}, {-24.0f, -2400.0}, {24.0f, 2400.0}, {23.999f, 2399.0},
        {-23.999f, -2399.0}, {24.5f, 2450.0},   {-30.0f, -3000.0}, {60.0f, 6000.0},
    };
    for (const Case& c : cases)
    {
        // 1200 cents make an octave, so 1200 gives a ratio of 2 and -2400 gives 0.25.
        const double expected = std::exp2(c.cents / 1200.0);
        EXPECT_NEAR(semitonesToRatio(c.semitones), expected, expected * kRelativeTolerance) << c.semitones;
    }
    // At whole entries the result must match exactly, not just within tolerance.
    EXPECT_EQ(semitonesToRatio(0.009f), 1.0f);
    EXPECT_EQ(semitonesToRatio(-24.0f), 0.25f);
    EXPECT_EQ(semitonesToRatio(24.0f), 4.0f);
    // A NaN input must come out as NaN rather than index the table.
    EXPECT_TRUE(std::isnan(semitonesToRatio(std::nanf(""))));
}

TEST(Tables, DecibelsReadTheHundredthTableTruncatedTowardZero)
{
    struct Case
    {
        float decibels;
        double hundredths; // the entry read, or the exact level on the direct path
    };
    // Negative levels down to -60 dB truncate, so -0.005 reads 0 and -59.999 reads -5999. Positive
    // levels and levels below -60, such as 0.005 and -60.5, expect the exact 0.5 and -6050
    // hundredths.
    const Case cases[] = {
        {0.0f, 0.0},       {-0.005f, 0.0}, {-0.019f, -1.0}, {-6.02f, -602.0},  {-59.999f, -5999.0},
        {-60.0f, -6000.0}, {0.005f, 0.5},  {6.0f, 600.0},   {-60.5f, -6050.0}, {-120.0f, -12000.0},
    };
    for (const Case& c : cases)
    {
        // A hundredth of a decibel over 2000 is the decibel value over 20, so -602 gives
        // 10^-0.301, about 0.5.
        const double expected = std::pow(10.0, c.hundredths / 2000.0);
        EXPECT_NEAR(decibelsToGain(c.decibels), expected, expected * kRelativeTolerance) << c.decibels;
    }
    EXPECT_EQ(decibelsToGain(0.0f), 1.0f);
    EXPECT_TRUE(std::isnan(decibelsToGain(std::nanf(""))));
}

// CTest runs every test in a process of its own, so here the threads race to the tables' first
// use; each must see them filled.
TEST(Tables, FirstUseFromSeveralThreadsSeesFilledTables)
{
    constexpr int kThreads = 8;
    std::array<float, kThreads> ratios{};
    std::array<float, kThreads> gains{};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
    {
        threads.emplace_back(
            [&ratios, &gains, i]
            {
                // Only even threads call the initialiser; odd ones rely on the conversions filling
                // the tables on first use.
                if (i % 2 == 0)
                    initialiseEngineTables();
                ratios[i] = semitonesToRatio(-0.019f);
                gains[i] = decibelsToGain(-6.02f);
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < kThreads; ++i)
    {
        // -0.019 semitones truncates to entry -1 cent, and -6.02 dB reads entry -602.
        EXPECT_NEAR(ratios[i], std::exp2(-1.0 / 1200.0), kRelativeTolerance) << i;
        EXPECT_NEAR(gains[i], std::pow(10.0, -602.0 / 2000.0), kRelativeTolerance) << i;
    }
}

TEST(VelocityCurves, PassThroughTheVoicingRows)
{
    struct Row
    {
        int velocity;
        float weak;
        double normal;
    };
    // The weak value at 1 is 4/32768, which is (1+1)²/32768. The normal curve starts at 0.01
    // (3/300) and reaches 1.0 at 127.
    const Row rows[] = {
        {0, 0.0f, 0.01},
        {1, 0.00012207031f, 0.0233333},
        {2, 0.00027471781f, 0.0466667},
        {3, 0.00048840046f, 0.0666667},
        {16, 0.0088588f, 0.3033333},
        {32, 0.0338050f, 0.5033333},
        {64, 0.1385324f, 0.7533333},
        {96, 0.3475276f, 0.9033333},
        {120, 0.6738340f, 0.98},
        {126, 0.8752444f, 0.9966667},
        {127, 1.0f, 1.0},
    };
    for (const Row& row : rows)
    {
        EXPECT_EQ(curveAt(kWeak, row.velocity), row.weak) << row.velocity;
        EXPECT_NEAR(curveAt(kNormal, row.velocity), row.normal, 1e-7) << row.velocity;
    }
}

TEST(VelocityCurves, CurveValuesSelectTheCurve)
{
    const float weak = curveAt(kWeak, 64);
    // 226/300 is about 0.7533, the normal row for velocity 64.
    EXPECT_EQ(curveAt(kNormal, 64), 226.0f / 300.0f);
    EXPECT_EQ(curveAt(kStrong, 64), 64.0f / 127.0f);
    for (std::int32_t other : {3, -1, 1000})
        EXPECT_EQ(curveAt(other, 64), weak) << other;
}

TEST(VelocityCurves, VelocitiesAboveTheTopReadTheTop)
{
    for (std::int32_t curve : {kNormal, kWeak, kStrong})
    {
        for (int velocity : {128, 200, 255})
            EXPECT_EQ(curveAt(curve, velocity), 1.0f) << curve << " at " << velocity;
    }
}

TEST(VelocityCurves, WeakIsRisingConvexAndHugsTheParabolaAtTheBottom)
{
    for (int v = 1; v <= kTopVelocity; ++v)
    {
        EXPECT_GT(curveAt(kWeak, v), curveAt(kWeak, v - 1)) << v;
        EXPECT_LE(curveAt(kWeak, v), v / 127.0) << v; // a convex curve stays below its chord
        if (v < kTopVelocity)
        {
            EXPECT_GE(secondDifference(kWeak, v), 0.0) << v;
        }
        if (v <= 16)
        {
            // At v = 16 this is 289/32768 ≈ 0.008820, and the row value 0.0088588 is within the 1%
            // tolerance.
            const double parabola = (v + 1.0) * (v + 1.0) / 32768.0;
            EXPECT_NEAR(curveAt(kWeak, v), parabola, parabola * 0.01) << v;
        }
    }
}

TEST(VelocityCurves, NormalRisesConcaveInStepsOfOneThreeHundredth)
{
    for (int v = 0; v <= kTopVelocity; ++v)
    {
        const float value = curveAt(kNormal, v);
        // This rounds to the nearest whole step. The exact equality on the next line then requires
        // the value to be that step count times 1/300, converted to float.
        const long steps = std::lround(value / kNormalStep);
        EXPECT_EQ(value, static_cast<float>(steps * kNormalStep)) << v;
        // The chord runs from 0.01 at velocity 0 to 1.0 at 127.
        EXPECT_GE(value, 0.01 + 0.99 * v / 127.0 - 1e-6) << v; // a concave curve stays above its chord
        if (v > 0)
        {
            EXPECT_GE(value, curveAt(kNormal, v - 1)) << v;
        }
        // From velocity 2 on the slope never grows by more than one step of resolution.
        if (v >= 2 && v < kTopVelocity)
        {
            EXPECT_LE(secondDifference(kNormal, v), kNormalStep + 1e-6) << v;
        }
    }
}

TEST(VelocityCurves, StrongIsLinear)
{
    for (int v = 0; v <= kTopVelocity; ++v)
        EXPECT_EQ(curveAt(kStrong, v), static_cast<float>(v) / 127.0f) << v;
}
