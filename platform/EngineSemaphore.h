#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace platform
{

// Counting semaphore with a maximum count. A release that would raise the count
// above the maximum is refused and reports false, as a Win32 semaphore does.
class EngineSemaphore
{
public:
    EngineSemaphore(int initialCount, int maximumCount);
    ~EngineSemaphore();
    EngineSemaphore(const EngineSemaphore&) = delete;
    EngineSemaphore& operator=(const EngineSemaphore&) = delete;

    // Any thread, the audio thread included: never blocks, never allocates.
    bool release() noexcept;
    // Waits without time-out until the count is above zero, then takes one.
    void wait() noexcept;
    // Takes one if the count is above zero; never waits.
    bool tryWait() noexcept;

    int getCount() const noexcept { return count.load(); }
    int getMaximum() const noexcept { return maximum; }
    // Releases accepted so far; each is counted before its wake-up can be taken.
    std::uint64_t getAcceptedReleases() const noexcept { return accepted.load(); }

private:
    // The operating system's semaphore, defined by each platform's implementation file.
    struct Native;
    std::unique_ptr<Native> native;
    std::atomic<int> count;
    std::atomic<std::uint64_t> accepted{0};
    const int maximum;
};

} // namespace platform
