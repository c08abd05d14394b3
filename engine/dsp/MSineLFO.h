#pragma once

// A sine oscillator stepped once per frame.
class MSineLFO
{
public:
    static constexpr float kPeriod = 6.28318530717958647692f;

    // Audio thread: the current value; then the phase advances by one frame.
    float tick() noexcept;
    // A frequency that is not finite is ignored.
    void setFrequency(float hz) noexcept;
    // A rate that is not finite and above 0 is ignored.
    void setSampleRate(double hz) noexcept;

    float getFrequency() const noexcept { return frequency; }
    float getIncrement() const noexcept { return increment; }

private:
    // The increment is kept within one period, so that the phase wraps with one subtraction.
    void updateIncrement() noexcept;

    float period = kPeriod;
    float frequency = 440.0f;
    float phase = 0.0f;
    float sampleRate = 44100.0f;
    float increment = 440.0f * kPeriod / 44100.0f;
};
