#pragma once

#include <cstdint>

// A float that moves linearly to a new target over a fixed number of steps.
class MSmoothedValue
{
public:
    static constexpr std::int32_t kDefaultRampLength = 441;

    MSmoothedValue(float current, float target, std::int32_t rampLength = kDefaultRampLength) noexcept
        : current(current), target(target), rampLength(rampLength)
    {
    }

    // A target equal to the present one changes nothing; any other restarts the ramp from the
    // current value (or jumps there with a ramp length of 0).
    void setTarget(float newTarget) noexcept;
    // Audio thread: the next value of the ramp; the target once the ramp is done.
    float next() noexcept;
    // Sets the ramp length and ends the ramp at its target.
    void setRampLength(std::int32_t frames) noexcept;

    float getCurrent() const noexcept { return current; }
    float getTarget() const noexcept { return target; }
    std::int32_t getRemainingSteps() const noexcept { return remainingSteps; }

private:
    float current;
    float target;
    std::int32_t remainingSteps = 0;
    float step = 0.0f;
    std::int32_t rampLength;
};
