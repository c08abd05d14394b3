#include "InstrumentFixtures.h"
#include "PluginTestSupport.h"
#include "support/FakeDialogs.h"
#include "support/JuceFiles.h"
#include "support/MessageLoop.h"

#include "engine/MGroup.h"
#include "plugin/CKJX.h"
#include "plugin/CMissingSampleLookup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace
{

using plugintest::ScopedTestHome;
using namespace testsupport;
using Kind = DialogLog::Kind;

// A processor whose lookups ask the fake chooser, loading instruments whose WAV samples are not
// where the instruments say.
class ProcessorLookupTest : public ::testing::Test
{
protected:
    // Writes kit/<name>.zuq, whose zones name <name>-1.wav..., and puts those samples in
    // samplesFolder (below the test's folder) instead of beside it.
    juce::String writeMoved(const std::string& name, const std::string& samplesFolder, int zones = 1)
    {
        plugintest::FixtureInstrument fixture;
        fixture.title = name;
        fixture.missingSample = name;
        fixture.zones = zones;
        EXPECT_TRUE(plugintest::writeFixtureSamples(root.path() + "/" + samplesFolder, fixture));
        const std::string instrument = root.file("kit/" + name + ".zuq");
        EXPECT_TRUE(plugintest::writeFixtureInstrument(instrument, fixture));
        return toJuce(instrument);
    }

    juce::String path(const std::string& relative) const { return toJuce(root.path() + "/" + relative); }

    void open() { processor = std::make_unique<CKJX>(std::make_unique<FakeDialogs>(log)); }

    // Loads the instrument; true when the load ends with every zone of the first group.
    bool loads(const juce::String& instrument, int zones = 1)
    {
        processor->loadInstrument(-1, instrument, {}, false);
        return plugintest::waitUntilIdle(*processor) && processor->lastLoadSucceeded.load() &&
               zoneCount() == zones;
    }

    int zoneCount() const
    {
        const auto& groups = processor->instrument.groups;
        return groups.empty() ? 0 : static_cast<int>(groups.front()->zones.size());
    }

    // The folder the settings file holds (the processor writes it when it closes).
    static juce::String storedMissingFolder()
    {
        return juce::PropertiesFile(CKJX::settingsFile(), CKJX::settingsOptions())
            .getValue(CMissingSampleLookup::kMissingFolderKey);
    }

    static void storeMissingFolder(const juce::String& folder)
    {
        juce::PropertiesFile settings(CKJX::settingsFile(), CKJX::settingsOptions());
        settings.setValue(CMissingSampleLookup::kMissingFolderKey, folder);
        ASSERT_TRUE(settings.save());
    }

    ScopedTestHome home;
    TempFolder root;
    std::shared_ptr<DialogLog> log = std::make_shared<DialogLog>();
    std::unique_ptr<CKJX> processor;
};

TEST_F(ProcessorLookupTest, ASampleMovedBelowItsOwnFolderLoadsWithoutAsking)
{
    const juce::String instrument = writeMoved("snare", "kit/moved/deeper", 2);
    open();
    EXPECT_TRUE(loads(instrument, 2));
    EXPECT_EQ(log->count(Kind::folder), 0);
}

TEST_F(ProcessorLookupTest, TheChosenFolderIsRememberedAndAnswersTheNextInstrumentWithoutAsking)
{
    const juce::String first = writeMoved("clap", "library/claps");
    const juce::String second = writeMoved("tom", "library/toms");
    open();

    processor->loadInstrument(-1, first, {}, false);
    ASSERT_TRUE(serveMessagesUntil([&] { return log->count(Kind::folder) == 1; }));
    EXPECT_EQ(log->last(Kind::folder)->title, "Locate Sample Folder for clap-1.wav");
    log->last(Kind::folder)->fileDone(juce::File(path("library")));
    ASSERT_TRUE(plugintest::waitUntilIdle(*processor));
    EXPECT_TRUE(processor->lastLoadSucceeded.load());
    EXPECT_EQ(zoneCount(), 1);

    EXPECT_TRUE(loads(second));
    EXPECT_EQ(log->count(Kind::folder), 1);
    processor.reset();
    EXPECT_EQ(storedMissingFolder(), path("library"));
}

TEST_F(ProcessorLookupTest, ACancelLeavesTheZoneOutAndKeepsTheRememberedFolder)
{
    const juce::String instrument = writeMoved("ride", "hidden");
    const juce::String before = makeFolder(root, "before");
    storeMissingFolder(before);
    open();

    processor->loadInstrument(-1, instrument, {}, false);
    ASSERT_TRUE(serveMessagesUntil([&] { return log->count(Kind::folder) == 1; }));
    EXPECT_EQ(log->last(Kind::folder)->start.getFullPathName(), before);
    log->last(Kind::folder)->fileDone(juce::File());
    ASSERT_TRUE(plugintest::waitUntilIdle(*processor));
    EXPECT_EQ(zoneCount(), 0);
    processor.reset();
    EXPECT_EQ(storedMissingFolder(), before);
}

TEST_F(ProcessorLookupTest, ClosingWhileTheUserIsAskedEndsTheLoadAtOnce)
{
    const juce::String instrument = writeMoved("crash", "hidden", 2);
    open();
    processor->loadInstrument(-1, instrument, {}, false);
    ASSERT_TRUE(serveMessagesUntil([&] { return log->count(Kind::folder) == 1; }));
    const CDialogs::FileCallback lateAnswer = log->last(Kind::folder)->fileDone;

    // Closing waits for the running job up to its limit; a job still asking would last that long.
    const auto closing = std::chrono::steady_clock::now();
    processor.reset();
    const auto closingMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - closing);
    EXPECT_LT(closingMs.count(), CKJX::kLoadJobStopTimeoutMs);
    EXPECT_EQ(log->count(Kind::folder), 1); // the second sample was not asked for

    // The dialog answers after its processor went: nothing is stored, nothing is called.
    lateAnswer(juce::File(path("hidden")));
    serveQueuedMessages();
    EXPECT_EQ(storedMissingFolder(), "");
}

} // namespace
