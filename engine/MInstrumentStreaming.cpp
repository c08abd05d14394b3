#include "MInstrument.h"

#include "MDSVoice.h"
#include "MEngineThread.h"
#include "MStreamStats.h"

#include <algorithm>

#ifdef ZUQ_STREAM_STATS
#include <chrono>
#endif

// Engine thread, under the client-list lock. The suspended flag is read first: a load sets it
// and then passes the client-list lock before it changes the streaming settings or voices.
void MInstrument::threadCallback()
{
    if (suspended.load() || settings.activeStreaming == 0 || !streamingPool)
        return;
#ifdef ZUQ_STREAM_STATS
    const auto began = std::chrono::steady_clock::now();
#endif
    if (!refillsAsked.exchange(false, std::memory_order_acquire))
        return;
    bool again = false;
    for (auto* voice : voices)
        again = static_cast<MDSVoice*>(voice)->serviceRefill() || again;
    if (again)
        refillsAsked.store(true, std::memory_order_relaxed);
#ifdef ZUQ_STREAM_STATS
    streamStats().busyNanoseconds += static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - began)
            .count());
#endif
}

// Any thread.
void MInstrument::wakeEngineThread() noexcept
{
    refillsAsked.store(true, std::memory_order_release);
    if (onAudioThread() && !renderingOffline)
        ++blockWakeUps;
    else
        signalEngineThread();
}

// Audio thread, offline. Waiting for the engine thread cannot deadlock: the thread serves every
// engine of the process, never waits for an audio thread, and holds no lock an audio thread takes
// across a read (a voice's mutex only around taking a request and handing back its result). The
// one thing it waits for is a load's barrier, after which it skips the suspended engine; this
// wait sees the suspension and gives up, so that the load, which waits for this block, goes on.
bool MInstrument::awaitRefills(const std::atomic<std::int32_t>& pending)
{
    using Clock = std::chrono::steady_clock;
    constexpr auto kSlice = std::chrono::milliseconds(10); // how soon a suspension is seen
    if (pending.load(std::memory_order_acquire) <= 0)
        return true;
    if (refillWaitsStalled && completedEnginePasses() == stalledAtPass)
        return false;
    refillWaitsStalled = false;
    if (!refillWaitStarted)
    {
        refillWaitStarted = true;
        refillWaitDeadline = Clock::now() + std::chrono::milliseconds(kOfflineRefillWaitMs);
    }
    for (;;)
    {
        if (suspended.load())
            return false;
        const std::uint64_t passes = completedEnginePasses();
        if (pending.load(std::memory_order_acquire) <= 0)
            return true;
        // A pass serves one request of each voice: every round asks for one more.
        wakeEngineThread();
        const Clock::time_point now = Clock::now();
        if (now >= refillWaitDeadline)
        {
            refillWaitsStalled = true;
            stalledAtPass = passes;
            return false;
        }
        waitForEnginePass(passes, std::min(refillWaitDeadline, now + kSlice));
    }
}
