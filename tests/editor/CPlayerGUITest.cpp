/*
 * Drives CPlayerGUI::loadLayout against an MInstrument whose layout text, background bytes and
 * colour each test sets. It checks the panel that results: its widget lists, size, website,
 * images, child count, rendered pixels and the message boxes FakeDialogs records. The PanelTest
 * fixture shares one engine, keyboard state, dialog log and panel across a test, so a test that
 * loads several times sees earlier results carry over unless a load replaces them. For the same
 * reason, box counts are taken as differences from a count made before the load. Failed loads are
 * checked to clear widgets and images while keeping the bounds and website of the last good load.
 */
#include "support/CrowdedLayouts.h"
#include "support/FakeDialogs.h"
#include "support/HeldElsewhere.h"
#include "support/LayoutFixtures.h"
#include "support/WidgetTestSupport.h"

#include "editor/CKnob.h"
#include "editor/CPlayerGUI.h"
#include "editor/CPlayerKeyboard.h"
#include "editor/LayoutTextCheck.h"
#include "editor/RLevelMeter.h"
#include "engine/MInstrument.h"
#include "resources/DefaultImages.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

using testsupport::filledImage;
using testsupport::imageElement;
using testsupport::pngBytes;
using testsupport::render;
using testsupport::twoHalves;

// Pure opaque colours, so a rendered or decoded pixel can be compared for exact equality with the
// image it came from.
const juce::Colour kRed(0xffff0000);
const juce::Colour kGreen(0xff00ff00);
const juce::Colour kBlue(0xff0000ff);

// A panel on an engine whose layout text, image and colour each test sets.
class PanelTest : public ::testing::Test
{
protected:
    // Writes all three engine inputs before every load, so an image or colour from an earlier call
    // never leaks into the next. The defaults mean no background bytes and a zero colour, which
    // the panel paints as grey.
    CPlayerGUI::LoadResult load(const std::string& layout, std::vector<std::uint8_t> image = {},
                                std::uint32_t colour = 0)
    {
        engine.layoutXml = layout;
        engine.image = std::move(image);
        engine.settings.colour = colour;
        return panel.loadLayout();
    }

    // Gives the path property of each loaded image in load order; images that no widget names do
    // not appear, as the LayoutTexts cases show.
    juce::StringArray imageNames() const
    {
        juce::StringArray names;
        for (const auto& image : panel.images)
            names.add(image.getProperties()->getWithDefault("path", {}).toString());
        return names;
    }

    // The first button's released image.
    juce::Image buttonImage() const
    {
        // Null when the panel has no buttons or the first one is not an ImageButton, giving an
        // invalid image instead of a dereference.
        auto* button = dynamic_cast<juce::ImageButton*>(panel.buttons.getFirst());
        return button != nullptr ? button->getNormalImage() : juce::Image();
    }

    // Counts only message boxes. The log is shared with dialogs for the whole test, so callers
    // compare against a count taken before a load.
    int boxes() const { return log->count(DialogLog::Kind::message); }

    MInstrument engine;
    juce::MidiKeyboardState keys;
    std::shared_ptr<DialogLog> log = std::make_shared<DialogLog>();
    FakeDialogs dialogs{log};
    // Constructed before any load, so it shows nothing until a test calls load or loadLayout. It
    // is declared last so that engine, keys and dialogs are initialised before it.
    CPlayerGUI panel{&engine, nullptr, keys, dialogs};
};

TEST_F(PanelTest, LayoutTexts)
{
    // Each image element is named by its number text, and twoHalves fills both halves with one
    // colour, so any pixel of the released image identifies which image a button took.
    const auto red3 = imageElement("3", twoHalves(10, 10, kRed, kRed));
    const auto green03 = imageElement("03", twoHalves(10, 10, kGreen, kGreen));
    const auto blueLogo = imageElement("logo", twoHalves(10, 10, kBlue, kBlue));
    // Named 6 and referenced by no widget, so it must be left out of the loaded image list.
    const auto unused = imageElement("6", filledImage(4, 4, kGreen));
    // Image names match widgets as numbers: "03" matches button 1='3' alongside "3", and "logo"
    // matches 0, so both are kept while the unreferenced "6" is dropped. The button takes the
    // first match, red. An image list placed after the button still loads, but the button keeps
    // the built-in image. Damaged base-64 sizes (negative, larger than the text, or without the
    // dot) load no image, and the layout still builds.
    struct Case
    {
        const char* name;
        std::string layout;
        int width, height;
        const char* website;
        // In "unknown elements", Label counts as a label despite its capital, and one of the other
        // three names yields a meter; the rest build nothing. "zero byte inside" passes its length
        // so the string keeps the NUL, which makes the text unreadable.
        int labels, knobs, buttons, meters;
        juce::StringArray images;
        juce::Colour button;  // of the first button's released image; transparent: no image button
        const char* boxTitle; // a box about the layout, or none
    };
    // A default colour is transparent, which the button check below reads as expecting the
    // built-in image.
    const juce::Colour none;
    // A missing or unreadable size falls back to 600 x 250 per side: "width abc" keeps its valid
    // height of 90 while its width reverts, and sizes past 4096 clamp to 4096. The root matches
    // Player in any letter case, but attributes are case-sensitive, so Website leaves the address
    // empty. A wrong root or unreadable text fails with one box and no widgets.
    const Case cases[] = {
        {"root in lower case",
         "<player width='100' height='80'><label/></player>",
         100,
         80,
         "",
         1,
         0,
         0,
         0,
         {},
         none,
         nullptr},
        {"root in upper case",
         "<PLAYER width='100' height='80'><knob/></PLAYER>",
         100,
         80,
         "",
         0,
         1,
         0,
         0,
         {},
         none,
         nullptr},
        {"other root",
         "<Panel width='100' height='80'><label/></Panel>",
         600,
         250,
         "",
         0,
         0,
         0,
         0,
         {},
         none,
         "Tarvo Sampler Player"},
        {"no size", "<Player><meter/></Player>", 600, 250, "", 0, 0, 0, 1, {}, none, nullptr},
        {"width abc", "<Player width='abc' height='90'/>", 600, 90, "", 0, 0, 0, 0, {}, none, nullptr},
        {"huge", "<Player width='100000' height='7000'/>", 4096, 4096, "", 0, 0, 0, 0, {}, none, nullptr},
        {"website",
         "<Player website='https://example.org'/>",
         600,
         250,
         "https://example.org",
         0,
         0,
         0,
         0,
         {},
         none,
         nullptr},
        {"Website with a capital",
         "<Player Website='https://example.org'/>",
         600,
         250,
         "",
         0,
         0,
         0,
         0,
         {},
         none,
         nullptr},
        {"images 3 and 03",
         "<Player><Images>" + red3 + green03 + "</Images><Button 1='3'/></Player>",
         600,
         250,
         "",
         0,
         0,
         1,
         0,
         {"3", "03"},
         kRed,
         nullptr},
        {"image logo is number 0",
         "<Player><Images>" + blueLogo + unused + "</Images><Button 1='0'/></Player>",
         600,
         250,
         "",
         0,
         0,
         1,
         0,
         {"logo"},
         kBlue,
         nullptr},
        {"images after widgets",
         "<Player><Button 1='3'/><Images>" + red3 + unused + "</Images></Player>",
         600,
         250,
         "",
         0,
         0,
         1,
         0,
         {"3"},
         juce::Colour(),
         nullptr},
        {"unknown elements",
         "<Player><fader/><widget/><Label/><vu/></Player>",
         600,
         250,
         "",
         1,
         0,
         0,
         1,
         {},
         none,
         nullptr},
        {"zero byte inside",
         std::string("<Player><Label/>\0</Player>", 26),
         600,
         250,
         "",
         0,
         0,
         0,
         0,
         {},
         none,
         "Layout XML Format Error"},
        {"not XML", "Player", 600, 250, "", 0, 0, 0, 0, {}, none, "Layout XML Format Error"},
        {"negative base-64 size",
         "<Player><Images><4>-5.AAAAAAAA</4></Images><Button 1='4'/></Player>",
         600,
         250,
         "",
         0,
         0,
         1,
         0,
         {},
         juce::Colour(),
         nullptr},
        {"base-64 size beyond its text",
         "<Player><Images><4>2000000000.AAAA</4></Images><Button 1='4'/></Player>",
         600,
         250,
         "",
         0,
         0,
         1,
         0,
         {},
         juce::Colour(),
         nullptr},
        {"base-64 without a dot",
         "<Player><Images><4>AAAAAAAA</4></Images><Button 1='4'/></Player>",
         600,
         250,
         "",
         0,
         0,
         1,
         0,
         {},
         juce::Colour(),
         nullptr},
    };
    // Each case builds a fresh panel on the shared engine, so widgets or size from an earlier case
    // cannot satisfy a later one. Only layoutXml changes, leaving the image and colour at the
    // fixture's defaults.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPlayerGUI fresh(&engine, nullptr, keys, dialogs);
        engine.layoutXml = c.layout;
        // The dialog log is shared across cases, so the box check counts from here.
        const int boxesBefore = boxes();
        const auto result = fresh.loadLayout();
        // A box is raised exactly when the load fails, so the expected result follows from
        // boxTitle.
        EXPECT_EQ(result,
                  c.boxTitle == nullptr ? CPlayerGUI::LoadResult::built : CPlayerGUI::LoadResult::failed);
        EXPECT_EQ(fresh.getWidth(), c.width);
        EXPECT_EQ(fresh.getHeight(), c.height);
        EXPECT_EQ(fresh.website, c.website);
        EXPECT_EQ(fresh.labels.size(), c.labels);
        EXPECT_EQ(fresh.knobs.size(), c.knobs);
        EXPECT_EQ(fresh.buttons.size(), c.buttons);
        EXPECT_EQ(fresh.meters.size(), c.meters);
        juce::StringArray names;
        for (const auto& image : fresh.images)
            names.add(image.getProperties()->getWithDefault("path", {}).toString());
        EXPECT_EQ(names, c.images);
        if (c.buttons > 0)
        {
            auto* button = dynamic_cast<juce::ImageButton*>(fresh.buttons.getFirst());
            ASSERT_NE(button, nullptr);
            // A transparent colour expects the built-in image, of 17 x 17 halves.
            const auto shown = button->getNormalImage();
            // Compares either the width, 17 for the left half of the 34-wide built-in image, or
            // the pixel at (2, 2) against the colour of the image the layout named.
            EXPECT_EQ(c.button.isTransparent() ? shown.getWidth() : shown.getPixelAt(2, 2).getARGB(),
                      c.button.isTransparent() ? 17 : c.button.getARGB());
        }
        EXPECT_EQ(boxes() - boxesBefore, c.boxTitle == nullptr ? 0 : 1);
        if (c.boxTitle != nullptr)
        {
            EXPECT_EQ(log->entries.back().title, c.boxTitle);
        }
        // Every child is one of the listed widgets; nothing else is added to the panel in these
        // layouts.
        EXPECT_EQ(fresh.getNumChildComponents(), c.labels + c.knobs + c.buttons + c.meters);
    }
}

TEST_F(PanelTest, ParseErrorsAndTheWrongRootAreReportedInTheirBoxes)
{
    // A wrong root raises a box under the player's own title, not the XML error title.
    load("<Panel/>");
    ASSERT_EQ(boxes(), 1);
    EXPECT_EQ(log->entries.back().title, "Tarvo Sampler Player");
    EXPECT_EQ(log->entries.back().text, "No Player Node found");

    // An unclosed Label is a parse error. Its text is the parser's message, checked only for being
    // non-empty.
    load("<Player><Label></Player>");
    ASSERT_EQ(boxes(), 2);
    EXPECT_EQ(log->entries.back().title, "Layout XML Format Error");
    EXPECT_TRUE(log->entries.back().text.isNotEmpty());
}

// A layout too deep for the parser, valid otherwise, fails as an unreadable one does: its box,
// and the panel with the new background and nothing else.
TEST_F(PanelTest, ALayoutNestedTooDeepFailsAsAnUnreadableOne)
{
    // A good load first, so the failing one can be seen to keep these 300 x 120 bounds.
    ASSERT_EQ(load("<Player width='300' height='120'><Label/></Player>"), CPlayerGUI::LoadResult::built);
    std::string deep = "<Player width='500' height='400'><Label/>";
    // 200 nested Images elements go far past the 64 levels named in the expected message, while
    // the rest of the text is ordinary.
    for (int level = 0; level < 200; ++level)
        deep += "<Images>";
    for (int level = 0; level < 200; ++level)
        deep += "</Images>";
    deep += "<knob/></Player>";

    // The background from this load is applied even though the layout fails, as the 30-pixel width
    // checked below shows.
    ASSERT_EQ(load(deep, pngBytes(filledImage(30, 12, kBlue))), CPlayerGUI::LoadResult::failed);
    ASSERT_EQ(boxes(), 1);
    EXPECT_EQ(log->entries.back().title, "Layout XML Format Error");
    EXPECT_EQ(log->entries.back().text, "elements nested deeper than 64 levels");
    EXPECT_EQ(panel.getNumChildComponents(), 0);
    EXPECT_EQ(panel.getBounds(), juce::Rectangle<int>(0, 0, 300, 120));
    EXPECT_EQ(panel.backgroundImage.getWidth(), 30);
}

// A layout past a bound of its widgets, by their number or the pixels they cover, fails as an
// unreadable one does: its box, and the panel with the new background and nothing else.
TEST_F(PanelTest, ACrowdedLayoutFailsAsAnUnreadableOne)
{
    // The bound itself is used, so the cases check both of its sides exactly: at the bound builds,
    // and one pixel over is refused.
    const auto covered = CPlayerGUI::kMaxCoveredPixels;
    const struct
    {
        const char* name;
        std::string layout;
        const char* refusal; // null for a layout that builds
    } cases[] = {
        {"keyboards past their bound", testsupport::crowdedLayout({{"keyboard", layout::kMaxKeyboards + 1}}),
         "more than 16 keyboards"},
        {"pixels at the bound", testsupport::coveredLayout(covered), nullptr},
        {"pixels past the bound", testsupport::coveredLayout(covered + 1),
         "widgets covering more than 4194304 pixels"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Reloads a small good layout with website "a" before every case, so a refused layout can
        // be seen keeping those bounds and that address.
        ASSERT_EQ(load("<Player width='300' height='120' website='a'><Label/></Player>"),
                  CPlayerGUI::LoadResult::built);
        const int before = boxes();
        const auto result = load(c.layout, pngBytes(filledImage(30, 12, kBlue)));
        EXPECT_EQ(panel.backgroundImage.getWidth(), 30);
        if (c.refusal == nullptr)
        {
            EXPECT_EQ(result, CPlayerGUI::LoadResult::built);
            EXPECT_EQ(boxes(), before);
            // At the bound the layout builds with no box. The panel takes 593 x 242, and its
            // children match its combos one for one.
            EXPECT_EQ(panel.getBounds(), juce::Rectangle<int>(0, 0, 593, 242));
            EXPECT_EQ(panel.getNumChildComponents(), panel.combos.size());
            continue;
        }
        EXPECT_EQ(result, CPlayerGUI::LoadResult::failed);
        ASSERT_EQ(boxes(), before + 1);
        EXPECT_EQ(log->entries.back().title, "Layout XML Format Error");
        EXPECT_EQ(log->entries.back().text, c.refusal);
        EXPECT_EQ(panel.getNumChildComponents(), 0);
        // A refusal clears the combo list along with the children.
        EXPECT_TRUE(panel.combos.isEmpty());
        EXPECT_EQ(panel.getBounds(), juce::Rectangle<int>(0, 0, 300, 120));
        EXPECT_EQ(panel.website, "a");
    }
}

// The text is read one byte per character: UTF-8 bytes become one character each.
TEST_F(PanelTest, LayoutTextIsReadByteByByte)
{
    // The é is written as its two UTF-8 bytes, which the label keeps as two characters, 0xc3 and
    // 0xa9, rather than one.
    ASSERT_EQ(load("<Player><Label 8='caf\xc3\xa9'/></Player>"), CPlayerGUI::LoadResult::built);
    ASSERT_EQ(panel.labels.size(), 1);
    const juce::juce_wchar expected[] = {'c', 'a', 'f', 0xc3, 0xa9, 0};
    EXPECT_EQ(panel.labels[0]->getText(), juce::String(juce::CharPointer_UTF32(expected)));
}

// An instrument that brings no layout text shows the built-in layout, not an error box.
TEST_F(PanelTest, EmptyLayoutTextGivesTheDefaultPanel)
{
    // Both an empty string and a text whose first byte is zero count as no layout; the length is
    // passed so the rest of that text is kept.
    for (const auto& text : {std::string(), std::string("\0<Player/>", 10)})
    {
        ASSERT_EQ(load(text), CPlayerGUI::LoadResult::built);
        EXPECT_EQ(boxes(), 0);
        EXPECT_EQ(panel.getWidth(), 593);
        EXPECT_EQ(panel.getHeight(), 242);
        // Six knobs mark the built-in layout, as DefaultLayoutBuildsTheDefaultPanel checks in
        // full.
        EXPECT_EQ(panel.knobs.size(), 6);
    }
}

TEST_F(PanelTest, DefaultLayoutBuildsTheDefaultPanel)
{
    MInstrument fresh; // holds the built-in layout and no image
    CPlayerGUI defaultPanel(&fresh, nullptr, keys, dialogs);
    ASSERT_EQ(defaultPanel.loadLayout(), CPlayerGUI::LoadResult::built);
    EXPECT_EQ(defaultPanel.getBounds(), juce::Rectangle<int>(0, 0, 593, 242));
    EXPECT_EQ(defaultPanel.website, "");
    // With no image bytes the background is the built-in 593 x 242 picture, the same size as the
    // panel.
    EXPECT_EQ(defaultPanel.backgroundImage.getBounds(), juce::Rectangle<int>(0, 0, 593, 242));
    EXPECT_TRUE(defaultPanel.images.isEmpty());

    ASSERT_EQ(defaultPanel.labels.size(), 2);
    const int labelIds[] = {1, 2};
    for (int i = 0; i < 2; ++i)
    {
        const auto* label = defaultPanel.labels[i];
        // Property "2" holds each widget's id; the labels carry 1 and 2 in layout order.
        EXPECT_EQ(static_cast<int>(label->getProperties()["2"]), labelIds[i]);
        EXPECT_EQ(label->findColour(juce::Label::textColourId), juce::Colours::white);
        EXPECT_EQ(label->getJustificationType(), juce::Justification(0));
        EXPECT_FLOAT_EQ(label->getFont().getHeight(), 12.0f);
    }
    EXPECT_EQ(defaultPanel.labels[0]->getBounds(), juce::Rectangle<int>(173, 62, 286, 21));

    // The built-in keyboard spans notes 36 to 95 with names off, unlike the names-on default a
    // CPlayerKeyboard starts with.
    ASSERT_EQ(defaultPanel.keyboards.size(), 1);
    const auto* keyboard = defaultPanel.keyboards[0];
    EXPECT_EQ(keyboard->getRangeStart(), 36);
    EXPECT_EQ(keyboard->getRangeEnd(), 95);
    EXPECT_FALSE(keyboard->isShowingNoteNames());
    EXPECT_EQ(keyboard->getBounds(), juce::Rectangle<int>(9, 180, 574, 60));

    ASSERT_EQ(defaultPanel.knobs.size(), 6);
    const int knobIds[] = {101, 102, 103, 104, 2, 3};
    for (int i = 0; i < 6; ++i)
    {
        const auto* knob = defaultPanel.knobs[i];
        EXPECT_EQ(dynamic_cast<const CKnob*>(knob), nullptr); // plain rotary sliders
        EXPECT_EQ(knob->getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        EXPECT_EQ(static_cast<int>(knob->getProperties()["2"]), knobIds[i]);
        EXPECT_EQ(knob->findColour(juce::Slider::rotarySliderOutlineColourId), juce::Colour(0x66dfc4c4));
        EXPECT_EQ(knob->findColour(juce::Slider::rotarySliderFillColourId), juce::Colour(0x7fdadadc));
        EXPECT_EQ(knob->getProperties()["16782198"].toString(), "66dfc4c4");
        // No knob has property "1", so none names an image; that is why none is a CKnob, which
        // AKnobNamingAnImageIsAFilmStripKnob shows a named image produces.
        EXPECT_FALSE(knob->getProperties().contains("1"));
    }

    ASSERT_EQ(defaultPanel.buttons.size(), 1);
    auto* button = dynamic_cast<juce::ImageButton*>(defaultPanel.buttons[0]);
    ASSERT_NE(button, nullptr);
    // The built-in button image holds two 17 x 17 halves side by side. The left half is the
    // released image and the right half the pressed one, so pixel (8, 8) of each is compared with
    // x = 8 and x = 17 + 8 of the source.
    const auto builtIn = juce::ImageFileFormat::loadFrom(kDefaultButtonPng, kDefaultButtonPngSize);
    EXPECT_EQ(builtIn.getBounds(), juce::Rectangle<int>(0, 0, 34, 17));
    EXPECT_EQ(button->getNormalImage().getPixelAt(8, 8), builtIn.getPixelAt(8, 8));
    EXPECT_EQ(button->getDownImage().getPixelAt(8, 8), builtIn.getPixelAt(17 + 8, 8));
    EXPECT_EQ(button->getBounds(), juce::Rectangle<int>(471, 82, 24, 22));
    EXPECT_EQ(static_cast<int>(button->getProperties()["2"]), 9);

    ASSERT_EQ(defaultPanel.meters.size(), 2);
    for (int i = 0; i < 2; ++i)
    {
        const auto* meter = defaultPanel.meters[i];
        EXPECT_EQ(meter->getImage().getBounds(), juce::Rectangle<int>(0, 0, 2, 14));
        // Meters carry -1 in property "1" and show the built-in 2 x 14 meter image.
        EXPECT_EQ(static_cast<int>(meter->getProperties()["1"]), -1);
        EXPECT_EQ(static_cast<int>(meter->getProperties()["2"]), i + 1);
    }
    // 12 children: 2 labels, 1 keyboard, 6 knobs, 1 button and 2 meters.
    EXPECT_EQ(defaultPanel.getNumChildComponents(), 12);
}

// Each built-in PNG decodes at a fixed size with an alpha channel. The panel tests rely on the
// button's 34 x 17 and the background's 593 x 242.
TEST(DefaultImages, HaveTheirSizes)
{
    struct Case
    {
        const unsigned char* data;
        std::size_t size;
        int width, height;
    };
    const Case cases[] = {
        {kDefaultBackgroundPng, kDefaultBackgroundPngSize, 593, 242},
        {kDefaultButtonPng, kDefaultButtonPngSize, 34, 17},
        {kDefaultMeterPng, kDefaultMeterPngSize, 2, 14},
        {kDefaultVuPng, kDefaultVuPngSize, 100, 6000},
    };
    for (const auto& c : cases)
    {
        const auto image = juce::ImageFileFormat::loadFrom(c.data, c.size);
        EXPECT_EQ(image.getWidth(), c.width);
        EXPECT_EQ(image.getHeight(), c.height);
        EXPECT_TRUE(image.hasAlphaChannel());
    }
}

TEST_F(PanelTest, BackgroundIsTheInstrumentsImageStretchedOverItsColour)
{
    // A 20 x 10 image on a 40 x 20 panel. Pixel (30, 15) lies outside the image's own size, so
    // green there shows the image was scaled to the panel.
    ASSERT_EQ(load("<Player width='40' height='20'/>", pngBytes(filledImage(20, 10, kGreen)), 0xff202020),
              CPlayerGUI::LoadResult::built);
    EXPECT_EQ(panel.backgroundImage.getWidth(), 20);
    auto image = render(panel);
    EXPECT_EQ(image.getPixelAt(30, 15), kGreen); // stretched over the whole panel

    // Bytes that are no image leave no background: the colour shows, over grey when it is
    // see-through.
    ASSERT_EQ(load("<Player width='40' height='20'/>", {1, 2, 3}, 0xff202020), CPlayerGUI::LoadResult::built);
    EXPECT_FALSE(panel.backgroundImage.isValid());
    EXPECT_EQ(render(panel).getPixelAt(5, 5), juce::Colour(0xff202020));
    ASSERT_EQ(load("<Player width='40' height='20'/>", {1, 2, 3}, 0x00000000), CPlayerGUI::LoadResult::built);
    // A colour with zero alpha shows the grey the panel uses when an instrument has no colour.
    EXPECT_EQ(render(panel).getPixelAt(5, 5), juce::Colour(0xffd3d3d3));
}

TEST_F(PanelTest, InstrumentColourSetsThePopupMenuHighlightOfTheDefaultLookAndFeel)
{
    // The default look and feel is shared by the whole process, so the test saves both colours
    // here and restores them at the end; otherwise later tests would see this instrument's
    // highlight.
    auto& lookAndFeel = juce::LookAndFeel::getDefaultLookAndFeel();
    const auto background = lookAndFeel.findColour(juce::PopupMenu::highlightedBackgroundColourId);
    const auto text = lookAndFeel.findColour(juce::PopupMenu::highlightedTextColourId);

    // A colour with zero alpha leaves both highlight colours as they were.
    load("<Player/>", {}, 0x00000000);
    EXPECT_EQ(lookAndFeel.findColour(juce::PopupMenu::highlightedBackgroundColourId), background);
    EXPECT_EQ(lookAndFeel.findColour(juce::PopupMenu::highlightedTextColourId), text);

    // An opaque dark colour becomes the highlight background with white text; the light 0xffeeeeee
    // below gets black text instead.
    load("<Player/>", {}, 0xff555555);
    EXPECT_EQ(lookAndFeel.findColour(juce::PopupMenu::highlightedBackgroundColourId),
              juce::Colour(0xff555555));
    EXPECT_EQ(lookAndFeel.findColour(juce::PopupMenu::highlightedTextColourId), juce::Colours::white);
    load("<Player/>", {}, 0xffeeeeee);
    EXPECT_EQ(lookAndFeel.findColour(juce::PopupMenu::highlightedTextColourId), juce::Colours::black);

    lookAndFeel.setColour(juce::PopupMenu::highlightedBackgroundColourId, background);
    lookAndFeel.setColour(juce::PopupMenu::highlightedTextColourId, text);
}

TEST_F(PanelTest, FailedLoadKeepsSizeAndWebAddressButNoWidgets)
{
    // The good layout loads one image, named by the knob, so the failed load can be seen to clear
    // images as well as widgets.
    ASSERT_EQ(load("<Player width='300' height='120' website='https://example.org'><Images>" +
                   imageElement("2", filledImage(4, 4, kRed)) + "</Images><knob 1='2'/><Label/></Player>"),
              CPlayerGUI::LoadResult::built);
    EXPECT_EQ(panel.images.size(), 1);
    ASSERT_EQ(load("<Player width='20'><Label></Player>"), CPlayerGUI::LoadResult::failed);
    EXPECT_EQ(panel.getBounds(), juce::Rectangle<int>(0, 0, 300, 120));
    EXPECT_EQ(panel.website, "https://example.org");
    EXPECT_EQ(panel.getNumChildComponents(), 0);
    EXPECT_TRUE(panel.knobs.isEmpty());
    EXPECT_TRUE(panel.labels.isEmpty());
    EXPECT_TRUE(panel.images.isEmpty());
}

// A layout that fails still fills the panel with its own instrument's colour (grey when that has
// none), never with the colour of the instrument before.
TEST_F(PanelTest, AFailedLayoutShowsItsOwnInstrumentsColour)
{
    struct Case
    {
        const char* name;
        std::string layout;
        std::uint32_t colour;
        juce::uint32 shown;
    };
    const Case cases[] = {
        {"unreadable", "<Player><Label></Player>", 0xff3060a0, 0xff3060a0},
        {"no player root", "<Panel/>", 0xff60a030, 0xff60a030},
        {"unreadable, without a colour", "<Player><Knob></Player>", 0x00000000, 0xffd3d3d3},
    };
    // The same undecodable bytes in both loads keep any background image out, so only the colour
    // fills pixel (5, 5).
    const std::vector<std::uint8_t> noImage{1, 2, 3}; // bytes that decode to no background
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case first loads with a different colour, 0xffc02020, so a failed load that kept
        // the old colour would show.
        ASSERT_EQ(load("<Player width='40' height='20'/>", noImage, 0xffc02020),
                  CPlayerGUI::LoadResult::built);
        ASSERT_EQ(load(c.layout, noImage, c.colour), CPlayerGUI::LoadResult::failed);
        EXPECT_EQ(panel.getInstrumentColour(), juce::Colour(c.colour));
        EXPECT_EQ(render(panel).getPixelAt(5, 5), juce::Colour(c.shown));
    }
}

TEST_F(PanelTest, AKnobNamingAnImageIsAFilmStripKnob)
{
    // A 50 x 3150 strip cut into square frames gives 3150 / 50 = 63 frames.
    ASSERT_EQ(load("<Player><Images>" + imageElement("7", filledImage(50, 3150, kRed)) +
                   "</Images><knob 1='7' x='3' y='4' width='40' height='40'/><knob 1='8'/></Player>"),
              CPlayerGUI::LoadResult::built);
    ASSERT_EQ(panel.knobs.size(), 2);
    const auto* strip = dynamic_cast<CKnob*>(panel.knobs[0]);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->getFrameCount(), 63);
    EXPECT_EQ(static_cast<int>(strip->getProperties()["1"]), 7);
    EXPECT_NE(dynamic_cast<CKnob*>(panel.knobs[1]), nullptr); // its image is missing
    // Only image 7 is listed, since 8 names no image in the text.
    EXPECT_EQ(imageNames(), juce::StringArray("7"));
}

TEST_F(PanelTest, NothingIsReadWhileAJobHoldsTheEngine)
{
    ASSERT_EQ(load("<Player width='300' height='120'><Label/></Player>"), CPlayerGUI::LoadResult::built);
    engine.layoutXml = "<Player width='10' height='10'/>";
    // Holding the engine's structure guard for the rest of the test makes loadLayout return
    // engineBusy without reading the new 10 x 10 text, so the panel keeps its width and its label.
    const testsupport::HeldElsewhere guard(engine.getStructureGuard());
    EXPECT_EQ(panel.loadLayout(), CPlayerGUI::LoadResult::engineBusy);
    EXPECT_EQ(panel.getWidth(), 300);
    EXPECT_EQ(panel.labels.size(), 1);
}

TEST(CPlayerGUI, WithoutEngineNothingLoadsAndThePanelPaintsGrey)
{
    juce::MidiKeyboardState keys;
    FakeDialogs dialogs(std::make_shared<DialogLog>());
    // With a null engine the panel starts at zero size, and loadLayout does not build.
    CPlayerGUI panel(nullptr, nullptr, keys, dialogs);
    EXPECT_EQ(panel.getWidth(), 0);
    EXPECT_NE(panel.loadLayout(), CPlayerGUI::LoadResult::built);
    panel.setSize(10, 10);
    // Once given a size, it paints the same grey used for an instrument without a colour.
    EXPECT_EQ(render(panel).getPixelAt(5, 5), juce::Colour(0xffd3d3d3));
}

} // namespace
