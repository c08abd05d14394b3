/*
 * Checks the custom look-and-feel by drawing through it into images and reading colours at chosen
 * pixels. DrawnComboBox gives each combo-box part its own colour and calls drawComboBox directly
 * with a fixed button area, so the tests can tell background, outline, button and arrow apart.
 * near compares colours channel by channel within a tolerance, which lets anti-aliased pixels
 * pass. The remaining tests read the default colours, the popup-menu font and the menu-bar and
 * toolbar backgrounds.
 */
#include "support/WidgetTestSupport.h"

#include "editor/CLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{

using testsupport::render;

constexpr int kBoxWidth = 120;
constexpr int kBoxHeight = 24;
const juce::Colour kBackground(0xff102030);
const juce::Colour kOutline(0xffe0e040);
const juce::Colour kButton(0xff4080c0);
const juce::Colour kArrow(0xffff0000);

// A combo box drawn by the look-and-feel alone, in colours that tell the parts apart. The
// button takes the box's right end, as the framework lays it out.
class DrawnComboBox : public juce::ComboBox
{
public:
    explicit DrawnComboBox(CLookAndFeel& lookAndFeel)
    {
        setLookAndFeel(&lookAndFeel);
        setColour(backgroundColourId, kBackground);
        setColour(outlineColourId, kOutline);
        setColour(buttonColourId, kButton);
        setColour(arrowColourId, kArrow);
        setSize(kBoxWidth, kBoxHeight);
    }
    // Detaching here keeps the box from referring to the look-and-feel after it is gone; each test
    // declares the look-and-feel first, so it outlives the box.
    ~DrawnComboBox() override { setLookAndFeel(nullptr); }

    // The image starts transparent, so any pixel the look-and-feel leaves unpainted reads as
    // clear.
    juce::Image draw(bool buttonDown = false)
    {
        juce::Image image(juce::Image::ARGB, kBoxWidth, kBoxHeight, true);
        juce::Graphics g(image);
        getLookAndFeel().drawComboBox(g, kBoxWidth, kBoxHeight, buttonDown, kButtonX, 0, kButtonWidth,
                                      kBoxHeight, *this);
        return image;
    }

    static constexpr int kButtonWidth = 24;
    static constexpr int kButtonX = kBoxWidth - kButtonWidth;
};

// The middle of the button's upper arrow, and a point of the button away from both arrows.
const juce::Point<int> kArrowPoint(DrawnComboBox::kButtonX + DrawnComboBox::kButtonWidth / 2, 8);
// Worked: the arrow point is (96 + 12, 8) = (108, 8) and the button point is (100, 12), four
// pixels inside the button's left edge.
const juce::Point<int> kButtonPoint(DrawnComboBox::kButtonX + 4, kBoxHeight / 2);

bool near(juce::Colour a, juce::Colour b, int tolerance = 12)
{
    // Passes only if every channel, alpha included, differs by at most tolerance.
    return std::abs(a.getRed() - b.getRed()) <= tolerance &&
           std::abs(a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs(a.getBlue() - b.getBlue()) <= tolerance &&
           std::abs(a.getAlpha() - b.getAlpha()) <= tolerance;
}

TEST(CLookAndFeel, SetsItsFourBaseColours)
{
    CLookAndFeel lookAndFeel;
    EXPECT_EQ(lookAndFeel.findColour(juce::TextButton::buttonColourId), juce::Colour(0xfffffafa));
    EXPECT_EQ(lookAndFeel.findColour(juce::ScrollBar::thumbColourId), juce::Colour(0xffd3d3d3));
    EXPECT_EQ(lookAndFeel.findColour(juce::ProgressBar::backgroundColourId), juce::Colour(0xff00ffff));
    EXPECT_EQ(lookAndFeel.findColour(juce::ProgressBar::foregroundColourId), juce::Colour(0xff87ceeb));
}

TEST(CLookAndFeel, PopupMenusUseAPlainFontOfHeight15)
{
    CLookAndFeel lookAndFeel;
    const auto font = lookAndFeel.getPopupMenuFont();
    EXPECT_FLOAT_EQ(font.getHeight(), 15.0f);
    EXPECT_FALSE(font.isBold());
    EXPECT_FALSE(font.isItalic());
}

TEST(CLookAndFeel, ComboBoxShowsItsPartsInTheBoxsColours)
{
    CLookAndFeel lookAndFeel;
    DrawnComboBox box(lookAndFeel);
    const auto image = box.draw();
    // x 40 lies in the text area, left of the button, which starts at x 96.
    EXPECT_EQ(image.getPixelAt(40, kBoxHeight / 2), kBackground);
    EXPECT_EQ(image.getPixelAt(40, 0), kOutline);
    EXPECT_EQ(image.getPixelAt(40, 1), kBackground); // a 1-pixel outline without the focus
    // Arrow edges are anti-aliased, hence the wide tolerance of 40.
    EXPECT_TRUE(near(image.getPixelAt(kArrowPoint.x, kArrowPoint.y), kArrow, 40));
    const auto button = image.getPixelAt(kButtonPoint.x, kButtonPoint.y);
    EXPECT_FALSE(near(button, kBackground, 30));
    // The button colour has more blue than red, so this pixel carries the button fill rather than
    // the background.
    EXPECT_GT(button.getBlue(), button.getRed());
}

TEST(CLookAndFeel, ComboBoxStates)
{
    struct Case
    {
        const char* name;
        bool enabled;
        bool transparentButton;
        bool arrows;
        bool button;
    };
    // A transparent button still draws its arrows but leaves the background showing; a disabled
    // box draws its button but not arrows in the arrow colour.
    const Case cases[] = {
        {"enabled", true, false, true, true},
        {"transparent button", true, true, true, false},
        {"disabled", false, false, false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CLookAndFeel lookAndFeel;
        DrawnComboBox box(lookAndFeel);
        box.setEnabled(c.enabled);
        if (c.transparentButton)
            box.setColour(juce::ComboBox::buttonColourId, juce::Colours::transparentBlack);
        const auto image = box.draw();
        EXPECT_EQ(image.getPixelAt(40, 0), kOutline);
        const auto arrow = image.getPixelAt(kArrowPoint.x, kArrowPoint.y);
        EXPECT_EQ(near(arrow, kArrow, 40), c.arrows);
        // A tolerance of 6 is tight, so even a faint button fill counts as present.
        EXPECT_EQ(!near(image.getPixelAt(kButtonPoint.x, kButtonPoint.y), kBackground, 6), c.button);
    }
}

// A disabled box draws its button at half the alpha it has when enabled.
TEST(CLookAndFeel, DisabledComboBoxButtonIsHalfTransparent)
{
    CLookAndFeel lookAndFeel;
    DrawnComboBox box(lookAndFeel);
    // With a transparent background, the button pixel's alpha comes from the button alone, so the
    // halving can be measured.
    box.setColour(juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
    const auto enabled = box.draw().getPixelAt(kButtonPoint.x, kButtonPoint.y);
    box.setEnabled(false);
    const auto disabled = box.draw().getPixelAt(kButtonPoint.x, kButtonPoint.y);
    EXPECT_NEAR(disabled.getAlpha(), enabled.getAlpha() / 2, 8);
}

TEST(CLookAndFeel, MenuBarIsLightGreyAndToolbarsHaveNoBackground)
{
    CLookAndFeel lookAndFeel;
    juce::MenuBarComponent menuBar;
    // Hover must not change the fill: both corners read the same colour in either state.
    for (const bool mouseOver : {false, true})
    {
        juce::Image image(juce::Image::ARGB, 50, 20, true);
        juce::Graphics g(image);
        lookAndFeel.drawMenuBarBackground(g, 50, 20, mouseOver, menuBar);
        EXPECT_EQ(image.getPixelAt(0, 0), juce::Colour(0xffd3d3d3));
        EXPECT_EQ(image.getPixelAt(49, 19), juce::Colour(0xffd3d3d3));
    }

    juce::Toolbar toolbar;
    juce::Image image(juce::Image::ARGB, 50, 20, true);
    juce::Graphics g(image);
    lookAndFeel.paintToolbarBackground(g, 50, 20, toolbar);
    // The image starts transparent, so a clear centre shows that nothing was painted.
    EXPECT_TRUE(image.getPixelAt(25, 10).isTransparent());
}

} // namespace
