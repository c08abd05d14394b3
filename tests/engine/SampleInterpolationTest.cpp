#include "engine/MSampleInterpolation.h"

#include <gtest/gtest.h>

namespace
{
struct Frames
{
    float yMinus1, y0, y1, y2;
};

// y = 3 + 2x and y = x^2, sampled at x = -1, 0, 1, 2.
constexpr Frames kRamp{1.0f, 3.0f, 5.0f, 7.0f};
constexpr Frames kParabola{1.0f, 0.0f, 1.0f, 4.0f};
constexpr Frames kDoubling{1.0f, 2.0f, 4.0f, 8.0f};

constexpr std::int32_t kLinear = 0;
constexpr std::int32_t kCubic = 1;
constexpr std::int32_t kOptimal = 2;

float interpolate(const Frames& f, float t, std::int32_t quality)
{
    return interpolateSample(t, f.yMinus1, f.y0, f.y1, f.y2, quality);
}
} // namespace

TEST(SampleInterpolation, LinearAndCubicAreExactOnARamp)
{
    for (std::int32_t quality : {kLinear, kCubic})
    {
        for (float t : {0.0f, 0.25f, 0.5f, 0.75f, 0.999f})
            EXPECT_NEAR(interpolate(kRamp, t, quality), 3.0f + 2.0f * t, 1e-6f) << quality << " at " << t;
    }
}

TEST(SampleInterpolation, CubicIsExactOnAParabola)
{
    for (float t : {0.0f, 0.25f, 0.5f, 0.75f})
        EXPECT_NEAR(interpolate(kParabola, t, kCubic), t * t, 1e-6f) << t;
}

TEST(SampleInterpolation, EachFormulaGivesTheHandComputedValues)
{
    struct Case
    {
        std::int32_t quality;
        Frames frames;
        float t;
        float expected;
    };
    const Case cases[] = {
        {kLinear, kDoubling, 0.5f, 3.0f},
        {kLinear, kParabola, 0.5f, 0.5f},
        // c0 = 2, c1 = 1.5, c2 = 0, c3 = 0.5.
        {kCubic, kDoubling, 0.5f, 2.8125f},
        {kCubic, kDoubling, 0.75f, 3.3359375f},
        // At t = 0.5 only c0 = (y0 + y1) x 0.45868972 + (y-1 + y2) x 0.04131402 is left.
        {kOptimal, kDoubling, 0.5f, 3.1239645f},
        {kOptimal, kParabola, 0.5f, 0.66525982f},
        {kOptimal, {-1.0f, 0.0f, 1.0f, 2.0f}, 0.5f, 0.50000374f},
        // c1 = 2.19181527, c2 = 0.73815243, c3 = -0.00836946 at z = 0.25.
        {kOptimal, kDoubling, 0.75f, 3.71792207f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(interpolate(c.frames, c.t, c.quality), c.expected, 2e-6f) << c.quality << " at " << c.t;
}

TEST(SampleInterpolation, UnknownQualityIsSilent)
{
    for (std::int32_t quality : {3, -1, 1000})
    {
        EXPECT_EQ(interpolate(kDoubling, 0.5f, quality), 0.0f) << quality;
        EXPECT_EQ(interpolate(kDoubling, 0.0f, quality), 0.0f) << quality;
    }
}
