/*
 * Designs second-order low- or high-pass coefficients in double precision from the cookbook
 * formulas, normalized so the leading denominator term is 1, and runs them in float over the two
 * past inputs and outputs.
 */
#include "MBiquad.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kPi = 3.14159265358979323846;

bool positiveFinite(double value) noexcept
{
    return std::isfinite(value) && value > 0.0;
}
} // namespace

bool MBiquad::setup(std::int32_t newType, double newFrequency, double sampleRate, double newQ,
                    double newGain) noexcept
{
    // Every check comes before any member is set, so a rejected design keeps the old one.
    if ((newType != kLowPass && newType != kHighPass) || !positiveFinite(sampleRate) ||
        !positiveFinite(newFrequency) || !positiveFinite(newQ))
        return false;
    // At 44.1 kHz a 30 kHz request becomes 19845 Hz.
    const double f = std::min(newFrequency, kMaxFrequencyRatio * sampleRate);
    type = newType;
    frequency = static_cast<float>(f);
    q = static_cast<float>(newQ);
    gain = static_cast<float>(newGain);

    const double w = 2.0 * kPi * f / sampleRate;
    const double cosW = std::cos(w);
    const double alpha = std::sin(w) / (2.0 * newQ);
    const double n0 = type == kLowPass ? (1.0 - cosW) / 2.0 : (1.0 + cosW) / 2.0;
    const double n1 = type == kLowPass ? 1.0 - cosW : -(1.0 + cosW);
    const double d0 = 1.0 + alpha;
    b0 = static_cast<float>(n0 / d0);
    b1 = static_cast<float>(n1 / d0);
    b2 = static_cast<float>(n0 / d0);
    a1 = static_cast<float>(-2.0 * cosW / d0);
    a2 = static_cast<float>((1.0 - alpha) / d0);
    return true;
}

// Audio thread.
float MBiquad::process(float x) noexcept
{
    const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    // A non-finite output zeroes the memory and yields 0 instead of feeding back.
    if (!std::isfinite(y))
    {
        clearMemory();
        return 0.0f;
    }
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
}

// Audio thread.
void MBiquad::clearMemory() noexcept
{
    y1 = y2 = x1 = x2 = 0.0f;
}
