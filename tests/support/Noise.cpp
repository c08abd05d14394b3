/*
 * Fills a vector from a Mersenne Twister seeded with seed, so equal seeds and frame counts give
 * equal values.
 */
#include "Noise.h"

#include <random>

namespace testsupport
{

std::vector<float> seededNoise(std::size_t frames, unsigned seed, float amplitude)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> distribution(-amplitude, amplitude);
    std::vector<float> values(frames);
    for (auto& v : values)
        v = distribution(generator);
    return values;
}

} // namespace testsupport
