// The built binaries, loaded and played through JUCE's hosting code as a host would.

#include "HostedSupport.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst/ivstcomponent.h>

#include <cmath>
#include <cstdlib>

namespace
{

using hostedtest::formatName;
using hostedtest::modulePath;
using testhost::PluginFormat;

// Also fixes the expected output channel count at two per bus, 32 in all.
constexpr int kNumOutputBuses = 16;

class HostedPlugin : public ::testing::TestWithParam<PluginFormat>
{
protected:
    // Loads the module of the test's format at the given rate and block size, and prints the
    // host's error text if loading fails.
    void load(double sampleRate = 48000.0, int blockSize = 512)
    {
        juce::String error;
        ASSERT_TRUE(session.load(modulePath(GetParam()), GetParam(), sampleRate, blockSize, error)) << error;
    }

    bool isVst3() const { return GetParam() == PluginFormat::vst3; }

    testhost::Session session;
};

// Only an exact zero passes, and NaN and infinity both compare unequal to zero. A true result
// therefore means the buffer is both silent and finite.
bool isFiniteSilence(const juce::AudioBuffer<float>& audio)
{
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (audio.getSample(channel, i) != 0.0f)
                return false;
    return true;
}

TEST_P(HostedPlugin, ReportsItsIdentity)
{
    load();
    const auto identity = session.identity();
    EXPECT_EQ(identity.name, ZUQ_TEST_PLUGIN_NAME);
    EXPECT_EQ(identity.manufacturer, ZUQ_TEST_PLUGIN_VENDOR);
    EXPECT_TRUE(identity.version.startsWith("2.9.0")) << identity.version;
    EXPECT_TRUE(identity.isInstrument);
    EXPECT_TRUE(identity.acceptsMidi);
    EXPECT_FALSE(identity.producesMidi);
    EXPECT_TRUE(identity.inputBuses.empty());
    if (isVst3())
    {
        EXPECT_EQ(identity.category, "Instrument");
        EXPECT_FALSE(identity.hasVst2Fields);
    }
    else
    {
        ASSERT_TRUE(identity.hasVst2Fields);
        EXPECT_EQ(identity.vst2UniqueId, 0x507A686B); // 'Pzhk'
        EXPECT_EQ(identity.vst2Version, 0x20900);
    }
}

TEST_P(HostedPlugin, OffersSixteenStereoOutputsThatCanAllBeActive)
{
    load();
    // Buses are enabled before identity is read, so each bus reports the all-enabled layout.
    ASSERT_TRUE(session.enableAllBuses());
    const auto identity = session.identity();
    ASSERT_EQ(identity.outputBuses.size(), static_cast<size_t>(kNumOutputBuses));
    for (int bus = 0; bus < kNumOutputBuses; ++bus)
    {
        SCOPED_TRACE(bus);
        const auto& info = identity.outputBuses[static_cast<size_t>(bus)];
        // A VST2 host names each stereo pin pair after its left pin.
        const juce::String expected = "Output " + juce::String(bus + 1) + (isVst3() ? "" : " L");
        EXPECT_EQ(info.name, expected);
        EXPECT_EQ(info.numChannels, 2);
        EXPECT_TRUE(info.enabled);
    }
    EXPECT_EQ(session.plugin().getTotalNumOutputChannels(), 2 * kNumOutputBuses);
}

TEST_P(HostedPlugin, RendersFiniteSilenceAtCommonRates)
{
    // Key 60 starts at 0 s and key 64 at 0.02 s, each held 0.05 s, so the two notes overlap.
    const std::vector<testhost::Note> notes{{60, 0.0, 0.05, 100}, {64, 0.02, 0.05, 90}};
    for (const double rate : {44100.0, 48000.0})
    {
        SCOPED_TRACE(rate);
        // Each rate gets its own session, since the sample rate is set when the module loads.
        testhost::Session fresh;
        juce::String error;
        ASSERT_TRUE(fresh.load(modulePath(GetParam()), GetParam(), rate, 256, error)) << error;
        ASSERT_TRUE(fresh.enableAllBuses());
        const auto audio = fresh.render(notes, 0.1);
        EXPECT_EQ(audio.getNumChannels(), 2 * kNumOutputBuses);
        // 0.1 s renders as lround(0.1 × rate) samples: 4410 at 44.1 kHz and 4800 at 48 kHz.
        EXPECT_EQ(audio.getNumSamples(), static_cast<int>(std::lround(0.1 * rate)));
        EXPECT_TRUE(isFiniteSilence(audio));
    }
}

TEST_P(HostedPlugin, StateSurvivesASaveAndRestore)
{
    load();
    session.enableAllBuses();
    const auto saved = session.saveState();
    session.restoreState(saved);
    session.setProgram(0);
    // The state after the restore and setProgram(0) must equal the saved bytes, so neither call
    // may change what is stored.
    EXPECT_EQ(session.saveState(), saved);
    EXPECT_TRUE(isFiniteSilence(session.render({{60, 0.0, 0.01, 100}}, 0.02)));
}

TEST(HostedVst3, BusesAreAllActiveByDefault)
{
    testhost::Session session;
    juce::String error;
    ASSERT_TRUE(session.load(modulePath(PluginFormat::vst3), PluginFormat::vst3, 48000.0, 512, error))
        << error;

    // Reads the VST3 component's bus info directly, beneath JUCE's bus layout, so the module's own
    // default-active flags are seen without the host enabling anything.
    struct BusFlagsReader : juce::ExtensionsVisitor
    {
        void visitVST3Client(const VST3Client& client) override
        {
            auto* component = client.getIComponentPtr();
            const int count = component->getBusCount(Steinberg::Vst::kAudio, Steinberg::Vst::kOutput);
            for (int bus = 0; bus < count; ++bus)
            {
                Steinberg::Vst::BusInfo info{};
                component->getBusInfo(Steinberg::Vst::kAudio, Steinberg::Vst::kOutput, bus, info);
                defaultActive.push_back((info.flags & Steinberg::Vst::BusInfo::kDefaultActive) != 0);
                channels.push_back(info.channelCount);
            }
            inputs = component->getBusCount(Steinberg::Vst::kAudio, Steinberg::Vst::kInput);
        }
        std::vector<bool> defaultActive;
        std::vector<int> channels;
        // Starts at -1 so that, if visitVST3Client is never called, the zero-input check fails
        // instead of passing.
        int inputs = -1;
    } reader;
    session.plugin().getExtensions(reader);

    EXPECT_EQ(reader.inputs, 0);
    // Every one of the 16 outputs must carry the default-active flag, and each must have two
    // channels.
    EXPECT_EQ(reader.defaultActive, std::vector<bool>(kNumOutputBuses, true));
    EXPECT_EQ(reader.channels, std::vector<int>(kNumOutputBuses, 2));
}

INSTANTIATE_TEST_SUITE_P(Formats, HostedPlugin, ::testing::Values(PluginFormat::vst3, PluginFormat::vst),
                         formatName);

} // namespace
