#include "EngineClock.h"

#include <chrono>
#include <thread>

namespace platform
{
std::int64_t engineTime() noexcept
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

void engineSleep(int milliseconds) noexcept
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace platform
