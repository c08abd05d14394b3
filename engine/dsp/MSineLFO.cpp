#include "MSineLFO.h"

#include <cmath>

// Audio thread.
float MSineLFO::tick() noexcept
{
    const float value = std::sin(phase);
    phase += increment;
    while (phase >= period)
        phase -= period;
    return value;
}

// Audio thread.
void MSineLFO::setFrequency(float hz) noexcept
{
    if (!std::isfinite(hz))
        return;
    frequency = hz;
    updateIncrement();
}

void MSineLFO::setSampleRate(double hz) noexcept
{
    if (!std::isfinite(hz) || !(hz > 0.0))
        return;
    sampleRate = static_cast<float>(hz);
    updateIncrement();
}

// Audio thread.
void MSineLFO::updateIncrement() noexcept
{
    increment = frequency * period / sampleRate;
    if (increment >= 0.0f && increment < period)
        return;
    // Beyond one cycle per frame, or backwards: the same phase steps, within one period.
    increment = std::isfinite(increment) ? std::fmod(increment, period) : 0.0f;
    if (increment < 0.0f)
        increment += period;
    if (increment >= period)
        increment = 0.0f;
}
