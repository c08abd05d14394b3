#pragma once

#include <cstdint>
#include <cstring>

namespace testsupport
{

// The float whose bits these are: NaNs of any payload, infinities, denormals.
inline float floatFromBits(std::uint32_t bits)
{
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

} // namespace testsupport
