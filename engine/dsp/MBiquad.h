#pragma once

#include <cstdint>

// One second-order low-pass or high-pass filter (Audio EQ Cookbook), designed in double
// precision and run in single precision, direct form I. Silent until it is designed.
class MBiquad
{
public:
    static constexpr std::int32_t kLowPass = 0;
    static constexpr std::int32_t kHighPass = 1;
    // Highest design frequency as a share of the sample rate: keeps the poles inside the unit
    // circle at any rate.
    static constexpr double kMaxFrequencyRatio = 0.45;

    // Designs the filter; its memory is left alone. False (and nothing changed) for an unknown
    // type or a rate, frequency or Q that is not finite and above 0.
    bool setup(std::int32_t type, double frequency, double sampleRate, double q, double gain) noexcept;
    // Audio thread: the next output. Memory that stops being finite is cleared.
    float process(float x) noexcept;
    void clearMemory() noexcept;

    double getFrequency() const noexcept { return frequency; }

private:
    float frequency = 0.0f;
    float q = 0.0f;
    float gain = 0.0f;
    std::int32_t type = kHighPass;
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float y1 = 0.0f, y2 = 0.0f, x1 = 0.0f, x2 = 0.0f;
};
