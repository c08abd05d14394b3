#include "RLevelMeterDriver.h"

#include "editor/RLevelMeter.h"

namespace
{
RLevelMeterDriver* instance = nullptr;
} // namespace

RLevelMeterDriver* RLevelMeterDriver::getInstance()
{
    if (instance == nullptr)
        instance = new RLevelMeterDriver();
    return instance;
}

RLevelMeterDriver* RLevelMeterDriver::getInstanceWithoutCreating() noexcept
{
    return instance;
}

RLevelMeterDriver::~RLevelMeterDriver()
{
    {
        const juce::ScopedLock guard(lock);
        meters.clear();
    }
    instance = nullptr;
    stopTimer();
}

void RLevelMeterDriver::addMeter(RLevelMeter* meter)
{
    const juce::ScopedLock guard(lock);
    if (meters.isEmpty())
        startTimer(kDecayIntervalMs);
    meters.add(meter);
}

void RLevelMeterDriver::removeMeter(RLevelMeter* meter)
{
    const juce::ScopedLock guard(lock);
    meters.removeAllInstancesOf(meter);
    if (meters.isEmpty())
        stopTimer();
}

int RLevelMeterDriver::getNumMeters() const
{
    const juce::ScopedLock guard(lock);
    return meters.size();
}

RLevelMeter* RLevelMeterDriver::getMeter(int index) const
{
    const juce::ScopedLock guard(lock);
    return meters[index];
}

void RLevelMeterDriver::timerCallback()
{
    // The count and each meter are read under the lock, one step at a time.
    for (int i = 0; i < getNumMeters(); ++i)
        if (auto* meter = getMeter(i))
            meter->decay();
}
