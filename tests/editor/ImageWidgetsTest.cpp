/*
 * Exercises three widgets directly, without a panel. CKnob picks frames of a film-strip image by
 * its value. RFader moves a handle image through the travel its height leaves and reports changes
 * to a delegate. CPlayerKeyboard names only C keys and repaints changed keys only when asked.
 * Mouse and wheel events come from the test support helpers and go straight to the handlers, and
 * render snapshots a widget so its pixels can be checked.
 */
#include "support/MessageLoop.h"
#include "support/WidgetTestSupport.h"

#include "editor/CKnob.h"
#include "editor/CPlayerKeyboard.h"
#include "editor/RFader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace
{

using testsupport::filledImage;
using testsupport::frameColour;
using testsupport::makeStrip;
using testsupport::mouseEvent;
using testsupport::render;
using testsupport::wheelEvent;
using testsupport::wheelStep;

// Searched for row by row in fader renderings to find where the handle was drawn.
const juce::Colour kHandleColour(0xff2040c0);

// ---- CKnob ----

TEST(CKnob, StripShapeGivesOrientationFramesAndSize)
{
    struct Case
    {
        int width, height;
        bool vertical;
        int frames, frameSide;
    };
    // The longer side sets the orientation and the shorter side the square frame: 6400 / 64 gives
    // 100 frames, a square strip is one vertical frame, and 64 x 100 gives 100 / 64 = 1 frame with
    // the rest unused. setImage resizes the knob to one frame and keeps its position.
    const Case cases[] = {
        {64, 6400, true, 100, 64}, {6400, 64, false, 100, 64}, {64, 64, true, 1, 64},
        {300, 100, false, 3, 100}, {50, 3150, true, 63, 50},   {64, 100, true, 1, 64},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        CKnob knob;
        knob.setTopLeftPosition(7, 9);
        knob.setImage(filledImage(c.width, c.height, juce::Colours::red));
        EXPECT_EQ(knob.isVerticalStrip(), c.vertical);
        EXPECT_EQ(knob.getFrameCount(), c.frames);
        EXPECT_EQ(knob.getFrameWidth(), c.frameSide);
        EXPECT_EQ(knob.getFrameHeight(), c.frameSide);
        EXPECT_EQ(knob.getBounds(), juce::Rectangle<int>(7, 9, c.frameSide, c.frameSide));
    }
}

TEST(CKnob, FrameCountCutsTheStripAlongItsLengthAndResizes)
{
    struct Case
    {
        int width, height, count;
        int frames, frameWidth, frameHeight;
    };
    // A frame count cuts the long side, so 6400 / 7 = 914 per frame with the remainder dropped;
    // the short side is kept, so frames need not be square. Counts below 1 are ignored, leaving
    // the square frames and the layout's 40 x 40 bounds.
    const Case cases[] = {
        {64, 6400, 50, 50, 64, 128}, {64, 4096, 64, 64, 64, 64},
        {6400, 64, 50, 50, 128, 64}, {64, 6400, 0, 100, 64, 64}, // ignored
        {64, 6400, -3, 100, 64, 64},                             // ignored
        {64, 6400, 7, 7, 64, 914},                               // integer division
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " / " << c.count);
        CKnob knob;
        knob.setImage(filledImage(c.width, c.height, juce::Colours::red));
        knob.setBounds(3, 4, 40, 40); // the layout's bounds, before the frame count
        knob.setFrameCount(c.count);
        EXPECT_EQ(knob.getFrameCount(), c.frames);
        EXPECT_EQ(knob.getFrameWidth(), c.frameWidth);
        EXPECT_EQ(knob.getFrameHeight(), c.frameHeight);
        const bool applied = c.count >= 1;
        EXPECT_EQ(knob.getBounds(), applied ? juce::Rectangle<int>(3, 4, c.frameWidth, c.frameHeight)
                                            : juce::Rectangle<int>(3, 4, 40, 40));
    }
}

// Frame 0 covers the first two steps, the last frame only the top of the range.
TEST(CKnob, PaintsTheFrameOfItsValueFromEitherStrip)
{
    struct Case
    {
        double value;
        int frame;
    };
    // With ten frames the cases fit frame = floor(value × 10) − 1, at least 0: 0.199 gives 1.99,
    // floor 1, frame 0; 0.2 gives 2, frame 1; 1.0 gives 10, frame 9.
    const Case cases[] = {{0.0, 0},  {0.15, 0}, {0.199, 0}, {0.2, 1},
                          {0.55, 4}, {0.95, 8}, {0.99, 8},  {1.0, 9}};
    for (const bool vertical : {true, false})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(testing::Message() << (vertical ? "vertical " : "horizontal ") << c.value);
            CKnob knob;
            knob.setImage(makeStrip(8, 8, 10, vertical));
            knob.setValue(c.value, juce::dontSendNotification);
            EXPECT_EQ(knob.getFrameIndex(), c.frame);
            const auto image = render(knob);
            // Each frame of makeStrip has its own colour from frameColour, so two opposite corners
            // show that the whole drawn frame is the expected one.
            EXPECT_EQ(image.getPixelAt(0, 0), frameColour(c.frame));
            EXPECT_EQ(image.getPixelAt(7, 7), frameColour(c.frame));
        }
}

TEST(CKnob, HundredFramesShowTheLastOnlyAtTheTop)
{
    // With 100 frames the same rule puts 0.0199 in frame 0 and only 1.0 in frame 99, while 0.9999
    // stays at 98.
    const std::pair<double, int> cases[] = {{0.0199, 0}, {0.02, 1}, {0.5, 49}, {0.9999, 98}, {1.0, 99}};
    CKnob knob;
    knob.setImage(filledImage(64, 6400, juce::Colours::red));
    for (const auto& [value, frame] : cases)
    {
        knob.setValue(value, juce::dontSendNotification);
        EXPECT_EQ(knob.getFrameIndex(), frame) << value;
    }
}

// An imageless knob, an empty strip and frames smaller than a pixel all show the placeholder.
TEST(CKnob, WithoutFramesToShowPaintsItsPlaceholder)
{
    const juce::Colour placeholder(CKnob::kPlaceholderArgb);
    {
        CKnob knob;
        knob.setSize(10, 10);
        EXPECT_EQ(render(knob).getPixelAt(5, 5), placeholder);
        knob.setImage(juce::Image());
        EXPECT_EQ(knob.getBounds(), juce::Rectangle<int>(0, 0, 10, 10));
        EXPECT_EQ(render(knob).getPixelAt(5, 5), placeholder);
        knob.setFrameCount(5); // no strip: frames of 0 x 0
        EXPECT_EQ(knob.getBounds(), juce::Rectangle<int>(0, 0, 0, 0));
    }
    for (const bool vertical : {true, false})
    {
        CKnob knob;
        knob.setImage(makeStrip(8, 8, 10, vertical));
        knob.setFrameCount(200); // more frames than pixels along the strip
        // Ten 8-pixel frames are 80 pixels long, and 80 / 200 truncates to 0 along the strip.
        EXPECT_EQ(vertical ? knob.getFrameHeight() : knob.getFrameWidth(), 0);
        knob.setSize(8, 8);
        for (const double value : {0.0, 0.5, 1.0})
        {
            knob.setValue(value, juce::dontSendNotification);
            EXPECT_EQ(render(knob).getPixelAt(4, 4), placeholder);
        }
    }
    CKnob knob;
    knob.setSize(10, 10);
    // placeholderColourId replaces kPlaceholderArgb.
    knob.setColour(CKnob::placeholderColourId, juce::Colours::green);
    EXPECT_EQ(render(knob).getPixelAt(5, 5), juce::Colours::green);
}

TEST(CKnob, TurnsUpWithUpwardDragsAndWheelSteps)
{
    CKnob knob;
    knob.setImage(makeStrip(8, 8, 10, true));
    knob.setSize(50, 50);
    knob.setValue(0.5, juce::dontSendNotification);

    const juce::Point<float> press(25.0f, 25.0f);
    knob.mouseDown(mouseEvent(knob, press));
    // Drags from the centre to 25 pixels above the top; the value rises but stays at most 1.
    knob.mouseDrag(mouseEvent(knob, {25.0f, -25.0f}, press));
    knob.mouseUp(mouseEvent(knob, {25.0f, -25.0f}, press));
    const double dragged = knob.getValue();
    EXPECT_GT(dragged, 0.5);
    EXPECT_LE(dragged, 1.0);

    knob.setValue(0.5, juce::dontSendNotification);
    // A positive wheel step raises the value, and a negative one lowers it.
    knob.mouseWheelMove(wheelEvent(knob, press), wheelStep(0.2f));
    EXPECT_GT(knob.getValue(), 0.5);
    knob.mouseWheelMove(wheelEvent(knob, press), wheelStep(-0.5f));
    EXPECT_LT(knob.getValue(), 0.5);
}

// ---- RFader ----

struct RecordingDelegate : RFaderDelegate
{
    // Records the value read back from the fader at each call, together with the discrete flag the
    // fader passed.
    void faderValueChanged(RFader* fader, bool discrete) override
    {
        calls.push_back({fader->getValue(), discrete});
    }
    std::vector<std::pair<float, bool>> calls;
};

// A fader 200 pixels high with a 40-pixel handle: 160 pixels of travel.
struct FaderFixture
{
    FaderFixture()
    {
        // 200 high with a 40-high handle image, giving 160 pixels of travel and a handle top of (1
        // − value) × 160.
        fader.setSize(20, 200);
        fader.setImage(filledImage(20, 40, kHandleColour));
        fader.setDelegate(&delegate);
    }
    // The last argument false keeps the delegate uncalled: the drag cases that start at 0.5 expect
    // only the calls their mouse events make.
    void set(float value) { fader.setValue(value, true, false); }

    RFader fader;
    RecordingDelegate delegate;
};

// First row of the handle in a rendering of the fader; -1 when no handle is drawn.
int drawnHandleTop(RFader& fader)
{
    // Column 5 lies inside the 20-wide handle.
    const auto image = render(fader);
    for (int y = 0; y < image.getHeight(); ++y)
        if (image.getPixelAt(5, y) == kHandleColour)
            return y;
    return -1;
}

TEST(RFader, StartsAtItsDefaultWithoutImageOrDelegate)
{
    RFader fader;
    EXPECT_EQ(fader.getValue(), 1.0f);
    EXPECT_EQ(fader.getDefaultValue(), 1.0f);
    EXPECT_FALSE(fader.getImage().isValid());
    EXPECT_EQ(fader.getDelegate(), nullptr);
    EXPECT_TRUE(fader.getTooltip().isEmpty());
}

TEST(RFader, DrawsItsHandleAtTheTravelOfItsValue)
{
    // (1 − 0.3) × 160 = 112; 0.999 gives 0.16, which puts the handle at 0.
    const std::pair<float, int> cases[] = {{1.0f, 0}, {0.0f, 160}, {0.5f, 80}, {0.3f, 112}, {0.999f, 0}};
    for (const auto& [value, top] : cases)
    {
        SCOPED_TRACE(value);
        FaderFixture f;
        f.set(value);
        EXPECT_EQ(f.fader.getHandleTop(), top);
        EXPECT_EQ(drawnHandleTop(f.fader), top);
    }
}

TEST(RFader, DrawsNothingWithoutAHandleOrWhileDisabled)
{
    FaderFixture f;
    juce::Component parent;
    parent.addAndMakeVisible(f.fader);
    // Disabling the parent also leaves no handle, as the framework's isEnabled follows the
    // parents.
    parent.setEnabled(false);
    EXPECT_EQ(drawnHandleTop(f.fader), -1);
    parent.setEnabled(true);
    EXPECT_EQ(drawnHandleTop(f.fader), 0);
    f.fader.setEnabled(false);
    EXPECT_EQ(drawnHandleTop(f.fader), -1);
    f.fader.setEnabled(true);
    f.fader.setImage(juce::Image());
    // With no handle image the fader draws nothing at all.
    EXPECT_TRUE(render(f.fader).getPixelAt(5, 5).isTransparent());
}

TEST(RFader, ClicksAndDragsMoveTheHandle)
{
    struct Case
    {
        const char* name;
        float startValue;
        float pressY;
        std::vector<float> dragYs;
        float releaseY;
        std::vector<std::pair<float, bool>> expected;
    };
    // A press beside the handle sets the handle top to the release row and notifies once,
    // discrete, on release: 1 − 100 / 160 = 0.375, or 0.625 for a release at 60. A press on the
    // handle (rows top to top + 40) drags it by the mouse's movement and notifies non-discretely
    // on each drag: 16 pixels down from 1.0 gives 0.9. Positions round to whole pixels, so 40.4 is
    // still on the handle.
    const Case cases[] = {
        {"press beside the handle, release there", 1.0f, 100.0f, {}, 100.0f, {{0.375f, true}}},
        {"release elsewhere after a press beside", 1.0f, 100.0f, {}, 60.0f, {{0.625f, true}}},
        {"drag the handle down", 1.0f, 20.0f, {36.0f, 52.0f}, 52.0f, {{0.9f, false}, {0.8f, false}}},
        {"drag from the top edge", 1.0f, 0.0f, {16.0f}, 16.0f, {{0.9f, false}}},
        {"drag from the bottom edge", 1.0f, 40.0f, {56.0f}, 56.0f, {{0.9f, false}}},
        {"drag past the end stops at 0", 0.5f, 100.0f, {300.0f}, 300.0f, {{0.0f, false}}},
        {"drag past the top stops at 1", 0.5f, 100.0f, {-150.0f}, -150.0f, {{1.0f, false}}},
        {"click on the handle changes nothing", 0.5f, 90.0f, {}, 90.0f, {}},
        {"press one pixel below the handle", 1.0f, 41.0f, {60.0f}, 60.0f, {{0.625f, true}}},
        {"press rounds to the nearest pixel", 1.0f, 40.4f, {56.4f}, 56.4f, {{0.9f, false}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        FaderFixture f;
        f.set(c.startValue);
        const juce::Point<float> press(5.0f, c.pressY);
        f.fader.mouseDown(mouseEvent(f.fader, press));
        for (const float y : c.dragYs)
            f.fader.mouseDrag(mouseEvent(f.fader, {5.0f, y}, press));
        f.fader.mouseUp(mouseEvent(f.fader, {5.0f, c.releaseY}, press));
        // Release ends the drag in every case.
        EXPECT_FALSE(f.fader.isDragging());
        ASSERT_EQ(f.delegate.calls.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i)
        {
            EXPECT_FLOAT_EQ(f.delegate.calls[i].first, c.expected[i].first);
            EXPECT_EQ(f.delegate.calls[i].second, c.expected[i].second);
        }
    }
}

TEST(RFader, WheelDoubleClickAndSetValueNotifyOnlyWhatChanged)
{
    struct Step
    {
        enum Kind
        {
            wheel,
            doubleClick,
            setNotified,
        } kind;
        float amount;
        float value;
        bool notified;
    };
    struct Case
    {
        const char* name;
        float startValue;
        std::vector<Step> steps;
    };
    // A double click restores the default 1.0 and notifies only when the value was not already 1;
    // setting NaN leaves the value and notifies no one.
    const Case cases[] = {
        // The comparison is made before clamping: 1.1 is not 1, so each step notifies.
        {"wheel past the top", 0.95f, {{Step::wheel, 0.1f, 1.0f, true}, {Step::wheel, 0.1f, 1.0f, true}}},
        {"wheel down", 0.5f, {{Step::wheel, -0.25f, 0.25f, true}, {Step::wheel, -1.0f, 0.0f, true}}},
        {"wheel of no movement", 0.5f, {{Step::wheel, 0.0f, 0.5f, false}}},
        {"double click",
         0.5f,
         {{Step::doubleClick, 0.0f, 1.0f, true}, {Step::doubleClick, 0.0f, 1.0f, false}}},
        {"set above the range", 1.0f, {{Step::setNotified, 1.5f, 1.0f, true}}},
        {"set below the range", 0.2f, {{Step::setNotified, -2.0f, 0.0f, true}}},
        {"set the same value", 0.2f, {{Step::setNotified, 0.2f, 0.2f, false}}},
        {"set no number", 0.2f, {{Step::setNotified, std::numeric_limits<float>::quiet_NaN(), 0.2f, false}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        FaderFixture f;
        f.set(c.startValue);
        for (const auto& step : c.steps)
        {
            // Cleared before each step, so each expectation counts only that step's own calls, not
            // any from f.set at the start.
            f.delegate.calls.clear();
            if (step.kind == Step::wheel)
                f.fader.mouseWheelMove(wheelEvent(f.fader, {5.0f, 5.0f}), wheelStep(step.amount));
            else if (step.kind == Step::doubleClick)
                f.fader.mouseDoubleClick(mouseEvent(f.fader, {5.0f, 150.0f}, {5.0f, 150.0f}, 2));
            else
                f.fader.setValue(step.amount, true, true);
            EXPECT_FLOAT_EQ(f.fader.getValue(), step.value);
            ASSERT_EQ(f.delegate.calls.size(), step.notified ? 1u : 0u);
            if (step.notified)
            {
                // Every notifying step here reports itself as discrete.
                EXPECT_TRUE(f.delegate.calls[0].second);
            }
        }
    }
}

TEST(RFader, ASilentSetOrAFaderWithoutDelegateTellsNoOne)
{
    FaderFixture f;
    // The last argument false suppresses the call. Later, with no delegate, the double click still
    // resets the value to 1.
    f.fader.setValue(0.4f, false, false);
    EXPECT_FLOAT_EQ(f.fader.getValue(), 0.4f);
    EXPECT_TRUE(f.delegate.calls.empty());
    f.fader.setDelegate(nullptr);
    f.fader.mouseDoubleClick(mouseEvent(f.fader, {5.0f, 5.0f}));
    EXPECT_FLOAT_EQ(f.fader.getValue(), 1.0f);
    EXPECT_TRUE(f.delegate.calls.empty());
}

// A fader no taller than its handle has no travel: the handle sits at the top, mouse positions
// leave the value alone, and the wheel and double clicks still work within 0..1.
TEST(RFader, WithoutTravelKeepsItsValueWithinRange)
{
    // Heights of 40, 30 and 0 leave no travel for a 40-high handle; a height of 0 cannot show a
    // handle, so its drawn check is skipped.
    for (const int height : {40, 30, 0})
    {
        SCOPED_TRACE(height);
        FaderFixture f;
        f.fader.setSize(20, height);
        f.set(0.5f);
        EXPECT_EQ(f.fader.getHandleTop(), 0);
        for (const float y : {0.0f, 10.0f, 39.0f, 60.0f})
        {
            const juce::Point<float> press(5.0f, y);
            f.fader.mouseDown(mouseEvent(f.fader, press));
            // Each press, on or beside where a handle would be, is dragged 17 pixels and must
            // leave the value at 0.5.
            f.fader.mouseDrag(mouseEvent(f.fader, {5.0f, y + 17.0f}, press));
            f.fader.mouseUp(mouseEvent(f.fader, {5.0f, y + 17.0f}, press));
            EXPECT_EQ(f.fader.getValue(), 0.5f);
        }
        EXPECT_TRUE(f.delegate.calls.empty());
        f.fader.mouseWheelMove(wheelEvent(f.fader, {5.0f, 5.0f}), wheelStep(-0.2f));
        // The wheel still moves by its step: 0.5 − 0.2 = 0.3.
        EXPECT_FLOAT_EQ(f.fader.getValue(), 0.3f);
        f.fader.mouseDoubleClick(mouseEvent(f.fader, {5.0f, 5.0f}));
        EXPECT_EQ(f.fader.getValue(), 1.0f);
        if (height > 0)
        {
            EXPECT_EQ(drawnHandleTop(f.fader), 0);
        }
    }
}

// ---- CPlayerKeyboard ----

TEST(CPlayerKeyboard, NamesOnlyTheCKeysWhileNoteNamesAreOn)
{
    struct Case
    {
        int note;
        const char* name;
    };
    // With middle C in octave 3, note 60 is C3, note 0 is five octaves lower at C-2, and 120 is
    // C8; every other key here gets no text.
    const Case cases[] = {{60, "C3"}, {0, "C-2"}, {120, "C8"}, {72, "C4"}, {61, ""},
                          {62, ""},   {64, ""},   {67, ""},    {71, ""},   {127, ""}};
    juce::MidiKeyboardState state;
    CPlayerKeyboard keyboard(state);
    EXPECT_TRUE(keyboard.isShowingNoteNames());
    EXPECT_EQ(keyboard.getOctaveForMiddleC(), 3);
    EXPECT_EQ(keyboard.getOrientation(), juce::MidiKeyboardComponent::horizontalKeyboard);
    for (const auto& c : cases)
        EXPECT_EQ(keyboard.getWhiteNoteText(c.note), juce::String(c.name)) << c.note;

    // Octave 4 shifts every name up one: 60 becomes C4 and 0 becomes C-1.
    keyboard.setOctaveForMiddleC(4);
    EXPECT_EQ(keyboard.getWhiteNoteText(60), "C4");
    EXPECT_EQ(keyboard.getWhiteNoteText(0), "C-1");

    keyboard.setShowNoteNames(false);
    EXPECT_FALSE(keyboard.isShowingNoteNames());
    for (const auto& c : cases)
        EXPECT_TRUE(keyboard.getWhiteNoteText(c.note).isEmpty()) << c.note;
}

// Records the areas a component asks to have repainted.
class RepaintLog : public juce::CachedComponentImage
{
public:
    void paint(juce::Graphics&) override {}
    // Records a square of 1 << 20 pixels, far larger than any test component, so a full repaint
    // shows in the log.
    bool invalidateAll() override { return invalidate({0, 0, 1 << 20, 1 << 20}); }
    bool invalidate(const juce::Rectangle<int>& area) override
    {
        areas.add(area);
        return false;
    }
    void releaseResources() override {}

    juce::RectangleList<int> areas;
};

// Shown and logging its repaints; the log belongs to the keyboard.
RepaintLog& showLogged(juce::MidiKeyboardComponent& keyboard)
{
    keyboard.setBounds(0, 0, 600, 60);
    // The range 48 to 72 keeps keys 60 and 72 on the shown keyboard.
    keyboard.setAvailableRange(48, 72);
    keyboard.setVisible(true);
    auto* log = new RepaintLog();
    keyboard.setCachedComponentImage(log);
    // Cleared after the install, so only repaints that follow this call are logged.
    log->areas.clear();
    return *log;
}

// The framework keyboard repaints a key that goes down by a timer of its own; a panel keyboard
// runs none, and repaints exactly the keys that changed when its panel's pass asks.
TEST(CPlayerKeyboard, ShowsKeyChangesWhenAskedAndRunsNoTimerOfItsOwn)
{
    juce::MidiKeyboardState state;
    juce::MidiKeyboardComponent framework(state, juce::MidiKeyboardComponent::horizontalKeyboard);
    CPlayerKeyboard keyboard(state);
    auto& frameworkRepaints = showLogged(framework);
    auto& repaints = showLogged(keyboard);
    const auto key60 = keyboard.getRectangleForKey(60).getSmallestIntegerContainer();

    state.noteOn(1, 60, 1.0f);
    // Serves messages until the framework keyboard's own timer repaints; by then the panel
    // keyboard must have logged nothing.
    ASSERT_TRUE(testsupport::serveMessagesUntil([&] { return !frameworkRepaints.areas.isEmpty(); }));
    EXPECT_TRUE(repaints.areas.isEmpty());

    keyboard.showKeyChanges();
    // The first call repaints just key 60's area; the second finds no change and repaints nothing.
    EXPECT_EQ(repaints.areas.getBounds(), key60);
    repaints.areas.clear();
    keyboard.showKeyChanges();
    EXPECT_TRUE(repaints.areas.isEmpty());

    state.noteOff(1, 60, 0.0f);
    state.noteOn(1, 72, 1.0f);
    keyboard.showKeyChanges();
    // After 60 goes up and 72 goes down, both keys are repainted, and the logged bounds span
    // exactly those two.
    EXPECT_EQ(repaints.areas.getBounds(),
              key60.getUnion(keyboard.getRectangleForKey(72).getSmallestIntegerContainer()));
}

} // namespace
