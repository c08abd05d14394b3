/*
 * Counts a pool job in a shared counter from construction until its body returns or it is
 * destroyed unrun; exchanging the counted flag lets the body, runJob and the destructor all call
 * finishCounting while the counter drops just once.
 */
#include "CLoadJob.h"

#include <utility>

CLoadJob::CLoadJob(const juce::String& name, std::atomic<int>& count, Body jobBody)
    : juce::ThreadPoolJob(name), jobCount(count), body(std::move(jobBody))
{
    jobCount.fetch_add(1);
}

CLoadJob::~CLoadJob()
{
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

CLoadJob* CLoadJob::current() noexcept
{
    return dynamic_cast<CLoadJob*>(juce::ThreadPoolJob::getCurrentThreadPoolJob());
}
