/*
 * Tests the loading overlay and its spinner by sizing them, rendering them to images and reading
 * back bounds, colours, pixels and timer state. The overlay stacks a spinner, a hint label and a
 * progress bar in a column laid out by setSize alone. showOver attaches the overlay in front of a
 * parent's children, and showing or hiding it starts or stops the spinner and the bar. The spinner
 * tests cover its petal angles, its petal geometry, its paint and the order in which ticks flash
 * petals.
 */
#include "support/WidgetTestSupport.h"

#include "editor/CLoadingComponent.h"
#include "editor/CSpinner.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using testsupport::render;

TEST(CLoadingComponent, NewOverlayIsGreyWithTheHintAndARunningBar)
{
    CLoadingComponent overlay;
    overlay.setSize(600, 250);
    EXPECT_EQ(overlay.getBaseColour(), juce::Colour(0xffd3d3d3));
    EXPECT_EQ(overlay.getHintLabel().getName(), "Hint");
    EXPECT_EQ(overlay.getHintLabel().getText(), "Please wait...");
    EXPECT_EQ(overlay.getHintLabel().getJustificationType(), juce::Justification::centred);
    EXPECT_LT(overlay.getProgress(), 0.0); // outside 0..1: the bar runs without a value
    // Pixel (5, 5) lies above the spinner's top at y 62, so it shows only the base fill.
    EXPECT_EQ(render(overlay).getPixelAt(5, 5), juce::Colour(0xffd3d3d3));
}

// The column sits 10 pixels below the middle: it is placed as if 125 pixels high.
TEST(CLoadingComponent, ColumnGeometry)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> spinner, label, bar;
    };
    // The top is (height - 125) / 2 rounded down: 250 gives 62, 242 gives 58 and 101 gives -12.
    // The label starts 10 below the 50-pixel spinner and the bar 10 below the label. The spinner
    // is centred, e.g. (593 - 50) / 2 = 271, and the bar keeps 50 pixels each side, so a width of
    // 81 leaves -19.
    const Case cases[] = {
        {600, 250, {275, 62, 50, 50}, {0, 122, 600, 50}, {50, 182, 500, 25}},
        {593, 242, {271, 58, 50, 50}, {0, 118, 593, 50}, {50, 178, 493, 25}},
        {81, 101, {15, -12, 50, 50}, {0, 48, 81, 50}, {50, 108, -19, 25}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        CLoadingComponent overlay;
        overlay.setSize(c.width, c.height);
        EXPECT_EQ(overlay.getSpinner().getBounds(), c.spinner);
        EXPECT_EQ(overlay.getHintLabel().getBounds(), c.label);
        // The expected width is clamped at zero, so the 81-pixel case expects an empty bar at x
        // 50.
        EXPECT_EQ(overlay.getProgressBar().getBounds(), c.bar.withWidth(std::max(0, c.bar.getWidth())));
    }
}

TEST(CLoadingComponent, BaseColourTintsFillHintAndBar)
{
    struct Case
    {
        juce::uint32 base;
        bool lightText;
    };
    // lightText records whether the contrasting text should come out brighter than the base.
    for (const Case c : {Case{0xff000000, true}, Case{0xffffffff, false}, Case{0xff3050a0, true}})
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.base);
        CLoadingComponent overlay;
        overlay.setSize(600, 250);
        const juce::Colour base(c.base);
        overlay.setBaseColour(base);
        EXPECT_EQ(overlay.getBaseColour(), base);
        EXPECT_EQ(render(overlay).getPixelAt(5, 5), base);
        const auto text = overlay.getHintLabel().findColour(juce::Label::textColourId);
        // Text and bar contrast by different amounts, 0.7 and 0.5, while the bar's track takes the
        // base unchanged.
        EXPECT_EQ(text, base.contrasting(0.7f));
        EXPECT_EQ(text.getBrightness() > base.getBrightness(), c.lightText);
        EXPECT_EQ(overlay.getProgressBar().findColour(juce::ProgressBar::foregroundColourId),
                  base.contrasting(0.5f));
        EXPECT_EQ(overlay.getProgressBar().findColour(juce::ProgressBar::backgroundColourId), base);
    }
}

TEST(CLoadingComponent, ShowOverCoversTheParentInFrontOfItsChildren)
{
    juce::Component parent;
    parent.setSize(593, 242);
    juce::Component earlier;
    parent.addAndMakeVisible(earlier);
    CLoadingComponent overlay;
    // Starting hidden checks that showOver itself makes the overlay visible.
    overlay.setVisible(false);
    overlay.showOver(parent);
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_EQ(overlay.getParentComponent(), &parent);
    // The last index is the front-most child, so the overlay draws over earlier.
    EXPECT_EQ(parent.getIndexOfChildComponent(&overlay), parent.getNumChildComponents() - 1);
    EXPECT_EQ(overlay.getBounds(), parent.getLocalBounds());

    // Hidden and shown again over a parent that changed size: still one child, new bounds.
    overlay.setVisible(false);
    parent.setSize(600, 250);
    overlay.showOver(parent);
    // Two children, earlier and the overlay, so a repeated showOver does not add the overlay
    // twice.
    EXPECT_EQ(parent.getNumChildComponents(), 2);
    EXPECT_EQ(overlay.getBounds(), juce::Rectangle<int>(0, 0, 600, 250));
}

// Hidden, the overlay costs nothing: its spinner and its bar run no timers.
TEST(CLoadingComponent, SpinnerAndBarRunOnlyWhileTheOverlayIsUp)
{
    CLoadingComponent overlay;
    EXPECT_FALSE(overlay.getSpinner().isSpinning());
    EXPECT_FALSE(overlay.getProgressBar().isVisible());
    juce::Component parent;
    parent.setSize(600, 250);
    overlay.showOver(parent);
    EXPECT_TRUE(overlay.getSpinner().isSpinning());
    EXPECT_TRUE(overlay.getProgressBar().isVisible());
    overlay.setVisible(false);
    EXPECT_FALSE(overlay.getSpinner().isSpinning());
    EXPECT_FALSE(overlay.getProgressBar().isVisible());
}

TEST(CLoadingComponent, ProgressKeepsTheLastFraction)
{
    CLoadingComponent overlay;
    overlay.setProgress(0.25);
    overlay.setProgress(0.97);
    EXPECT_DOUBLE_EQ(overlay.getProgress(), 0.97);
}

TEST(CSpinner, ThirteenAnglesTwelvePositions)
{
    CSpinner spinner;
    const auto& angles = spinner.getPetalAngles();
    // Thirteen entries for twelve positions: index 1 is 0.0833 and index 12 is twelve times that,
    // 0.9996, so the angles step by 0.0833 rather than by exact twelfths.
    ASSERT_EQ(angles.size(), 13u);
    EXPECT_FLOAT_EQ(angles[1], 0.0833f);
    EXPECT_NEAR(angles[12], 0.9996f, 1e-5f);
}

TEST(CSpinner, PetalGeometryOfA50PixelSpinner)
{
    CSpinner spinner;
    spinner.setSize(50, 50);
    const auto image = render(spinner);
    // For 50 pixels the values match 50 / 11 = 4.545 wide and 50 / 3.8 = 13.158 high, with x = 25
    // - 4.545 / 2 = 22.727, so the petal is centred and touches the bottom edge.
    const auto petal = spinner.getPetalBounds();
    EXPECT_NEAR(petal.getWidth(), 4.545f, 0.001f);
    EXPECT_NEAR(petal.getHeight(), 13.158f, 0.001f);
    EXPECT_NEAR(petal.getX(), 22.727f, 0.001f);
    EXPECT_NEAR(petal.getBottom(), 50.0f, 0.001f);
    // Petal 0 hangs straight down from the pivot; petal 3 (a quarter turn) points left.
    const auto pivot = juce::Point<float>(25.0f, 50.0f - petal.getHeight() - petal.getHeight() / 1.1f);
    EXPECT_NEAR(pivot.y, 24.88f, 0.01f);
    // (25, 45) lies inside petal 0; position 3's transform should carry it left of x 10, at about
    // the pivot's height.
    const auto quarter = juce::Point<float>(25.0f, 45.0f).transformedBy(spinner.getPetalTransform(3));
    EXPECT_LT(quarter.x, 10.0f);
    EXPECT_NEAR(quarter.y, pivot.y, 0.5f);
    // Twelve pale petals and nothing in the middle.
    const auto pale = image.getPixelAt(25, 45);
    EXPECT_NEAR(pale.getAlpha(), 0x4c, 2);
    EXPECT_NEAR(pale.getRed(), 0x55, 4);
    EXPECT_TRUE(image.getPixelAt(25, 25).isTransparent());
}

TEST(CSpinner, FlashesEveryPositionOnceInTwelveTicksAndNeverPositionZero)
{
    CSpinner spinner;
    spinner.setSize(50, 50);
    render(spinner);
    std::vector<int> flashed;
    for (int tick = 0; tick < 13; ++tick)
    {
        spinner.tick();
        flashed.push_back(spinner.getFlashIndex());
    }
    // Each tick advances the flash one position, from 1 to 12, and the thirteenth tick wraps to 1,
    // skipping index 0.
    EXPECT_EQ(flashed, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1}));
    // A petal made while the spinner is not on the screen goes without leaving a child.
    EXPECT_EQ(spinner.getNumChildComponents(), 0);
}

TEST(CSpinner, TimerRunsWhileItsVisibleFlagIsSet)
{
    CSpinner spinner;
    // No parent is involved: the timer follows the visible flag alone.
    spinner.setVisible(true);
    EXPECT_TRUE(spinner.isSpinning());
    spinner.setVisible(false);
    EXPECT_FALSE(spinner.isSpinning());
}

} // namespace
