/*
 * Keeps the meter registry under a lock and ticks each meter's decay, either from its own timer or
 * from display refreshes counted by a PacedInterval. updateTimer chooses between the two whenever
 * meters or pacers change.
 */
#include "RLevelMeterDriver.h"

#include "editor/RLevelMeter.h"

#include <algorithm>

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
    // Nulled so that meters destroyed after the driver find no driver and do not unregister from
    // it.
    instance = nullptr;
    stopTimer();
}

void RLevelMeterDriver::addMeter(RLevelMeter* meter)
{
    const juce::ScopedLock guard(lock);
    meters.add(meter);
    updateTimer();
}

void RLevelMeterDriver::removeMeter(RLevelMeter* meter)
{
    const juce::ScopedLock guard(lock);
    meters.removeAllInstancesOf(meter);
    updateTimer();
}

void RLevelMeterDriver::updateTimer()
{
    if (meters.isEmpty() || pacers > 0)
        stopTimer();
    else if (!isTimerRunning())
        startTimer(kDecayIntervalMs);
}

void RLevelMeterDriver::addPacer()
{
    const juce::ScopedLock guard(lock);
    if (pacers++ == 0)
        pacedTicks.restart();
    updateTimer();
}

void RLevelMeterDriver::removePacer()
{
    const juce::ScopedLock guard(lock);
    pacers = std::max(0, pacers - 1);
    updateTimer();
}

void RLevelMeterDriver::displayRefreshed(juce::uint32 nowMs)
{
    int ticks = 0;
    {
        const juce::ScopedLock guard(lock);
        if (pacers == 0)
            return;
        ticks = pacedTicks.advance(nowMs);
    }
    // The ticks run after the lock is released. Example: a refresh 120 ms after the last tick
    // gives 2 ticks and carries 20 ms over.
    for (int tick = 0; tick < ticks; ++tick)
        timerCallback();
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
