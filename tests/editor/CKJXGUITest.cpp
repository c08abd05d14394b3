#include "plugin/InstrumentFixtures.h"
#include "plugin/PluginTestSupport.h"

#include "editor/CKJXGUI.h"
#include "plugin/CKJX.h"
#include "support/HeldElsewhere.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

using plugintest::ScopedTestHome;
using testsupport::HeldElsewhere;

class CKJXGUITest : public ::testing::Test
{
protected:
    ScopedTestHome home;
    CKJX processor;

    std::unique_ptr<CKJXGUI> openEditor()
    {
        return std::unique_ptr<CKJXGUI>(dynamic_cast<CKJXGUI*>(processor.createEditor()));
    }
};

TEST_F(CKJXGUITest, RegistersWithTheProcessorForItsLifetime)
{
    auto editor = openEditor();
    ASSERT_NE(editor, nullptr);
    auto& link = processor.getEditorLink();
    EXPECT_TRUE(link.isEditorOpen());
    EXPECT_FALSE(link.wantsNoteEchoes()); // not shown yet
    editor->setVisible(true);
    EXPECT_TRUE(link.wantsNoteEchoes());
    editor->setVisible(false);
    EXPECT_FALSE(link.wantsNoteEchoes());
    editor.reset();
    EXPECT_FALSE(link.isEditorOpen());
}

TEST_F(CKJXGUITest, ShowsNameTitleAndKeyboardInItsFrame)
{
    auto editor = openEditor();
    EXPECT_EQ(editor->getWidth(), CKJXGUI::kWidth);
    EXPECT_EQ(editor->getHeight(), CKJXGUI::kHeight);
    EXPECT_EQ(editor->getShownTitle(), juce::String(processor.instrument.title));

    bool nameShown = false;
    bool keyboardShown = false;
    for (auto* child : editor->getChildren())
    {
        if (auto* label = dynamic_cast<juce::Label*>(child))
            nameShown = nameShown || label->getText() == processor.getName();
        keyboardShown = keyboardShown || dynamic_cast<juce::MidiKeyboardComponent*>(child) != nullptr;
    }
    EXPECT_TRUE(nameShown);
    EXPECT_TRUE(keyboardShown);

    const auto snapshot = editor->createComponentSnapshot(editor->getLocalBounds());
    EXPECT_EQ(snapshot.getPixelAt(2, 2), juce::Colour(CKJXGUI::kBackgroundColour));
}

TEST_F(CKJXGUITest, RefreshShowsTheNewTitleUnlessTheEngineIsBusy)
{
    auto editor = openEditor();
    auto& link = processor.getEditorLink();
    const juce::String before = editor->getShownTitle();

    processor.instrument.title = "Felt Piano";
    {
        const HeldElsewhere guard(processor.instrument.getStructureGuard());
        processor.groupsChanged();
        link.deliverPending();
        EXPECT_EQ(editor->getShownTitle(), before);
    }
    link.instrumentLoaded();
    EXPECT_EQ(editor->getShownTitle(), "Felt Piano");
}

TEST(CKJXGUILoading, TitleWaitsForTheRunningLoadAndFollowsItsCompletion)
{
    const ScopedTestHome home;
    const testsupport::TempFolder folder;
    const std::string path = folder.file("parked.zuq");
    plugintest::FixtureInstrument fixture;
    fixture.title = "Parked Piano";
    fixture.missingSample = "gone";
    ASSERT_TRUE(plugintest::writeFixtureInstrument(path, fixture));

    plugintest::ParkingProcessor processor;
    std::unique_ptr<CKJXGUI> editor(dynamic_cast<CKJXGUI*>(processor.createEditor()));
    const juce::String before = editor->getShownTitle();
    processor.loadInstrument(-1, path, {}, false);
    ASSERT_TRUE(plugintest::parking().parked.wait(plugintest::kWaitLimitMs));
    // The engine holds the new title already, but the load still runs.
    processor.parametersChanged();
    processor.getEditorLink().deliverPending();
    EXPECT_EQ(editor->getShownTitle(), before);

    plugintest::parking().release.signal();
    EXPECT_TRUE(plugintest::waitFor([&] { return editor->getShownTitle() == "Parked Piano"; },
                                    [&] { processor.getEditorLink().deliverPending(); }));
}

TEST_F(CKJXGUITest, KeysPlayedOnScreenReachTheEngineButEchoesDoNot)
{
    auto editor = openEditor();
    editor->setVisible(true);
    processor.instrument.setSuspended(true); // queued events stay in the engine's queue
    auto& link = processor.getEditorLink();

    link.getKeyboardState().noteOn(1, 67, 1.0f);
    link.getKeyboardState().noteOff(1, 67, 0.0f);
    const juce::uint8 hostNote[] = {0x90, 40, 90};
    link.pushNoteEcho(hostNote, 3, 0);
    link.deliverPending();

    const auto& queued = MInstrumentTestAccess::pendingEvents(processor.instrument);
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0].status, 0x90);
    EXPECT_EQ(queued[0].data1, 67);
    EXPECT_EQ(queued[0].data2, 127);
    EXPECT_EQ(queued[1].status, 0x80);
    EXPECT_TRUE(link.getKeyboardState().isNoteOn(1, 40));
}

} // namespace
