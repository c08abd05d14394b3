#include "engine/MInterleavedFrames.h"
#include "engine/MSampleInterpolation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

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

namespace
{
// Interleaved frames of noise with every value of the type's range in reach, and read points
// held inside them, at their edges and past them, some at whole positions.
template <typename Sample, int channels> struct BlockCase
{
    static constexpr std::int64_t kFrames = 50;

    BlockCase()
    {
        std::mt19937 generator(7);
        std::uniform_int_distribution<int> value(-32768, 32767);
        for (auto& v : data)
            v = std::is_same_v<Sample, float> ? static_cast<Sample>(value(generator) / 32768.0f)
                                              : static_cast<Sample>(value(generator));
    }

    template <std::int32_t quality>
    void expectBlockReadsLikeFrames(const std::vector<std::int64_t>& i, const std::vector<float>& t,
                                    bool growing) const
    {
        const MInterleavedFrames<Sample, channels> frames{data, kFrames - 1, 1.0f / 32768.0f};
        const int count = static_cast<int>(i.size());
        float left[kFrameBlock];
        float right[kFrameBlock];
        const float* rightHeld =
            interpolateFrameBlock<quality>(frames, i.data(), t.data(), count, left, right, growing);
        for (int j = 0; j < count; ++j)
        {
            float l = 0.0f;
            float r = 0.0f;
            interpolateFramesAs<quality>(frames, i[j], t[j], l, r);
            EXPECT_EQ(bits(left[j]), bits(l)) << "left, frame " << i[j] << " + " << t[j];
            EXPECT_EQ(bits(rightHeld[j]), bits(r)) << "right, frame " << i[j] << " + " << t[j];
        }
    }

    static std::uint32_t bits(float value)
    {
        std::uint32_t b = 0;
        std::memcpy(&b, &value, sizeof(b));
        return b;
    }

    Sample data[kFrames * channels];
};

template <typename Sample, int channels> void expectEveryQualityReadsBlocksLikeFrames()
{
    const BlockCase<Sample, channels> c;
    std::mt19937 generator(3);
    std::uniform_real_distribution<float> fraction(0.0f, 1.0f);
    // Points that only grow, inside the frames, in blocks of every length up to the largest.
    for (const int count : {1, 2, 3, 8, 33, kFrameBlock})
    {
        std::vector<std::int64_t> i;
        std::vector<float> t;
        for (int j = 0; j < count; ++j)
        {
            i.push_back(1 + (j * 45) / kFrameBlock);
            t.push_back(j % 5 == 0 ? 0.0f : fraction(generator));
        }
        for (const bool growing : {true, false})
        {
            SCOPED_TRACE(std::to_string(count) + (growing ? " growing frames" : " frames"));
            c.template expectBlockReadsLikeFrames<0>(i, t, growing);
            c.template expectBlockReadsLikeFrames<1>(i, t, growing);
            c.template expectBlockReadsLikeFrames<2>(i, t, growing);
            c.template expectBlockReadsLikeFrames<kNoInterpolation>(i, t, growing);
        }
    }
    // Points at and past both ends, in any order.
    const std::vector<std::int64_t> edges = {0, 49, 48, 47, 0, 1, 60, 2, 49};
    std::vector<float> t;
    for (std::size_t j = 0; j < edges.size(); ++j)
        t.push_back(j % 3 == 0 ? 0.0f : fraction(generator));
    SCOPED_TRACE("edges");
    c.template expectBlockReadsLikeFrames<0>(edges, t, false);
    c.template expectBlockReadsLikeFrames<1>(edges, t, false);
    c.template expectBlockReadsLikeFrames<2>(edges, t, false);
}
} // namespace

// Voices read blocks of frames at once, by other paths for held frames of one or two channels;
// every frame must come out exactly as reading it alone gives it.
TEST(SampleInterpolation, BlocksOfFramesReadExactlyWhatSingleFramesRead)
{
    {
        SCOPED_TRACE("16-bit stereo");
        expectEveryQualityReadsBlocksLikeFrames<std::int16_t, 2>();
    }
    {
        SCOPED_TRACE("float stereo");
        expectEveryQualityReadsBlocksLikeFrames<float, 2>();
    }
    {
        SCOPED_TRACE("16-bit mono");
        expectEveryQualityReadsBlocksLikeFrames<std::int16_t, 1>();
    }
    {
        SCOPED_TRACE("float mono");
        expectEveryQualityReadsBlocksLikeFrames<float, 1>();
    }
}
