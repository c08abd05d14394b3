#include "MTables.h"

#include <cmath>

float semitonesToRatio(float semitones) noexcept
{
    return std::exp2(semitones / 12.0f);
}

float decibelsToGain(float decibels) noexcept
{
    return std::pow(10.0f, decibels / 20.0f);
}
