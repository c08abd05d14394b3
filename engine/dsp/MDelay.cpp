/*
 * Runs two independent delay lines, each a circular buffer of 1536000 frames allocated once,
 * sharing one smoothed mix and one feedback gain; each frame a line reads its oldest slot, writes
 * the input plus feedback times it back, and filters the read value into its wet output.
 */
#include "MDelay.h"

#include <algorithm>
#include <cmath>

MDelay::Line::Line() : data(new float[kLineFrames]()) {}

// Audio thread.
bool MDelay::Line::setTime(float seconds, float sampleRate) noexcept
{
    // The negated comparisons also reject NaN; a negative time passes and gives length 0.
    if (!(seconds <= kMaxSeconds) || !(sampleRate > 0.0f) || !std::isfinite(sampleRate))
        return false;
    const float frames = sampleRate * seconds;
    if (frames > static_cast<float>(kLineFrames))
        return false;
    time = seconds;
    // 0.25 s at 48 kHz gives 12000 frames.
    length = frames > 0.0f ? static_cast<std::int32_t>(frames) : 0;
    reach = std::max({reach, length, 1});
    return true;
}

// Audio thread. The slot is read before it is written, so the line delays by its length (one
// frame for a length of 1 or less).
void MDelay::Line::process(float input, float feedbackGain, float mix) noexcept
{
    const float delayed = data[position];
    data[position] = input + feedbackGain * delayed;
    ++position;
    const float wet = highPass.process(lowPass.process(delayed));
    output = (1.0f - mix) * input + mix * wet;
    if (position >= length)
        position = 0;
}

// Audio thread.
void MDelay::Line::clear() noexcept
{
    // Only the slots reached since the last clear are zeroed; reach then shrinks to the current
    // length.
    std::fill_n(data.get(), reach, 0.0f);
    reach = std::max(length, 1);
    position = 0;
    output = 0.0f;
    highPass.clearMemory();
    lowPass.clearMemory();
}

MDelay::MDelay() = default;

// Audio thread.
void MDelay::process(float inLeft, float inRight) noexcept
{
    const float m = mix.next();
    left.process(inLeft, feedback, m);
    right.process(inRight, feedback, m);
}

// Audio thread.
void MDelay::setFeedback(float gain) noexcept
{
    if (std::isfinite(gain))
        feedback = std::clamp(gain, -kMaxFeedback, kMaxFeedback);
}

// Audio thread.
void MDelay::setMix(float wet) noexcept
{
    if (std::isfinite(wet))
        mix.setTarget(std::clamp(wet, 0.0f, 1.0f));
}

// Audio thread.
void MDelay::clear() noexcept
{
    left.clear();
    right.clear();
}

void MDelay::prepare(double sampleRate) noexcept
{
    clear();
    // At 48 kHz the ramp is 480 frames; at 22.05 kHz the 12 kHz low-pass is designed at 9922.5 Hz.
    mix.setRampLength(static_cast<std::int32_t>(std::floor(sampleRate * kMixRampSeconds)));
    for (Line* line : {&left, &right})
    {
        line->highPass.setup(MBiquad::kHighPass, kHighPassHz, sampleRate, kEchoFilterQ, 0.0);
        line->lowPass.setup(MBiquad::kLowPass, kLowPassHz, sampleRate, kEchoFilterQ, 0.0);
    }
}
