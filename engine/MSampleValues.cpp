#include "MSampleValues.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
constexpr std::uint32_t kMagnitudeBits = 0x7FFFFFFFu;
// The bits of the bound: below the bits of every larger magnitude, of the infinities and of every
// value that is not a number.
constexpr std::uint32_t kLargestSampleBits = 0x47800000u;
static_assert(kLargestSampleValue == 65536.0f, "kLargestSampleBits holds the bits of the bound");

// True when every value is already playable. Reads only: half the memory traffic of a pass that
// writes every value back.
bool allPlayable(const float* samples, std::size_t count) noexcept
{
    std::uint32_t beyond = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        std::uint32_t bits = 0;
        std::memcpy(&bits, samples + i, sizeof(bits));
        beyond |= (bits & kMagnitudeBits) > kLargestSampleBits ? 1u : 0u;
    }
    return beyond == 0;
}
} // namespace

void makeSamplesPlayable(float* samples, std::size_t count) noexcept
{
    if (allPlayable(samples, count))
        return;
    for (std::size_t i = 0; i < count; ++i)
    {
        const float x = samples[i];
        // Not a number and the infinities fail the comparison.
        const bool finite = std::fabs(x) <= std::numeric_limits<float>::max();
        samples[i] = finite ? std::clamp(x, -kLargestSampleValue, kLargestSampleValue) : 0.0f;
    }
}
