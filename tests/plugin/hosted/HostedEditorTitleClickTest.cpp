// The title and the group name of both plug-ins' panels clicked with the X pointer, as a user
// clicks them: a double click on the title opens the "Open Instrument" chooser and no menu, a
// single click opens the instrument menu once the double-click time has passed, and each menu
// opens at the click. The test host shows the editor at the screen's origin; the windows that
// come up are found on the display by their names, and each state is written to a screenshot
// of the whole screen.

#include "HostedSupport.h"
#include "XPointer.h"

#include <gtest/gtest.h>

namespace
{

using hostedtest::InstrumentHost;
using testhost::PluginFormat;
using testhost::Session;

// The built-in panel, which every instrument without a layout of its own shows, and the middle
// of its title.
const juce::Rectangle<int> kPanel(0, 0, 593, 242);
const juce::Point<int> kTitle(316, 72);
const juce::Point<int> kGroupName(307, 93);
const juce::Point<int> kAwayFromPanel(kPanel.getRight() + 100, kPanel.getBottom() + 100);

// The name of the framework's popup menu windows and the chooser's title.
constexpr const char* kMenuWindow = "menu";
constexpr const char* kChooserWindow = "Open Instrument";

// Long enough for the plug-in to take a click, well within the double-click time.
constexpr int kShortlyAfterMs = 100;

class HostedEditorTitleClick : public InstrumentHost
{
protected:
    void SetUp() override
    {
        if (!hostedtest::hasDisplay())
            GTEST_SKIP() << "no X display (run-tests.sh runs the suite under xvfb-run)";
        ASSERT_TRUE(hostedtest::moveTo(kAwayFromPanel));
        const auto path = addInstrument("GrandPiano.zuq", levelled("Grand Piano", 0.1f));
        addInstrument("Strings.zuq", levelled("Strings", 0.1f));
        storeSearchPath();
        open(session);
        ASSERT_TRUE(waitForLoaded(session, path));
        ASSERT_TRUE(openEditorAtOrigin(kPanel));
    }

    void TearDown() override
    {
        if (!hostedtest::hasDisplay())
            return;
        hostedtest::moveTo(kAwayFromPanel);
        session.closeEditor();
    }

    // Grabs the whole screen as it shows now: the chooser opens in its middle, the menu below
    // the panel.
    void grab(const juce::String& name)
    {
        Session::runMessageLoop(200);
        const auto file = hostedtest::screenshot("title-" + name + "-" +
                                                 (GetParam() == PluginFormat::vst3 ? "vst3" : "vst2"));
        EXPECT_TRUE(testhost::grabScreen(file, hostedtest::screenArea())) << file.getFullPathName();
    }

    // Lets the plug-in run until the display shows `count` windows of the name.
    bool waitForWindows(const juce::String& name, int count)
    {
        return waitUntil([&] { return hostedtest::visibleWindowsNamed(name) == count; });
    }

    static int doubleClickTimeMs() { return juce::MouseEvent::getDoubleClickTimeout(); }
};

TEST_P(HostedEditorTitleClick, ADoubleClickOpensTheChooserAndNoMenu)
{
    ASSERT_TRUE(hostedtest::moveTo(kTitle));
    ASSERT_TRUE(hostedtest::clickHere(2));
    ASSERT_TRUE(waitForWindows(kChooserWindow, 1));
    // Long after the double-click time no menu has come up either.
    Session::runMessageLoop(2 * doubleClickTimeMs());
    EXPECT_EQ(hostedtest::visibleWindowsNamed(kMenuWindow), 0);
    grab("doubleclick");

    ASSERT_TRUE(hostedtest::typeKey("Escape"));
    EXPECT_TRUE(waitForWindows(kChooserWindow, 0));
    grab("doubleclick-cancelled");
}

TEST_P(HostedEditorTitleClick, ASingleClickOpensTheInstrumentMenuAfterTheDoubleClickTime)
{
    ASSERT_TRUE(hostedtest::moveTo(kTitle));
    ASSERT_TRUE(hostedtest::clickHere(1, kShortlyAfterMs));
    EXPECT_EQ(hostedtest::visibleWindowsNamed(kMenuWindow), 0);
    ASSERT_TRUE(waitForWindows(kMenuWindow, 1));
    EXPECT_EQ(hostedtest::visibleWindowsNamed(kChooserWindow), 0);
    grab("click");

    ASSERT_TRUE(hostedtest::typeKey("Escape"));
    EXPECT_TRUE(waitForWindows(kMenuWindow, 0));
}

// Each menu opens where the user clicked, not below the whole editor (which on a tall panel
// lies far from the click): the menu window's area on the screen reaches the click. The group
// menu opens while the button is still down; a long press released where it began chooses
// nothing, since no item lies under the pointer.
TEST_P(HostedEditorTitleClick, EachMenuOpensAtTheClick)
{
    constexpr int kNextToClick = 16;
    constexpr int kLongPressMs = 600;
    struct Case
    {
        const char* name;
        juce::Point<int> click;
        int pressMs; // 0: a click
    };
    const Case cases[] = {
        {"title", kTitle, 0}, {"group", kGroupName, 0}, {"group-long-press", kGroupName, kLongPressMs}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(hostedtest::moveTo(c.click));
        ASSERT_TRUE(c.pressMs == 0 ? hostedtest::clickHere(1) : hostedtest::pressHere(c.pressMs));
        ASSERT_TRUE(waitForWindows(kMenuWindow, 1));
        grab(juce::String("menu-") + c.name);
        const auto areas = hostedtest::visibleWindowAreas(kMenuWindow);
        ASSERT_EQ(areas.size(), 1u);
        EXPECT_LE(hostedtest::distanceOutside(areas[0], c.click), kNextToClick)
            << "menu at " << areas[0].toString() << ", click at " << c.click.toString();

        ASSERT_TRUE(hostedtest::typeKey("Escape"));
        ASSERT_TRUE(waitForWindows(kMenuWindow, 0));
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, HostedEditorTitleClick,
                         ::testing::Values(PluginFormat::vst3, PluginFormat::vst), hostedtest::formatName);

} // namespace
