// Instruments whose layouts hold very many widgets, opened in both plug-ins' editors under a
// display while a note is held. Past a bound of the widgets the host lives, the panel shows the
// instrument's image and nothing else, and the note sounds; at the bound of the keyboards every
// keyboard shows the held note. Each panel is written to a screenshot.

#include "HostedSupport.h"
#include "XPointer.h"

#include "editor/LayoutTextCheck.h"
#include "support/CrowdedLayouts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using hostedtest::HeldNote;
using hostedtest::InstrumentHost;
using testhost::PluginFormat;
using testhost::Session;

// The note held, within the keys of the keyboards below.
constexpr int kNote = 60;

std::vector<hostedtest::BareLayout> layoutsPastABound()
{
    std::vector<testsupport::WidgetCount> everyKind;
    for (const auto& tag : testsupport::widgetTags())
        everyKind.emplace_back(tag, 4000);
    return {
        {"Keyboards", testsupport::crowdedLayout({{"keyboard", 10000}}), 0xff3060a0},
        {"Every Kind", testsupport::crowdedLayout(everyKind), 0xffa04030},
        // Within the counts, but each combo box as large as the panel.
        {"Covered", testsupport::coveredLayout(16LL * 1024 * 1024), 0xff40a050},
    };
}

class HostedEditorCrowdedLayouts : public InstrumentHost
{
protected:
    void SetUp() override
    {
        if (!hostedtest::hasDisplay())
            GTEST_SKIP() << "no X display (run-tests.sh runs the suite under xvfb-run)";
    }

    juce::String formatName() const { return GetParam() == PluginFormat::vst3 ? "vst3" : "vst2"; }

    juce::Image grab(const juce::String& name, juce::Rectangle<int> panel)
    {
        const auto file = hostedtest::screenshot(name + "-" + formatName());
        EXPECT_TRUE(testhost::grabScreen(file, panel));
        return juce::ImageFileFormat::loadFrom(file);
    }
};

TEST_P(HostedEditorCrowdedLayouts, PastABoundTheHostLivesThePanelIsBareAndAHeldNoteSounds)
{
    // A panel whose layout fails has the default size.
    const juce::Rectangle<int> panel(0, 0, 600, 250);
    const auto layouts = layoutsPastABound();
    const auto paths = addBareLayouts(layouts);
    storeSearchPath();
    open(session);

    for (size_t i = 0; i < layouts.size(); ++i)
    {
        const auto& shown = layouts[i];
        SCOPED_TRACE(shown.name);
        session.setProgram(static_cast<int>(i));
        ASSERT_TRUE(waitForLoaded(session, paths[i]));

        HeldNote note(session.plugin(), kNote, kBlockSize);
        ASSERT_TRUE(openEditorAtOrigin(panel));
        note.resetPeak();
        EXPECT_TRUE(
            hostedtest::showsOnly(grab(juce::String("crowded-layout-") + shown.name, panel), shown.colour));
        Session::runMessageLoop(100);
        EXPECT_GT(note.getPeak(), 0.1f);
        session.closeEditor();
    }
}

// Keyboards at their bound, one under the other: none runs a timer of its own, and the
// editor's pass shows the held note on every one of them, and nothing else changes.
TEST_P(HostedEditorCrowdedLayouts, AtTheBoundEveryKeyboardShowsAHeldNote)
{
    constexpr int kRowHeight = 30;
    const juce::Rectangle<int> panel(0, 0, 600, layout::kMaxKeyboards * kRowHeight);
    std::string layoutXml = "<Player width='600' height='" + std::to_string(panel.getHeight()) + "'>";
    std::vector<juce::Rectangle<int>> keyboards;
    for (int row = 0; row < layout::kMaxKeyboards; ++row)
    {
        keyboards.emplace_back(0, row * kRowHeight, panel.getWidth(), kRowHeight);
        layoutXml += "<keyboard x='0' y='" + std::to_string(row * kRowHeight) + "' width='600' height='" +
                     std::to_string(kRowHeight) + "' 4='36,96'/>";
    }
    auto fixture = levelled("Keyboards", 0.2f);
    fixture.layoutXml = layoutXml + "</Player>";
    const auto path = addInstrument("Keyboards.zuq", fixture);
    storeSearchPath();
    open(session);
    ASSERT_TRUE(waitForLoaded(session, path));

    ASSERT_TRUE(openEditorAtOrigin(panel));
    const auto silent = grab("crowded-keyboards-silent", panel);
    juce::Image held;
    {
        HeldNote note(session.plugin(), kNote, kBlockSize);
        Session::runMessageLoop(400);
        held = grab("crowded-keyboards-held", panel);
        EXPECT_GT(note.getPeak(), 0.1f);
    }
    session.closeEditor();
    ASSERT_TRUE(silent.isValid());
    ASSERT_TRUE(held.isValid());

    // Every keyboard changed in the same columns, those of one key.
    std::vector<int> changedColumns;
    for (const auto& keyboard : keyboards)
    {
        SCOPED_TRACE(keyboard.toString());
        std::vector<int> columns;
        for (int x = keyboard.getX(); x < keyboard.getRight(); ++x)
            for (int y = keyboard.getY(); y < keyboard.getBottom(); ++y)
                if (silent.getPixelAt(x, y) != held.getPixelAt(x, y))
                {
                    columns.push_back(x);
                    break;
                }
        ASSERT_FALSE(columns.empty());
        EXPECT_LT(columns.back() - columns.front(), panel.getWidth() / 10);
        if (changedColumns.empty())
            changedColumns = columns;
        EXPECT_EQ(columns, changedColumns);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, HostedEditorCrowdedLayouts,
                         ::testing::Values(PluginFormat::vst3, PluginFormat::vst), hostedtest::formatName);

} // namespace
