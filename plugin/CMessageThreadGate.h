#pragma once

#include <functional>
#include <memory>
#include <mutex>

// Hands functions to the message thread on behalf of an owner that may be gone before they
// run. Once the gate is closed, functions still queued do nothing, so a posted call never
// reaches a destroyed processor.
class CMessageThreadGate
{
public:
    CMessageThreadGate() = default;
    // Closes the gate.
    ~CMessageThreadGate();
    CMessageThreadGate(const CMessageThreadGate&) = delete;
    CMessageThreadGate& operator=(const CMessageThreadGate&) = delete;

    // Any thread but the audio thread (it allocates). False when the gate is closed or the
    // message queue refused the call.
    bool post(std::function<void()> function);
    // Any thread. A function running on the message thread at that moment ends first.
    void close();
    bool isOpen() const;

private:
    struct Shared
    {
        std::recursive_mutex mutex;
        bool open = true;
    };

    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
};
