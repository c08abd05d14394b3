#include "EngineClock.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace platform
{
namespace
{
std::atomic<EngineClockFunction> testClock{nullptr};

double steadyMilliseconds() noexcept
{
    using namespace std::chrono;
    return static_cast<double>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
} // namespace

double engineMilliseconds() noexcept
{
    if (auto clock = testClock.load(std::memory_order_acquire))
        return std::floor(clock());
    return steadyMilliseconds();
}

std::int64_t engineTime() noexcept
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

void engineSleep(int milliseconds) noexcept
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void setEngineClock(EngineClockFunction clock) noexcept { testClock.store(clock, std::memory_order_release); }

} // namespace platform
