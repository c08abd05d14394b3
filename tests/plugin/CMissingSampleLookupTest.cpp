/*
 * Tests CMissingSampleLookup, which finds a sample file that has moved. Before asking, it looks
 * below the sample's own folder and in the remembered folder, or the home folder when none is
 * remembered. Failing that, it asks the user for a folder through CDialogs while the calling
 * thread waits. FakeDialogs records each request in a DialogLog, and a test answers by calling the
 * stored fileDone callback, where an empty path stands for cancelling. LoadThread runs the
 * blocking lookup on its own thread while the test thread serves the message loop. The answer
 * comes back as a juce::String from locateMissingFile, or is written into a caller's
 * kLocateAnswerBytes buffer by locateMissingSample.
 */
#include "PluginTestSupport.h"
#include "support/FakeDialogs.h"
#include "support/JuceFiles.h"
#include "support/MessageLoop.h"

#include "engine/ZUQDelegate.h"
#include "plugin/CKJX.h"
#include "plugin/CMissingSampleLookup.h"
#include "plugin/SampleFolderSearch.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace
{

using plugintest::ScopedTestHome;
using namespace testsupport;
using Kind = DialogLog::Kind;

// One lookup on a thread of its own, as the load thread makes it; the test thread serves the
// message loop meanwhile. A lookup still waiting when the object goes is aborted.
class LoadThread
{
public:
    // answer and finished are declared before thread, so both exist before the thread starts and
    // writes them. finished is set after answer, so a reader that sees it true also sees the
    // answer.
    LoadThread(CMissingSampleLookup& l, const juce::String& path)
        : lookup(l), thread(
                         [this, path]
                         {
                             answer = lookup.locateMissingFile(path);
                             finished = true;
                         })
    {
    }
    ~LoadThread()
    {
        // Without the abort, a lookup still waiting for a user answer would never return and join
        // would hang.
        if (!finished)
            lookup.abort();
        thread.join();
    }
    LoadThread(const LoadThread&) = delete;
    LoadThread& operator=(const LoadThread&) = delete;

    bool waitUntilFinished() const
    {
        // Serves the message loop on the calling thread while the lookup runs, since any dialog
        // request has to be delivered there.
        return serveMessagesUntil([this] { return finished.load(); });
    }
    // Once finished.
    const juce::String& result() const noexcept { return answer; }

private:
    CMissingSampleLookup& lookup;
    juce::String answer;
    std::atomic<bool> finished{false};
    std::thread thread;
};

class SampleLookupTest : public ::testing::Test
{
protected:
    // Every test path lies under the temporary root, including the settings file.
    juce::String path(const std::string& relative) const { return toJuce(root.path() + "/" + relative); }
    void remember(const juce::String& folder)
    {
        settings.setValue(CMissingSampleLookup::kMissingFolderKey, folder);
    }
    juce::String remembered() const { return settings.getValue(CMissingSampleLookup::kMissingFolderKey); }

    // Starts a lookup that finds nothing before it asks, and waits until it asks.
    std::unique_ptr<LoadThread> askAbout(const juce::String& missing)
    {
        // The log accumulates over a test, so the wait is for a folder request beyond those
        // already counted.
        const int asksBefore = log->count(Kind::folder);
        auto thread = std::make_unique<LoadThread>(*lookup, missing);
        EXPECT_TRUE(serveMessagesUntil([&] { return log->count(Kind::folder) > asksBefore; }));
        return thread;
    }

    // Answers the open question as the user would, and waits for the lookup's answer.
    juce::String answerWith(LoadThread& thread, const juce::String& folder)
    {
        // Answers the most recent folder request; an empty path acts as cancelling.
        log->last(Kind::folder)->fileDone(juce::File(folder));
        EXPECT_TRUE(thread.waitUntilFinished());
        return thread.result();
    }

    // Members are constructed in declaration order: settings needs settingsFile, and lookup needs
    // settings and dialogs. Declaring lookup last also means it is destroyed first.
    ScopedTestHome home;
    TempFolder root;
    juce::File settingsFile{path("settings.dat")};
    // Opened with the plugin's own settings options, so the file matches what CKJX would read.
    juce::PropertiesFile settings{settingsFile, CKJX::settingsOptions()};
    std::shared_ptr<DialogLog> log = std::make_shared<DialogLog>();
    FakeDialogs dialogs{log};
    std::unique_ptr<CMissingSampleLookup> lookup = std::make_unique<CMissingSampleLookup>(settings, dialogs);
};

TEST_F(SampleLookupTest, FindsASampleBelowItsOwnFolderWithoutAsking)
{
    const juce::String moved = touch(root, "kit/moved/deeper/snare.wav");
    // The buffer starts zeroed, and the lookup writes the found path into it.
    std::array<char, kLocateAnswerBytes> answer{};
    lookup->locateMissingSample(path("kit/snare.wav").toStdString(), answer.data());
    EXPECT_EQ(toJuce(answer.data()), moved);
    EXPECT_EQ(log->count(Kind::folder), 0);
}

TEST_F(SampleLookupTest, FindsASampleInTheRememberedOrElseTheHomeFolderWithoutAsking)
{
    const juce::String inHome = touch(home.home(), "music/hat.wav");
    const juce::String inRemembered = touch(root, "library/drums/kick.wav");

    EXPECT_EQ(lookup->locateMissingFile(path("gone/hat.wav")), inHome);
    remember(path("library"));
    EXPECT_EQ(lookup->locateMissingFile(path("gone/kick.wav")), inRemembered);
    // A Windows-style path still yields the file name kick.wav, which is then found in the
    // remembered folder.
    EXPECT_EQ(lookup->locateMissingFile("C:\\Samples\\kick.wav"), inRemembered);
    EXPECT_EQ(log->count(Kind::folder), 0);
}

TEST_F(SampleLookupTest, AsksForAFolderRemembersItAndFindsTheNextSampleThereWithoutAsking)
{
    const juce::String picked = makeFolder(root, "picked");
    const juce::String clap = touch(root, "picked/sub/clap.wav");
    const juce::String tom = touch(root, "picked/tom.wav");

    auto thread = askAbout(path("gone/clap.wav"));
    EXPECT_EQ(log->last(Kind::folder)->title, "Locate Sample Folder for clap.wav");
    // With nothing remembered, the dialog opens on the home folder.
    EXPECT_EQ(log->last(Kind::folder)->start.getFullPathName(),
              toJuce(home.home().path())); // nothing remembered yet
    EXPECT_EQ(answerWith(*thread, picked), clap);
    EXPECT_EQ(remembered(), picked);

    // The picked folder is now remembered, so the next sample there is found without a second
    // request; the count stays 1.
    EXPECT_EQ(lookup->locateMissingFile(path("gone/tom.wav")), tom);
    EXPECT_EQ(log->count(Kind::folder), 1);

    // The remembered folder is written to disk, not just held in memory.
    ASSERT_TRUE(settings.saveIfNeeded());
    const juce::PropertiesFile reopened(settingsFile, CKJX::settingsOptions());
    EXPECT_EQ(reopened.getValue(CMissingSampleLookup::kMissingFolderKey), picked);
}

TEST_F(SampleLookupTest, CancellingAnswersEmptyAndKeepsTheRememberedFolder)
{
    const juce::String before = makeFolder(root, "before");
    remember(before);

    auto cancelled = askAbout(path("gone/ride.wav"));
    // With a folder remembered, the dialog opens there.
    EXPECT_EQ(log->last(Kind::folder)->start.getFullPathName(), before);
    EXPECT_EQ(answerWith(*cancelled, ""), "");
    EXPECT_EQ(remembered(), before);

    // A confirmed folder is remembered even when it lacks the sample.
    const juce::String empty = makeFolder(root, "empty");
    auto unlucky = askAbout(path("gone/ride.wav"));
    EXPECT_EQ(answerWith(*unlucky, empty), "");
    EXPECT_EQ(remembered(), empty);
}

TEST_F(SampleLookupTest, AnAnswerTooLongForTheEngineLeavesItsBufferEmpty)
{
    std::string deep = "kit";
    // Appends 100-character segments until the relative path alone reaches kLocateAnswerBytes, so
    // the full path cannot fit in the engine's buffer.
    while (deep.size() < static_cast<size_t>(kLocateAnswerBytes))
        deep += "/" + std::string(100, 'd');
    const juce::String found = touch(root, deep + "/tom.wav");
    ASSERT_GE(found.getNumBytesAsUTF8(), static_cast<size_t>(kLocateAnswerBytes));

    EXPECT_EQ(lookup->locateMissingFile(path("kit/tom.wav")), found);
    std::array<char, kLocateAnswerBytes> answer{};
    lookup->locateMissingSample(path("kit/tom.wav").toStdString(), answer.data());
    // Rather than truncating, locateMissingSample leaves the buffer all zero even though the file
    // was found.
    EXPECT_EQ(answer, (std::array<char, kLocateAnswerBytes>{}));
}

TEST_F(SampleLookupTest, APathWithoutAFileNameAnswersEmptyWithoutAsking)
{
    // An empty path and a path ending in a backslash both have no file name, so the lookup answers
    // at once without searching or asking.
    for (const char* missing : {"", "C:\\Samples\\"})
    {
        LoadThread thread(*lookup, missing);
        ASSERT_TRUE(thread.waitUntilFinished()) << missing;
        EXPECT_EQ(thread.result(), "") << missing;
    }
    EXPECT_EQ(log->count(Kind::folder), 0);
}

TEST_F(SampleLookupTest, WhereNoUserCanBeReachedTheLookupAnswersEmptyWithoutTheMessageThread)
{
    // A host without a display may never run its message loop: the lookup must not wait for it.
    log->userReachable = false;
    juce::String answer = "unset";
    // A plain thread is joined without serving messages, so if the lookup waited on the message
    // thread this join would hang.
    std::thread loadThread([&] { answer = lookup->locateMissingFile(path("gone/cowbell.wav")); });
    loadThread.join();
    EXPECT_EQ(answer, "");
    EXPECT_EQ(log->count(Kind::folder), 0);
}

TEST_F(SampleLookupTest, AbortWakesALookupWaitingForTheUserAndTheLateAnswerChangesNothing)
{
    const juce::String before = makeFolder(root, "before");
    remember(before);
    const juce::String picked = makeFolder(root, "picked");
    touch(root, "picked/crash.wav");

    auto thread = askAbout(path("gone/crash.wav"));
    // Aborting wakes the waiting thread, which then answers empty.
    lookup->abort();
    ASSERT_TRUE(thread->waitUntilFinished());
    EXPECT_EQ(thread->result(), "");

    // A copy of the callback, so it can still be called after the lookup is destroyed.
    const CDialogs::FileCallback lateAnswer = log->last(Kind::folder)->fileDone;
    lateAnswer(juce::File(picked));
    EXPECT_EQ(remembered(), before);
    // After an abort, the lookup answers empty at once, without searching and without a new
    // request.
    EXPECT_EQ(lookup->locateMissingFile(path("picked/gone/crash.wav")), ""); // closing: no more searching
    EXPECT_EQ(log->count(Kind::folder), 1);

    lookup.reset();
    // Invoking the late callback after the lookup is gone still leaves the remembered folder
    // unchanged.
    lateAnswer(juce::File(picked)); // the dialog outlived its lookup
    EXPECT_EQ(remembered(), before);
}

} // namespace
