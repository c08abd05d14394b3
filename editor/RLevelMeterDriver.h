#pragma once

#include "editor/PacedInterval.h"

#include <juce_events/juce_events.h>

class RLevelMeter;

// The one clock of every level meter in the process, shared by the meters of all editors of
// all plug-in instances: every 50 ms it lowers each meter by one step. It ticks while at least
// one meter exists: by its own timer, or, while an editor on screen paces it, from that
// editor's display refresh, so that the fall costs no wake-up of its own. Created by the first
// meter; the framework deletes it when it shuts down. Message thread only.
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
    // The timer runs: meters exist and no editor paces the driver.
    bool isRunning() const noexcept { return isTimerRunning(); }

    // An editor on screen paces the driver from now on, or no longer; while any does, the
    // timer rests.
    void addPacer();
    void removePacer();
    // A pacing editor's display refreshed at nowMs (the millisecond counter): one tick for
    // every whole interval that ended since the last tick, so that meters fall 1 dB every
    // 50 ms whatever the display's refresh rate. The first refresh after pacing begins only
    // starts the count. Several editors may call it.
    void displayRefreshed(juce::uint32 nowMs);

    // One tick: every registered meter decays by one step.
    void timerCallback() override;

private:
    RLevelMeterDriver() = default;
    ~RLevelMeterDriver() override;

    RLevelMeter* getMeter(int index) const;
    // Starts or stops the timer for the meters and pacers there are now. Lock held.
    void updateTimer();

    juce::CriticalSection lock;
    juce::Array<RLevelMeter*> meters;
    int pacers = 0;
    PacedInterval pacedTicks{kDecayIntervalMs};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RLevelMeterDriver)
};
