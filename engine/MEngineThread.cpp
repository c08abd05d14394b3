#include "MEngineThread.h"

#include "MTables.h"
#include "ZUQThreadClient.h"
#include "platform/EngineClock.h"
#include "platform/EngineMutex.h"
#include "platform/EngineRandom.h"
#include "platform/EngineSemaphore.h"
#include "platform/EngineThread.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace
{
// Guards gThreadClients; the engine thread holds it for a whole pass of callbacks.
platform::EngineMutex gRegistryLock;
std::vector<ZUQThreadClient*> gThreadClients;

// Serialises the start and the stop of the thread and guards the engine count and the thread.
// The engine thread never takes it, so the stop may join while holding it.
std::mutex gLifecycleMutex;
std::int32_t gInstrumentCount = 0;
platform::EngineThread gEngineThread;

// Read without a lock by the audio thread (signalling) and the engine thread.
std::atomic<platform::EngineSemaphore*> gEngineSemaphore{nullptr};
std::atomic<bool> gEngineStop{false};

// Guards the semaphore's ownership and what the queries report; never held while joining.
// The epoch changes with every start and stop, so a waiter never waits for wake-ups that a
// stop has dropped.
std::mutex gStateMutex;
std::condition_variable gPassCompleted;
std::unique_ptr<platform::EngineSemaphore> gEngineSemaphoreOwner;
bool gEngineThreadLive = false;
std::uint64_t gEngineThreadGeneration = 0;
std::uint64_t gCompletedPasses = 0;
std::uint64_t gIdleEpoch = 0;

// Engine thread.
void countCompletedPass()
{
    {
        std::lock_guard<std::mutex> lock(gStateMutex);
        ++gCompletedPasses;
    }
    gPassCompleted.notify_all();
}

// Engine thread.
void runClientPass()
{
    platform::EngineMutexLock lock(gRegistryLock);
    for (std::size_t i = 0; i < gThreadClients.size(); ++i)
        gThreadClients[i]->threadCallback();
}

// Engine thread.
void engineThreadProc(platform::EngineSemaphore& semaphore)
{
    for (;;)
    {
        semaphore.wait();
        if (gEngineStop.load())
            return;
        runClientPass();
        countCompletedPass();
    }
}

// Under gLifecycleMutex, with no thread running: a new semaphore and a new thread.
void startUpEngineThread()
{
    gEngineStop.store(false);
    auto semaphore = std::make_unique<platform::EngineSemaphore>(0, kEngineSemaphoreMaximum);
    platform::EngineSemaphore& waitedOn = *semaphore;
    {
        std::lock_guard<std::mutex> lock(gStateMutex);
        gEngineSemaphoreOwner = std::move(semaphore);
        gEngineSemaphore.store(&waitedOn);
        gEngineThreadLive = gEngineThread.start([&waitedOn] { engineThreadProc(waitedOn); });
        ++gEngineThreadGeneration;
        ++gIdleEpoch;
        gCompletedPasses = 0;
    }
    gPassCompleted.notify_all();
}

// Under gLifecycleMutex: stop flag, one release, join; the semaphore goes with the thread.
void shutDownEngineThread()
{
    platform::EngineSemaphore* semaphore = gEngineSemaphore.load();
    if (semaphore == nullptr)
        return;
    gEngineStop.store(true);
    // A refused release still wakes the thread: the count is then at its maximum.
    semaphore->release();
    gEngineThread.join();
    {
        std::lock_guard<std::mutex> lock(gStateMutex);
        gEngineSemaphore.store(nullptr);
        gEngineSemaphoreOwner.reset();
        gEngineThreadLive = false;
        ++gIdleEpoch;
    }
    gPassCompleted.notify_all();
}

// Declared last, so destroyed first at process exit: an engine that was never destroyed
// leaves its thread waiting on the semaphore, and joining it unwoken would never return.
struct EngineThreadExitGuard
{
    ~EngineThreadExitGuard()
    {
        std::lock_guard<std::mutex> lock(gLifecycleMutex);
        shutDownEngineThread();
    }
} gEngineThreadExitGuard;
} // namespace

void registerThreadClient(ZUQThreadClient* client)
{
    platform::EngineMutexLock lock(gRegistryLock);
    gThreadClients.push_back(client);
}

void unregisterThreadClient(ZUQThreadClient* client)
{
    platform::EngineMutexLock lock(gRegistryLock);
    const auto found = std::find(gThreadClients.begin(), gThreadClients.end(), client);
    if (found != gThreadClients.end())
        gThreadClients.erase(found);
}

void startEngineThread()
{
    std::lock_guard<std::mutex> lock(gLifecycleMutex);
    if (++gInstrumentCount != 1)
        return;
    startUpEngineThread();
    initialiseEngineTables();
    platform::seedEngineRandom(static_cast<std::uint32_t>(platform::engineTime()));
}

void stopEngineThread()
{
    std::lock_guard<std::mutex> lock(gLifecycleMutex);
    if (--gInstrumentCount > 0)
        return;
    gInstrumentCount = 0;
    shutDownEngineThread();
}

bool signalEngineThread() noexcept
{
    platform::EngineSemaphore* semaphore = gEngineSemaphore.load();
    return semaphore != nullptr && semaphore->release();
}

void passEngineThreadBarrier()
{
    platform::EngineMutexLock lock(gRegistryLock);
}

bool waitForEngineThreadIdle()
{
    std::unique_lock<std::mutex> lock(gStateMutex);
    if (!gEngineThreadLive)
        return false;
    // Every accepted wake-up ends in one completed pass, unless a stop drops it first.
    const std::uint64_t epoch = gIdleEpoch;
    const std::uint64_t acceptedWakeups = gEngineSemaphoreOwner->getAcceptedReleases();
    gPassCompleted.wait(lock, [&] { return gIdleEpoch != epoch || gCompletedPasses >= acceptedWakeups; });
    return true;
}

std::uint64_t completedEnginePasses()
{
    std::lock_guard<std::mutex> lock(gStateMutex);
    return gCompletedPasses;
}

bool waitForEnginePass(std::uint64_t passes, std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock<std::mutex> lock(gStateMutex);
    if (!gEngineThreadLive)
        return false;
    // A stop ends the wait: the passes it counted are gone with the thread.
    const std::uint64_t epoch = gIdleEpoch;
    gPassCompleted.wait_until(lock, deadline,
                              [&] { return gIdleEpoch != epoch || gCompletedPasses > passes; });
    return gIdleEpoch == epoch && gCompletedPasses > passes;
}

bool isEngineThreadRunning()
{
    std::lock_guard<std::mutex> lock(gStateMutex);
    return gEngineThreadLive;
}

std::uint64_t engineThreadGeneration()
{
    std::lock_guard<std::mutex> lock(gStateMutex);
    return gEngineThreadGeneration;
}

int engineSemaphoreCount()
{
    std::lock_guard<std::mutex> lock(gStateMutex);
    return gEngineSemaphoreOwner ? gEngineSemaphoreOwner->getCount() : -1;
}
