// Programs, program changes, saved state and loading while playing, as a host sees them.

#include "HostedSupport.h"

#include "engine/MGroupSettings.h"
#include "engine/MInstrumentSettings.h"
#include "support/WavWriter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

using hostedtest::InstrumentHost;

class HostedLoading : public InstrumentHost
{
protected:
    // Three instruments told apart by their level, the first one loaded at start-up.
    void openThree()
    {
        paths[0] = addInstrument("a.zuq", levelled("Ay", 0.1f));
        paths[1] = addInstrument("b.zuq", levelled("Bee", 0.2f));
        paths[2] = addInstrument("c.zuq", levelled("Sea", 0.3f));
        storeSearchPath();
        open(session);
        ASSERT_TRUE(waitForLoaded(session, paths[0]));
        base = noteLevel(session);
        ASSERT_GT(base, 0.0f);
    }

    juce::String paths[3];
    float base = 0.0f; // the level of the first instrument
};

// Offsets within the plug-in's own state block, after the path and its NUL.
struct StateLayout
{
    explicit StateLayout(const juce::MemoryBlock& state)
        : settings(std::strlen(static_cast<const char*>(state.getData())) + 1)
    {
    }
    std::size_t groupCount() const { return settings + sizeof(MInstrumentSettings); }
    std::size_t group(int index) const
    {
        return settings + sizeof(MInstrumentSettings) + 8 +
               sizeof(MGroupSettings) * static_cast<std::size_t>(index);
    }

    std::size_t settings;
};

template <typename T> T read(const juce::MemoryBlock& block, std::size_t offset)
{
    T value;
    std::memcpy(&value, static_cast<const char*>(block.getData()) + offset, sizeof(T));
    return value;
}

template <typename T> void write(juce::MemoryBlock& block, std::size_t offset, T value)
{
    block.copyFrom(&value, static_cast<int>(offset), sizeof(T));
}

TEST_P(HostedLoading, ProgramsAreTheInstrumentsOfTheSearchPathInOrder)
{
    addInstrument("Piano 10.zuq", levelled("Piano Ten", 0.1f));
    addInstrument("Piano 2.zuq", levelled("Piano Two", 0.1f));
    addInstrument("piano 1.zuq", levelled("Piano One", 0.1f));
    addInstrument("Sub/Deeper/organ.ZUQ", levelled("Organ", 0.1f));
    auto anonymous = levelled("Anonymous", 0.1f);
    anonymous.vendor.clear();
    addInstrument("anonymous.zuq", anonymous);
    ASSERT_TRUE(testsupport::writeFile(folder.file("Instruments/broken.zuq"), {'Z', 'U', 'Q'}));
    storeSearchPath();
    open(session);

    auto& plugin = session.plugin();
    ASSERT_EQ(plugin.getNumPrograms(), 4);
    const juce::StringArray expected{"Piano One", "Piano Two", "Piano Ten", "Organ"};
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(plugin.getProgramName(i), expected[i]) << "program " << i;
    EXPECT_TRUE(waitForLoaded(session, juce::String(folder.path()) + "/Instruments/piano 1.zuq"));
}

TEST_P(HostedLoading, AProgramChangeLoadsThatInstrumentForTheNextNotes)
{
    openThree();
    session.setProgram(1);
    waitForLevel(session, 2.0f * base);
    EXPECT_EQ(testhost::instrumentPathOf(session.savePluginState()), paths[1]);

    // Many changes in a row end with the last one loaded. (A host skips a change to the
    // program it takes to be current, so the last one names an instrument not loaded yet.)
    for (const int program : {0, 1, 0, 1, 0, 2})
        session.setProgram(program);
    waitForLevel(session, 3.0f * base);
    EXPECT_TRUE(waitForLoaded(session, paths[2]));
}

TEST_P(HostedLoading, LoadingWhileANoteSoundsLeavesNoVoiceOfTheOldInstrument)
{
    openThree();
    // A note held past the end of the render: never released.
    const auto held = session.render({{60, 0.0, 60.0, 127}}, 0.05);
    EXPECT_GT(held.getMagnitude(0, 0, held.getNumSamples()), 0.0f);

    session.setProgram(2);
    ASSERT_TRUE(waitUntil(
        [&]
        {
            session.render({}, 0.01); // the host keeps asking for audio while the plug-in loads
            return testhost::instrumentPathOf(session.savePluginState()) == paths[2];
        }));
    const auto after = session.render({}, 0.2);
    for (int channel = 0; channel < after.getNumChannels(); ++channel)
        EXPECT_EQ(after.getMagnitude(channel, 0, after.getNumSamples()), 0.0f) << "channel " << channel;
    waitForLevel(session, 3.0f * base);
}

TEST_P(HostedLoading, ASavedStateBringsBackTheInstrumentAndItsSettingsInAFreshInstance)
{
    openThree();
    session.setProgram(1);
    waitForLevel(session, 2.0f * base);
    auto* gain = session.plugin().getParameters()[0];
    gain->setValueNotifyingHost(gainPosition(-6.0f)); // the "Gain" parameter
    waitForLevel(session, 2.0f * base * kMinus6Db);
    const auto hostState = session.saveState();
    const auto own = session.savePluginState();

    testhost::Session fresh;
    open(fresh);
    ASSERT_TRUE(waitForLoaded(fresh, paths[0]));
    fresh.restoreState(hostState);
    waitForLevel(fresh, 2.0f * base * kMinus6Db);
    EXPECT_EQ(fresh.savePluginState(), own);
}

TEST_P(HostedLoading, ARestoreAppliesGroupRecordsWholeAndTheInstrumentsUserFieldsOnly)
{
    auto fixture = levelled("Two Groups", 0.1f);
    fixture.groups = 2;
    const juce::String path = addInstrument("two.zuq", fixture);
    storeSearchPath();
    open(session);
    ASSERT_TRUE(waitForLoaded(session, path));
    const auto original = session.savePluginState();
    const StateLayout at(original);
    ASSERT_EQ(read<std::int32_t>(original, at.groupCount()), 2);

    // A state whose first group carries other reserved bytes and whose second group and
    // instrument are quieter; the instrument's reserved bytes stay the file's.
    auto changed = original;
    for (std::size_t i = 0; i < 16; ++i)
        write<std::uint8_t>(changed, at.group(0) + offsetof(MGroupSettings, reserved) + i, 0xA5);
    write<float>(changed, at.group(1) + offsetof(MGroupSettings, volume), -12.0f);
    write<float>(changed, at.settings + offsetof(MInstrumentSettings, masterVolume), -6.0f);
    auto applied = changed;
    write<std::uint8_t>(changed, at.settings + offsetof(MInstrumentSettings, reserved), 0x5A);
    session.restorePluginState(changed);
    EXPECT_TRUE(waitUntil([&] { return session.savePluginState() == applied; }));

    // One group more than the instrument has: only the instrument's fields apply.
    auto moreGroups = changed;
    write<std::int32_t>(moreGroups, at.groupCount(), 3);
    write<float>(moreGroups, at.group(0) + offsetof(MGroupSettings, volume), -20.0f);
    write<float>(moreGroups, at.settings + offsetof(MInstrumentSettings, masterVolume), -9.0f);
    // Appended from a copy: appending may move the block's own bytes.
    const juce::MemoryBlock firstGroup(static_cast<const char*>(moreGroups.getData()) + at.group(0),
                                       sizeof(MGroupSettings));
    moreGroups.append(firstGroup.getData(), firstGroup.getSize());
    auto instrumentOnly = applied;
    write<float>(instrumentOnly, at.settings + offsetof(MInstrumentSettings, masterVolume), -9.0f);
    session.restorePluginState(moreGroups);
    EXPECT_TRUE(waitUntil([&] { return session.savePluginState() == instrumentOnly; }));
}

TEST_P(HostedLoading, CutOrGarbageStatesLeaveThePluginPlayingItsInstrument)
{
    openThree();
    const auto own = session.savePluginState();
    const StateLayout at(own);

    juce::MemoryBlock noise(4096);
    juce::Random(11).fillBitsRandomly(noise.getData(), noise.getSize());
    static_cast<char*>(noise.getData())[0] = 'x'; // noise that names no full path
    auto hugeCount = own;
    write<std::int32_t>(hugeCount, at.groupCount(), 0x7FFFFFFF);
    auto negativeCount = own;
    write<std::int32_t>(negativeCount, at.groupCount(), -1);
    const juce::MemoryBlock blocks[] = {
        {},
        {own.getData(), 3},                 // inside the path
        {own.getData(), at.settings + 100}, // inside the settings record
        {own.getData(), at.group(0) + 10},  // inside the group records
        noise,
        hugeCount,
        negativeCount,
    };
    for (const auto& block : blocks)
    {
        SCOPED_TRACE("block of " + juce::String(block.getSize()) + " bytes");
        session.restorePluginState(block);
        EXPECT_TRUE(waitUntil([&] { return session.savePluginState() == own; }));
        EXPECT_TRUE(nearLevel(noteLevel(session), base));
    }
}

// What zuq_testhost relies on: once the session's wait ends, the first note plays the
// instrument of the program selected.
TEST_P(HostedLoading, TheSessionWaitsUntilTheSelectedProgramPlays)
{
    addInstrument("a.zuq", levelled("Ay", 0.1f));
    addInstrument("b.zuq", levelled("Bee", 0.2f));
    addInstrument("c.zuq", levelled("Sea", 0.3f));
    storeSearchPath();
    open(session);
    ASSERT_TRUE(session.waitUntilReady(kWaitLimitMs));
    const float first = noteLevel(session);
    ASSERT_GT(first, 0.0f);

    EXPECT_EQ(session.findProgram("Bee"), 1);
    EXPECT_EQ(session.findProgram("Dee"), -1);
    ASSERT_TRUE(session.selectProgram(2, kWaitLimitMs));
    EXPECT_TRUE(nearLevel(noteLevel(session), 3.0f * first));
    EXPECT_TRUE(session.selectProgram(2, kWaitLimitMs)); // loaded already: nothing to wait for
    ASSERT_TRUE(session.selectProgram(0, kWaitLimitMs));
    EXPECT_TRUE(nearLevel(noteLevel(session), first));
    EXPECT_FALSE(session.selectProgram(3, kWaitLimitMs));
}

TEST_P(HostedLoading, SamplesMovedToTheRememberedFolderLoadAndPlay)
{
    auto fixture = levelled("Moved", 0.2f);
    fixture.missingSample = "moved";
    fixture.zones = 2;
    const juce::String path = addInstrument("moved.zuq", fixture);
    ASSERT_TRUE(plugintest::writeFixtureSamples(folder.path() + "/Library/Keys", fixture));
    storeSearchPath();
    storeSetting("missing folder", juce::String(folder.path()) + "/Library");
    open(session);
    ASSERT_TRUE(waitForLoaded(session, path));
    EXPECT_GT(noteLevel(session), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Formats, HostedLoading,
                         ::testing::Values(testhost::PluginFormat::vst3, testhost::PluginFormat::vst),
                         hostedtest::formatName);

} // namespace
