#include "MInstrument.h"

#include "MDSVoice.h"
#include "MEngineThread.h"
#include "MStreamStats.h"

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
    if (onAudioThread())
        ++blockWakeUps;
    else
        signalEngineThread();
}
