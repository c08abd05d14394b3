#pragma once

#include "MSampleBuffer.h"
#include "MSineLFO.h"
#include "MSmoothedValue.h"

// Stereo chorus: two delay lines swept by two sine oscillators, each line fed back into the
// other.
class MChorus
{
public:
    static constexpr float kBaseDelayFactor = 0.5f;
    static constexpr float kCrossFeedback = 0.45f;
    static constexpr float kLeftBaseFrames = 200.0f;
    static constexpr float kRightBaseFrames = 220.0f;
    static constexpr double kSweepFrames = 100.0;
    static constexpr double kSweepOffset = 1.01;
    static constexpr float kLeftOffsetFrames = 0.002f;
    static constexpr float kRightOffsetFrames = 0.0015f;
    static constexpr double kLineSeconds = 0.1;
    static constexpr float kLeftRateHz = 0.7f;
    static constexpr float kRightRateHz = 0.9f;
    // The right oscillator runs this much faster than the rate the settings give.
    static constexpr float kRightRateRatio = 1.2f;

    MChorus();
    MChorus(const MChorus&) = delete;
    MChorus& operator=(const MChorus&) = delete;

    // Audio thread: one frame, in place.
    void process(float& left, float& right) noexcept;
    // Reallocates the lines (0.1 s each) and sets the oscillators to 0.7 and 0.9 Hz.
    void setSampleRate(float hz);
    // Left oscillator at hz, right at 1.2 x hz.
    void setRate(float hz) noexcept;
    // A value that is not finite is ignored; the wet share is held within 0..1.
    void setDepth(float depth) noexcept;
    void setMix(float wet) noexcept;
    // Audio thread: empties both lines; the sweep and the settings go on.
    void clearMemory() noexcept;

    // The line read delay frames behind its write index, linearly interpolated. A delay that is
    // not finite counts as 0; one beyond the line as the whole line.
    static float readDelayed(const MSampleBuffer& line, float delay) noexcept;

    float getDelayLeft() const noexcept { return delayLeft; }
    float getDelayRight() const noexcept { return delayRight; }
    const MSineLFO& getLeftOscillator() const noexcept { return oscillatorLeft; }
    const MSineLFO& getRightOscillator() const noexcept { return oscillatorRight; }
    const MSmoothedValue& getDepth() const noexcept { return depth; }
    const MSmoothedValue& getMix() const noexcept { return mix; }
    int getLineFrames() const noexcept { return lineLeft.getSize(); }

private:
    MSmoothedValue depth{0.5f, 0.5f};
    MSmoothedValue mix{0.5f, 0.5f};
    float delayLeft = 0.0f;
    float delayRight = 0.0f;
    MSineLFO oscillatorLeft;
    MSineLFO oscillatorRight;
    MSampleBuffer lineLeft;
    MSampleBuffer lineRight;
};
