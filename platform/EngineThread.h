#pragma once

#include <functional>
#include <thread>

namespace platform
{

// One background thread. It is never killed: whoever stops it sets its own stop
// flag, wakes it and then joins it.
class EngineThread
{
public:
    EngineThread() = default;
    ~EngineThread() { join(); }
    EngineThread(const EngineThread&) = delete;
    EngineThread& operator=(const EngineThread&) = delete;

    // Starts the procedure on a new thread; false when a thread already runs or none can be made.
    bool start(std::function<void()> procedure);
    // Waits for the procedure to return; nothing when no thread was started.
    void join();
    bool isRunning() const noexcept { return thread.joinable(); }

private:
    std::thread thread;
};

} // namespace platform
