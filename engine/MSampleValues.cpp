#include "MSampleValues.h"

#include <algorithm>
#include <cmath>
#include <limits>

void makeSamplesPlayable(float* samples, std::size_t count) noexcept
{
    for (std::size_t i = 0; i < count; ++i)
    {
        const float x = samples[i];
        // Not a number and the infinities fail the comparison.
        const bool finite = std::fabs(x) <= std::numeric_limits<float>::max();
        samples[i] = finite ? std::clamp(x, -kLargestSampleValue, kLargestSampleValue) : 0.0f;
    }
}
