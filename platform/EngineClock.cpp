/*
 * Reads the system clock and returns whole seconds since its epoch.
 */
#include "EngineClock.h"

#include <chrono>

namespace platform
{
std::int64_t engineTime() noexcept
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace platform
