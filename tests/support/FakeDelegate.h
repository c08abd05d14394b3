#pragma once

#include "engine/ZUQDelegate.h"
#include "platform/EngineMutex.h"

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace testsupport
{

// Whether a thread other than the caller could take the guard at this moment.
inline bool freeForOtherThreads(platform::EngineMutex& guard)
{
    bool free = false;
    std::thread(
        [&guard, &free]
        {
            free = guard.tryLock();
            if (free)
                guard.unlock();
        })
        .join();
    return free;
}

// Records every report of a load and answers as told.
class FakeDelegate final : public ZUQDelegate
{
public:
    struct Progress
    {
        float fraction;
        std::string group;
        std::string sample;
    };

    bool loadingProgress(float fraction, const std::string& group, const std::string& sample) override
    {
        progress.push_back({fraction, group, sample});
        if (guard != nullptr)
            guardFreeDuringProgress.push_back(freeForOtherThreads(*guard));
        return static_cast<int>(progress.size()) - 1 != cancelAtCall;
    }
    bool reservedQuery() override { return true; }
    void groupsChanged() override { ++groupsChangedCalls; }
    void locateMissingSample(const std::string& samplePath, char* answer) override
    {
        locateRequests.push_back(samplePath);
        if (guard != nullptr)
            guardFreeDuringLocate.push_back(freeForOtherThreads(*guard));
        answerBufferWasZeroed = answerBufferWasZeroed && std::all_of(answer, answer + kLocateAnswerBytes,
                                                                     [](char c) { return c == 0; });
        std::copy_n(locateAnswer.begin(), std::min<std::size_t>(locateAnswer.size(), kLocateAnswerBytes),
                    answer);
    }
    void parametersChanged() override { ++parametersChangedCalls; }
    void reservedNotification() override {}

    std::vector<std::string> sampleNames() const
    {
        std::vector<std::string> names;
        for (const auto& p : progress)
            names.push_back(p.sample);
        return names;
    }

    int cancelAtCall = -1;    // index of the progress report answered with false
    std::string locateAnswer; // copied into the answer buffer, cut at its size
    std::vector<Progress> progress;
    std::vector<std::string> locateRequests;
    bool answerBufferWasZeroed = true;
    int groupsChangedCalls = 0;
    int parametersChangedCalls = 0;
    platform::EngineMutex* guard = nullptr; // probed from another thread during each report
    std::vector<bool> guardFreeDuringProgress;
    std::vector<bool> guardFreeDuringLocate;
};

} // namespace testsupport
