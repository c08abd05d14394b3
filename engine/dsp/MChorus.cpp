/*
 * Runs a stereo chorus frame by frame: the smoothed depth scales each oscillator's sweep into a
 * read delay, both lines are read before either is written, each line takes its own input plus
 * 0.45 of the other's delayed sample, and the smoothed mix blends dry with delayed. setSampleRate
 * sizes the lines and resets the oscillators; readDelayed does the fractional reads.
 */
#include "MChorus.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
constexpr double kDefaultSampleRate = 44100.0;
// Bounds the lines' memory whatever rate is asked for.
constexpr double kMaxLineFrames = 192000.0;
// Below this fraction of a frame the line is read without interpolation (2^-23).
constexpr float kWholeFrameTolerance = 1.1920929e-7f;

// Audio thread: the swept delay in frames for an oscillator value s.
float sweptDelay(float baseFrames, float s, float d, float offsetFrames) noexcept
{
    // With s = 0 and d = 0.5 the left delay is 0.5 x 200 + 1.01 x 0.5 x 100 + 0.002 = 150.502
    // frames.
    const auto sweep =
        static_cast<float>((static_cast<double>(s) + MChorus::kSweepOffset) * d * MChorus::kSweepFrames);
    return MChorus::kBaseDelayFactor * baseFrames + sweep + offsetFrames;
}
} // namespace

MChorus::MChorus()
{
    setSampleRate(static_cast<float>(kDefaultSampleRate));
}

// Audio thread.
void MChorus::process(float& left, float& right) noexcept
{
    const float d = depth.next();
    const float sL = oscillatorLeft.tick();
    const float sR = oscillatorRight.tick();
    delayLeft = sweptDelay(kLeftBaseFrames, sL, d, kLeftOffsetFrames);
    delayRight = sweptDelay(kRightBaseFrames, sR, d, kRightOffsetFrames);
    // Both reads come before both writes, so the cross-feed uses the previous frame's lines
    // whichever side is written first.
    const float heldLeft = readDelayed(lineLeft, delayLeft);
    const float heldRight = readDelayed(lineRight, delayRight);
    lineLeft.write(left + kCrossFeedback * heldRight);
    lineRight.write(right + kCrossFeedback * heldLeft);
    const float m = mix.next();
    left = (1.0f - m) * left + m * heldLeft;
    right = (1.0f - m) * right + m * heldRight;
}

void MChorus::setSampleRate(float hz)
{
    const double wanted = static_cast<double>(hz) * kLineSeconds;
    // 0.1 s at 48 kHz gives 4800 frames; a rate that is not finite, or is 0, gives 1 frame.
    const auto frames =
        std::isfinite(wanted) ? static_cast<std::int32_t>(std::clamp(wanted, 1.0, kMaxLineFrames)) : 1;
    lineLeft.resize(frames);
    lineRight.resize(frames);
    for (MSineLFO* oscillator : {&oscillatorLeft, &oscillatorRight})
        oscillator->setSampleRate(hz);
    delayLeft = delayRight = 0.0f;
    // These default rates replace any rate that setRate gave.
    oscillatorLeft.setFrequency(kLeftRateHz);
    oscillatorRight.setFrequency(kRightRateHz);
}

// Audio thread.
void MChorus::setRate(float hz) noexcept
{
    oscillatorLeft.setFrequency(hz);
    oscillatorRight.setFrequency(kRightRateRatio * hz);
}

// Audio thread.
void MChorus::setDepth(float value) noexcept
{
    if (std::isfinite(value))
        depth.setTarget(value);
}

// Audio thread.
void MChorus::setMix(float wet) noexcept
{
    if (std::isfinite(wet))
        mix.setTarget(std::clamp(wet, 0.0f, 1.0f));
}

// Audio thread.
void MChorus::clearMemory() noexcept
{
    lineLeft.clear();
    lineRight.clear();
}

// Audio thread.
float MChorus::readDelayed(const MSampleBuffer& line, float delay) noexcept
{
    const std::int32_t size = line.getSize();
    if (size <= 0)
        return 0.0f;
    // Bounded first, so that each wrap below runs at most once.
    delay = std::isfinite(delay) ? std::clamp(delay, 0.0f, static_cast<float>(size)) : 0.0f;
    // With 4410 frames, write index 10 and delay 150.5, r = -140.5 wraps to 4269.5, read as the
    // mean of slots 4269 and 4270.
    float r = static_cast<float>(line.getWriteIndex()) - delay;
    while (r >= static_cast<float>(size))
        r -= static_cast<float>(size);
    while (r < 0.0f)
        r += static_cast<float>(size);
    const std::int32_t i = std::clamp(static_cast<std::int32_t>(r), 0, size - 1);
    const float f = r - static_cast<float>(i);
    if (f == 0.0f || std::fabs(f) < kWholeFrameTolerance)
        return line[i];
    // The slot after the last is slot 0, the line being circular.
    const std::int32_t j = i + 1 == size ? 0 : i + 1;
    return line[i] + (line[j] - line[i]) * f;
}
