#pragma once

#include <cstdint>

namespace platform
{

// Seconds since the epoch (seeding the random source).
std::int64_t engineTime() noexcept;

} // namespace platform
