/*
 * Checks the two constant tables the effects read. The wave-shaper curve must pass through fixed
 * sample points, have a set slope at zero, be exactly odd and rise strictly. The cabinet impulse
 * must be made of whole 16-bit steps and peak at frame 16. It must also end in a zero tail, hold
 * most of its energy early and have a response shaped like a speaker box. The tables are indexed
 * directly; no processing code runs.
 */
#include "resources/CabinetImpulse.h"
#include "resources/WaveShaperTable.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(WaveShaperTable, PassesThroughTheVoicingRows)
{
    struct Row
    {
        double x;
        float y;
    };
    const Row rows[] = {{0.0, 0.0f},        {0.1, 0.04509914f}, {0.5, 0.09617428f}, {1.0, 0.11651680f},
                        {2.0, 0.13592704f}, {4.5, 0.15791181f}, {5.0, 0.16073039f}};
    for (const auto& row : rows)
    {
        // Each row assumes entry k holds the curve at (k - 5000) / 1000, so x 0.5 reads entry 5500
        // and x 4.5 reads 9500; lround keeps 0.1 * 1000 from truncating to 99.
        const int k = static_cast<int>(std::lround(row.x * 1000.0)) + 5000;
        EXPECT_FLOAT_EQ(kWaveShaperTable[k], row.y) << "x " << row.x;
    }
    // Entries 4999 and 5001 lie 0.002 apart in x, so this central difference is the slope at zero.
    const float slope = (kWaveShaperTable[5001] - kWaveShaperTable[4999]) / 0.002f;
    EXPECT_NEAR(slope, 0.565f, 0.001f);
}

TEST(WaveShaperTable, IsOddAndRising)
{
    for (int k = 0; k < kWaveShaperTableSize; ++k)
        ASSERT_EQ(kWaveShaperTable[kWaveShaperTableSize - 1 - k], -kWaveShaperTable[k]) << k;
    for (int k = 1; k < kWaveShaperTableSize; ++k)
        ASSERT_GT(kWaveShaperTable[k], kWaveShaperTable[k - 1]) << k;
}

TEST(CabinetImpulse, HasTheStatedShapeInSixteenBitSteps)
{
    int peak = 0;
    int lastNonZero = -1;
    for (int n = 0; n < kCabinetImpulseSize; ++n)
    {
        // Scaling by 32768 gives a count of 16-bit steps; a whole count means the value lies on
        // that grid.
        const float steps = kCabinetImpulse[n] * 32768.0f;
        ASSERT_EQ(steps, std::round(steps)) << n;
        // The strict comparison keeps the first index when two values tie in size.
        if (std::fabs(kCabinetImpulse[n]) > std::fabs(kCabinetImpulse[peak]))
            peak = n;
        if (kCabinetImpulse[n] != 0.0f)
            lastNonZero = n;
    }
    // The tolerance is half of one 16-bit step.
    EXPECT_NEAR(kCabinetImpulse[0], -0.0042419f, 0.5f / 32768.0f);
    EXPECT_EQ(peak, 16);
    EXPECT_NEAR(kCabinetImpulse[16], 0.98767f, 0.5f / 32768.0f);
    // The last non-zero index being size - 79 leaves indices size - 78 to size - 1 at zero.
    EXPECT_EQ(lastNonZero, kCabinetImpulseSize - 79); // the last 78 values are 0
}

// A loudspeaker in a box passes little below its resonance and little above its cone
// break-up, and most of the response comes in the first milliseconds.
TEST(CabinetImpulse, SoundsLikeASpeakerCabinet)
{
    // Evaluates the discrete-time Fourier transform of the impulse at hz, taking 48 kHz as the
    // rate, and returns its magnitude in dB.
    const auto levelAt = [](double hz)
    {
        double re = 0.0, im = 0.0;
        for (int n = 0; n < kCabinetImpulseSize; ++n)
        {
            const double angle = 2.0 * 3.14159265358979323846 * hz * n / 48000.0;
            re += kCabinetImpulse[n] * std::cos(angle);
            // Subtracting the sine term gives the e^-j angle kernel.
            im -= kCabinetImpulse[n] * std::sin(angle);
        }
        return 20.0 * std::log10(std::hypot(re, im));
    };
    const double presence = levelAt(2500.0);
    // 30 Hz must sit more than 12 dB below 2500 Hz, and 12 kHz more than 30 dB below it, while 1
    // kHz stays within 15 dB.
    EXPECT_LT(levelAt(30.0), presence - 12.0);
    EXPECT_LT(levelAt(12000.0), presence - 30.0);
    EXPECT_GT(levelAt(1000.0), presence - 15.0);

    double early = 0.0, late = 0.0;
    for (int n = 0; n < kCabinetImpulseSize; ++n)
        (n < 480 ? early : late) += kCabinetImpulse[n] * kCabinetImpulse[n];
    EXPECT_GT(early, 20.0 * late);
}
