/*
 * Checks the 93 parameters that CKJX presents to hosts and how each one reaches the engine.
 * expectedTable lists every parameter in host order with its ID, name, label, range, skew, default
 * and group path, and the first test compares it entry by entry with the processor's parameter
 * tree. Later tests set values through setFromHost, as a host would, and compare
 * MInstrumentSettings and MGroupSettings byte by byte to show that each write changes only its own
 * field. Group parameters are set on an instrument of three groups. While the structure guard is
 * held elsewhere, writes are held back and then applied by the next processBlock.
 */
#include "InstrumentFixtures.h"
#include "PluginTestSupport.h"

#include "engine/MGroup.h"
#include "engine/MZone.h"
#include "plugin/CKJX.h"
#include "plugin/CKJXBoolParameter.h"
#include "plugin/CKJXGroupParameter.h"
#include "plugin/CKJXParameter.h"
#include "support/HeldElsewhere.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace
{

using plugintest::ScopedTestHome;

// The parameter class a row expects, checked with dynamic_cast in the table test.
enum class Kind
{
    f, // CKJXParameter
    b, // CKJXBoolParameter
    g, // CKJXGroupParameter
};

// One parameter as a host sees it.
struct Row
{
    juce::String id;
    juce::String name;
    juce::String label;
    Kind kind;
    float minimum;
    float maximum;
    float defaultValue;
    // Set to 1 for a linear range; 0.2 maps host positions to the fifth power.
    float skew;
    juce::StringArray groupIds;   // outermost first
    juce::StringArray groupNames; // outermost first
};

// The host's view: the 93 parameters in host order.
std::vector<Row> expectedTable()
{
    const juce::StringArray instrument{"instrument"};
    const juce::StringArray instrumentName{"Instrument Parameters"};
    const auto fx = [](const char* id, const char* name) {
        return std::make_pair(juce::StringArray{"fxs", id}, juce::StringArray{"Effect Parameters", name});
    };
    const auto [dist, distName] = fx("dist", "Distortion Parameters");
    const auto [delay, delayName] = fx("delay", "Delay Parameters");
    const auto [chorus, chorusName] = fx("chorus", "Chorus Parameters");
    const auto [reverb, reverbName] = fx("reverb", "Reverb Parameters");
    // The float conversion of the double 0.001, so the exact comparison with the range start
    // holds.
    const float lfoRateMinimum = static_cast<float>(0.001);

    // The 23 instrument and effect parameters, in host order, which is not ID order.
    std::vector<Row> rows = {
        {"2", "Gain", "dB", Kind::f, -60, 6, 0, 1, instrument, instrumentName},
        {"3", "Pan", "", Kind::f, -1, 1, 0, 1, instrument, instrumentName},
        {"1", "Glide Time", "s", Kind::f, 0, 1, 0, 0.2f, instrument, instrumentName},
        {"10", "Filter Cutoff Frequency", "", Kind::f, 0, 1, 1, 0.2f, instrument, instrumentName},
        {"4", "LFO Rate", "hz", Kind::f, lfoRateMinimum, 20, 1, 1, instrument, instrumentName},
        {"5", "LFO Depth", "", Kind::f, 0, 1, 1, 1, instrument, instrumentName},
        {"200", "Distortion Enable", "", Kind::b, 0, 1, 0, 1, dist, distName},
        {"400", "Distortion Drive", "", Kind::f, 0, 1, 0, 1, dist, distName},
        {"401", "Distortion Gain", "", Kind::f, 0, 1, 0, 1, dist, distName},
        {"402", "Distortion Gain", "", Kind::f, 0, 1, 0, 1, dist, distName},
        {"201", "Delay Enable", "", Kind::b, 0, 1, 0, 1, delay, delayName},
        {"405", "Delay Time", "s", Kind::f, 0, 8, 0, 1, delay, delayName},
        {"406", "Delay Feedback", "", Kind::f, 0, 1, 0, 1, delay, delayName},
        {"407", "Delay Mix", "", Kind::f, 0, 1, 0, 1, delay, delayName},
        {"202", "Chorus Enable", "", Kind::b, 0, 1, 0, 1, chorus, chorusName},
        {"409", "Chorus Mod", "", Kind::f, 0, 1, 0, 1, chorus, chorusName},
        {"408", "Chorus Frequency", "", Kind::f, 0, 1, 0, 1, chorus, chorusName},
        {"410", "Chorus Mix", "", Kind::f, 0, 1, 0, 1, chorus, chorusName},
        {"203", "Reverb Enable", "", Kind::b, 0, 1, 0, 1, reverb, reverbName},
        {"411", "Reverb Size", "", Kind::f, 0, 1, 0, 1, reverb, reverbName},
        {"412", "Reverb Damping", "", Kind::f, 0, 1, 0, 1, reverb, reverbName},
        {"413", "Reverb Width", "", Kind::f, 0, 1, 0, 1, reverb, reverbName},
        {"414", "Reverb Mix", "", Kind::f, 0, 1, 0, 1, reverb, reverbName},
    };
    // One of the seven per-group parameters; each of the 10 groups repeats all seven.
    struct GroupRow
    {
        int id;
        const char* word;
        const char* label;
        float minimum, maximum, defaultValue;
    };
    const GroupRow groupRows[] = {{100, "Gain", "dB", -60, 6, 0},        {106, "Pan", "", -1, 1, 0},
                                  {107, "Tune", "semitone", -12, 12, 0}, {101, "Attack", "", 0, 2, 1},
                                  {102, "Decay", "", 0, 2, 1},           {103, "Sustain", "", 0, 2, 1},
                                  {104, "Release", "", 0, 2, 1}};
    // Group n gets IDs "n-1 id" and the names "Group n Word", so group 1 Gain is "0 100". This
    // adds 70 rows to the 23 above for 93 in all. The group ID ends with a space and the group
    // name holds two spaces, exactly as the table checks.
    for (int n = 1; n <= 10; ++n)
        for (const auto& g : groupRows)
            rows.push_back(
                {juce::String(n - 1) + " " + juce::String(g.id), "Group " + juce::String(n) + " " + g.word,
                 g.label, Kind::g, g.minimum, g.maximum, g.defaultValue, 1,
                 juce::StringArray{"groups", "Group " + juce::String(n) + " "},
                 juce::StringArray{"Group Parameters", "Group " + juce::String(n) + "  Parameters"}});
    return rows;
}

// Group IDs and names from the outermost group down to the parameter's own.
std::pair<juce::StringArray, juce::StringArray> groupPath(const juce::AudioProcessorParameterGroup& tree,
                                                          const juce::AudioProcessorParameter* parameter)
{
    juce::StringArray ids;
    juce::StringArray names;
    // Walks the groups from the outermost down to the parameter's own, matching the order of the
    // rows.
    for (const auto* group :
         tree.getGroupsForParameter(const_cast<juce::AudioProcessorParameter*>(parameter)))
    {
        ids.add(group->getID());
        names.add(group->getName());
        // Every group in the tree must use "-" as its separator.
        EXPECT_EQ(group->getSeparator(), "-");
    }
    return {ids, names};
}

class CKJXParameters : public ::testing::Test
{
protected:
    // Loads an instrument of three groups into the processor.
    void loadThreeGroups(CKJX& processor)
    {
        // Builds a fixture instrument with three groups, so group parameters 1 to 3 have a group
        // to write.
        plugintest::FixtureInstrument fixture;
        fixture.groups = 3;
        const std::string path = folder.file("three.zuq");
        ASSERT_TRUE(plugintest::writeFixtureInstrument(path, fixture));
        processor.loadInstrument(-1, path, {}, false);
        ASSERT_TRUE(plugintest::waitUntilIdle(processor));
    }

    // Each test gets its own home and its own temporary folder for instrument files.
    ScopedTestHome home;
    testsupport::TempFolder folder;
};

TEST_F(CKJXParameters, TheTableIsThePluginsInterfaceToHosts)
{
    CKJX processor;
    const auto& parameters = processor.getParameters();
    const auto rows = expectedTable();
    // Both lists hold 93 entries, so host index i lines up with row i.
    ASSERT_EQ(parameters.size(), 93);
    ASSERT_EQ(rows.size(), 93u);
    const auto& tree = processor.getParameterTree();
    for (int i = 0; i < parameters.size(); ++i)
    {
        const Row& row = rows[static_cast<size_t>(i)];
        SCOPED_TRACE("host index " + juce::String(i) + ", id \"" + row.id + "\"");
        auto* parameter = parameters[i];
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter);
        ASSERT_NE(withId, nullptr);
        EXPECT_EQ(withId->getParameterID(), row.id);
        EXPECT_EQ(parameter->getName(1024), row.name);
        EXPECT_EQ(parameter->getLabel(), row.label);
        EXPECT_EQ(parameter->getCategory(), juce::AudioProcessorParameter::genericParameter);
        const auto [ids, names] = groupPath(tree, parameter);
        EXPECT_EQ(ids, row.groupIds);
        EXPECT_EQ(names, row.groupNames);

        // Boolean parameters have no range to check, only their class and default.
        if (row.kind == Kind::b)
        {
            EXPECT_NE(dynamic_cast<CKJXBoolParameter*>(parameter), nullptr);
            EXPECT_EQ(parameter->getDefaultValue(), row.defaultValue);
            continue;
        }
        auto* continuous = dynamic_cast<juce::AudioParameterFloat*>(parameter);
        ASSERT_NE(continuous, nullptr);
        // Each continuous parameter must be exactly one of the two classes its row names.
        EXPECT_EQ(dynamic_cast<CKJXGroupParameter*>(parameter) != nullptr, row.kind == Kind::g);
        EXPECT_EQ(dynamic_cast<CKJXParameter*>(parameter) != nullptr, row.kind == Kind::f);
        const auto& range = continuous->getNormalisableRange();
        EXPECT_EQ(range.start, row.minimum);
        EXPECT_EQ(range.end, row.maximum);
        // An interval of 0 means the range is continuous, with no steps.
        EXPECT_EQ(range.interval, 0.0f);
        EXPECT_EQ(range.skew, row.skew);
        EXPECT_EQ(continuous->get(), row.defaultValue);
        // The normalised default maps back to the real default through the range.
        EXPECT_FLOAT_EQ(range.convertFrom0to1(parameter->getDefaultValue()), row.defaultValue);
    }
}

TEST_F(CKJXParameters, SkewedRangesMapHostPositionsToTheFifthPower)
{
    CKJX processor;
    const auto& parameters = processor.getParameters();
    auto valueAt = [&](int hostIndex, float position)
    {
        return dynamic_cast<juce::AudioParameterFloat*>(parameters[hostIndex])
            ->getNormalisableRange()
            .convertFrom0to1(position);
    };
    // With skew 0.2 the value is start + (end - start) * position^5, so 0.5 gives 0.5^5 = 0.03125.
    EXPECT_FLOAT_EQ(valueAt(3, 0.5f), 0.03125f); // Filter Cutoff Frequency
    // Gain is linear: -60 + 66 * 0.5 = -27, which contrasts with the skewed cases.
    EXPECT_FLOAT_EQ(valueAt(0, 0.5f), -27.0f);   // Gain
    EXPECT_FLOAT_EQ(valueAt(2, 0.5f), 0.03125f); // Glide Time
}

TEST_F(CKJXParameters, DefaultsAreNeverWrittenIntoTheEngine)
{
    MInstrument fresh;
    CKJX processor;
    // Defaults such as a Filter Cutoff of 1 are held by the parameters only; the engine's record
    // stays byte for byte what a fresh MInstrument holds.
    EXPECT_EQ(std::memcmp(&processor.instrument.settings, &fresh.settings, sizeof(MInstrumentSettings)), 0);
}

// Sets a parameter as a host does, from a value in its own range.
void setFromHost(juce::AudioProcessorParameter* parameter, float value)
{
    // Float parameters take a value in their own range, converted to 0..1; boolean parameters are
    // passed 0 or 1 as is.
    if (auto* continuous = dynamic_cast<juce::AudioParameterFloat*>(parameter))
        parameter->setValueNotifyingHost(continuous->convertTo0to1(value));
    else
        parameter->setValueNotifyingHost(value);
}

TEST_F(CKJXParameters, EachInstrumentParameterWritesItsFieldOnly)
{
    CKJX processor;
    const auto& parameters = processor.getParameters();
    struct Case
    {
        int hostIndex;
        float value;
        std::size_t offset;
        // Glide Time shows the scaling: the host gives 0.5 s and the field holds 500.
        float engineValue; // as the field holds it; flags are compared as 0 or 1
    };
    using S = MInstrumentSettings;
    const Case cases[] = {
        {0, -6.0f, offsetof(S, masterVolume), -6.0f},  {1, 0.5f, offsetof(S, masterPan), 0.5f},
        {2, 0.5f, offsetof(S, glideTime), 500.0f},     {3, 0.25f, offsetof(S, filterCutoff), 0.25f},
        {4, 2.0f, offsetof(S, lfoRate), 2.0f},         {5, 0.5f, offsetof(S, lfoDepth), 0.5f},
        {6, 1.0f, offsetof(S, distortionOn), 1.0f},    {7, 0.3f, offsetof(S, distortionTone), 0.3f},
        {8, 0.3f, offsetof(S, distortionDrive), 0.3f}, {9, 0.3f, offsetof(S, distortionMix), 0.3f},
        {10, 1.0f, offsetof(S, delayOn), 1.0f},        {11, 4.0f, offsetof(S, delayTime), 4.0f},
        {12, 0.3f, offsetof(S, delayFeedback), 0.3f},  {13, 0.3f, offsetof(S, delayMix), 0.3f},
        {14, 1.0f, offsetof(S, chorusOn), 1.0f},       {15, 0.3f, offsetof(S, chorusDepth), 0.3f},
        {16, 0.3f, offsetof(S, chorusRate), 0.3f},     {17, 0.3f, offsetof(S, chorusMix), 0.3f},
        {18, 1.0f, offsetof(S, reverbOn), 1.0f},       {19, 0.3f, offsetof(S, reverbSize), 0.3f},
        {20, 0.3f, offsetof(S, reverbDamping), 0.3f},  {21, 0.3f, offsetof(S, reverbWidth), 0.3f},
        {22, 0.3f, offsetof(S, reverbMix), 0.3f},
    };
    // The cases share one processor, so `before` is taken again for each case and covers the
    // earlier writes.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(parameters[c.hostIndex]->getName(100));
        const MInstrumentSettings before = processor.instrument.settings;
        setFromHost(parameters[c.hostIndex], c.value);
        const auto* now = reinterpret_cast<const std::uint8_t*>(&processor.instrument.settings);
        const auto* old = reinterpret_cast<const std::uint8_t*>(&before);
        // Steps through the record in 4-byte slots. Every slot except the target must be
        // unchanged, which catches a write to the wrong field.
        for (std::size_t offset = 0; offset < sizeof(S); offset += 4)
        {
            if (offset != c.offset)
            {
                EXPECT_EQ(std::memcmp(now + offset, old + offset, 4), 0) << "offset " << offset;
                continue;
            }
            // Switches are stored as 32-bit integers, so their slot is read as an integer and not
            // as a float.
            if (dynamic_cast<CKJXBoolParameter*>(parameters[c.hostIndex]) != nullptr)
            {
                std::int32_t flag;
                std::memcpy(&flag, now + offset, 4);
                EXPECT_EQ(flag, static_cast<std::int32_t>(c.engineValue));
            }
            else
            {
                float field;
                std::memcpy(&field, now + offset, 4);
                EXPECT_NEAR(field, c.engineValue, 1e-4f);
            }
        }
    }
}

TEST_F(CKJXParameters, HostThreadsMoveEveryParameterWhileTheAudioThreadPlaysNotes)
{
    // Checked by ThreadSanitizer (the sanitizer builds of the test command): two host threads
    // move all 93 parameters while the audio thread plays notes on an instrument of three groups.
    CKJX processor;
    ASSERT_NO_FATAL_FAILURE(loadThreeGroups(processor));
    processor.prepareToPlay(48000.0, 64);

    std::atomic<bool> playing{true};
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(32, 64);
            juce::MidiBuffer midi;
            // 400 blocks, each with a note-on at frame 0 and a note-off at frame 32; the note-off
            // key 43 + n % 24 usually matches the note started five blocks earlier.
            for (int n = 0; n < 400; ++n)
            {
                midi.addEvent(juce::MidiMessage::noteOn(1, 48 + n % 24, static_cast<juce::uint8>(100)), 0);
                midi.addEvent(juce::MidiMessage::noteOff(1, 43 + n % 24), 32);
                processor.processBlock(buffer, midi);
            }
            playing.store(false);
        });
    std::vector<std::thread> hosts;
    for (int h = 0; h < 2; ++h)
        hosts.emplace_back(
            [&, h]
            {
                const auto& parameters = processor.getParameters();
                // Host threads keep writing until the audio thread finishes its blocks.
                for (int round = 0; playing.load(); ++round)
                    for (auto* parameter : parameters)
                        parameter->setValueNotifyingHost(static_cast<float>((round + h) % 5) / 4.0f);
            });
    audio.join();
    for (auto& host : hosts)
        host.join();
    // No load job may be left running after the race.
    EXPECT_FALSE(processor.isLoading());
}

TEST_F(CKJXParameters, TheNextBlockDerivesWhatAParameterChanged)
{
    CKJX processor;
    processor.prepareToPlay(48000.0, 64);
    // Only the parameter is set here; the gain target is derived later, in the block.
    setFromHost(processor.getParameters()[0], -6.0f);
    juce::AudioBuffer<float> buffer(32, 64);
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);
    // -6 dB becomes the linear factor 10^(-6/20) = 0.501187.
    EXPECT_NEAR(MInstrumentTestAccess::outputGainTarget(processor.instrument), 0.501187f, 1e-5f);
}

TEST_F(CKJXParameters, GroupParametersWriteTheirGroupWhenItExistsAndWaitForAJobHoldingTheEngine)
{
    CKJX processor;
    ASSERT_NO_FATAL_FAILURE(loadThreeGroups(processor));
    const auto& parameters = processor.getParameters();
    // Group parameters follow the 23 instrument parameters, 7 per group. For example, group 2's
    // Tune is 23 + 7 * 2 + 2 = 39.
    auto groupParameter = [&](int group, int k) { return parameters[23 + 7 * group + k]; };
    auto settingsOf = [&](int group) -> const MGroupSettings&
    { return processor.instrument.groups[static_cast<size_t>(group)]->settings; };

    struct Case
    {
        int group;
        int k;
        float value;
        float MGroupSettings::*field;
    };
    const Case cases[] = {
        {0, 0, -6.0f, &MGroupSettings::volume},       {1, 1, -0.5f, &MGroupSettings::pan},
        {2, 2, 7.0f, &MGroupSettings::tune},          {0, 3, 1.5f, &MGroupSettings::attackScale},
        {1, 4, 0.5f, &MGroupSettings::decayScale},    {2, 5, 2.0f, &MGroupSettings::sustainScale},
        {0, 6, 0.25f, &MGroupSettings::releaseScale},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(groupParameter(c.group, c.k)->getName(100));
        const MGroupSettings before = settingsOf(c.group);
        setFromHost(groupParameter(c.group, c.k), c.value);
        MGroupSettings expected = before;
        expected.*c.field = c.value;
        // Only the named field of that group may change.
        EXPECT_EQ(std::memcmp(&settingsOf(c.group), &expected, sizeof(expected)), 0);
    }

    // Group 1 Gain recomputes the zones of the first group at once.
    const MZone* zone = processor.instrument.groups[0]->zones.front();
    const float gainAtMinus6 = zone->volumeGain;
    setFromHost(groupParameter(0, 0), -12.0f);
    // Going from -6 to -12 dB divides the linear gain by 10^(6/20) = 1.99526, and the zone holds
    // the new value right after the set.
    EXPECT_NEAR(zone->volumeGain, gainAtMinus6 / 1.99526f, 1e-4f);

    // Groups 4 to 10 do not exist; while a job holds the engine every write waits for it.
    const MInstrumentSettings settingsBefore = processor.instrument.settings;
    std::vector<MGroupSettings> groupsBefore;
    for (int g = 0; g < 3; ++g)
        groupsBefore.push_back(settingsOf(g));
    // Group 10 does not exist, so this write must leave every group unchanged.
    setFromHost(groupParameter(9, 0), -30.0f);
    {
        // With the guard held elsewhere, both writes are held back instead of changing the engine.
        const testsupport::HeldElsewhere guard(processor.instrument.getStructureGuard());
        setFromHost(groupParameter(0, 0), -30.0f);
        setFromHost(parameters[0], -30.0f);
    }
    // None of the three groups changed, neither from the write to the missing group nor from the
    // held-back writes.
    for (int g = 0; g < 3; ++g)
        EXPECT_EQ(std::memcmp(&settingsOf(g), &groupsBefore[static_cast<size_t>(g)], sizeof(MGroupSettings)),
                  0);
    EXPECT_EQ(std::memcmp(&processor.instrument.settings, &settingsBefore, sizeof(MInstrumentSettings)), 0);

    // The next block applies what waited.
    processor.prepareToPlay(48000.0, 64);
    juce::AudioBuffer<float> buffer(32, 64);
    juce::MidiBuffer midi;
    // This block applies the writes that were held back, so both gains read -30.
    processor.processBlock(buffer, midi);
    EXPECT_EQ(settingsOf(0).volume, -30.0f);
    EXPECT_EQ(processor.instrument.settings.masterVolume, -30.0f);
}

} // namespace
