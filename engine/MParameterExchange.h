#pragma once

#include <atomic>
#include <mutex>

// Hands a whole value from writer threads to the audio thread without a lock on the
// audio side (a triple buffer). Writers are serialised among themselves by a mutex that
// the audio thread never takes; the audio thread sees each published value whole.
template <typename T>
class MParameterExchange
{
public:
    // Any thread but the audio thread.
    void publish(const T& value)
    {
        std::lock_guard<std::mutex> lock(writerMutex);
        slots[back] = value;
        back = middle.exchange(back | kFresh, std::memory_order_acq_rel) & kIndexMask;
    }

    // Audio thread: the newest value published since the last call, or nullptr when none.
    // The pointer stays valid until the next call.
    const T* consume() noexcept
    {
        if ((middle.load(std::memory_order_acquire) & kFresh) == 0)
            return nullptr;
        front = middle.exchange(front, std::memory_order_acq_rel) & kIndexMask;
        return &slots[front];
    }

    // Audio thread: forgets a value published but not yet consumed.
    void discard() noexcept { consume(); }

private:
    static constexpr int kFresh = 4;
    static constexpr int kIndexMask = 3;

    T slots[3]{};
    std::atomic<int> middle{1};
    int back = 0;  // writers, under writerMutex
    int front = 2; // audio thread
    std::mutex writerMutex;
};
