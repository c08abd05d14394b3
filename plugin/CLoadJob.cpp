#include "CLoadJob.h"

#include <utility>

CLoadJob::CLoadJob(const juce::String& name, std::atomic<int>& count, Body jobBody)
    : juce::ThreadPoolJob(name), jobCount(count), body(std::move(jobBody))
{
    jobCount.fetch_add(1);
    addListener(this);
}

CLoadJob::~CLoadJob()
{
    removeListener(this);
    finishCounting();
}

// Load thread.
juce::ThreadPoolJob::JobStatus CLoadJob::runJob()
{
    body(*this);
    finishCounting();
    return jobHasFinished;
}

void CLoadJob::finishCounting() noexcept
{
    if (counted.exchange(false))
        jobCount.fetch_sub(1);
}

bool CLoadJob::waitForMessageThread(CMessageThreadGate& gate, MessageThreadCall call)
{
    auto pending = std::make_shared<PendingCall>();
    {
        const std::lock_guard<std::mutex> lock(callMutex);
        pendingCall = pending;
    }
    // A stop asked for before the call was registered has not woken it: look first.
    const bool posted = !shouldExit() && gate.post(
                                             [pending, call = std::move(call)]
                                             {
                                                 if (pending->abandoned.load())
                                                     return;
                                                 call(
                                                     [pending]
                                                     {
                                                         pending->finished.store(true);
                                                         pending->wake.signal();
                                                     });
                                             });
    if (posted)
        while (!pending->finished.load() && !shouldExit())
            pending->wake.wait();
    {
        const std::lock_guard<std::mutex> lock(callMutex);
        pendingCall.reset();
    }
    pending->abandoned.store(!pending->finished.load());
    return pending->finished.load();
}

CLoadJob* CLoadJob::current() noexcept
{
    return dynamic_cast<CLoadJob*>(juce::ThreadPoolJob::getCurrentThreadPoolJob());
}

void CLoadJob::exitSignalSent()
{
    const std::lock_guard<std::mutex> lock(callMutex);
    if (pendingCall != nullptr)
        pendingCall->wake.signal();
}
