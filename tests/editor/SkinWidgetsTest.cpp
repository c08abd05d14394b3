// The widgets of a layout's elements and the attributes applied to them: each checked through
// the properties the widget keeps and through the widget's own state or pixels.

#include "plugin/PluginTestSupport.h"
#include "support/FakeDialogs.h"
#include "support/LayoutFixtures.h"
#include "support/WidgetTestSupport.h"

#include "editor/CKJXGUI.h"
#include "editor/CKnob.h"
#include "editor/CPlayerGUI.h"
#include "editor/CPlayerKeyboard.h"
#include "editor/RFader.h"
#include "editor/RLevelMeter.h"
#include "editor/RVUMeter.h"
#include "engine/MInstrument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace
{

using testsupport::filledImage;
using testsupport::imageElement;
using testsupport::makeStrip;
using testsupport::render;
using testsupport::twoHalves;

// Pure red and pure green fill the test images and colour the label text, so a single pixel check
// can tell a released half, a pressed half and drawn text apart.
const juce::Colour kRed(0xffff0000);
const juce::Colour kGreen(0xff00ff00);

// The images every case may name: 7 a knob strip of 63 frames of 50 x 50, 8 a horizontal strip
// of 3 frames of 100 x 100, 9 a 64 x 4096 strip, 4 a fader handle, 5 a needle strip of 20
// frames, 6 a 120 x 2400 needle strip, 3 a two-state button.
const std::string& images()
{
    // Built once on the first call and reused by every layout that follows; numbers that are not
    // among these ids, such as 12 or 13, name no image.
    static const std::string text =
        "<Images>" + imageElement("7", makeStrip(50, 50, 63, true)) +
        imageElement("8", makeStrip(100, 100, 3, false)) + imageElement("9", makeStrip(64, 64, 64, true)) +
        imageElement("4", filledImage(30, 12, kRed)) + imageElement("5", makeStrip(100, 100, 20, true)) +
        imageElement("6", makeStrip(120, 60, 40, true)) + imageElement("3", twoHalves(20, 16, kRed, kGreen)) +
        "</Images>";
    return text;
}

// A panel without an editor, built from layouts of one widget element each.
class SkinPanelTest : public ::testing::Test
{
protected:
    // The one widget of a layout that holds the element after the test images; null when the
    // element builds nothing.
    juce::Component* build(const std::string& element)
    {
        // Each call loads a whole new layout. The panel's lists and children are then expected to
        // hold only this element's widget, so the tests use each returned pointer before the next
        // call.
        engine.layoutXml = "<Player width='400' height='300'>" + images() + element + "</Player>";
        // EXPECT is used instead of ASSERT because gtest's fatal assertions can only return from
        // void functions. A failed load still lets the child count below report.
        EXPECT_EQ(panel.loadLayout(), CPlayerGUI::LoadResult::built);
        // More than one child means that one element built several widgets, or that the widget of
        // the previous load was left in place.
        EXPECT_LE(panel.getNumChildComponents(), 1);
        return panel.getNumChildComponents() == 1 ? panel.getChildComponent(0) : nullptr;
    }

    // The one widget, when it is of that kind; null otherwise.
    template <typename Widget> Widget* buildAs(const std::string& element)
    {
        // dynamic_cast gives null both when nothing was built and when the widget is of another
        // class, so one null check in the caller covers both cases.
        return dynamic_cast<Widget*>(build(element));
    }

    static const juce::var& property(juce::Component& widget, const char* name)
    {
        // NamedValueSet's operator[] yields a void var for a name it does not hold, so comparing
        // with an empty var checks that the property is absent.
        return widget.getProperties()[name];
    }

    static bool has(juce::Component& widget, const char* name)
    {
        // Unlike property, this tells an absent name apart from one stored with a void or empty
        // value.
        return widget.getProperties().contains(name);
    }

    // build writes the layout text into this engine before each load, so the panel always reads
    // the text of the most recent call.
    MInstrument engine;
    juce::MidiKeyboardState keys;
    FakeDialogs dialogs{std::make_shared<DialogLog>()};
    // Members are constructed in declaration order, so the engine, key state and dialogs exist
    // before the panel that refers to them.
    CPlayerGUI panel{&engine, nullptr, keys, dialogs};
};

// Some pixel of the image is opaque.
bool anyOpaque(const juce::Image& image)
{
    // The scan goes row by row and stops at the first pixel with alpha above 200, so faint
    // antialiased edges on their own do not count.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getAlpha() > 200)
                return true;
    return false;
}

// Any pixel of the image within a small distance of the colour.
bool shows(const juce::Image& image, juce::Colour colour)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto pixel = image.getPixelAt(x, y);
            // Each channel may differ from the wanted colour by up to 7, which lets blended pixels
            // of text and curves still match. The alpha test excludes pixels that are mostly
            // transparent.
            if (std::abs(pixel.getRed() - colour.getRed()) < 8 &&
                std::abs(pixel.getGreen() - colour.getGreen()) < 8 &&
                std::abs(pixel.getBlue() - colour.getBlue()) < 8 && pixel.getAlpha() > 200)
                return true;
        }
    return false;
}

// ---- Factory --------------------------------------------------------------------------------

TEST_F(SkinPanelTest, EachTagBuildsItsWidgetIntoTheListOfItsKind)
{
    // none marks an element that must build nothing. plainKnob and stripKnob are both knobs; they
    // differ only in whether the widget is a CKnob.
    enum class Kind
    {
        none,
        label,
        keyboard,
        plainKnob,
        stripKnob,
        combo,
        textButton,
        imageButton,
        fader,
        meter,
        needle,
    };
    struct Case
    {
        const char* element;
        Kind kind;
        juce::var image; // property "1"; void: none
    };
    // The cases expect the following. Tag names match in any letter case. Attribute 1 is read as a
    // number with an optional plus sign. A knob with image 1 and up is a strip knob even when the
    // image does not exist. A fader is built only when attribute 1 is given and is not -1. Bar and
    // needle meters keep -1 when no image is named, while labels and combos keep no property 1.
    const Case cases[] = {
        {"<Label/>", Kind::label, {}},
        {"<LABEL 1='7'/>", Kind::label, {}},
        {"<keyboard/>", Kind::keyboard, {}},
        {"<knob/>", Kind::plainKnob, {}},
        {"<knob 1='-1'/>", Kind::plainKnob, {}},
        {"<knob 1='7'/>", Kind::stripKnob, 7},
        {"<Knob 1='12'/>", Kind::stripKnob, 12},
        {"<Combo/>", Kind::combo, {}},
        {"<combo 1='7'/>", Kind::combo, {}},
        {"<Button/>", Kind::textButton, {}},
        {"<Button 1='3'/>", Kind::imageButton, 3},
        {"<Button 1='+3'/>", Kind::imageButton, 3},
        {"<fader/>", Kind::none, {}},
        {"<fader 1='-1'/>", Kind::none, {}},
        {"<fader 1='4'/>", Kind::fader, 4},
        {"<FADER 1='13'/>", Kind::fader, 13},
        {"<meter/>", Kind::meter, -1},
        {"<meter 1='3'/>", Kind::meter, 3},
        {"<vu/>", Kind::needle, -1},
        {"<vu 1='5'/>", Kind::needle, 5},
        {"<slider/>", Kind::none, {}},
        {"<Images/>", Kind::none, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.element);
        auto* widget = build(c.element);
        // Summing all seven lists catches a widget entered twice or an extra widget. The switch
        // below then checks that the right list holds it.
        const int lists[] = {panel.labels.size(), panel.keyboards.size(), panel.knobs.size(),
                             panel.combos.size(), panel.buttons.size(),   panel.faders.size(),
                             panel.meters.size()};
        int total = 0;
        for (const int size : lists)
            total += size;
        EXPECT_EQ(total, c.kind == Kind::none ? 0 : 1);
        if (c.kind == Kind::none)
        {
            EXPECT_EQ(widget, nullptr);
            continue;
        }
        // ASSERT returns from the whole test, not just this case, because every check after it
        // dereferences the widget.
        ASSERT_NE(widget, nullptr);
        EXPECT_TRUE(widget->isVisible());
        EXPECT_EQ(property(*widget, "1"), c.image);
        switch (c.kind)
        {
        case Kind::label:
            EXPECT_EQ(panel.labels[0], widget);
            EXPECT_TRUE(panel.labels[0]->getText().isEmpty());
            EXPECT_TRUE(panel.labels[0]->getName().isEmpty());
            break;
        case Kind::keyboard:
            EXPECT_EQ(panel.keyboards[0], widget);
            EXPECT_EQ(panel.keyboards[0]->getOrientation(), juce::MidiKeyboardComponent::horizontalKeyboard);
            break;
        case Kind::plainKnob:
        case Kind::stripKnob:
        {
            auto* knob = panel.knobs[0];
            EXPECT_EQ(knob, widget);
            // A knob with an image number is a CKnob, while the plain knob is only a framework
            // Slider; the cast tells the two apart.
            EXPECT_EQ(dynamic_cast<CKnob*>(knob) != nullptr, c.kind == Kind::stripKnob);
            EXPECT_EQ(knob->getSliderStyle(), juce::Slider::RotaryVerticalDrag);
            EXPECT_EQ(knob->getTextBoxPosition(), juce::Slider::NoTextBox);
            // Knobs cover 0 to 1 with no step, since an interval of 0 means continuous values.
            EXPECT_EQ(knob->getRange(), juce::Range<double>(0.0, 1.0));
            EXPECT_EQ(knob->getInterval(), 0.0);
            break;
        }
        case Kind::combo:
            EXPECT_EQ(panel.combos[0], widget);
            EXPECT_TRUE(panel.combos[0]->getName().isEmpty());
            break;
        case Kind::textButton:
            // Buttons are checked by type only. The text button is a TextButton with no text, and
            // the image button is an ImageButton named "button".
            EXPECT_NE(dynamic_cast<juce::TextButton*>(panel.buttons[0]), nullptr);
            EXPECT_TRUE(panel.buttons[0]->getButtonText().isEmpty());
            break;
        case Kind::imageButton:
            EXPECT_NE(dynamic_cast<juce::ImageButton*>(panel.buttons[0]), nullptr);
            EXPECT_EQ(panel.buttons[0]->getName(), "button");
            break;
        case Kind::fader:
            EXPECT_EQ(panel.faders[0], widget);
            EXPECT_EQ(panel.faders[0]->getValue(), 1.0f);
            // Among the fader cases only image 4 exists, so image 13 gives a fader whose image is
            // not valid.
            EXPECT_EQ(panel.faders[0]->getImage().isValid(), static_cast<int>(c.image) == 4);
            EXPECT_EQ(panel.faders[0]->getDelegate(), nullptr); // the panel has no editor
            break;
        case Kind::meter:
            EXPECT_EQ(panel.meters[0], widget);
            // Bar meters are RLevelMeter but not RVUMeter. The needle meter is an RVUMeter and is
            // kept in the same meters list.
            EXPECT_EQ(dynamic_cast<RVUMeter*>(panel.meters[0]), nullptr);
            break;
        case Kind::needle:
            EXPECT_NE(dynamic_cast<RVUMeter*>(panel.meters[0]), nullptr);
            break;
        case Kind::none:
            break;
        }
    }
}

// The images a widget shows: its own, or the built-in ones where the number names none.
TEST_F(SkinPanelTest, WidgetsShowTheirImagesOrTheBuiltInOnes)
{
    auto* vertical = buildAs<CKnob>("<knob 1='7'/>");
    ASSERT_NE(vertical, nullptr);
    // Image 7 stacks 63 frames of 50 x 50 vertically, so the knob reads 63 frames, each 50 wide.
    EXPECT_TRUE(vertical->isVerticalStrip());
    EXPECT_EQ(vertical->getFrameCount(), 63);
    EXPECT_EQ(vertical->getFrameWidth(), 50);

    // Image 8 lays 3 frames of 100 x 100 side by side, so the strip is horizontal and each frame
    // is 100 high.
    auto* horizontal = buildAs<CKnob>("<knob 1='8'/>");
    ASSERT_NE(horizontal, nullptr);
    EXPECT_FALSE(horizontal->isVerticalStrip());
    EXPECT_EQ(horizontal->getFrameCount(), 3);
    EXPECT_EQ(horizontal->getFrameHeight(), 100);

    // A knob whose image is missing paints its placeholder over its bounds.
    auto* missing = buildAs<CKnob>("<knob 1='12' width='20' height='20'/>");
    ASSERT_NE(missing, nullptr);
    EXPECT_FALSE(missing->getImage().isValid());
    // (10, 10) is the centre of the 20 x 20 knob, so finding the placeholder colour there shows it
    // is drawn where the image would be.
    EXPECT_EQ(render(*missing).getPixelAt(10, 10), juce::Colour(CKnob::kPlaceholderArgb));

    // An image button's halves: released on the left, pressed on the right, drawn centred.
    auto* button = buildAs<juce::ImageButton>("<Button 1='3' width='40' height='36'/>");
    ASSERT_NE(button, nullptr);
    // The normal image is one 20 x 16 half of image 3, and the down image is its green half.
    EXPECT_EQ(button->getNormalImage().getBounds(), juce::Rectangle<int>(0, 0, 20, 16));
    EXPECT_EQ(button->getDownImage().getPixelAt(5, 5), kGreen);
    // Centred in a 40 x 36 button, the 20 x 16 half spans x 10 to 29 and y 10 to 25. So (20, 18)
    // lies on the image and (2, 2) lies in the clear margin.
    EXPECT_EQ(render(*button).getPixelAt(20, 18), kRed);
    EXPECT_EQ(render(*button).getPixelAt(2, 2), juce::Colour());
    // With the toggle state on, the button draws its down image, so the same pixel turns green.
    button->setToggleState(true, juce::dontSendNotification);
    EXPECT_EQ(render(*button).getPixelAt(20, 18), kGreen);

    auto* builtInButton = buildAs<juce::ImageButton>("<Button 1='12'/>");
    ASSERT_NE(builtInButton, nullptr);
    // Image 12 is not among the layout's images, so the button falls back to a built-in 17 x 17
    // picture.
    EXPECT_EQ(builtInButton->getNormalImage().getBounds(), juce::Rectangle<int>(0, 0, 17, 17));

    auto* fader = buildAs<RFader>("<fader 1='4' height='100' width='30'/>");
    ASSERT_NE(fader, nullptr);
    // Value 0 puts the handle at the bottom of the 100 high fader, so the red handle image covers
    // (15, 95).
    fader->setValue(0.0f, true, false);
    EXPECT_EQ(render(*fader).getPixelAt(15, 95), kRed);

    auto* builtInMeter = buildAs<RLevelMeter>("<meter 1='12'/>");
    ASSERT_NE(builtInMeter, nullptr);
    // A bar meter whose number names no image uses a built-in 2 x 14 image.
    EXPECT_EQ(builtInMeter->getImage().getBounds(), juce::Rectangle<int>(0, 0, 2, 14));
    auto* builtInNeedle = buildAs<RVUMeter>("<vu/>");
    ASSERT_NE(builtInNeedle, nullptr);
    // A needle meter without attribute 1 uses a built-in strip of 60 frames, over a range that
    // starts at -20 dB.
    EXPECT_EQ(builtInNeedle->getFrameCount(), 60);
    EXPECT_FLOAT_EQ(builtInNeedle->getMinimumDb(), -20.0f);
    auto* needle = buildAs<RVUMeter>("<vu 1='5'/>");
    ASSERT_NE(needle, nullptr);
    EXPECT_EQ(needle->getFrameCount(), 20);
}

// ---- Appliers, in their order -------------------------------------------------------------

TEST_F(SkinPanelTest, BoundsComeFromThePositionAttributes)
{
    struct Case
    {
        const char* element;
        juce::Rectangle<int> bounds;
    };
    // 2 to the 20th is 1048576. The cases expect any coordinate or size beyond it, in either sign,
    // to be held at this limit.
    constexpr int far = 1 << 20;
    // Without position attributes a widget is 50 x 50 at the origin. Numbers may carry leading
    // spaces, a plus sign or trailing text. Unreadable numbers count as 0, and a negative width or
    // height becomes 0.
    const Case cases[] = {
        {"<Label/>", {0, 0, 50, 50}},
        {"<Label x='3' y='4' width='120' height='20'/>", {3, 4, 120, 20}},
        {"<knob 1='7' x='10' y='20' width='40' height='30'/>", {10, 20, 40, 30}}, // not its frame size
        {"<vu 1='5'/>", {0, 0, 50, 50}},
        {"<Button 1='3'/>", {0, 0, 50, 50}},
        {"<meter x='-5' y=' +7' width='2' height='14'/>", {-5, 7, 2, 14}},
        {"<Combo x='abc' y='12px' width='-30' height=''/>", {0, 12, 0, 0}},
        {"<fader 1='4' x='99999999999' y='-99999999999' width='4294967296' height='7'/>",
         {far, -far, far, 7}},
        {"<keyboard width='574' height='60'/>", {0, 0, 574, 60}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.element);
        auto* widget = build(c.element);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->getBounds(), c.bounds);
    }
}

TEST_F(SkinPanelTest, JustificationPlacesLabelTextOnly)
{
    struct Case
    {
        const char* element;
        juce::var property; // void: none
        int flags;
    };
    // Property 5 stores the number that was read, or 0 for a word, and the number is used as
    // JUCE's flag bits. 36 is horizontally plus vertically centred, and 9 is left plus top. Knobs
    // and buttons keep no property 5.
    const Case cases[] = {
        {"<Label/>", 0, 0}, // the top left, not the framework's centred left
        {"<Label 5='36'/>", 36, juce::Justification::centred},
        {"<Label 5='9'/>", 9, juce::Justification::topLeft},
        {"<Label 5='right'/>", 0, 0},
        {"<knob 5='36'/>", {}, 0},
        {"<Button 5='36'/>", {}, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.element);
        auto* widget = build(c.element);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(property(*widget, "5"), c.property);
        if (auto* label = dynamic_cast<juce::Label*>(widget))
        {
            // Widgets that are not labels skip this step, so for them only the property check
            // above applies.
            EXPECT_EQ(label->getJustificationType().getFlags(), c.flags);
        }
    }

    // Pixels: a right-placed text lies in the label's right half.
    auto* label =
        buildAs<juce::Label>("<Label 5='34' 8='I' 7='30' width='200' height='40' 16777957='ffff0000'/>");
    ASSERT_NE(label, nullptr);
    const auto image = render(*label);
    EXPECT_FALSE(shows(image.getClippedImage({0, 0, 100, 40}), kRed));
    EXPECT_TRUE(shows(image.getClippedImage({100, 0, 100, 40}), kRed));
}

TEST_F(SkinPanelTest, FontSetsLabelsAndIsKeptByEveryWidget)
{
    struct Case
    {
        const char* element;
        const char* name;
        double height;    // as read, in property "7"
        float fontHeight; // of a label's font, within the framework's limits
    };
    // A missing name reads as the framework's default sans-serif name, and a missing height reads
    // as 12. An unreadable height reads as 0. Property 7 keeps the raw value, while the label's
    // font height is held within the framework's limits of 0.1 to 10000.
    const Case cases[] = {
        {"<Label/>", "<Sans-Serif>", 12.0, 12.0f},
        {"<Label 6='DejaVu Serif' 7='20.5'/>", "DejaVu Serif", 20.5, 20.5f},
        {"<Label 6='' 7='abc'/>", "", 0.0, 0.1f},
        {"<Label 7='-5'/>", "<Sans-Serif>", -5.0, 0.1f},
        {"<Label 7='1e9'/>", "<Sans-Serif>", 1e9, 10000.0f},
        {"<knob 6='Mono' 7='9'/>", "Mono", 9.0, 0.0f},
        {"<vu/>", "<Sans-Serif>", 12.0, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.element);
        auto* widget = build(c.element);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(property(*widget, "6").toString(), c.name);
        // The height is stored as a double even when the text is an integer such as 9, so its type
        // is asserted before its value is compared.
        ASSERT_TRUE(property(*widget, "7").isDouble());
        EXPECT_DOUBLE_EQ(static_cast<double>(property(*widget, "7")), c.height);
        if (auto* label = dynamic_cast<juce::Label*>(widget))
        {
            EXPECT_FLOAT_EQ(label->getFont().getHeight(), c.fontHeight);
            // An empty name is the default typeface too.
            EXPECT_EQ(label->getFont().getTypefaceName(), *c.name == 0 ? "<Sans-Serif>" : c.name);
        }
    }
}

TEST_F(SkinPanelTest, RangeSetsKeyboardKeysAndNeedleMeterDecibels)
{
    struct Case
    {
        const char* element;
        juce::var property;
        int low, high;      // keyboards
        float minDb, maxDb; // meters
    };
    // For keyboards, the two numbers are put in order and held within 0 to 127. A single number
    // pairs with 0, and unreadable text gives 0 to 0. For needle meters, the first number is the
    // minimum, and a second number that is not above it becomes 0 dB.
    const Case cases[] = {
        {"<keyboard 4='36,95'/>", "36,95", 36, 95, 0, 0},
        {"<keyboard 4='95,36'/>", "95,36", 36, 95, 0, 0}, // reversed: put in order
        {"<keyboard 4='60'/>", "60", 0, 60, 0, 0},        // one number: "60,0", in order
        {"<keyboard 4='60,60'/>", "60,60", 60, 60, 0, 0},
        {"<keyboard 4='-5,200'/>", "-5,200", 0, 127, 0, 0},
        {"<keyboard 4='a,b'/>", "a,b", 0, 0, 0, 0},
        {"<keyboard 4=''/>", {}, 0, 127, 0, 0},
        {"<keyboard/>", {}, 0, 127, 0, 0},
        {"<vu 4='-40,6'/>", "-40,6", 0, 0, -40.0f, 6.0f},
        {"<vu 4='-20,-30'/>", "-20,-30", 0, 0, -20.0f, 0.0f}, // -30 is not above -20
        {"<vu 4='5,10'/>", "5,10", 0, 0, 5.0f, 10.0f},
        {"<vu 4='-10,-30'/>", "-10,-30", 0, 0, -10.0f, 0.0f},
        {"<vu 4='-40'/>", "-40", 0, 0, -40.0f, 0.0f},
        {"<vu 4='x'/>", "x", 0, 0, 0.0f, 0.0f}, // 0 to 0: an empty range, which shows nothing
        {"<vu/>", {}, 0, 0, -20.0f, 0.0f},
        {"<meter 4='-40,6'/>", "-40,6", 0, 0, -30.0f, 0.0f}, // bar meters keep their range
        {"<Label 4='1,2'/>", "1,2", 0, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.element);
        auto* widget = build(c.element);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(property(*widget, "4"), c.property);
        if (auto* keyboard = dynamic_cast<CPlayerKeyboard*>(widget))
        {
            EXPECT_EQ(keyboard->getRangeStart(), c.low);
            EXPECT_EQ(keyboard->getRangeEnd(), c.high);
        }
        if (auto* meter = dynamic_cast<RLevelMeter*>(widget))
        {
            EXPECT_FLOAT_EQ(meter->getMinimumDb(), c.minDb);
            EXPECT_FLOAT_EQ(meter->getMaximumDb(), c.maxDb);
        }
    }

    // Pixels: at -23 dB a needle meter over -40 to +6 dB shows the frame halfway down its strip
    // (23 / 46 of the range's width: 19 x 0.5 = 9.5, frame 9); over its own -20 to 0 dB range
    // the same level shows the top frame.
    for (const auto& [element, frame] : {std::pair<const char*, int>{"<vu 1='5' 4='-40,6'/>", 9},
                                         std::pair<const char*, int>{"<vu 1='5'/>", 0}})
    {
        SCOPED_TRACE(element);
        auto* needle = buildAs<RVUMeter>(element);
        ASSERT_NE(needle, nullptr);
        // Each decay lowers a meter that starts full at 0 dB by 1 dB, so 23 ticks leave the needle
        // at -23 dB.
        for (int tick = 0; tick < 23; ++tick)
            needle->decay();
        EXPECT_EQ(needle->getFrameIndex(), frame);
        // Comparing with the colour of the expected frame ties the drawn pixels, and not only the
        // index, to that frame.
        EXPECT_EQ(render(*needle).getPixelAt(25, 25), testsupport::frameColour(frame));
    }
}

TEST_F(SkinPanelTest, NoteNumberIsKeptByButtonsOnly)
{
    struct Case
    {
        const char* element;
        juce::var property;
    };
    // Buttons keep the note number whether or not they have an image. The cases expect 0 and text
    // that is no number to give 60. Leading spaces, a plus sign and trailing letters are
    // tolerated, and an empty attribute stores nothing.
    const Case cases[] = {
        {"<Button 10='64'/>", 64}, {"<Button 1='3' 10='64'/>", 64}, {"<Button 10='0'/>", 60},
        {"<Button 10='C4'/>", 60}, {"<Button 10=' +72x'/>", 72},    {"<Button 10=''/>", {}},
        {"<Button/>", {}},         {"<knob 10='64'/>", {}},         {"<Label 10='64'/>", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.element);
        auto* widget = build(c.element);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(property(*widget, "10"), c.property);
    }
}

TEST_F(SkinPanelTest, ColoursAreSetOnAnyWidgetAndKeptAsHexadecimal)
{
    struct Case
    {
        const char* element;
        int colourId;
        juce::var property; // void: none, and the colour is not set
        juce::uint32 argb;
    };
    // The stored text is lower-case hex with no leading zeros and no 0x or # prefix. Inner spaces
    // are dropped, and more than eight digits keep the last eight. Any other character, or no
    // digit at all, leaves the colour unset.
    const Case cases[] = {
        {"<Label 16777957='ff00ff00'/>", juce::Label::textColourId, "ff00ff00", 0xff00ff00},
        {"<Label 16777957='0xFF00FF00'/>", juce::Label::textColourId, "ff00ff00", 0xff00ff00},
        {"<Label 16777957='#80FFFFFF'/>", juce::Label::textColourId, "80ffffff", 0x80ffffff},
        {"<Label 16777957='00ff0000'/>", juce::Label::textColourId, "ff0000", 0x00ff0000},
        {"<Label 16777957='123456789'/>", juce::Label::textColourId, "23456789", 0x23456789},
        {"<Label 16777957='ff 00 ff 00'/>", juce::Label::textColourId, "ff00ff00", 0xff00ff00},
        {"<Label 16777957='0'/>", juce::Label::textColourId, "0", 0x00000000},
        // No hexadecimal number: no colour, the label keeps its own.
        {"<Label 16777957='white'/>", juce::Label::textColourId, {}, 0},
        {"<Label 16777957='zzz'/>", juce::Label::textColourId, {}, 0},
        {"<Label 16777957='ff00ff00;'/>", juce::Label::textColourId, {}, 0},
        {"<Label 16777957='0x'/>", juce::Label::textColourId, {}, 0},
        {"<Label 16777957='  '/>", juce::Label::textColourId, {}, 0},
        {"<Label 16777957=''/>", juce::Label::textColourId, {}, 0},
        // Colours of another kind of widget are set and kept all the same.
        {"<Label 16780132='ff112233'/>", juce::ComboBox::backgroundColourId, "ff112233", 0xff112233},
        {"<knob 16782198='66dfc4c4'/>", juce::Slider::rotarySliderOutlineColourId, "66dfc4c4", 0x66dfc4c4},
        {"<knob 1='7' 16782197='7fdadadc'/>", juce::Slider::rotarySliderFillColourId, "7fdadadc", 0x7fdadadc},
        {"<Button 16777572='ff202020'/>", juce::TextButton::buttonColourId, "ff202020", 0xff202020},
        {"<Button 16777573='ff404040'/>", juce::TextButton::buttonOnColourId, "ff404040", 0xff404040},
        {"<keyboard 16797796='fff0e8d8'/>", juce::MidiKeyboardComponent::whiteNoteColourId, "fff0e8d8",
         0xfff0e8d8},
        {"<keyboard 16797797='ff101010'/>", juce::MidiKeyboardComponent::blackNoteColourId, "ff101010",
         0xff101010},
        {"<keyboard 16797799='40ffffff'/>", juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId,
         "40ffffff", 0x40ffffff},
        {"<keyboard 16797800='80ff8000'/>", juce::MidiKeyboardComponent::keyDownOverlayColourId, "80ff8000",
         0x80ff8000},
        {"<keyboard 16797798='ff000000'/>", juce::MidiKeyboardComponent::keySeparatorLineColourId, "ff000000",
         0xff000000},
        {"<Combo 16779876='ffeeeeee'/>", juce::ComboBox::textColourId, "ffeeeeee", 0xffeeeeee},
        {"<Combo 16780388='ff333333'/>", juce::ComboBox::outlineColourId, "ff333333", 0xff333333},
        {"<Combo 16780644='ff444444'/>", juce::ComboBox::buttonColourId, "ff444444", 0xff444444},
        {"<Combo 16780900='ff555555'/>", juce::ComboBox::arrowColourId, "ff555555", 0xff555555},
        {"<fader 1='4' 16777957='ff010203'/>", juce::Label::textColourId, "ff010203", 0xff010203},
        {"<meter 16797796='ff010203'/>", juce::MidiKeyboardComponent::whiteNoteColourId, "ff010203",
         0xff010203},
        {"<vu 16779876='ff010203'/>", juce::ComboBox::textColourId, "ff010203", 0xff010203},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.element);
        auto* widget = build(c.element);
        ASSERT_NE(widget, nullptr);
        // The property is named by the colour id plus 100 in decimal, which is the same number
        // each case uses as its attribute name.
        const auto name = juce::String(c.colourId + 100);
        EXPECT_EQ(widget->getProperties()[juce::Identifier(name)], c.property);
        // isColourSpecified is true only where the colour was set, so an unreadable value must
        // leave the widget's own default in force.
        EXPECT_EQ(widget->isColourSpecified(c.colourId), !c.property.isVoid());
        if (!c.property.isVoid())
        {
            // getARGB packs alpha, red, green and blue from the high byte down, which is how the
            // expected values are written.
            EXPECT_EQ(widget->findColour(c.colourId).getARGB(), c.argb);
        }
    }
}

// What the colours do where the widget draws them.
TEST_F(SkinPanelTest, ColoursShowWhereTheWidgetDrawsThem)
{
    struct Case
    {
        const char* element;
        juce::uint32 argb;
    };
    const Case cases[] = {
        {"<Label 8='MMMM' 7='30' width='120' height='40' 16777957='ff2080c0'/>", 0xff2080c0},
        {"<knob width='60' height='60' 16782198='ff2080c0'/>", 0xff2080c0},
        // Grey: the button's look changes the saturation of its colour.
        {"<Button 8='Go' width='60' height='30' 16777572='ffa4a4a4'/>", 0xffa4a4a4},
        {"<keyboard 4='60,72' width='160' height='60' 16797796='ff2080c0'/>", 0xff2080c0},
        {"<Combo width='120' height='24' 16780132='ff2080c0'/>", 0xff2080c0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.element);
        auto* widget = build(c.element);
        ASSERT_NE(widget, nullptr);
        // shows looks for the colour anywhere in the rendered image, so this checks that the
        // colour is drawn somewhere, not where.
        EXPECT_TRUE(shows(render(*widget), juce::Colour(c.argb)));
    }
    // A colour that is no number leaves the text in the label's own colour, not see-through.
    auto* plain = build("<Label 8='MMMM' 7='30' width='120' height='40' 16777957='none'/>");
    ASSERT_NE(plain, nullptr);
    // The text must still be drawn opaque, which shows that an unreadable colour was not applied
    // as transparent black.
    EXPECT_TRUE(anyOpaque(render(*plain)));
}

TEST_F(SkinPanelTest, TextSetsLabelsAndButtons)
{
    struct Case
    {
        const char* element;
        const char* text;
    };
    // Every kind stores property 8, as an empty string when the element gives no text. Only labels
    // and buttons also display it, as the checks below compare.
    const Case cases[] = {
        {"<Label 8='Attack'/>", "Attack"}, {"<Label/>", ""},
        {"<Button 8='Panic'/>", "Panic"},  {"<Button 1='3' 8='On'/>", "On"},
        {"<knob 8='Cutoff'/>", "Cutoff"},  {"<meter/>", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.element);
        auto* widget = build(c.element);
        ASSERT_NE(widget, nullptr);
        // ASSERT is used because even a meter with no attribute 8 is expected to keep an empty
        // property 8.
        ASSERT_TRUE(has(*widget, "8"));
        EXPECT_EQ(property(*widget, "8").toString(), c.text);
        if (auto* label = dynamic_cast<juce::Label*>(widget))
        {
            EXPECT_EQ(label->getText(), c.text);
        }
        if (auto* button = dynamic_cast<juce::Button*>(widget))
        {
            EXPECT_EQ(button->getButtonText(), c.text);
        }
    }
}

TEST_F(SkinPanelTest, ToggleFlagSwitchesWhatEachKindToggles)
{
    struct Case
    {
        const char* element;
        bool flag;
    };
    // These cases follow JUCE's boolean attribute reading. Text whose first character after spaces
    // is t, y or 1, in either case, is true, so "on" is false. A missing attribute still stores
    // false. Buttons then toggle on click, keyboards show note names, meters switch to LED mode,
    // and labels and knobs only keep the flag.
    const Case cases[] = {
        {"<Button 3='true'/>", true},
        {"<Button 1='3' 3='1'/>", true},
        {"<Button/>", false},
        {"<keyboard/>", false},
        {"<keyboard 3=' yes'/>", true},
        {"<keyboard 3='Y'/>", true},
        {"<keyboard 3='no'/>", false},
        {"<keyboard 3='0'/>", false},
        {"<keyboard 3='on'/>", false},
        {"<meter 3='T'/>", true},
        {"<meter/>", false},
        {"<vu 3='1'/>", true},
        {"<Label 3='1'/>", true},
        {"<knob/>", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.element);
        auto* widget = build(c.element);
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(property(*widget, "3").isBool());
        EXPECT_EQ(static_cast<bool>(property(*widget, "3")), c.flag);
        if (auto* button = dynamic_cast<juce::Button*>(widget))
        {
            EXPECT_EQ(button->getClickingTogglesState(), c.flag);
        }
        if (auto* keyboard = dynamic_cast<CPlayerKeyboard*>(widget))
        {
            EXPECT_EQ(keyboard->isShowingNoteNames(), c.flag);
            // With names shown, the white key of note 60 is labelled C3; without them, its text is
            // empty.
            EXPECT_EQ(keyboard->getWhiteNoteText(60), c.flag ? "C3" : "");
        }
        if (auto* meter = dynamic_cast<RLevelMeter*>(widget))
        {
            EXPECT_EQ(meter->isLedMode(), c.flag);
        }
    }

    // Pixels: an LED meter at -15 dB of -30 shows its whole image at half opacity; a bar at the
    // same level shows its lower half.
    for (const bool ledMode : {true, false})
    {
        SCOPED_TRACE(ledMode ? "LED" : "bar");
        auto* meter = buildAs<RLevelMeter>(ledMode ? "<meter 1='4' 3='1' width='30' height='12'/>"
                                                   : "<meter 1='4' width='30' height='12'/>");
        ASSERT_NE(meter, nullptr);
        for (int tick = 0; tick < 15; ++tick)
            meter->decay();
        ASSERT_FLOAT_EQ(meter->getLevelDb(), -15.0f);
        const auto image = render(*meter);
        // In the 12 high meter, y 2 lies in the top half and y 9 in the bottom half. The bar
        // leaves the first clear and fills the second, while the LED draws both at about half
        // alpha.
        EXPECT_NEAR(image.getPixelAt(15, 2).getAlpha(), ledMode ? 128 : 0, 2);
        EXPECT_NEAR(image.getPixelAt(15, 9).getAlpha(), ledMode ? 128 : 255, 2);
    }
}

TEST_F(SkinPanelTest, FunctionIdAndGroupList)
{
    struct Case
    {
        const char* element;
        juce::var function; // void: none
        juce::var groups;
        int channel; // keyboards
    };
    // Property 2 is read from the leading digits, allowing spaces and a plus sign, and values past
    // the int range are held at 2147483647. A number below zero, or text that is no number, is
    // kept as the original string. Group list 9 keeps its text as given, an empty string included,
    // except -1, which stores nothing. Keyboards take their MIDI channel from the id: 1 when the
    // id is absent, zero or negative, and at most 16.
    const Case cases[] = {
        {"<knob 2='7'/>", 7, {}, 0},
        {"<knob 2='7x'/>", 7, {}, 0},
        {"<knob 2=' +5'/>", 5, {}, 0},
        {"<knob 2='-3'/>", "-3", {}, 0},
        {"<knob 2='-0'/>", 0, {}, 0},
        {"<Button 2='https://example.org'/>", "https://example.org", {}, 0},
        {"<Button 2=' x1'/>", " x1", {}, 0},
        {"<knob 2=''/>", {}, {}, 0},
        {"<knob/>", {}, {}, 0},
        {"<knob 2='99999999999'/>", 2147483647, {}, 0},
        {"<knob 9='5'/>", {}, "5", 0},
        {"<knob 9='-1'/>", {}, {}, 0},
        {"<knob 9=''/>", {}, "", 0},
        {"<knob 9='1,2'/>", {}, "1,2", 0},
        {"<meter 2='34' 9='3'/>", 34, "3", 0},
        {"<keyboard/>", {}, {}, 1},
        {"<keyboard 2='0'/>", 0, {}, 1},
        {"<keyboard 2='5'/>", 5, {}, 5},
        {"<keyboard 2='20'/>", 20, {}, 16},
        {"<keyboard 2='-2'/>", "-2", {}, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.element);
        auto* widget = build(c.element);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(property(*widget, "2"), c.function);
        // juce::var equality converts between types, so isInt is compared as well to tell the int
        // 7 from a stored string.
        EXPECT_EQ(property(*widget, "2").isInt(), c.function.isInt());
        EXPECT_EQ(property(*widget, "9"), c.groups);
        if (auto* keyboard = dynamic_cast<CPlayerKeyboard*>(widget))
        {
            EXPECT_EQ(keyboard->getMidiChannel(), c.channel);
        }
    }
}

TEST_F(SkinPanelTest, FrameCountCutsKnobAndNeedleStripsAfterTheBounds)
{
    struct Case
    {
        const char* element;
        juce::var property;
        int frames;
        juce::Rectangle<int> bounds;
    };
    // The frame count sizes the widget to one frame and overrides the layout's width and height. A
    // 4096 high strip in 32 frames gives 64 x 128, and 99999 frames give a height of 0 by integer
    // division. A count below 1, or a needle count below 2, is ignored for the frames.
    const Case cases[] = {
        // 64 frames of 64 x 64, whatever the layout's size said.
        {"<knob 1='9' 11='64' x='5' y='6' width='40' height='40'/>", 64, 64, {5, 6, 64, 64}},
        {"<knob 1='9' 11='32' x='5' y='6'/>", 32, 32, {5, 6, 64, 128}},
        {"<knob 1='8' 11='6'/>", 6, 6, {0, 0, 50, 100}}, // horizontal: 300 / 6 wide
        {"<knob 1='9' 11='-3' width='40' height='40'/>", -3, 64, {0, 0, 40, 40}},
        {"<knob 1='9' 11='abc' width='40' height='40'/>", {}, 64, {0, 0, 40, 40}},
        {"<knob 1='9' 11='99999' width='40' height='40'/>", 99999, 99999, {0, 0, 64, 0}},
        {"<knob 1='12' 11='5' x='7' y='8'/>", 5, 5, {7, 8, 0, 0}}, // no image: 0 x 0
        {"<knob 11='5'/>", 5, 0, {0, 0, 50, 50}},                  // a plain slider has no frames
        {"<vu 1='6' 11='40' x='1' y='2'/>", 40, 40, {1, 2, 120, 60}},
        {"<vu 1='6' 11='1'/>", 1, 20, {0, 0, 50, 50}}, // ignored: fewer than two
        {"<vu 11='0'/>", {}, 60, {0, 0, 50, 50}},
        {"<Label 11='3'/>", 3, 0, {0, 0, 50, 50}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.element);
        auto* widget = build(c.element);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(property(*widget, "11"), c.property);
        EXPECT_EQ(widget->getBounds(), c.bounds);
        if (auto* knob = dynamic_cast<CKnob*>(widget))
        {
            EXPECT_EQ(knob->getFrameCount(), c.frames);
        }
        if (auto* needle = dynamic_cast<RVUMeter*>(widget))
        {
            EXPECT_EQ(needle->getFrameCount(), c.frames);
        }
    }

    // Pixels: a knob of 32 frames of 64 x 128 at value 0.5 shows frame 15 ((0.5 x 32) - 1),
    // which is the strip's frames 30 and 31.
    auto* knob = buildAs<CKnob>("<knob 1='9' 11='32'/>");
    ASSERT_NE(knob, nullptr);
    knob->setValue(0.5, juce::dontSendNotification);
    EXPECT_EQ(knob->getFrameIndex(), 15);
    const auto image = render(*knob);
    // Frame 15 of 128 rows spans strip rows 1920 to 2047, which are test frames 30 and 31 of 64
    // rows each. So y 10 falls in frame 30 and y 100 in frame 31.
    EXPECT_EQ(image.getPixelAt(32, 10), testsupport::frameColour(30));
    EXPECT_EQ(image.getPixelAt(32, 100), testsupport::frameColour(31));
}

TEST_F(SkinPanelTest, ComboItemsFollowTheFunctionId)
{
    struct Case
    {
        const char* element;
        juce::StringArray items;
    };
    // The numbers 1 to 16 are the items expected for id 102.
    juce::StringArray outputs;
    for (int i = 1; i <= 16; ++i)
        outputs.add(juce::String(i));
    const juce::StringArray divisions{"Use time", "1/1", "1/2", "1/4",  "1/8", "1/16",
                                      "1/32",     "1/3", "1/6", "1/12", "1/24"};
    // Ids 1 to 7 and 100 to 102 each have their own list, and 200 and 201 share the divisions. The
    // id is read from its leading digits, so 201x is 201. Any other id or text gives no items.
    const Case cases[] = {
        {"<Combo 2='1'/>", {"Low", "Mid", "High"}},
        {"<Combo 2='2'/>", {"Normal", "Weak", "Strong"}},
        {"<Combo 2='3'/>", {"Poly", "Mono", "Legato"}},
        {"<Combo 2='4'/>", {"Triangle", "Sin", "Saw", "Square", "Exponent"}},
        {"<Combo 2='5'/>", {"None", "Pitch", "Expression", "Pan"}},
        {"<Combo 2='6'/>", {"None", "Mod Wheel", "After Touch", "Velocity"}},
        {"<Combo 2='7'/>", {"None", "Low Pass", "High Pass"}},
        {"<Combo 2='100'/>", {"Always", "Channel", "Note", "Controller", "Program", "Manual"}},
        {"<Combo 2='101'/>", {"Stack", "Round Robin", "Random Robin", "Total Random"}},
        {"<Combo 2='102'/>", outputs},
        {"<Combo 2='200'/>", divisions},
        {"<Combo 2='201x'/>", divisions},
        {"<Combo 2='8'/>", {}},
        {"<Combo 2='0'/>", {}},
        {"<Combo 2='-3'/>", {}},
        {"<Combo 2='Poly'/>", {}},
        {"<Combo/>", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.element);
        auto* combo = buildAs<juce::ComboBox>(c.element);
        ASSERT_NE(combo, nullptr);
        juce::StringArray items;
        for (int i = 0; i < combo->getNumItems(); ++i)
        {
            items.add(combo->getItemText(i));
            // Item ids count from 1, because a ComboBox treats id 0 as no selection, and nothing
            // is selected after loading.
            EXPECT_EQ(combo->getItemId(i), i + 1);
        }
        EXPECT_EQ(items, c.items);
        EXPECT_EQ(combo->getSelectedId(), 0);
    }
}

// Every attribute of a full element lands, each where it belongs, and nothing is kept that the
// property table does not list for the kind.
TEST_F(SkinPanelTest, EveryKindKeepsThePropertiesOfItsTable)
{
    // The string begins with a space so it can follow a tag name or another attribute directly.
    const std::string all =
        " 2='3' 3='1' 4='1,2' 5='4' 6='Serif' 7='14' 8='t' 9='2' 10='61' 11='2' 16777957='ff0000ff'";
    struct Case
    {
        std::string element;
        juce::StringArray keys;
    };
    // These are the keys every kind is expected to keep. Keys 5, 10 and 1 are added only for the
    // kinds whose cases list them.
    const juce::StringArray common{"2", "3", "4", "6", "7", "8", "9", "11", "16777957"};
    auto with = [&](std::initializer_list<const char*> extra)
    {
        auto keys = common;
        for (const auto* key : extra)
            keys.add(key);
        // Both lists are sorted the same way, case-sensitively, so the comparison ignores the
        // order in which properties were stored.
        keys.sort(false);
        return keys;
    };
    const Case cases[] = {
        {"<Label" + all + "/>", with({"5"})},
        {"<keyboard" + all + "/>", with({})},
        {"<knob" + all + "/>", with({})},
        {"<knob 1='7'" + all + "/>", with({"1"})},
        {"<Combo" + all + "/>", with({})},
        {"<Button" + all + "/>", with({"10"})},
        {"<Button 1='3'" + all + "/>", with({"1", "10"})},
        {"<fader 1='4'" + all + "/>", with({"1"})},
        {"<meter" + all + "/>", with({"1"})},
        {"<vu" + all + "/>", with({"1"})},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.element);
        auto* widget = build(c.element);
        ASSERT_NE(widget, nullptr);
        juce::StringArray keys;
        // The framework keeps a component's colours among its properties too.
        for (const auto& entry : widget->getProperties())
            if (!entry.name.toString().startsWith("jcclr_"))
                keys.add(entry.name.toString());
        keys.sort(false);
        // The streamed text shows the actual keys when the comparison fails.
        EXPECT_EQ(keys, c.keys) << keys.joinIntoString(" ");
    }
}

// ---- With an editor -------------------------------------------------------------------------

class SkinEditorTest : public plugintest::InstrumentFolderTest
{
protected:
    void SetUp() override
    {
        // The instrument folders are stored and the Skin instrument is written before the
        // processor is made. The editor is created only after the processor is idle and pending
        // editor messages are delivered.
        ASSERT_TRUE(plugintest::storeInstrumentFolders(folderPath("Instruments")));
        auto fixture = titled("Skin");
        // The layout has two faders, one with image 12, which names no image. It also has five
        // meters in this order: ids 1, 34 and 35, a needle with id 1, and a meter with no id. The
        // timer test indexes the meters by this order.
        fixture.layoutXml = "<Player width='300' height='200'>" + images() +
                            "<fader 1='4' height='100'/><fader 1='12'/>"
                            "<meter 2='1'/><meter 2='34'/><meter 2='35'/><vu 1='5' 2='1'/><meter/>"
                            "</Player>";
        write("Instruments/Skin.zuq", fixture);
        processor = std::make_unique<CKJX>(std::make_unique<FakeDialogs>(std::make_shared<DialogLog>()));
        ASSERT_TRUE(plugintest::waitUntilIdle(*processor));
        processor->getEditorLink().deliverPending();
        editor.reset(dynamic_cast<CKJXGUI*>(processor->createEditor()));
        ASSERT_NE(editor, nullptr);
        // Five meters confirm that the editor's panel was built from the Skin layout.
        ASSERT_EQ(editor->getPlayerPanel().meters.size(), 5);
    }

    std::unique_ptr<CKJX> processor;
    std::unique_ptr<CKJXGUI> editor;
};

TEST_F(SkinEditorTest, FadersReportToTheEditor)
{
    auto& panel = editor->getPlayerPanel();
    ASSERT_EQ(panel.faders.size(), 2);
    // Both faders, including the one without a valid image, take the editor as their delegate,
    // unlike in the panel fixture.
    for (auto* fader : panel.faders)
        EXPECT_EQ(fader->getDelegate(), static_cast<RFaderDelegate*>(editor.get()));
}

// The meter timer hands each meter the peak slot its function id names, then clears them all.
TEST_F(SkinEditorTest, MeterTimerShowsThePeaksEachMeterNamesAndClearsThem)
{
    auto& meters = editor->getPlayerPanel().meters;
    // New meters start full; let them fall to rest first.
    for (int tick = 0; tick < 40; ++tick)
        for (auto* meter : meters)
            meter->decay();
    float rest[5];
    for (int i = 0; i < 5; ++i)
        rest[i] = meters[i]->getLevelDb();

    // Every slot is filled with 0.25, about -12.04 dB, so a meter that read the wrong slot would
    // show that level instead of the expected one.
    for (auto& slot : processor->peakLevels)
        slot.store(0.25f);
    processor->peakLevels[0].store(0.5f);
    processor->peakLevels[33].store(1.0f);
    // Function id n reads slot n - 1, as id 1 reading slot 0 and id 34 reading slot 33 show. A
    // peak of 0.5 is 20 log10 0.5 = -6.02 dB, and a peak of 1.0 is 0 dB.
    editor->timerCallback(CKJXGUI::kMeterTimerId);

    EXPECT_NEAR(meters[0]->getLevelDb(), -6.02f, 0.01f); // slot 0
    EXPECT_NEAR(meters[1]->getLevelDb(), 0.0f, 0.01f);   // slot 33
    EXPECT_FLOAT_EQ(meters[2]->getLevelDb(), rest[2]);   // id 35 names no slot
    EXPECT_NEAR(meters[3]->getLevelDb(), -6.02f, 0.01f); // the needle of slot 0
    EXPECT_FLOAT_EQ(meters[4]->getLevelDb(), rest[4]);   // no id
    // The callback zeroes every slot, including slots no meter names, so the same peak is not
    // shown on the next pass.
    for (const auto& slot : processor->peakLevels)
        EXPECT_EQ(slot.load(), 0.0f);

    // The next pass finds silence: nothing rises, the fall goes on.
    meters[0]->decay();
    editor->timerCallback(CKJXGUI::kMeterTimerId);
    EXPECT_NEAR(meters[0]->getLevelDb(), -7.02f, 0.01f);
}

} // namespace
