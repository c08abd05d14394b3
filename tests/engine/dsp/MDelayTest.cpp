/*
 * Tests the stereo delay and the biquad it uses as echo filters. filteredEchoes runs an ideal
 * train of delayed impulses through a low-pass and then a high-pass designed like the delay's own,
 * and the delay's output must equal it exactly. That holds only if each echo is filtered once on
 * the way out and the repeats are fed back unfiltered. Further tests cover which times the line
 * accepts, the one-frame minimum, clamped feedback, the mix ramp and clear.
 */
#include "engine/dsp/MDelay.h"
#include "engine/dsp/MBiquad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// The echo path on its own: the low-pass, then the high-pass, designed as the delay designs them.
std::vector<float> filteredEchoes(const std::vector<float>& delayed, double sampleRate)
{
    // Fresh filters start with empty memory, like the delay's filters after prepare.
    MBiquad lowPass, highPass;
    lowPass.setup(MBiquad::kLowPass, MDelay::kLowPassHz, sampleRate, MDelay::kEchoFilterQ, 0.0);
    highPass.setup(MBiquad::kHighPass, MDelay::kHighPassHz, sampleRate, MDelay::kEchoFilterQ, 0.0);
    std::vector<float> out;
    for (float d : delayed)
        out.push_back(highPass.process(lowPass.process(d)));
    return out;
}
} // namespace

TEST(MBiquad, IsSilentUntilDesigned)
{
    MBiquad filter;
    EXPECT_EQ(filter.process(1.0f), 0.0f);
    // A zero rate and an unknown type are both refused, and the filter stays silent because it was
    // never designed.
    EXPECT_FALSE(filter.setup(MBiquad::kLowPass, 1000.0, 0.0, 0.7, 0.0));
    EXPECT_FALSE(filter.setup(2, 1000.0, 48000.0, 0.7, 0.0));
    EXPECT_EQ(filter.process(1.0f), 0.0f);
}

// Designs above 0.45 x the rate would put the poles outside the unit circle (a 12 kHz
// low-pass at 22.05 kHz does): they are designed at 0.45 x the rate instead.
TEST(MBiquad, StaysStableWhenTheFrequencyIsAtOrAboveNyquist)
{
    struct Case
    {
        std::int32_t type;
        double frequency;
        double rate;
    };
    const Case cases[] = {{MBiquad::kLowPass, 12000.0, 22050.0},
                          {MBiquad::kLowPass, 12000.0, 8000.0},
                          {MBiquad::kHighPass, 150.0, 200.0},
                          {MBiquad::kLowPass, 12000.0, 48000.0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.frequency << " Hz at " << c.rate);
        MBiquad filter;
        ASSERT_TRUE(filter.setup(c.type, c.frequency, c.rate, MDelay::kEchoFilterQ, 0.0));
        // The design frequency is held at 0.45 x the rate, with a small allowance for rounding.
        EXPECT_LE(filter.getFrequency(), 0.45 * c.rate + 1e-3);
        float last = filter.process(1.0f);
        for (int i = 0; i < 20000; ++i)
            last = filter.process(0.0f);
        // An impulse that has decayed below 1e-6 after 20000 frames shows the poles are inside the
        // unit circle.
        EXPECT_LT(std::fabs(last), 1e-6f);
    }
}

// An impulse comes back exactly one delay length later, through the echo filters, with every
// repeat fed back unfiltered.
TEST(MDelay, EchoesArriveOnTimeThroughTheFilters)
{
    constexpr double kRate = 48000.0;
    constexpr int kLength = 480;
    for (const float feedback : {0.0f, 0.5f, -0.8f})
    {
        SCOPED_TRACE(feedback);
        auto delay = std::make_unique<MDelay>();
        delay->prepare(kRate);
        // 0.01 s at 48 kHz is 480 frames.
        ASSERT_TRUE(delay->setTimeLeft(0.01f, static_cast<float>(kRate)));
        ASSERT_EQ(delay->lengthLeft(), kLength);
        delay->setFeedback(feedback);
        delay->setMix(1.0f);

        std::vector<float> delayed(4 * kLength, 0.0f);
        for (int repeat = 1; repeat < 4; ++repeat)
            delayed[repeat * kLength] = std::pow(feedback, static_cast<float>(repeat - 1));
        const auto want = filteredEchoes(delayed, kRate);
        for (int n = 0; n < 4 * kLength; ++n)
        {
            delay->process(n == 0 ? 1.0f : 0.0f, 0.0f);
            ASSERT_EQ(delay->outputLeft(), want[n]) << n;
            ASSERT_EQ(delay->outputRight(), 0.0f);
        }
    }
}

TEST(MDelay, DryPartIsNotFiltered)
{
    auto delay = std::make_unique<MDelay>();
    delay->prepare(48000.0);
    // A 1 s time keeps any echo out of the test; the 480 frames before the impulse let the mix
    // ramp finish.
    delay->setTimeRight(1.0f, 48000.0f);
    delay->setMix(0.25f);
    for (int i = 0; i < 480; ++i)
        delay->process(0.0f, 0.0f);
    delay->process(0.0f, 0.8f);
    // The output is 1 - mix of the raw input, so the dry part takes no filtering.
    EXPECT_EQ(delay->outputRight(), 0.75f * 0.8f);
}

TEST(MDelay, TimesFollowTheRulesOfTheLine)
{
    struct Case
    {
        float seconds;
        float rate;
        bool accepted;
        std::int32_t length;
    };
    // 8 s at 48 kHz is 384000 frames and is accepted, while 8.01 s is refused. Zero and negative
    // times are accepted with length 0. A line of kLineFrames holds 8 s at 192 kHz and 4 s at 384
    // kHz but not 5 s. NaN times and NaN or negative rates are refused.
    const Case cases[] = {
        {8.0f, 48000.0f, true, 384000},
        {8.01f, 48000.0f, false, 0},
        {0.0f, 48000.0f, true, 0},
        {-3.0f, 48000.0f, true, 0},
        {-1e30f, 48000.0f, true, 0},
        {8.0f, 192000.0f, true, MDelay::kLineFrames},
        {5.0f, 384000.0f, false, 0}, // longer than the line
        {4.0f, 384000.0f, true, MDelay::kLineFrames},
        {std::nanf(""), 48000.0f, false, 0},
        {1.0f, std::nanf(""), false, 0},
        {1.0f, -48000.0f, false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.seconds << " s at " << c.rate);
        auto delay = std::make_unique<MDelay>();
        // 0.5 s at 1 kHz gives 500 frames, so a refused call shows as the length and time staying
        // 500 and 0.5.
        ASSERT_TRUE(delay->setTimeLeft(0.5f, 1000.0f));
        EXPECT_EQ(delay->setTimeLeft(c.seconds, c.rate), c.accepted);
        EXPECT_EQ(delay->lengthLeft(), c.accepted ? c.length : 500);
        EXPECT_EQ(delay->timeLeft(), c.accepted ? c.seconds : 0.5f);
    }
}

TEST(MDelay, OneFrameDelayForLengthsOfOneOrLess)
{
    for (const float seconds : {0.0f, 1.0f / 48000.0f})
    {
        auto delay = std::make_unique<MDelay>();
        delay->prepare(48000.0);
        delay->setTimeLeft(seconds, 48000.0f);
        delay->setMix(1.0f);
        // Lengths 0 and 1 both bring the impulse back one frame later.
        const auto want = filteredEchoes({0.0f, 1.0f, 0.0f}, 48000.0);
        for (int n = 0; n < 3; ++n)
        {
            delay->process(n == 0 ? 1.0f : 0.0f, 0.0f);
            EXPECT_EQ(delay->outputLeft(), want[n]) << seconds << " s, frame " << n;
        }
    }
}

TEST(MDelay, FeedbackIsHeldWithinOneSoEchoesNeverGrow)
{
    auto delay = std::make_unique<MDelay>();
    delay->prepare(48000.0);
    delay->setTimeLeft(0.001f, 48000.0f);
    // A feedback of 5 and then NaN must each be held within one; the peak stays below 2 although
    // echoes come every 48 frames for two seconds.
    delay->setFeedback(5.0f);
    delay->setFeedback(std::nanf(""));
    delay->setMix(1.0f);
    float peak = 0.0f;
    for (int n = 0; n < 96000; ++n)
    {
        delay->process(n == 0 ? 1.0f : 0.0f, 0.0f);
        peak = std::max(peak, std::fabs(delay->outputLeft()));
    }
    EXPECT_LT(peak, 2.0f);
}

TEST(MDelay, MixRampsOverTenMillisecondsAfterPrepare)
{
    auto delay = std::make_unique<MDelay>();
    delay->prepare(48000.0);
    delay->setTimeLeft(1.0f, 48000.0f);
    // With mix 0 and no echo inside one second, the output equals the dry input only once the mix
    // ramp ends; 480 frames is 10 ms at 48 kHz.
    delay->setMix(0.0f);
    int frames = 0;
    do
    {
        delay->process(1.0f, 0.0f);
        ++frames;
    } while (delay->outputLeft() != 1.0f);
    EXPECT_EQ(frames, 480);
}

// A clear empties every slot the lines wrote since the last one, those of a longer time set
// before a shorter one too, so that lengthening the time again brings back nothing.
TEST(MDelay, ClearForgetsEverySlotWrittenSinceTheLastClear)
{
    constexpr float kRate = 48000.0f;
    auto delay = std::make_unique<MDelay>();
    delay->prepare(kRate);
    delay->setMix(1.0f);
    delay->setFeedback(0.0f);
    ASSERT_TRUE(delay->setTimeLeft(0.5f, kRate));
    ASSERT_TRUE(delay->setTimeRight(0.5f, kRate));
    for (int n = 0; n < 20000; ++n)
        delay->process(1.0f, -1.0f);
    // The time is shortened before the clear, so the clear must also reach the slots that the 0.5
    // s time wrote beyond the short length.
    ASSERT_TRUE(delay->setTimeLeft(0.001f, kRate));
    ASSERT_TRUE(delay->setTimeRight(0.001f, kRate));
    delay->clear();
    ASSERT_TRUE(delay->setTimeLeft(0.5f, kRate));
    ASSERT_TRUE(delay->setTimeRight(0.5f, kRate));
    // 24000 frames is the whole 0.5 s line, so every slot written before the clear is read once.
    for (int n = 0; n < 24000; ++n)
    {
        delay->process(0.0f, 0.0f);
        ASSERT_EQ(delay->outputLeft(), 0.0f) << n;
        ASSERT_EQ(delay->outputRight(), 0.0f) << n;
    }
}
