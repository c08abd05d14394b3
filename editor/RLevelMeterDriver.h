#pragma once

#include <juce_events/juce_events.h>

class RLevelMeter;

// The one clock of every level meter in the process, shared by the meters of all editors of
// all plug-in instances: every 50 ms it lowers each meter by one step. Its timer runs exactly
// while at least one meter exists. Created by the first meter; the framework deletes it when
// it shuts down. Message thread only.
class RLevelMeterDriver : private juce::Timer, private juce::DeletedAtShutdown
{
public:
    static constexpr int kDecayIntervalMs = 50;

    // The driver, created on the first call.
    static RLevelMeterDriver* getInstance();
    // The driver, or null when none exists (before the first meter, after shut-down).
    static RLevelMeterDriver* getInstanceWithoutCreating() noexcept;

    // Registers a meter; the first one starts the timer.
    void addMeter(RLevelMeter* meter);
    // Unregisters every entry of a meter; the last one stops the timer.
    void removeMeter(RLevelMeter* meter);

    int getNumMeters() const;
    bool isRunning() const noexcept { return isTimerRunning(); }

    // One tick: every registered meter decays by one step.
    void timerCallback() override;

private:
    RLevelMeterDriver() = default;
    ~RLevelMeterDriver() override;

    RLevelMeter* getMeter(int index) const;

    juce::CriticalSection lock;
    juce::Array<RLevelMeter*> meters;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RLevelMeterDriver)
};
