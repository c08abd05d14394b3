#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// Whole intervals of the millisecond counter that ended between one display refresh and the
// next, for work that keeps a fixed rate while a display's refreshes pace it. A refresh that
// comes late counts every interval it passed, one that comes early counts none, and what is
// left of an interval carries over to the next count, so the work keeps the interval's rate
// at any refresh rate, regular or not. Not thread-safe: its owner guards it.
class PacedInterval
{
public:
    explicit constexpr PacedInterval(int intervalMs) noexcept : interval(intervalMs) {}

    // The next count starts counting afresh.
    void restart() noexcept { started = false; }

    // The intervals that ended since the last count. The first count after construction or a
    // restart only starts counting, and a time before the last count counts nothing.
    int advance(juce::uint32 nowMs) noexcept
    {
        if (!started)
        {
            started = true;
            lastMs = nowMs;
            return 0;
        }
        // Signed difference: correct across the counter's wrap.
        const auto elapsed = static_cast<std::int32_t>(nowMs - lastMs);
        if (elapsed < interval)
            return 0;
        const int count = elapsed / interval;
        lastMs += static_cast<juce::uint32>(count * interval);
        return count;
    }

private:
    int interval;
    bool started = false;
    juce::uint32 lastMs = 0;
};
