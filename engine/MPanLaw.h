#pragma once

#include <cmath>

// Channel gains of a pan position, the pan law of the master pan and of every zone:
// from the centre toward one side only the other side's gain falls, reaching 0 at -1 or 1.
struct MPanGains
{
    float left;
    float right;
};

inline MPanGains panLaw(float pan) noexcept
{
    if (pan <= 0.0f)
        return {1.0f, std::fabs(pan + 1.0f)};
    return {std::fabs(1.0f - pan), 1.0f};
}
