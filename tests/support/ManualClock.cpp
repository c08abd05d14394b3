#include "ManualClock.h"

#include "platform/EngineClock.h"

#include <atomic>

namespace testsupport
{
namespace
{
// Read by whichever thread asks the engine for the time.
std::atomic<double> gNow{0.0};

double readNow()
{
    return gNow.load();
}
} // namespace

ManualClock::ManualClock(double startMilliseconds)
{
    gNow.store(startMilliseconds);
    platform::setEngineClock(&readNow);
}

ManualClock::~ManualClock()
{
    platform::setEngineClock(nullptr);
}

void ManualClock::set(double milliseconds) noexcept
{
    gNow.store(milliseconds);
}

void ManualClock::advance(double milliseconds) noexcept
{
    gNow.store(gNow.load() + milliseconds);
}

} // namespace testsupport
