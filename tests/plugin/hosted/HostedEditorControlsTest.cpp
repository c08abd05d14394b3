// The player panel of the built binaries worked with the X pointer, as a user works it: the test
// host shows the editor at the screen's origin under a display, xdotool moves the pointer and
// presses its button there, and the test hears what the plug-in plays. Each step writes a
// screenshot into the build tree's screenshot folder.

#include "HostedSupport.h"
#include "SkinFixture.h"
#include "XPointer.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

using hostedtest::hasDisplay;
using hostedtest::InstrumentHost;
using hostedtest::screenshot;
using testhost::PluginFormat;
using testhost::Session;

// The first group sounds at this level, the second at three times it.
constexpr float kFirstGroupLevel = 0.1f;
constexpr float kSecondGroupLevel = 0.3f;

// A title and a group label, a volume knob, a "next group" button, a note button for note 64
// and a keyboard, in the colours of the panel image drawn for it.
const char* const kLayout =
    "<Player width='400' height='220'>"
    "<Label 2='1' x='10' y='5' width='250' height='20' 5='33' 6='DejaVu Serif' 7='17' 16777957='ffeadfc4'/>"
    "<Label 2='2' x='270' y='5' width='120' height='20' 5='34' 7='12' 16777957='ff9d927e'/>"
    "<knob 2='2' x='20' y='40' width='60' height='60' 16782198='ff141210' 16782197='fff0a830'/>"
    "<Button 2='7' x='100' y='40' width='80' height='28' 8='Next group' 16777572='ffd8cdb4'/>"
    "<Button 2='10' 10='64' x='200' y='40' width='80' height='28' 8='Note 64' 16777572='ffd8cdb4'/>"
    "<keyboard x='10' y='150' width='380' height='60' 4='36,95' 16797796='fff6efe0' 16797797='ff161412'"
    " 16797798='ff9a9080' 16797799='30f0a830' 16797800='b0f0a830'/>"
    "</Player>";
const juce::Rectangle<int> kPanel(0, 0, 400, 220);
const juce::Point<int> kVolumeKnob(50, 70);
const juce::Point<int> kNextGroupButton(140, 54);
const juce::Point<int> kNoteButton(240, 54);
const juce::Rectangle<int> kVolumeKnobArea(20, 40, 60, 60);
// Outside the panel: the pointer waits there between tests, hovering over nothing that shows it.
const juce::Point<int> kAwayFromPanel(kPanel.getRight() + 100, kPanel.getBottom() + 100);
// Pixels of a vertical drag that turn a knob over its whole travel (the framework's default).
constexpr int kKnobDragSpan = 250;

constexpr int kSettleLimitMs = 10000;
constexpr int kPointerSettleMs = 300;

// Runs xdotool with the arguments; false when it cannot run or fails.
bool xdotool(const juce::StringArray& arguments)
{
    juce::StringArray command{"xdotool"};
    command.addArray(arguments);
    juce::ChildProcess process;
    if (!process.start(command, 0))
        return false;
    if (!process.waitForProcessToFinish(kSettleLimitMs))
    {
        process.kill();
        return false;
    }
    return process.getExitCode() == 0;
}

// One pointer step, then the message loop runs so that the plug-in's window handles it.
bool pointer(const juce::StringArray& arguments)
{
    const bool done = xdotool(arguments);
    Session::runMessageLoop(kPointerSettleMs);
    return done;
}

bool moveTo(juce::Point<int> point)
{
    return pointer({"mousemove", juce::String(point.x), juce::String(point.y)});
}

bool press()
{
    return pointer({"mousedown", "1"});
}

bool release()
{
    return pointer({"mouseup", "1"});
}

bool clickAt(juce::Point<int> point)
{
    return moveTo(point) && press() && release();
}

// A drag from the point straight down by `pixels`, in steps as a hand moves.
bool dragDown(juce::Point<int> from, int pixels)
{
    constexpr int kSteps = 6;
    if (!moveTo(from) || !press())
        return false;
    for (int step = 1; step <= kSteps; ++step)
        if (!moveTo(from.translated(0, pixels * step / kSteps)))
            return false;
    return release();
}

// The mean magnitude of the first output over `seconds` of rendering with no note of the host.
float playingLevel(Session& session, double seconds = 0.1)
{
    const auto audio = session.render({}, seconds);
    double sum = 0.0;
    for (int i = 0; i < audio.getNumSamples(); ++i)
        sum += std::abs(audio.getSample(0, i));
    return static_cast<float>(sum / audio.getNumSamples());
}

class HostedEditorControls : public InstrumentHost
{
protected:
    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << "no X display (run-tests.sh runs the suite under xvfb-run)";
        ASSERT_TRUE(moveTo(kAwayFromPanel));
        auto fixture = levelled("Two Groups", kFirstGroupLevel);
        fixture.groups = 2;
        fixture.laterGroupLevels = {kSecondGroupLevel};
        fixture.layoutXml = kLayout;
        fixture.image = hostedtest::makeControlsBackground(kLayout);
        const auto path = addInstrument("TwoGroups.zuq", fixture);
        storeSearchPath();
        open(session);
        ASSERT_TRUE(waitForLoaded(session, path));
        ASSERT_TRUE(session.openEditor(Session::EditorPlacement::screenOrigin));
        const auto limit = juce::Time::getMillisecondCounter() + kSettleLimitMs;
        while (session.editorBounds() != kPanel && juce::Time::getMillisecondCounter() < limit)
            Session::runMessageLoop(40);
        ASSERT_EQ(session.editorBounds(), kPanel);
        Session::runMessageLoop(400);
    }

    void TearDown() override
    {
        if (!hasDisplay())
            return;
        moveTo(kAwayFromPanel);
        session.closeEditor();
    }

    juce::String formatName() const { return GetParam() == PluginFormat::vst3 ? "vst3" : "vst2"; }

    // Grabs the panel as the screen shows it now.
    juce::Image grab(const juce::String& name)
    {
        Session::runMessageLoop(200);
        const auto file = screenshot("controls-" + name + "-" + formatName());
        EXPECT_TRUE(testhost::grabScreen(file, kPanel)) << file.getFullPathName();
        return juce::ImageFileFormat::loadFrom(file);
    }

    juce::AudioProcessorParameter* parameterNamed(const juce::String& name)
    {
        for (auto* parameter : session.plugin().getParameters())
            if (parameter->getName(1024) == name)
                return parameter;
        return nullptr;
    }
};

bool sameArea(const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

TEST_P(HostedEditorControls, ANoteButtonSoundsWhileItIsHeld)
{
    EXPECT_LT(playingLevel(session), 1e-4f);
    ASSERT_TRUE(moveTo(kNoteButton));
    ASSERT_TRUE(press());
    EXPECT_GT(playingLevel(session), 0.2f * kFirstGroupLevel);
    grab("note-held");
    ASSERT_TRUE(release());
    playingLevel(session, 0.3); // the note's release
    EXPECT_LT(playingLevel(session), 1e-4f);
}

TEST_P(HostedEditorControls, TheNextGroupButtonSwitchesTheGroupThatSounds)
{
    const float first = noteLevel(session);
    ASSERT_GT(first, 0.0f);
    ASSERT_TRUE(clickAt(kNextGroupButton));
    grab("second-group");
    EXPECT_TRUE(nearLevel(noteLevel(session), first * kSecondGroupLevel / kFirstGroupLevel))
        << noteLevel(session) << " after " << first;
    // There is no group after the last: the second one keeps sounding.
    ASSERT_TRUE(clickAt(kNextGroupButton));
    EXPECT_TRUE(nearLevel(noteLevel(session), first * kSecondGroupLevel / kFirstGroupLevel));
}

TEST_P(HostedEditorControls, AVolumeKnobDraggedDownLowersTheLevel)
{
    const float before = noteLevel(session);
    ASSERT_GT(before, 0.0f);
    // A third of the travel down: the volume falls by 12 dB.
    ASSERT_TRUE(dragDown(kVolumeKnob, kKnobDragSpan / 3));
    grab("volume-lowered");
    const float after = noteLevel(session);
    EXPECT_LT(after, 0.4f * before) << after << " after " << before;
    EXPECT_GT(after, 0.1f * before) << after << " after " << before;
}

TEST_P(HostedEditorControls, TheHostsGainParameterTurnsTheVolumeKnob)
{
    auto* gain = parameterNamed("Gain");
    ASSERT_NE(gain, nullptr);
    gain->setValueNotifyingHost(gainPosition(-30.0f)); // the knob's bottom
    const auto low = grab("host-gain-low");
    gain->setValueNotifyingHost(gainPosition(6.0f)); // its top
    const auto high = grab("host-gain-high");
    gain->setValueNotifyingHost(gainPosition(-30.0f));
    const auto lowAgain = grab("host-gain-low-again");
    ASSERT_TRUE(low.isValid() && high.isValid() && lowAgain.isValid());
    EXPECT_FALSE(sameArea(low, high, kVolumeKnobArea));
    EXPECT_TRUE(sameArea(low, lowAgain, kVolumeKnobArea));
}

INSTANTIATE_TEST_SUITE_P(Formats, HostedEditorControls,
                         ::testing::Values(PluginFormat::vst3, PluginFormat::vst), hostedtest::formatName);

} // namespace
