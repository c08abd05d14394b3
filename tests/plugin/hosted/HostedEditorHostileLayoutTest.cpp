// Instruments whose layouts would make the XML parser exhaust the host thread's stack or
// memory, opened in both plug-ins' editors under a display: the host lives, the panel shows
// the instrument's image and nothing else, and a note still sounds. Each panel is written to a
// screenshot.

#include "HostedSupport.h"
#include "XPointer.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using hostedtest::InstrumentHost;
using testhost::PluginFormat;
using testhost::Session;

// A panel whose layout fails has the default size.
const juce::Rectangle<int> kPanel(0, 0, 600, 250);

std::string repeated(const std::string& text, int times)
{
    std::string result;
    result.reserve(text.size() * static_cast<size_t>(times));
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

std::vector<hostedtest::BareLayout> hostileLayouts()
{
    constexpr int kLevels = 100000;
    const std::string flood(200000, 'x');
    return {
        {"Deep", "<Player>" + repeated("<a>", kLevels) + repeated("</a>", kLevels) + "</Player>", 0xff3060a0},
        {"Entity Loop", "<!DOCTYPE x [<!ENTITY a \"&&a;\">]><Player><Label 8='&a;'/></Player>", 0xffa04030},
        {"Entity Flood",
         "<!DOCTYPE x [<!ENTITY b \"" + flood + "\">]><Player><Label 8='" + repeated("&b;", 100000) +
             "'/></Player>",
         0xff40a050},
        {"Entity Markup", "<Player>&" + repeated("<a>", kLevels) + ";</Player>", 0xff9050b0},
    };
}

class HostedEditorHostileLayouts : public InstrumentHost
{
protected:
    void SetUp() override
    {
        if (!hostedtest::hasDisplay())
            GTEST_SKIP() << "no X display (run-tests.sh runs the suite under xvfb-run)";
    }
};

TEST_P(HostedEditorHostileLayouts, OpenWithTheHostAliveThePanelBareAndTheNoteSounding)
{
    const auto layouts = hostileLayouts();
    const auto paths = addBareLayouts(layouts);
    storeSearchPath();
    open(session);
    const juce::String format = GetParam() == PluginFormat::vst3 ? "vst3" : "vst2";

    for (size_t i = 0; i < layouts.size(); ++i)
    {
        const auto& shown = layouts[i];
        SCOPED_TRACE(shown.name);
        session.setProgram(static_cast<int>(i));
        ASSERT_TRUE(waitForLoaded(session, paths[i]));

        ASSERT_TRUE(openEditorAtOrigin(kPanel));
        const auto file = hostedtest::screenshot(juce::String("hostile-layout-") + shown.name + "-" + format);
        ASSERT_TRUE(testhost::grabScreen(file, kPanel));
        session.closeEditor();
        EXPECT_TRUE(hostedtest::showsOnly(juce::ImageFileFormat::loadFrom(file), shown.colour));

        EXPECT_GT(noteLevel(session), 0.1f);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, HostedEditorHostileLayouts,
                         ::testing::Values(PluginFormat::vst3, PluginFormat::vst), hostedtest::formatName);

} // namespace
