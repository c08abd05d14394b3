// The 93 host parameters as a host sees them, and what they do to the sound.

#include "HostedSupport.h"

#include "engine/MInstrumentSettings.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

using hostedtest::InstrumentHost;
using testhost::PluginFormat;

// One row of what a host should read at a host index; minimum and maximum are checked against the
// value text parsed as a float, not against a range object.
struct HostRow
{
    juce::String id;
    juce::String name;
    juce::String label;
    float defaultValue; // normalised
    float minimum;      // the value text at position 0
    float maximum;      // the value text at position 1
    juce::StringArray groups;
};

// Builds all 93 rows in host order: 23 instrument and effect rows, then 10 groups of 7 rows each
// (23 + 70 = 93).
std::vector<HostRow> expectedHostTable()
{
    const juce::StringArray instrument{"Instrument Parameters"};
    // fx builds a two-level group path: the top effects group, then the named effect's subgroup.
    const auto fx = [](const char* name) { return juce::StringArray{"Effect Parameters", name}; };
    // Gain's default of 60/66 is where 0 dB sits on its -60 to 6 dB range: (0 + 60) / (6 + 60).
    // LFO Rate's 0.999/19.999 is 1 Hz on 0.001 to 20 in the same way.
    std::vector<HostRow> rows = {
        {"2", "Gain", "dB", 60.0f / 66.0f, -60, 6, instrument},
        {"3", "Pan", "", 0.5f, -1, 1, instrument},
        {"1", "Glide Time", "s", 0, 0, 1, instrument},
        {"10", "Filter Cutoff Frequency", "", 1, 0, 1, instrument},
        {"4", "LFO Rate", "hz", 0.999f / 19.999f, 0.001f, 20, instrument},
        {"5", "LFO Depth", "", 1, 0, 1, instrument},
        {"200", "Distortion Enable", "", 0, 0, 1, fx("Distortion Parameters")},
        {"400", "Distortion Drive", "", 0, 0, 1, fx("Distortion Parameters")},
        {"401", "Distortion Gain", "", 0, 0, 1, fx("Distortion Parameters")},
        {"402", "Distortion Gain", "", 0, 0, 1, fx("Distortion Parameters")},
        {"201", "Delay Enable", "", 0, 0, 1, fx("Delay Parameters")},
        {"405", "Delay Time", "s", 0, 0, 8, fx("Delay Parameters")},
        {"406", "Delay Feedback", "", 0, 0, 1, fx("Delay Parameters")},
        {"407", "Delay Mix", "", 0, 0, 1, fx("Delay Parameters")},
        {"202", "Chorus Enable", "", 0, 0, 1, fx("Chorus Parameters")},
        {"409", "Chorus Mod", "", 0, 0, 1, fx("Chorus Parameters")},
        {"408", "Chorus Frequency", "", 0, 0, 1, fx("Chorus Parameters")},
        {"410", "Chorus Mix", "", 0, 0, 1, fx("Chorus Parameters")},
        {"203", "Reverb Enable", "", 0, 0, 1, fx("Reverb Parameters")},
        {"411", "Reverb Size", "", 0, 0, 1, fx("Reverb Parameters")},
        {"412", "Reverb Damping", "", 0, 0, 1, fx("Reverb Parameters")},
        {"413", "Reverb Width", "", 0, 0, 1, fx("Reverb Parameters")},
        {"414", "Reverb Mix", "", 0, 0, 1, fx("Reverb Parameters")},
    };
    // These are the seven parameters every group repeats, each with its id suffix, name word,
    // label and range.
    struct GroupRow
    {
        int id;
        const char* word;
        const char* label;
        float defaultValue, minimum, maximum;
    };
    const GroupRow groupRows[] = {{100, "Gain", "dB", 60.0f / 66.0f, -60, 6},
                                  {106, "Pan", "", 0.5f, -1, 1},
                                  {107, "Tune", "semitone", 0.5f, -12, 12},
                                  {101, "Attack", "", 0.5f, 0, 2},
                                  {102, "Decay", "", 0.5f, 0, 2},
                                  {103, "Sustain", "", 0.5f, 0, 2},
                                  {104, "Release", "", 0.5f, 0, 2}};
    // Group n takes id prefix n - 1, so Group 1 Gain is "0 100" and Group 10 Release is "9 104".
    // Groups form the outer loop, so each group's seven rows stay together in groupRows order.
    for (int n = 1; n <= 10; ++n)
        for (const auto& g : groupRows)
            rows.push_back(
                {juce::String(n - 1) + " " + juce::String(g.id), "Group " + juce::String(n) + " " + g.word,
                 g.label, g.defaultValue, g.minimum, g.maximum,
                 juce::StringArray{"Group Parameters", "Group " + juce::String(n) + "  Parameters"}});
    return rows;
}

// A VST3 host knows a parameter by JUCE's hash of its ID text.
juce::String vst3Id(const juce::String& id)
{
    // The hash is cut to 31 bits and written as unsigned decimal text, the form that
    // getParameterID is compared against below.
    return juce::String(static_cast<juce::uint32>(id.hashCode()) & 0x7FFFFFFFu);
}

// Collects the names of the groups that enclose the parameter, in the order getGroupsForParameter
// gives them. A row's groups list, top group first, is compared to this.
juce::StringArray groupNames(const juce::AudioProcessorParameterGroup& tree,
                             juce::AudioProcessorParameter* parameter)
{
    juce::StringArray names;
    for (const auto* group : tree.getGroupsForParameter(parameter))
        names.add(group->getName());
    return names;
}

// This fixture adds nothing to InstrumentHost; it only names the parameterised suite.
class HostedParameters : public InstrumentHost
{
};

TEST_P(HostedParameters, TheHostSeesTheTableInItsOrder)
{
    open(session);
    auto& plugin = session.plugin();
    const auto& parameters = plugin.getParameters();
    const auto rows = expectedHostTable();
    // This is an ASSERT because the loop reads parameters[0] to parameters[92], and fewer
    // parameters would index past the end.
    ASSERT_GE(parameters.size(), 93);
    const bool vst3 = GetParam() == PluginFormat::vst3;
    for (int i = 0; i < 93; ++i)
    {
        const HostRow& row = rows[static_cast<size_t>(i)];
        SCOPED_TRACE("host index " + juce::String(i) + ", id \"" + row.id + "\"");
        auto* parameter = parameters[i];
        EXPECT_EQ(parameter->getName(1024), row.name);
        EXPECT_EQ(parameter->getLabel(), row.label);
        // A VST2 host knows no defaults: it sees the values a new instance starts with.
        EXPECT_NEAR(parameter->getValue(), row.defaultValue, 1e-5f);
        // Enable switches are checked on name, label and value only. Their range text and the VST3
        // default, id and group checks are skipped.
        if (row.name.endsWith("Enable"))
            continue;
        if (vst3)
        {
            EXPECT_NEAR(parameter->getDefaultValue(), row.defaultValue, 1e-5f);
            // Positions 0 and 1 must print the row's range ends. For example, Gain prints -60 and
            // 6, and Delay Time prints 0 and 8.
            EXPECT_NEAR(parameter->getText(0.0f, 64).getFloatValue(), row.minimum, 1e-3f);
            EXPECT_NEAR(parameter->getText(1.0f, 64).getFloatValue(), row.maximum, 1e-3f);
            // The id check needs the hosted parameter type, and a failed cast stops here rather
            // than dereferencing null.
            auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameter);
            ASSERT_NE(withId, nullptr);
            EXPECT_EQ(withId->getParameterID(), vst3Id(row.id));
            EXPECT_EQ(groupNames(plugin.getParameterTree(), parameter), row.groups);
        }
        else
        {
            // A VST2 host shows the text of the value the parameter holds.
            parameter->setValueNotifyingHost(0.0f);
            EXPECT_NEAR(parameter->getCurrentValueAsText().getFloatValue(), row.minimum, 1e-3f);
            parameter->setValueNotifyingHost(1.0f);
            EXPECT_NEAR(parameter->getCurrentValueAsText().getFloatValue(), row.maximum, 1e-3f);
        }
    }
    // Only the framework's own parameters follow: a VST3's bypass and MIDI controllers.
    for (int i = 93; i < parameters.size(); ++i)
        EXPECT_FALSE(parameters[i]->getName(1024).startsWith("Group")) << i;
}

TEST_P(HostedParameters, AParameterChangeMovesItsSettingAndTheSoundFollows)
{
    // The instrument is written and the search path stored before the plug-in opens; waitForLoaded
    // then watches for that file's path.
    addInstrument("a.zuq", levelled("Ay", 0.2f));
    storeSearchPath();
    open(session);
    const juce::String path = juce::String(folder.path()) + "/Instruments/a.zuq";
    ASSERT_TRUE(waitForLoaded(session, path));
    // This is the level at default settings; each later level is a multiple of it.
    const float base = noteLevel(session);
    ASSERT_GT(base, 0.0f);

    // Index 0 is "Gain" and index 23 is "Group 1 Gain", the first row after the 23 instrument and
    // effect rows of the host table.
    auto& parameters = session.plugin().getParameters();
    // "Gain" to -6 dB; "Group 1 Gain" to -6 dB; both halve the level.
    parameters[0]->setValueNotifyingHost(gainPosition(-6.0f));
    // Each -6 dB cut multiplies the level by kMinus6Db, so after both cuts the level is base times
    // its square.
    waitForLevel(session, base * kMinus6Db);
    parameters[23]->setValueNotifyingHost(gainPosition(-6.0f));
    waitForLevel(session, base * kMinus6Db * kMinus6Db);

    const auto state = session.savePluginState();
    // The state opens with a zero-terminated string, and the settings struct follows its
    // terminator. masterVolume therefore sits at strlen + 1 plus its offset in
    // MInstrumentSettings.
    const auto settings = std::strlen(static_cast<const char*>(state.getData())) + 1;
    float masterVolume = 0.0f;
    std::memcpy(&masterVolume,
                static_cast<const char*>(state.getData()) + settings +
                    offsetof(MInstrumentSettings, masterVolume),
                sizeof(float));
    // The host's "Gain" position is stored as the dB value itself, -6, not as the normalised
    // position.
    EXPECT_NEAR(masterVolume, -6.0f, 1e-4f);
}

// Every test runs once for VST3 and once for VST2, and formatName names each run.
INSTANTIATE_TEST_SUITE_P(Formats, HostedParameters, ::testing::Values(PluginFormat::vst3, PluginFormat::vst),
                         hostedtest::formatName);

} // namespace
