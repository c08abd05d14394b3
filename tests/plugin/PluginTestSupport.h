#pragma once

#include "InstrumentFixtures.h"
#include "engine/MInstrument.h"
#include "engine/MMidiEvent.h"
#include "platform/EngineMutex.h"
#include "plugin/CKJX.h"
#include "plugin/ScopedTestHome.h"
#include "support/MInstrumentTestAccess.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace plugintest
{

// A test with a home folder of its own and a scratch folder for fixture instruments.
class InstrumentFolderTest : public ::testing::Test
{
protected:
    // Writes a fixture instrument below the test's folder and returns its full path.
    juce::String write(const std::string& relative, FixtureInstrument fixture = {})
    {
        const std::string path = folder.file(relative);
        EXPECT_TRUE(writeFixtureInstrument(path, fixture));
        return juce::String(path);
    }

    static FixtureInstrument titled(const std::string& title, const std::string& missingSample = {})
    {
        FixtureInstrument fixture;
        fixture.title = title;
        fixture.missingSample = missingSample;
        return fixture;
    }

    juce::String folderPath(const std::string& relative) const
    {
        return juce::String(folder.path()) + "/" + relative;
    }

    ScopedTestHome home;
    testsupport::TempFolder folder;
};

// Generous upper bound of every wait for another thread in the processor tests.
constexpr int kWaitLimitMs = 20000;

// Checks the condition until it holds, running `turn` (or pausing briefly) between checks;
// false if it never holds within kWaitLimitMs.
template <typename Condition> bool waitFor(Condition&& condition, const std::function<void()>& turn = {})
{
    const auto limit = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(kWaitLimitMs);
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > limit)
            return false;
        if (turn)
            turn();
        else
            juce::Thread::sleep(1);
    }
    return true;
}

// Waits until no load or state job is queued or running.
inline bool waitUntilIdle(const CKJX& processor)
{
    return waitFor([&] { return !processor.isLoading(); });
}

// Writes the search path into the settings file that processors created afterwards read.
inline bool storeInstrumentFolders(const juce::String& folders)
{
    juce::PropertiesFile settings(CKJX::settingsFile(), CKJX::settingsOptions());
    settings.setValue(CKJX::instrumentFoldersKey(), folders);
    return settings.save();
}

// Where loads park: one per test program, since a parked load may still run while its
// processor's base is being destroyed.
struct Parking
{
    juce::WaitableEvent parked;  // signalled by every park
    juce::WaitableEvent release; // lets one parked load go on
    // Parks wait until the pool asks the job to stop (the processor closing) instead of for
    // release.
    std::atomic<bool> untilClosed{false};
    std::atomic<bool> closeSeen{false};
    std::mutex mutex;
    std::vector<std::string> samples; // every sample a load parked on, in order
    // Once let go, a park answers that the sample lies in this folder; none when empty.
    std::string answerFolder;

    std::vector<std::string> parkedSamples()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return samples;
    }

    void reset()
    {
        parked.reset();
        release.reset();
        untilClosed.store(false);
        closeSeen.store(false);
        const std::lock_guard<std::mutex> lock(mutex);
        samples.clear();
        answerFolder.clear();
    }
};

inline Parking& parking()
{
    static Parking instance;
    return instance;
}

// A processor whose loads park at every missing sample until the test lets them go: the job
// is then running, with processing suspended, and holds no structure guard.
class ParkingProcessor : public CKJX
{
public:
    explicit ParkingProcessor(std::unique_ptr<CDialogs> dialogs = std::make_unique<CSystemDialogs>())
        : CKJX(std::move(dialogs))
    {
        parking().reset();
    }

    void locateMissingSample(const std::string& samplePath, char* answer) override
    {
        Parking& p = parking();
        std::string folder;
        {
            const std::lock_guard<std::mutex> lock(p.mutex);
            p.samples.push_back(samplePath);
            folder = p.answerFolder;
        }
        p.parked.signal();
        if (p.untilClosed.load())
            p.closeSeen.store(waitUntilAskedToStop());
        else
            p.release.wait();
        if (!folder.empty())
        {
            const juce::String found = juce::String(folder) + "/" + juce::File(samplePath).getFileName();
            found.copyToUTF8(answer, kLocateAnswerBytes);
        }
    }

private:
    struct StopSignal : juce::Thread::Listener
    {
        void exitSignalSent() override { event.signal(); }
        juce::WaitableEvent event;
    };

    // Load thread: waits, as a lookup waiting for the user does, until the pool asks the job
    // to stop (the processor closing); false if that never comes within kWaitLimitMs.
    static bool waitUntilAskedToStop()
    {
        auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob();
        StopSignal stop;
        job->addListener(&stop);
        if (!job->shouldExit())
            stop.event.wait(kWaitLimitMs);
        job->removeListener(&stop);
        return job->shouldExit();
    }
};

} // namespace plugintest
