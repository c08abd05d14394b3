// The editor of the built binaries, opened by the test host under a display. Each test that
// shows the panel writes a screenshot into the build tree's screenshot folder.

#include "HostedSupport.h"
#include "SkinFixture.h"
#include "XPointer.h"

#include "support/LayoutFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{

using hostedtest::hasDisplay;
using hostedtest::InstrumentHost;
using hostedtest::screenshot;
using testhost::PluginFormat;
using testhost::Session;

constexpr int kSettleLimitMs = 10000;

bool nearColour(juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance &&
           std::abs(a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs(a.getBlue() - b.getBlue()) <= tolerance;
}

class HostedEditor : public InstrumentHost
{
protected:
    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << "no X display (run-tests.sh runs the suite under xvfb-run)";
    }

    juce::String formatName() const { return GetParam() == PluginFormat::vst3 ? "vst3" : "vst2"; }

    // Opens the editor at the screen's origin, waits until it has the expected size and has
    // painted (for at least settleMs), and grabs it.
    juce::Image openAndGrab(const juce::String& name, juce::Rectangle<int> expected, int settleMs = 400)
    {
        EXPECT_TRUE(session.openEditor(Session::EditorPlacement::screenOrigin));
        const auto limit = juce::Time::getMillisecondCounter() + kSettleLimitMs;
        while (session.editorBounds() != expected && juce::Time::getMillisecondCounter() < limit)
            Session::runMessageLoop(40);
        EXPECT_EQ(session.editorBounds(), expected);
        Session::runMessageLoop(settleMs);
        const auto file = screenshot(name + "-" + formatName());
        EXPECT_TRUE(testhost::grabScreen(file, expected)) << file.getFullPathName();
        return juce::ImageFileFormat::loadFrom(file);
    }
};

TEST_P(HostedEditor, OpensAndClosesInAWindow)
{
    open(session);
    ASSERT_TRUE(session.openEditor());
    session.closeEditor();
    EXPECT_TRUE(std::isfinite(noteLevel(session)));
}

// An instrument that brings no layout: the default panel on the default background.
TEST_P(HostedEditor, ShowsTheDefaultPanel)
{
    const auto path = addInstrument("Plain.zuq", levelled("Plain Piano", 0.2f));
    storeSearchPath();
    open(session);
    ASSERT_TRUE(waitForLoaded(session, path));
    const auto shot = openAndGrab("default-panel", {0, 0, 593, 242});
    ASSERT_TRUE(shot.isValid());
    const auto background = juce::ImageFileFormat::loadFrom(juce::File(ZUQ_TEST_DEFAULT_BACKGROUND));
    ASSERT_TRUE(background.isValid());
    // Where no widget lies the background shows as it is: the header, the body beside the
    // display, a knob caption.
    for (const auto point : {juce::Point<int>(300, 20), juce::Point<int>(40, 80), juce::Point<int>(60, 140)})
    {
        SCOPED_TRACE(point.toString());
        EXPECT_TRUE(nearColour(shot.getPixelAt(point.x, point.y), background.getPixelAt(point.x, point.y)));
    }
    // The keyboard's white keys.
    EXPECT_GT(shot.getPixelAt(20, 230).getBrightness(), 0.9f);
}

// An instrument with a layout and an image of its own: the editor takes the layout's size and
// shows the image stretched over it.
TEST_P(HostedEditor, ShowsTheInstrumentsOwnLayoutAndImage)
{
    auto fixture = levelled("Skinned", 0.2f);
    fixture.layoutXml =
        "<Player width='360' height='150'><Images>" +
        testsupport::imageElement(
            "1", testsupport::twoHalves(20, 20, juce::Colour(0xffe04040), juce::Colour(0xff40e040))) +
        "</Images><Button 1='1' 2='9' x='20' y='20' width='20' height='20'/>"
        "<Label 2='1' x='60' y='20' width='200' height='24' 7='18' 16777957='ff000000'/>"
        "<keyboard x='60' y='90' width='240' height='50' 4='48,72'/></Player>";
    fixture.image = testsupport::pngBytes(testsupport::filledImage(36, 15, juce::Colour(0xff4070b0)));
    const auto path = addInstrument("Skinned.zuq", fixture);
    storeSearchPath();
    open(session);
    ASSERT_TRUE(waitForLoaded(session, path));
    const auto shot = openAndGrab("own-layout", {0, 0, 360, 150});
    ASSERT_TRUE(shot.isValid());
    EXPECT_TRUE(nearColour(shot.getPixelAt(300, 60), juce::Colour(0xff4070b0), 6));
    EXPECT_TRUE(nearColour(shot.getPixelAt(30, 30), juce::Colour(0xffe04040), 6)); // the button, released
}

// Pixels of two screenshots of the same size that differ, outside and inside the given areas.
struct Differences
{
    int outside = 0;
    std::vector<int> inside;
};

Differences compare(const juce::Image& a, const juce::Image& b,
                    const std::vector<juce::Rectangle<int>>& areas)
{
    Differences differences;
    differences.inside.assign(areas.size(), 0);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            if (a.getPixelAt(x, y) == b.getPixelAt(x, y))
                continue;
            bool counted = false;
            for (size_t i = 0; i < areas.size(); ++i)
                if (areas[i].contains(x, y))
                {
                    ++differences.inside[i];
                    counted = true;
                }
            if (!counted)
                ++differences.outside;
        }
    return differences;
}

// A skinned instrument whose layout holds every kind of widget with images of its own: the
// panel shows them all, and while a note plays only its level meters move.
TEST_P(HostedEditor, ShowsEveryWidgetOfASkinAndOnlyItsMetersMoveWhileANotePlays)
{
    const auto skin = hostedtest::makeSkin();
    auto fixture = levelled("Velvet Keys", 1.0f);
    fixture.layoutXml = skin.layoutXml;
    fixture.image = skin.background;
    const auto path = addInstrument("Velvet Keys.zuq", fixture);
    storeSearchPath();
    open(session);
    ASSERT_TRUE(waitForLoaded(session, path));

    // New meters start full and fall 1 dB every 50 ms: after two seconds they rest.
    const auto silent = openAndGrab("skin-silent", skin.panel, 2000);
    ASSERT_TRUE(silent.isValid());

    const auto file = screenshot("skin-playing-" + formatName());
    {
        // A note above the keyboard's keys, so that no key goes down on the screen.
        const hostedtest::HeldNote note(session.plugin(), skin.highestKey + 12, kBlockSize);
        Session::runMessageLoop(600);
        EXPECT_TRUE(testhost::grabScreen(file, skin.panel));
    }
    const auto sounding = juce::ImageFileFormat::loadFrom(file);
    ASSERT_TRUE(sounding.isValid());

    const auto differences = compare(silent, sounding, skin.meters);
    EXPECT_EQ(differences.outside, 0);
    for (size_t i = 0; i < skin.meters.size(); ++i)
        EXPECT_GT(differences.inside[i], 0) << "meter at " << skin.meters[i].toString();
}

// Opening and closing the editor again and again while the host plays notes on its audio
// thread and instruments load: no crash, and (in a sanitizer build) no leak and no misuse.
TEST_P(HostedEditor, OpensAndClosesFiftyTimesWhileNotesPlayAndInstrumentsLoad)
{
    // The larger one reads forty WAV files beside it.
    auto big = levelled("Big", 0.2f);
    big.zones = 40;
    big.missingSample = "big";
    ASSERT_TRUE(plugintest::writeFixtureSamples(folder.file("Instruments"), big));
    const juce::String paths[] = {addInstrument("a.zuq", levelled("Small", 0.1f)),
                                  addInstrument("b.zuq", big)};
    storeSearchPath();
    open(session);
    ASSERT_TRUE(waitForLoaded(session, paths[0]));

    std::atomic<bool> playing{true};
    std::atomic<int> blocks{0};
    std::thread audio(
        [&]
        {
            auto& plugin = session.plugin();
            juce::AudioBuffer<float> buffer(plugin.getTotalNumOutputChannels(), kBlockSize);
            juce::MidiBuffer midi;
            for (int block = 0; playing.load(); ++block)
            {
                midi.clear();
                if (block % 8 == 0)
                    midi.addEvent(
                        juce::MidiMessage::noteOn(1, 48 + block % 24, static_cast<juce::uint8>(100)), 0);
                if (block % 8 == 4)
                    midi.addEvent(juce::MidiMessage::noteOff(1, 48 + (block - 4) % 24), 0);
                if (block % 16 == 2)
                    midi.addEvent(juce::MidiMessage::controllerEvent(1, 1, block % 128), 10);
                buffer.clear();
                plugin.processBlock(buffer, midi);
                blocks.fetch_add(1);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });

    // Every fifth editor opens as a load begins and stays until the load has ended and the
    // editor has taken the panel's size: JUCE's VST3 hosting answers a resize of the embedded
    // window with a call that reaches its window later without a guard, so a host window
    // closed in between would be used after it is gone (the host's fault; this host waits).
    const juce::Rectangle<int> panel(0, 0, 593, 242);
    for (int round = 0; round < 50; ++round)
    {
        const bool loads = round % 5 == 0;
        if (loads)
            session.plugin().setCurrentProgram((round / 5) % 2 == 0 ? 1 : 0);
        ASSERT_TRUE(session.openEditor(Session::EditorPlacement::window, 2)) << round;
        if (loads)
        {
            EXPECT_TRUE(waitUntil([&] { return session.editorBounds() == panel; })) << round;
            Session::runMessageLoop(80);
        }
        session.closeEditor(1);
    }
    playing.store(false);
    audio.join();
    EXPECT_GT(blocks.load(), 0);

    // Still a working instrument afterwards, once the last load has ended (a host sees that
    // only by the sound).
    session.plugin().setCurrentProgram(0);
    ASSERT_TRUE(waitForLoaded(session, paths[0]));
    ASSERT_TRUE(session.openEditor());
    EXPECT_TRUE(waitUntil([&] { return noteLevel(session) > 0.0f; }));
    session.closeEditor();
}

// A host asks for the editor's view before it has a window to put it in. A VST3 runs a message
// thread of its own until its view is attached, and a load that ends in between waits there:
// the editor takes the new panel's size, and the host is told, once the view is attached, on
// the host's thread. The test host stops at once when its window changes on another thread.
TEST_P(HostedEditor, TakesTheSizeOfALoadThatEndsBeforeItsWindowOpensOnTheHostsThread)
{
    auto skinned = levelled("Skinned", 0.2f);
    skinned.layoutXml = "<Player width='360' height='150'/>";
    skinned.image = testsupport::pngBytes(testsupport::filledImage(36, 15, juce::Colour(0xff4070b0)));
    const juce::String paths[] = {addInstrument("a.zuq", levelled("Plain", 0.1f)),
                                  addInstrument("b.zuq", skinned)};
    storeSearchPath();
    open(session);
    ASSERT_TRUE(waitForLoaded(session, paths[0]));

    ASSERT_TRUE(session.createEditor());
    ASSERT_TRUE(session.requestProgram(1, kWaitLimitMs));
    // The host's thread holds back its message loop until the load has ended and the plug-in's
    // own thread has had many turns to hand the end to the editor.
    const auto limit = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(kWaitLimitMs);
    while (testhost::instrumentPathOf(session.savePluginState()) != paths[1] &&
           juce::Time::getMillisecondCounter() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(testhost::instrumentPathOf(session.savePluginState()), paths[1]);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    ASSERT_TRUE(session.showEditor());
    EXPECT_TRUE(waitUntil([&] { return session.editorBounds() == juce::Rectangle<int>(0, 0, 360, 150); }))
        << session.editorBounds().toString();
    session.closeEditor();
}

INSTANTIATE_TEST_SUITE_P(Formats, HostedEditor, ::testing::Values(PluginFormat::vst3, PluginFormat::vst),
                         hostedtest::formatName);

} // namespace
