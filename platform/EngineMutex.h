#pragma once

#include <mutex>

namespace platform
{

// Re-entrant mutex: the thread that holds it may take it again, as the engine's
// event and voice mutexes allow.
class EngineMutex
{
public:
    EngineMutex() = default;
    EngineMutex(const EngineMutex&) = delete;
    EngineMutex& operator=(const EngineMutex&) = delete;

    // Any thread; waits without time-out.
    void lock() { mutex.lock(); }
    // Any thread; never waits.
    bool tryLock() { return mutex.try_lock(); }
    void unlock() { mutex.unlock(); }

    // Names kept for std::lock_guard / std::unique_lock.
    bool try_lock() { return tryLock(); }

private:
    std::recursive_mutex mutex;
};

class EngineMutexLock
{
public:
    explicit EngineMutexLock(EngineMutex& m) : mutex(m) { mutex.lock(); }
    ~EngineMutexLock() { mutex.unlock(); }
    EngineMutexLock(const EngineMutexLock&) = delete;
    EngineMutexLock& operator=(const EngineMutexLock&) = delete;

private:
    EngineMutex& mutex;
};

// Takes the mutex only if it is free; owns() tells whether it did.
class EngineMutexTryLock
{
public:
    explicit EngineMutexTryLock(EngineMutex& m) : mutex(m), held(m.tryLock()) {}
    ~EngineMutexTryLock()
    {
        if (held)
            mutex.unlock();
    }
    EngineMutexTryLock(const EngineMutexTryLock&) = delete;
    EngineMutexTryLock& operator=(const EngineMutexTryLock&) = delete;

    bool owns() const noexcept { return held; }

private:
    EngineMutex& mutex;
    bool held;
};

} // namespace platform
