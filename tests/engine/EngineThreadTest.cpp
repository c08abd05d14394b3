#include "engine/MEngineThread.h"
#include "engine/MInstrument.h"
#include "engine/ZUQThreadClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Keeps the engine thread alive as one live engine would, without a whole instrument.
struct ScopedEngineThread
{
    ScopedEngineThread() { startEngineThread(); }
    ~ScopedEngineThread() { stopEngineThread(); }
    ScopedEngineThread(const ScopedEngineThread&) = delete;
    ScopedEngineThread& operator=(const ScopedEngineThread&) = delete;
};

// Appends its name to a shared log on every pass. The log is read after
// waitForEngineThreadIdle, which orders it after the passes.
class LoggingClient : public ZUQThreadClient
{
public:
    LoggingClient(char clientName, std::string& passLog) : name(clientName), log(passLog) {}
    void threadCallback() override { log.push_back(name); }

private:
    char name;
    std::string& log;
};

// Holds every pass that reaches it until the test opens it, so wake-ups pile up meanwhile.
class GateClient : public ZUQThreadClient
{
public:
    void threadCallback() override
    {
        std::unique_lock<std::mutex> lock(mutex);
        ++calls;
        changed.notify_all();
        changed.wait(lock, [this] { return opened; });
    }

    void waitUntilCalled()
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return calls > 0; });
    }

    void open()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            opened = true;
        }
        changed.notify_all();
    }

    int callCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    int calls = 0;
    bool opened = false;
};

// A streaming voice in miniature: requests count up, and each pass serves at most one.
class RequestClient : public ZUQThreadClient
{
public:
    bool request()
    {
        pending.fetch_add(1);
        return signalEngineThread();
    }
    void threadCallback() override
    {
        if (pending.load() > 0)
            pending.fetch_sub(1);
    }
    int pendingRequests() const { return pending.load(); }

private:
    std::atomic<int> pending{0};
};

// Counts its calls, and those that came after its removal had returned.
struct WatchingClient : ZUQThreadClient
{
    void threadCallback() override
    {
        calls.fetch_add(1);
        if (removalReturned.load())
            callsAfterRemoval.fetch_add(1);
    }
    std::atomic<bool> removalReturned{false};
    std::atomic<int> calls{0};
    std::atomic<int> callsAfterRemoval{0};
};

// Registers a client for its own lifetime.
struct ScopedClient
{
    explicit ScopedClient(ZUQThreadClient& c) : client(c) { registerThreadClient(&client); }
    ~ScopedClient() { unregisterThreadClient(&client); }
    ScopedClient(const ScopedClient&) = delete;
    ScopedClient& operator=(const ScopedClient&) = delete;
    ZUQThreadClient& client;
};

// Releases all waiting threads at once.
class StartGate
{
public:
    void wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return opened; });
    }
    void open()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            opened = true;
        }
        changed.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool opened = false;
};
} // namespace

TEST(EngineThread, EnginesShareOneThreadThatTheLastOneStops)
{
    ASSERT_FALSE(isEngineThreadRunning());
    EXPECT_EQ(engineSemaphoreCount(), -1);
    EXPECT_FALSE(signalEngineThread());
    EXPECT_FALSE(waitForEngineThreadIdle());
    const std::uint64_t generation = engineThreadGeneration();

    auto first = std::make_unique<MInstrument>();
    EXPECT_TRUE(isEngineThreadRunning());
    EXPECT_EQ(engineThreadGeneration(), generation + 1);
    auto second = std::make_unique<MInstrument>();
    EXPECT_EQ(engineThreadGeneration(), generation + 1);

    first.reset();
    EXPECT_TRUE(isEngineThreadRunning());
    std::string log;
    LoggingClient client('a', log);
    {
        ScopedClient registration(client);
        EXPECT_TRUE(signalEngineThread());
        EXPECT_TRUE(waitForEngineThreadIdle());
        EXPECT_EQ(log, "a");
    }

    second.reset();
    EXPECT_FALSE(isEngineThreadRunning());
    EXPECT_EQ(engineSemaphoreCount(), -1);
}

TEST(EngineThread, ANewFirstEngineStartsANewThreadWithANewSemaphore)
{
    GateClient gate;
    std::uint64_t generation = 0;
    {
        auto engineThread = std::make_unique<ScopedEngineThread>();
        generation = engineThreadGeneration();
        ScopedClient registration(gate);
        ASSERT_TRUE(signalEngineThread());
        gate.waitUntilCalled();
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(signalEngineThread());

        // The stop finds three wake-ups outstanding; it must not serve them, and the next
        // thread must not inherit them.
        std::thread stopper([&engineThread] { engineThread.reset(); });
        while (engineSemaphoreCount() != 4)
            std::this_thread::yield();
        gate.open();
        stopper.join();
        EXPECT_EQ(gate.callCount(), 1);
    }
    EXPECT_FALSE(isEngineThreadRunning());

    MInstrument engine;
    EXPECT_TRUE(isEngineThreadRunning());
    EXPECT_EQ(engineThreadGeneration(), generation + 1);
    EXPECT_EQ(engineSemaphoreCount(), 0);
    ScopedClient registration(gate);
    ASSERT_TRUE(signalEngineThread());
    ASSERT_TRUE(waitForEngineThreadIdle());
    EXPECT_EQ(gate.callCount(), 2);
}

TEST(EngineThread, CallsClientsInRegistrationOrderAndNeverAfterTheirRemoval)
{
    ScopedEngineThread engineThread;
    std::string log;
    LoggingClient a('a', log);
    LoggingClient b('b', log);
    LoggingClient c('c', log);
    ScopedClient registerA(a);
    auto registerB = std::make_unique<ScopedClient>(b);
    ScopedClient registerC(c);
    // A client registered twice is removed one entry at a time, first entry first.
    registerThreadClient(&a);

    ASSERT_TRUE(signalEngineThread());
    ASSERT_TRUE(waitForEngineThreadIdle());
    EXPECT_EQ(log, "abca");

    registerB.reset();
    unregisterThreadClient(&a);
    ASSERT_TRUE(signalEngineThread());
    ASSERT_TRUE(waitForEngineThreadIdle());
    EXPECT_EQ(log, "abcaca");
}

TEST(EngineThread, RemovalWaitsForThePassInProgress)
{
    ScopedEngineThread engineThread;
    GateClient gate;
    ScopedClient registerGate(gate);
    WatchingClient watcher;
    registerThreadClient(&watcher);

    ASSERT_TRUE(signalEngineThread());
    gate.waitUntilCalled();
    std::atomic<bool> removalStarted{false};
    std::thread remover(
        [&]
        {
            removalStarted.store(true);
            unregisterThreadClient(&watcher);
            watcher.removalReturned.store(true);
        });
    while (!removalStarted.load())
        std::this_thread::yield();
    gate.open();
    remover.join();
    ASSERT_TRUE(signalEngineThread());
    ASSERT_TRUE(waitForEngineThreadIdle());

    // The pass that held the list when the removal began still reached the watcher, and
    // nothing reached it once the removal had returned.
    EXPECT_EQ(watcher.calls.load(), 1);
    EXPECT_EQ(watcher.callsAfterRemoval.load(), 0);
}

TEST(EngineThread, WakeUpsBeyondTheMaximumAreRefusedAndTheRequestsServedLater)
{
    ScopedEngineThread engineThread;
    GateClient gate;
    RequestClient voice;
    ScopedClient registerGate(gate);
    ScopedClient registerVoice(voice);

    ASSERT_TRUE(voice.request());
    gate.waitUntilCalled();
    // The first pass is held at the gate before it reaches the voice, so every later
    // request waits on the semaphore until it is full.
    for (int i = 0; i < kEngineSemaphoreMaximum; ++i)
        ASSERT_TRUE(voice.request());
    EXPECT_EQ(engineSemaphoreCount(), kEngineSemaphoreMaximum);
    EXPECT_FALSE(voice.request());
    EXPECT_EQ(engineSemaphoreCount(), kEngineSemaphoreMaximum);

    gate.open();
    ASSERT_TRUE(waitForEngineThreadIdle());
    EXPECT_EQ(gate.callCount(), 1 + kEngineSemaphoreMaximum);
    EXPECT_EQ(voice.pendingRequests(), 1);

    // Any later wake-up serves the request whose own wake-up was lost.
    ASSERT_TRUE(signalEngineThread());
    ASSERT_TRUE(waitForEngineThreadIdle());
    EXPECT_EQ(voice.pendingRequests(), 0);
    EXPECT_EQ(engineSemaphoreCount(), 0);
}

TEST(EngineThread, EnginesMadeAndDestroyedOnManyThreadsAtOnceKeepOneLiveThread)
{
    constexpr int kThreads = 8;
    constexpr int kCycles = 50;
    StartGate start;
    std::atomic<int> threadMissing{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back(
            [&]
            {
                start.wait();
                for (int cycle = 0; cycle < kCycles; ++cycle)
                {
                    MInstrument engine;
                    if (!isEngineThreadRunning() || !signalEngineThread())
                        threadMissing.fetch_add(1);
                    waitForEngineThreadIdle();
                    if (!isEngineThreadRunning())
                        threadMissing.fetch_add(1);
                }
            });
    start.open();
    for (auto& worker : workers)
        worker.join();

    EXPECT_EQ(threadMissing.load(), 0);
    EXPECT_FALSE(isEngineThreadRunning());
    EXPECT_EQ(engineSemaphoreCount(), -1);
}
