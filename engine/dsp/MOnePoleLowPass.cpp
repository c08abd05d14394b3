/*
 * Designs the first-order low-pass with c = cot(pi x f / rate) and divides by 1 + c. The
 * constructor's 22050 Hz at 44100 Hz is held at 19845 Hz by the cap.
 */
#include "MOnePoleLowPass.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr float kInitialCutoff = 22050.0f;
constexpr float kInitialRate = 44100.0f;

bool positiveFinite(float value) noexcept
{
    return std::isfinite(value) && value > 0.0f;
}
} // namespace

MOnePoleLowPass::MOnePoleLowPass() noexcept
{
    setup(kInitialCutoff, kInitialRate);
}

void MOnePoleLowPass::setup(float cutoff, float sampleRate) noexcept
{
    if (!positiveFinite(cutoff) || !positiveFinite(sampleRate))
        return;
    const float f = std::min(cutoff, kMaxCutoffRatio * sampleRate);
    // Example: a cutoff of a quarter of the rate gives c = 1, so b0 = b1 = 0.5 and a1 = 0.
    const auto c = static_cast<float>(1.0 / std::tan(kPi * f / sampleRate));
    denominator0 = 1.0f + c;
    denominator1 = 1.0f - c;
    numerator0 = numerator1 = 1.0f;
    b0 = numerator0 / denominator0;
    b1 = numerator1 / denominator0;
    a1 = denominator1 / denominator0;
    x1 = y1 = 0.0f;
}
