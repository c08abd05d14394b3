#pragma once

#include "plugin/CMessageThreadGate.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

// A job of a processor's one-thread load pool: a load job or a state-only job.
//
// The job counts itself in its processor's count of queued and running jobs from
// construction until its body has run, or until it is deleted unrun (removed from the queue).
// While its body waits for the message thread, a request to stop (the processor closing)
// ends the wait at once instead of leaving the pool to wait out its time-out.
class CLoadJob : public juce::ThreadPoolJob, private juce::Thread::Listener
{
public:
    using Body = std::function<void(CLoadJob&)>;
    // Receives the function that ends the wait; it may call it at once or later (from a
    // dialog's callback, say), on any thread.
    using MessageThreadCall = std::function<void(std::function<void()> finish)>;

    // Any thread. Counts the job in `jobCount` at once.
    CLoadJob(const juce::String& name, std::atomic<int>& jobCount, Body body);
    // Whichever thread removes or finishes the job.
    ~CLoadJob() override;

    // Load thread.
    JobStatus runJob() override;

    // Load thread, inside the body: the job no longer counts as queued or running. Later
    // calls do nothing.
    void finishCounting() noexcept;

    // Load thread, inside the body: hands `call` to the message thread through the gate and
    // waits until it calls its finish function. False when the job was asked to stop first
    // (or the gate is closed); `call` then never runs if it had not started.
    bool waitForMessageThread(CMessageThreadGate& gate, MessageThreadCall call);

    // The load job running on the calling thread, or null.
    static CLoadJob* current() noexcept;

private:
    struct PendingCall
    {
        juce::WaitableEvent wake;
        std::atomic<bool> finished{false};
        std::atomic<bool> abandoned{false};
    };

    // The thread that asks the job to stop.
    void exitSignalSent() override;

    std::atomic<int>& jobCount;
    std::atomic<bool> counted{true};
    Body body;
    std::mutex callMutex;
    std::shared_ptr<PendingCall> pendingCall; // under callMutex
};
