#pragma once

#include <cstdint>

namespace platform
{

// Largest value engineRandom returns.
constexpr int kEngineRandomMax = 32767;

// One process-wide pseudo-random source, 0 to kEngineRandomMax. Thread-safe and
// lock-free, so the audio thread may draw from it.
int engineRandom() noexcept;

// Restarts the sequence; the same seed gives the same sequence.
void seedEngineRandom(std::uint32_t seed) noexcept;

} // namespace platform
