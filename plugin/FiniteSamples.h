#pragma once

#include <cstdint>
#include <cstring>

// Audio thread: whether every sample is a finite number. A float is infinite or NaN exactly when
// its exponent bits are all ones; adding one to the exponent then carries into the sign bit, which
// no finite sample's exponent reaches. So the whole test is an AND, an ADD and an OR of integers
// per sample, with no branch, which the compiler vectorises. Costs the same whatever the samples.
inline bool allSamplesFinite(const float* samples, int count) noexcept
{
    constexpr std::uint32_t kExponentBits = 0x7f800000u;
    constexpr std::uint32_t kExponentOne = 0x00800000u;
    constexpr std::uint32_t kCarryBit = 0x80000000u;
    std::uint32_t carries = 0;
    for (int i = 0; i < count; ++i)
    {
        std::uint32_t bits;
        std::memcpy(&bits, samples + i, sizeof(bits));
        carries |= (bits & kExponentBits) + kExponentOne;
    }
    return (carries & kCarryBit) == 0;
}
