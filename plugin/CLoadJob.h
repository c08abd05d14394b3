#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

// A job of a processor's one-thread load pool: a load job or a state-only job.
//
// The job counts itself in its processor's count of queued and running jobs from
// construction until its body has run, or until it is deleted unrun (removed from the queue),
// so that the count reads "loading" while any job is queued or running.
class CLoadJob : public juce::ThreadPoolJob
{
public:
    using Body = std::function<void(CLoadJob&)>;

    // Any thread. Counts the job in `jobCount` at once.
    CLoadJob(const juce::String& name, std::atomic<int>& jobCount, Body body);
    // Whichever thread removes or finishes the job.
    ~CLoadJob() override;

    // Load thread.
    JobStatus runJob() override;

    // Load thread, inside the body: the job no longer counts as queued or running. Later
    // calls do nothing.
    void finishCounting() noexcept;

    // The load job running on the calling thread, or null.
    static CLoadJob* current() noexcept;

private:
    std::atomic<int>& jobCount;
    std::atomic<bool> counted{true};
    Body body;
};
