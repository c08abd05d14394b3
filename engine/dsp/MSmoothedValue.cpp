/*
 * Ramps the value linearly: setTarget works out the increment per step, and each call to next adds
 * it once until the steps run out.
 */
#include "MSmoothedValue.h"

// Audio thread.
void MSmoothedValue::setTarget(float newTarget) noexcept
{
    if (newTarget == target)
        return;
    target = newTarget;
    if (rampLength > 0)
    {
        remainingSteps = rampLength;
        // Example: current 0, target 1 and length 4 give a step of 0.25, and the values 0.25, 0.5,
        // 0.75 and 1.
        step = (target - current) / static_cast<float>(rampLength);
    }
    else
    {
        current = target;
        remainingSteps = 0;
    }
}

// Audio thread.
float MSmoothedValue::next() noexcept
{
    if (remainingSteps <= 0)
        return target;
    --remainingSteps;
    // The last step lands exactly on the target, so rounding in the additions cannot leave a
    // residue.
    current = remainingSteps == 0 ? target : current + step;
    return current;
}

void MSmoothedValue::setRampLength(std::int32_t frames) noexcept
{
    rampLength = frames;
    current = target;
    remainingSteps = 0;
}
