#pragma once

#include <cstddef>
#include <vector>

namespace testsupport
{

// Seeded white noise, uniform in [-amplitude, amplitude]: the same seed gives the same values.
std::vector<float> seededNoise(std::size_t frames, unsigned seed, float amplitude = 1.0f);

} // namespace testsupport
