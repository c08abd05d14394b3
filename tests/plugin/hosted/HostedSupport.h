#pragma once

#include "TestHostSession.h"

#include "plugin/InstrumentFixtures.h"
#include "plugin/PluginSettingsFile.h"
#include "plugin/ScopedTestHome.h"
#include "support/LayoutFixtures.h"
#include "support/TempFolder.h"
#include "support/ZuqWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace testhost
{
// Test names and failure messages show the format by name.
inline void PrintTo(PluginFormat format, std::ostream* out)
{
    *out << (format == PluginFormat::vst3 ? "VST3" : "VST2");
}
} // namespace testhost

namespace hostedtest
{

inline juce::String modulePath(testhost::PluginFormat format)
{
    if (format == testhost::PluginFormat::vst)
        return ZUQ_TEST_VST2_MODULE;
    return testhost::vst3BundleOf(ZUQ_TEST_VST3_MODULE);
}

inline std::string formatName(const ::testing::TestParamInfo<testhost::PluginFormat>& info)
{
    return info.param == testhost::PluginFormat::vst3 ? "VST3" : "VST2";
}

// Renders whose output pair `pair` holds the same samples.
inline bool samePair(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int pair = 0)
{
    if (a.getNumSamples() != b.getNumSamples())
        return false;
    for (int channel = 2 * pair; channel < 2 * pair + 2; ++channel)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample(channel, i) != b.getSample(channel, i))
                return false;
    return true;
}

// Holds a note in the plug-in: blocks are played on a thread of its own, as a host's audio
// thread plays them, until it goes. Keeps the loudest sample of the first output since the
// last reset.
class HeldNote
{
public:
    HeldNote(juce::AudioPluginInstance& pluginToPlay, int note, int blockSize) : plugin(pluginToPlay)
    {
        thread = std::thread([this, note, blockSize] { play(note, blockSize); });
    }
    ~HeldNote()
    {
        playing.store(false);
        thread.join();
    }
    HeldNote(const HeldNote&) = delete;
    HeldNote& operator=(const HeldNote&) = delete;

    void resetPeak() { peak.store(0.0f); }
    float getPeak() const { return peak.load(); }

private:
    void play(int note, int blockSize)
    {
        constexpr auto kPause = std::chrono::milliseconds(4);
        juce::AudioBuffer<float> buffer(plugin.getTotalNumOutputChannels(), blockSize);
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(127)), 0);
        while (playing.load())
        {
            buffer.clear();
            plugin.processBlock(buffer, midi);
            midi.clear();
            peak.store(std::max(peak.load(), buffer.getMagnitude(0, 0, blockSize)));
            std::this_thread::sleep_for(kPause);
        }
    }

    juce::AudioPluginInstance& plugin;
    std::atomic<bool> playing{true};
    std::atomic<float> peak{0.0f};
    std::thread thread;
};

// An instrument whose layout the editor does not show: the image of one colour that it brings
// fills the panel alone.
struct BareLayout
{
    const char* name;
    std::string layoutXml;
    juce::uint32 colour;
};

// The screenshot holds nothing but the colour, on a grid of points 20 pixels apart.
inline ::testing::AssertionResult showsOnly(const juce::Image& shot, juce::uint32 colour)
{
    constexpr int kStep = 20;
    if (!shot.isValid())
        return ::testing::AssertionFailure() << "no screenshot";
    for (int y = kStep / 4; y < shot.getHeight(); y += kStep)
        for (int x = kStep / 4; x < shot.getWidth(); x += kStep)
            if (shot.getPixelAt(x, y).getARGB() != colour)
                return ::testing::AssertionFailure() << "another colour at " << x << ", " << y;
    return ::testing::AssertionSuccess();
}

// A plug-in instance whose search path is a folder of fixture instruments: the settings file
// that the plug-in reads on construction is written first, in a configuration folder of the
// test's own.
class InstrumentHost : public ::testing::TestWithParam<testhost::PluginFormat>
{
protected:
    static constexpr double kSampleRate = 48000.0;
    static constexpr int kBlockSize = 256;
    static constexpr int kWaitLimitMs = 20000;

    // Writes a fixture below the instrument folder; returns its full path.
    juce::String addInstrument(const std::string& relative, const plugintest::FixtureInstrument& fixture)
    {
        const std::string path = folder.file("Instruments/" + relative);
        EXPECT_TRUE(plugintest::writeFixtureInstrument(path, fixture));
        return juce::String(path);
    }

    // Writes an instrument below the instrument folder, named after its title.
    void addInstrument(const testsupport::ZuqInstrument& zuq) const
    {
        EXPECT_TRUE(testsupport::writeZuq(folder.file("Instruments/" + zuq.title + ".zuq"), zuq));
    }

    // Loads the instrument of that title as a host selects its program, and waits for it.
    bool selectInstrument(const std::string& title)
    {
        const int program = session.findProgram(title);
        return program >= 0 && session.selectProgram(program, kWaitLimitMs);
    }

    // One instrument for each layout, bringing an image of the layout's colour, named so that
    // they are listed in this order, which is the program order; their paths.
    std::vector<juce::String> addBareLayouts(const std::vector<BareLayout>& layouts)
    {
        constexpr int kImageWidth = 60;
        constexpr int kImageHeight = 25;
        std::vector<juce::String> paths;
        for (size_t i = 0; i < layouts.size(); ++i)
        {
            auto fixture = levelled(layouts[i].name, 0.2f);
            fixture.layoutXml = layouts[i].layoutXml;
            fixture.image = testsupport::pngBytes(
                testsupport::filledImage(kImageWidth, kImageHeight, juce::Colour(layouts[i].colour)));
            paths.push_back(addInstrument(std::to_string(i + 1) + " " + layouts[i].name + ".zuq", fixture));
        }
        return paths;
    }

    static plugintest::FixtureInstrument levelled(const std::string& title, float level)
    {
        plugintest::FixtureInstrument fixture;
        fixture.title = title;
        fixture.level = level;
        return fixture;
    }

    // Points the plug-in's settings at the instrument folder, as its own settings file does.
    void storeSearchPath() const
    {
        storeSetting(plugintest::kSearchPathKey, juce::String(folder.path()) + "/Instruments");
    }

    // Writes one value into the settings file that the plug-in reads.
    void storeSetting(const juce::String& key, const juce::String& value) const
    {
        ASSERT_TRUE(plugintest::storePluginSetting(home.home().path(), key, value));
    }

    // Loads a fresh instance into `target` with every output bus on.
    void open(testhost::Session& target) const
    {
        juce::String error;
        ASSERT_TRUE(target.load(modulePath(GetParam()), GetParam(), kSampleRate, kBlockSize, error)) << error;
        ASSERT_TRUE(target.enableAllBuses());
    }

    // The mean magnitude of the first output in the steady part of a short full-velocity
    // note: the level of the instrument that plays it.
    static float noteLevel(testhost::Session& target)
    {
        const auto audio = target.render({{60, 0.0, 0.05, 127}}, 0.2);
        const int from = static_cast<int>(0.02 * kSampleRate);
        const int to = static_cast<int>(0.04 * kSampleRate);
        double sum = 0.0;
        for (int i = from; i < to; ++i)
            sum += std::abs(audio.getSample(0, i));
        return static_cast<float>(sum / (to - from));
    }

    // Lets the host's message loop run (program changes reach a VST3 through it) until the
    // condition holds; false if it never does within kWaitLimitMs.
    template <typename Condition> static bool waitUntil(Condition&& condition)
    {
        const auto limit = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(kWaitLimitMs);
        while (!condition())
        {
            if (juce::Time::getMillisecondCounter() > limit)
                return false;
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        }
        return true;
    }

    // A host position of the gain parameters ("Gain", "Group N Gain": -60 to 6 dB, linear).
    static float gainPosition(float decibels) { return (decibels + 60.0f) / 66.0f; }
    // The gain -6 dB.
    static constexpr float kMinus6Db = 0.501187f;

    static bool nearLevel(float level, float expected)
    {
        return std::abs(level - expected) < 0.02f * expected;
    }

    bool waitForLevel(testhost::Session& target, float expected)
    {
        float last = 0.0f;
        const bool reached = waitUntil([&] { return nearLevel(last = noteLevel(target), expected); });
        EXPECT_TRUE(reached) << "level " << last << ", expected " << expected;
        return reached;
    }

    bool waitForLoaded(testhost::Session& target, const juce::String& path)
    {
        return waitUntil([&] { return testhost::instrumentPathOf(target.savePluginState()) == path; });
    }

    // Opens the editor undecorated at the screen's origin and lets it settle at the panel's
    // size, so that screen coordinates are panel coordinates.
    bool openEditorAtOrigin(juce::Rectangle<int> panel)
    {
        constexpr int kPaintMs = 400;
        if (!session.openEditor(testhost::Session::EditorPlacement::screenOrigin))
            return false;
        const bool sized = waitUntil([&] { return session.editorBounds() == panel; });
        EXPECT_EQ(session.editorBounds(), panel);
        testhost::Session::runMessageLoop(kPaintMs);
        return sized;
    }

    plugintest::ScopedTestHome home;
    testsupport::TempFolder folder;
    testhost::Session session;
};

} // namespace hostedtest
