#pragma once

#include "platform/EngineMutex.h"

#include <future>
#include <thread>

namespace testsupport
{

// Holds a mutex from another thread (the engine's mutexes are re-entrant, so the test thread
// itself would always get it) until the object goes: a load or state job holding the
// structure guard, as the code under test meets it.
class HeldElsewhere
{
public:
    explicit HeldElsewhere(platform::EngineMutex& mutex)
    {
        std::promise<void> locked;
        auto lockedFuture = locked.get_future();
        holder = std::thread(
            [&mutex, locked = std::move(locked), release = release.get_future()]() mutable
            {
                mutex.lock();
                locked.set_value();
                release.wait();
                mutex.unlock();
            });
        lockedFuture.wait();
    }
    ~HeldElsewhere()
    {
        release.set_value();
        holder.join();
    }
    HeldElsewhere(const HeldElsewhere&) = delete;
    HeldElsewhere& operator=(const HeldElsewhere&) = delete;

private:
    std::promise<void> release;
    std::thread holder;
};

} // namespace testsupport
