/*
 * Tests the free functions designFilter and processFilter, which work on an MBiquadRecord holding
 * five coefficients and filter memory. Every filter type is checked against reference coefficients
 * within 2e-6. A cutoff above 0.45 x the rate is designed at that limit and stays stable. Bad
 * input is refused with the record left byte for byte unchanged. processFilter runs direct form
 * one and resets memory that stops being finite.
 */
#include "engine/dsp/MMasterFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace
{
struct Coefficients
{
    float b0, b1, b2, a1, a2;
};

Coefficients coefficientsOf(const MBiquadRecord& r)
{
    return {r.b0, r.b1, r.b2, r.a1, r.a2};
}

void expectCoefficientsNear(const Coefficients& actual, const Coefficients& expected, const char* label)
{
    constexpr float kTolerance = 2e-6f;
    EXPECT_NEAR(actual.b0, expected.b0, kTolerance) << label;
    EXPECT_NEAR(actual.b1, expected.b1, kTolerance) << label;
    EXPECT_NEAR(actual.b2, expected.b2, kTolerance) << label;
    EXPECT_NEAR(actual.a1, expected.a1, kTolerance) << label;
    EXPECT_NEAR(actual.a2, expected.a2, kTolerance) << label;
}

// Both poles of 1 + a1 z^-1 + a2 z^-2 lie inside the unit circle.
bool isStable(const MBiquadRecord& r)
{
    // This is the stability triangle for a second-order denominator.
    return std::fabs(r.a2) < 1.0f && std::fabs(r.a1) < 1.0f + r.a2;
}
} // namespace

TEST(MasterFilterDesign, EveryTypeMatchesTheCookbook)
{
    // Normalised coefficients computed independently from the Audio EQ Cookbook formulas
    // for 1000 Hz at 44100 Hz, Q 0.707 (gain 6 dB for the peaking and shelf types).
    struct Row
    {
        int type;
        float gainDb;
        Coefficients expected;
    };
    const Row rows[] = {
        {kFilterLowPass, 0.0f, {0.00460393503f, 0.00920787006f, 0.00460393503f, -1.79907162f, 0.817487357f}},
        {kFilterHighPass, 0.0f, {0.904139743f, -1.80827949f, 0.904139743f, -1.79907162f, 0.817487357f}},
        {kFilterBandPassSkirt, 0.0f, {0.0645182194f, 0.0f, -0.0645182194f, -1.79907162f, 0.817487357f}},
        {kFilterBandPassPeak, 0.0f, {0.0912563216f, 0.0f, -0.0912563216f, -1.79907162f, 0.817487357f}},
        {kFilterNotch, 0.0f, {0.908743678f, -1.79907162f, 0.908743678f, -1.79907162f, 0.817487357f}},
        {kFilterAllPass, 0.0f, {0.817487357f, -1.79907162f, 1.0f, -1.79907162f, 0.817487357f}},
        {kFilterPeaking, 6.0f, {1.06605904f, -1.84833301f, 0.801193954f, -1.84833301f, 0.867252998f}},
        {kFilterLowShelf, 6.0f, {1.03548086f, -1.82412761f, 0.815077773f, -1.83071968f, 0.843966566f}},
        {kFilterHighShelf, 6.0f, {1.92689445f, -3.52760358f, 1.62623449f, -1.76162369f, 0.78714905f}},
    };
    for (const auto& row : rows)
    {
        MBiquadRecord record{};
        // The memory holds a marker, so the test can show that the design writes only
        // coefficients.
        record.y1 = 0.25f; // memory is not the design's business
        ASSERT_TRUE(designFilter(record, row.type, 1000.0f, 44100.0f, 0.707f, row.gainDb)) << row.type;
        expectCoefficientsNear(coefficientsOf(record), row.expected,
                               ("type " + std::to_string(row.type)).c_str());
        EXPECT_EQ(record.y1, 0.25f);
    }
}

TEST(MasterFilterDesign, TopCutoffStaysBelowNyquistAndStable)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (const float sampleRate : {22050.0f, 32000.0f, 44100.0f, 48000.0f})
    {
        for (int type = kFilterLowPass; type <= kFilterHighShelf; ++type)
        {
            MBiquadRecord top{};
            ASSERT_TRUE(designFilter(top, type, 20000.0f, sampleRate, 1.0f, 0.0f));
            MBiquadRecord limit{};
            // fmin leaves 20 kHz alone at 48 kHz, where the limit is 21600 Hz, and lowers it at
            // the lower rates, to 9922.5 Hz at 22050.
            designFilter(limit, type, std::fmin(20000.0f, kMaxFilterFrequencyRatio * sampleRate), sampleRate,
                         1.0f, 0.0f);
            expectCoefficientsNear(coefficientsOf(top), coefficientsOf(limit), "limited to 0.45 x rate");
            EXPECT_TRUE(isStable(top)) << "type " << type << " at " << sampleRate;

            float peak = 0.0f;
            for (int i = 0; i < 4096; ++i)
                peak = std::fmax(peak, std::fabs(processFilter(top, noise(random))));
            EXPECT_TRUE(std::isfinite(peak) && peak < 100.0f) << "type " << type << " at " << sampleRate;
        }
    }
}

TEST(MasterFilterDesign, RefusesWhatCannotBeDesigned)
{
    const float nan = std::nanf("");
    const float inf = INFINITY;
    struct Row
    {
        int type;
        float frequency, sampleRate, q, gainDb;
    };
    // Types 9 and -1 are outside the enum. The other rows give a zero, negative, NaN or infinite
    // rate, a zero, negative or NaN frequency, a zero Q, a NaN gain or a 4000 dB gain.
    const Row rows[] = {
        {9, 1000.0f, 44100.0f, 1.0f, 0.0f}, {-1, 1000.0f, 44100.0f, 1.0f, 0.0f},
        {0, 1000.0f, 0.0f, 1.0f, 0.0f},     {0, 1000.0f, -44100.0f, 1.0f, 0.0f},
        {0, 1000.0f, nan, 1.0f, 0.0f},      {0, 1000.0f, inf, 1.0f, 0.0f},
        {0, 0.0f, 44100.0f, 1.0f, 0.0f},    {0, -20.0f, 44100.0f, 1.0f, 0.0f},
        {0, nan, 44100.0f, 1.0f, 0.0f},     {0, 1000.0f, 44100.0f, 0.0f, 0.0f},
        {6, 1000.0f, 44100.0f, 1.0f, nan},  {7, 1000.0f, 44100.0f, 1.0f, 4000.0f},
    };
    for (const auto& row : rows)
    {
        // Non-zero coefficients make any write visible to the memcmp below.
        MBiquadRecord record{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f};
        const MBiquadRecord before = record;
        EXPECT_FALSE(designFilter(record, row.type, row.frequency, row.sampleRate, row.q, row.gainDb))
            << "type " << row.type << " f " << row.frequency << " rate " << row.sampleRate;
        EXPECT_EQ(std::memcmp(&record, &before, sizeof(record)), 0);
    }
}

TEST(MasterFilterProcessing, RunsDirectFormOne)
{
    // The fields run b0, b1, b2, a1, a2, then the four memory values.
    MBiquadRecord r{0.5f, 0.25f, 0.125f, -0.5f, 0.25f, 0.0f, 0.0f, 0.0f, 0.0f};
    // Impulse response by hand: y0 = 0.5; y1 = 0.25 + 0.5*0.5 = 0.5;
    // y2 = 0.125 + 0.5*0.5 - 0.25*0.5 = 0.25; y3 = 0.5*0.25 - 0.25*0.5 = 0.
    const float expected[] = {0.5f, 0.5f, 0.25f, 0.0f};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(processFilter(r, i == 0 ? 1.0f : 0.0f), expected[i]) << i;
}

TEST(MasterFilterProcessing, MemoryThatStopsBeingFiniteIsCleared)
{
    // With a1 of -2 and 3e38 in the output memory, the feedback term overflows to infinity.
    MBiquadRecord r{1.0f, 0.0f, 0.0f, -2.0f, 0.0f, 3e38f, 0.0f, 0.0f, 0.0f};
    EXPECT_EQ(processFilter(r, 1.0f), 0.0f); // 1 + 2 x 3e38 overflows
    EXPECT_EQ(r.y1, 0.0f);
    EXPECT_EQ(processFilter(r, 1.0f), 1.0f); // runs again from clean memory

    MBiquadRecord lowPass{};
    designFilter(lowPass, kFilterLowPass, 1000.0f, 44100.0f, 1.0f, 0.0f);
    // A NaN input gives 0 and leaves the memory usable, so the next call is finite.
    EXPECT_EQ(processFilter(lowPass, std::nanf("")), 0.0f);
    EXPECT_TRUE(std::isfinite(processFilter(lowPass, 0.5f)));
}
