#pragma once

// Counters of the streaming benchmark, which builds its own copy of the engine with
// ZUQ_STREAM_STATS defined. Product builds define nothing here.
#ifdef ZUQ_STREAM_STATS

#include <atomic>
#include <cstdint>

struct MStreamStats
{
    std::atomic<std::uint64_t> refills{0};
    // Refills the audio thread overtook: a half filled while it was already being played, or a
    // request replaced by the next one before it was served (its half played unrefilled).
    std::atomic<std::uint64_t> lateRefills{0};
    // Time the engine thread spent serving streaming engines.
    std::atomic<std::uint64_t> busyNanoseconds{0};

    void reset() noexcept
    {
        refills = 0;
        lateRefills = 0;
        busyNanoseconds = 0;
    }
};

// Any thread.
inline MStreamStats& streamStats() noexcept
{
    static MStreamStats stats;
    return stats;
}

#endif
