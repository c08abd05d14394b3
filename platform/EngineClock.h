#pragma once

#include <cstdint>

namespace platform
{

// Whole milliseconds of a monotonic clock, as a double (event and voice time stamps).
// Any thread, the audio thread included.
double engineMilliseconds() noexcept;

// Seconds since the epoch (seeding the random source).
std::int64_t engineTime() noexcept;

// Sleeps the calling thread.
void engineSleep(int milliseconds) noexcept;

// Replaces the millisecond clock for tests; nullptr restores the real one.
using EngineClockFunction = double (*)();
void setEngineClock(EngineClockFunction clock) noexcept;

} // namespace platform
