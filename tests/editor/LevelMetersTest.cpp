#include "support/WidgetTestSupport.h"

#include "editor/RLevelMeter.h"
#include "editor/RLevelMeterDriver.h"
#include "editor/RVUMeter.h"
#include "plugin/CKJX.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

namespace
{

using testsupport::filledImage;
using testsupport::frameColour;
using testsupport::makeStrip;
using testsupport::render;
using testsupport::RepaintRecorder;

static_assert(std::is_same_v<decltype(CKJX::peakLevels), RLevelMeter::PeakSlots>,
              "meters read the processor's peak block as it is");

const juce::Colour kBarColour(0xff30c060);
constexpr int kMaxTicks = 200;

RLevelMeterDriver& driver()
{
    return *RLevelMeterDriver::getInstance();
}

void tick(int times = 1)
{
    for (int i = 0; i < times; ++i)
        driver().timerCallback();
}

// Lets the driver lower the meter until it rests below its minimum.
void settle(RLevelMeter& meter)
{
    for (int i = 0; i < kMaxTicks && meter.getLevelDb() >= meter.getMinimumDb(); ++i)
        tick();
    ASSERT_LT(meter.getLevelDb(), meter.getMinimumDb());
}

bool isBlank(const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (!image.getPixelAt(x, y).isTransparent())
                return false;
    return true;
}

int meterCount()
{
    auto* instance = RLevelMeterDriver::getInstanceWithoutCreating();
    return instance == nullptr ? 0 : instance->getNumMeters();
}

TEST(RLevelMeter, StartsFullAtTheImageSizeWithTheDefaultRange)
{
    RLevelMeter meter(filledImage(2, 14, kBarColour));
    EXPECT_EQ(meter.getBounds(), juce::Rectangle<int>(0, 0, 2, 14));
    EXPECT_FALSE(meter.isLedMode());
    EXPECT_FALSE(meter.isOpaque());
    EXPECT_EQ(meter.getMinimumDb(), -30.0f);
    EXPECT_EQ(meter.getMaximumDb(), 0.0f);
    EXPECT_EQ(meter.getLevelDb(), 0.0f);

    RVUMeter vu(makeStrip(10, 10, 20, true));
    EXPECT_EQ(vu.getMinimumDb(), -20.0f);
    EXPECT_EQ(vu.getMaximumDb(), 0.0f);
    EXPECT_EQ(vu.getLevelDb(), 0.0f);
    EXPECT_EQ(vu.getFrameCount(), 20);
    EXPECT_EQ(vu.getBounds(), juce::Rectangle<int>(0, 0, 10, 10));
}

// The bar grows upward: its top rows stay undrawn in proportion to the level's depth into the
// range, and levels above the top fold back down.
TEST(RLevelMeter, BarCropsTheImageTopByTheLevel)
{
    struct Case
    {
        const char* name;
        bool isGain;
        float reading;
        int croppedRows;
    };
    const Case cases[] = {
        {"full scale", true, 1.0f, 0},         {"half scale", true, 0.5f, 20},
        {"+3 dB folds back", false, 3.0f, 10}, {"-3 dB", false, -3.0f, 10},
        {"-15 dB", false, -15.0f, 50},         {"the minimum", false, -30.0f, 100},
        {"silence", true, 0.0f, 100},          {"a negative peak", true, -0.5f, 100},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        RLevelMeter meter(filledImage(4, 100, kBarColour));
        settle(meter);
        if (c.isGain)
            meter.setLevelFromGain(c.reading);
        else
            meter.setLevelIfHigher(c.reading);
        EXPECT_EQ(meter.getCroppedRows(), c.croppedRows);
        const auto image = render(meter);
        if (c.croppedRows > 0)
        {
            EXPECT_TRUE(image.getPixelAt(1, c.croppedRows - 1).isTransparent());
        }
        if (c.croppedRows < 100)
        {
            EXPECT_EQ(image.getPixelAt(1, c.croppedRows), kBarColour);
        }
    }
}

TEST(RLevelMeter, LedFadesTheWholeImageByTheLevelAgainstTheMinimumOnly)
{
    struct Case
    {
        float minimumDb, maximumDb, levelDb, opacity;
    };
    const Case cases[] = {
        {-30.0f, 0.0f, 0.0f, 1.0f},   {-30.0f, 0.0f, -15.0f, 0.5f},  {-30.0f, 0.0f, -7.5f, 0.75f},
        {-30.0f, 0.0f, -30.0f, 0.0f}, {-40.0f, -6.0f, -20.0f, 0.5f}, {-40.0f, -6.0f, -40.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.minimumDb << ".." << c.maximumDb << " at " << c.levelDb);
        RLevelMeter meter(filledImage(4, 10, juce::Colours::white));
        meter.setLedMode(true);
        meter.setMinimumDb(c.minimumDb);
        meter.setMaximumDb(c.maximumDb);
        settle(meter);
        meter.setLevelIfHigher(c.levelDb);
        EXPECT_FLOAT_EQ(meter.getLedOpacity(), c.opacity);
        const auto image = render(meter);
        for (const auto& point : {juce::Point<int>(0, 0), juce::Point<int>(3, 9)})
            EXPECT_NEAR(image.getPixelAt(point.x, point.y).getFloatAlpha(), c.opacity, 2.0f / 255.0f);
    }
    RLevelMeter resting(filledImage(4, 10, juce::Colours::white));
    resting.setLedMode(true);
    settle(resting);
    EXPECT_EQ(resting.getLedOpacity(), 0.0f);
    EXPECT_TRUE(isBlank(render(resting)));
}

// The top frame is the quietest; only the range's width enters the depth.
TEST(RVUMeter, ShowsTheFrameOfItsLevel)
{
    struct Case
    {
        float minimumDb, maximumDb, levelDb;
        int frame;
    };
    const Case cases[] = {
        {-20.0f, 0.0f, 0.0f, 19},   {-20.0f, 0.0f, -10.0f, 9},  {-20.0f, 0.0f, -5.0f, 14},
        {-20.0f, 0.0f, -20.0f, 0},  {-20.0f, 0.0f, -19.5f, 0},  {-20.0f, 0.0f, 3.0f, 16},
        {-40.0f, -6.0f, -17.0f, 9}, {-40.0f, -6.0f, -40.0f, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.minimumDb << ".." << c.maximumDb << " at " << c.levelDb);
        RVUMeter vu(makeStrip(10, 10, 20, true));
        vu.setMinimumDb(c.minimumDb);
        vu.setMaximumDb(c.maximumDb);
        settle(vu);
        EXPECT_EQ(vu.getFrameIndex(), 0); // at rest
        vu.setLevelIfHigher(c.levelDb);
        EXPECT_EQ(vu.getFrameIndex(), c.frame);
        const auto image = render(vu);
        EXPECT_EQ(image.getPixelAt(0, 0), frameColour(c.frame));
        EXPECT_EQ(image.getPixelAt(9, 9), frameColour(c.frame));
    }
}

TEST(RVUMeter, FrameCountCutsTheImageAndResizes)
{
    struct Case
    {
        int count, frames, width, height;
    };
    const Case cases[] = {
        {10, 10, 10, 20}, {2, 2, 10, 100}, {3, 3, 10, 66}, {1, 20, 10, 10}, {0, 20, 10, 10}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.count);
        RVUMeter vu(makeStrip(10, 10, 20, true));
        vu.setBounds(5, 6, 50, 50);
        vu.setFrameCount(c.count);
        EXPECT_EQ(vu.getFrameCount(), c.frames);
        EXPECT_EQ(vu.getBounds(), c.count >= 2 ? juce::Rectangle<int>(5, 6, c.width, c.height)
                                               : juce::Rectangle<int>(5, 6, 50, 50));
    }
}

// A "vu" range a,b sets the minimum a, then the maximum b only when b lies above a.
TEST(RLevelMeter, MaximumMustLieAboveTheMinimum)
{
    struct Case
    {
        float a, b, minimumDb, maximumDb;
    };
    const Case cases[] = {
        {-40.0f, -6.0f, -40.0f, -6.0f}, {5.0f, 10.0f, 5.0f, 10.0f},   {-10.0f, -30.0f, -10.0f, 0.0f},
        {-20.0f, -30.0f, -20.0f, 0.0f}, {-40.0f, 6.0f, -40.0f, 6.0f}, {-20.0f, -20.0f, -20.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        RVUMeter vu(makeStrip(10, 10, 20, true));
        vu.setMinimumDb(c.a);
        vu.setMaximumDb(c.b);
        EXPECT_EQ(vu.getMinimumDb(), c.minimumDb) << c.a << "," << c.b;
        EXPECT_EQ(vu.getMaximumDb(), c.maximumDb) << c.a << "," << c.b;
    }
}

// A minimum at or above the maximum leaves no range to draw: every kind shows nothing.
TEST(RLevelMeter, AnEmptyOrReversedRangeShowsNothing)
{
    for (const float minimumDb : {0.0f, 5.0f})
        for (const float levelDb : {-100.0f, -3.0f, 0.0f, 3.0f, 12.0f})
        {
            SCOPED_TRACE(testing::Message() << "minimum " << minimumDb << " at " << levelDb);
            RLevelMeter bar(filledImage(4, 10, kBarColour));
            RLevelMeter led(filledImage(4, 10, kBarColour));
            led.setLedMode(true);
            RVUMeter vu(makeStrip(10, 10, 20, true));
            for (RLevelMeter* meter : {&bar, &led, static_cast<RLevelMeter*>(&vu)})
            {
                meter->setMinimumDb(minimumDb);
                settle(*meter);
                meter->setLevelIfHigher(levelDb);
                EXPECT_FALSE(meter->hasRange());
                EXPECT_TRUE(isBlank(render(*meter)));
            }
            EXPECT_EQ(vu.getFrameIndex(), -1);
        }
}

// Strips without a frame a pixel high, and images wider than tall, draw nothing.
TEST(RVUMeter, WithoutFramesDrawsNothing)
{
    RVUMeter wide(filledImage(20, 10, kBarColour));
    EXPECT_EQ(wide.getFrameCount(), 0);
    EXPECT_EQ(wide.getBounds(), juce::Rectangle<int>(0, 0, 20, 20));
    EXPECT_EQ(wide.getFrameIndex(), -1);
    EXPECT_TRUE(isBlank(render(wide)));
    tick();
    wide.setFrameCount(2); // two frames of 20 x 5 make it drawable
    EXPECT_EQ(wide.getBounds(), juce::Rectangle<int>(0, 0, 20, 5));
    EXPECT_GE(wide.getFrameIndex(), 0);
    EXPECT_EQ(render(wide).getPixelAt(0, 0), kBarColour);

    RVUMeter tooMany(makeStrip(10, 10, 20, true));
    tooMany.setFrameCount(500);
    EXPECT_EQ(tooMany.getFrameHeight(), 0);
    EXPECT_EQ(tooMany.getFrameIndex(), -1);
    tooMany.setSize(10, 10);
    EXPECT_TRUE(isBlank(render(tooMany)));

    RVUMeter empty{juce::Image()};
    EXPECT_EQ(empty.getFrameCount(), 0);
    EXPECT_EQ(empty.getFrameIndex(), -1);
    tick();
}

TEST(RLevelMeter, ReadingsThatAreNoLevelAreIgnored)
{
    RLevelMeter meter(filledImage(4, 10, kBarColour));
    settle(meter);
    const float resting = meter.getLevelDb();
    for (const float peak : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity()})
    {
        meter.setLevelFromGain(peak);
        meter.setLevelIfHigher(peak);
        EXPECT_EQ(meter.getLevelDb(), resting) << peak;
    }
    meter.setLevelFromGain(1.0e-9f); // -180 dB reads as the silence floor, below the resting level
    EXPECT_EQ(meter.getLevelDb(), resting);
}

// From 0 dB the default range empties in 30 ticks and the level rests at -31 dB.
TEST(RLevelMeterDriver, EachTickLowersEveryMeterByOneDecibelUntilItRests)
{
    struct Case
    {
        int ticks;
        float levelDb;
        int croppedRows;
    };
    const Case cases[] = {{0, 0.0f, 0},     {1, -1.0f, 1},    {10, -10.0f, 10}, {29, -29.0f, 29},
                          {30, -30.0f, 30}, {31, -31.0f, 30}, {40, -31.0f, 30}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.ticks);
        RLevelMeter meter(filledImage(2, 30, kBarColour));
        tick(c.ticks);
        EXPECT_EQ(meter.getLevelDb(), c.levelDb);
        EXPECT_EQ(meter.getCroppedRows(), c.croppedRows);
        const auto image = render(meter);
        EXPECT_EQ(image.getPixelAt(0, 29).isTransparent(), c.croppedRows == 30);
    }
}

// Slot n - 1 for function ids 1 to 34; anything else reads as silence. Every slot is cleared
// after the pass.
TEST(RLevelMeter, EditorPassRaisesEachMeterToItsSlotAndClearsAll)
{
    struct Case
    {
        juce::var functionId;
        int slot; // -1: none
    };
    const Case cases[] = {{1, 0},  {2, 1},   {32, 31},    {33, 32},   {34, 33}, {35, -1},
                          {0, -1}, {-3, -1}, {"abc", -1}, {"-3", -1}, {{}, -1}};
    RLevelMeter::PeakSlots peaks{};
    std::vector<std::unique_ptr<RLevelMeter>> meters;
    for (const auto& c : cases)
    {
        meters.push_back(std::make_unique<RLevelMeter>(filledImage(2, 14, kBarColour)));
        if (!c.functionId.isVoid())
            meters.back()->getProperties().set("2", c.functionId);
    }
    settle(*meters.front());
    auto slotGain = [](int slot) { return 0.1f + 0.02f * static_cast<float>(slot); };
    for (int slot = 0; slot < RLevelMeter::kNumPeakSlots; ++slot)
        peaks[static_cast<size_t>(slot)] = slotGain(slot);

    RLevelMeter::updateFromPeaks(meters, peaks);

    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].functionId.toString());
        const float expected = cases[i].slot < 0 ? -31.0f : 20.0f * std::log10(slotGain(cases[i].slot));
        EXPECT_FLOAT_EQ(meters[i]->getLevelDb(), expected);
    }
    for (const auto& slot : peaks)
        EXPECT_EQ(slot.load(), 0.0f);
}

// A steady reading holds the meter: each tick lowers it and each pass raises it again. Two
// meters naming one slot both read it.
TEST(RLevelMeter, ASteadyReadingHoldsTheMeter)
{
    RLevelMeter::PeakSlots peaks{};
    juce::OwnedArray<RLevelMeter> meters;
    for (int i = 0; i < 2; ++i)
        meters.add(new RLevelMeter(filledImage(2, 14, kBarColour)))->getProperties().set("2", 5);
    settle(*meters[0]);
    for (int pass = 0; pass < 5; ++pass)
    {
        peaks[4] = 0.5f;
        RLevelMeter::updateFromPeaks(meters, peaks);
        for (auto* meter : meters)
            EXPECT_NEAR(meter->getLevelDb(), -6.0206f, 1.0e-3f);
        tick();
        for (auto* meter : meters)
            EXPECT_NEAR(meter->getLevelDb(), -7.0206f, 1.0e-3f);
    }
}

// Two editors, each with meters of its own: the driver's timer starts with the first meter
// and stops only when the last one goes.
TEST(RLevelMeterDriver, RunsExactlyWhileAnyMeterExists)
{
    struct Editor
    {
        juce::Component panel;
        juce::OwnedArray<RLevelMeter> meters;
        void add(RLevelMeter* meter) { panel.addAndMakeVisible(meters.add(meter)); }
    };
    ASSERT_EQ(meterCount(), 0);
    if (auto* instance = RLevelMeterDriver::getInstanceWithoutCreating())
    {
        EXPECT_FALSE(instance->isRunning());
    }

    auto first = std::make_unique<Editor>();
    first->add(new RLevelMeter(filledImage(2, 14, kBarColour)));
    auto* shared = RLevelMeterDriver::getInstanceWithoutCreating();
    ASSERT_NE(shared, nullptr);
    EXPECT_TRUE(shared->isRunning());
    EXPECT_EQ(shared->getNumMeters(), 1);

    auto second = std::make_unique<Editor>();
    second->add(new RVUMeter(makeStrip(10, 10, 20, true)));
    second->add(new RLevelMeter(filledImage(2, 14, kBarColour)));
    EXPECT_EQ(RLevelMeterDriver::getInstance(), shared);
    EXPECT_EQ(shared->getNumMeters(), 3);

    tick();
    for (auto* editor : {first.get(), second.get()})
        for (auto* meter : editor->meters)
            EXPECT_EQ(meter->getLevelDb(), -1.0f);

    first.reset();
    EXPECT_TRUE(shared->isRunning());
    EXPECT_EQ(shared->getNumMeters(), 2);
    tick();
    for (auto* meter : second->meters)
        EXPECT_EQ(meter->getLevelDb(), -2.0f);

    second.reset();
    EXPECT_FALSE(shared->isRunning());
    EXPECT_EQ(shared->getNumMeters(), 0);
}

// An editor on screen paces the driver from its display: the timer rests while any editor
// does, and refreshes of one or several displays make one fall per interval between them.
TEST(RLevelMeterDriver, DisplayRefreshesPaceTheFallWhileAnEditorPacesIt)
{
    ASSERT_EQ(meterCount(), 0);
    RLevelMeter meter(filledImage(2, 14, kBarColour));
    auto& shared = driver();
    ASSERT_TRUE(shared.isRunning());

    shared.displayRefreshed(juce::Time::getMillisecondCounter() + 1000); // nobody paces: no fall
    EXPECT_EQ(meter.getLevelDb(), 0.0f);

    shared.addPacer();
    shared.addPacer(); // a second editor on screen
    EXPECT_FALSE(shared.isRunning());
    const juce::uint32 start = juce::Time::getMillisecondCounter();
    shared.displayRefreshed(start); // the first refresh starts the count
    EXPECT_EQ(meter.getLevelDb(), 0.0f);
    // Refreshes at 100 Hz from one display and 60 Hz from another, over 500 ms: ten falls.
    juce::Array<juce::uint32> refreshes;
    for (juce::uint32 t = 10; t <= 500; t += 10)
        refreshes.add(start + t);
    for (juce::uint32 t = 16; t <= 500; t += 16)
        refreshes.addUsingDefaultSort(start + t);
    for (const auto t : refreshes)
        shared.displayRefreshed(t);
    EXPECT_EQ(meter.getLevelDb(), -10.0f);
    shared.displayRefreshed(start + 400); // from before the last one: nothing
    EXPECT_EQ(meter.getLevelDb(), -10.0f);

    shared.removePacer();
    EXPECT_FALSE(shared.isRunning());
    shared.removePacer();
    EXPECT_TRUE(shared.isRunning());
    const float before = meter.getLevelDb();
    shared.displayRefreshed(start + 2000); // no longer paced: only the timer lowers it
    EXPECT_EQ(meter.getLevelDb(), before);
    shared.removePacer(); // one too many changes nothing
    EXPECT_TRUE(shared.isRunning());
}

// Refreshes of one display: `rateHz` a second, or, with no rate, `gapsMs` apart one after
// another, over and over.
struct RefreshPattern
{
    const char* name;
    double rateHz;
    std::vector<int> gapsMs;

    std::vector<juce::uint32> times(juce::uint32 from, int durationMs) const
    {
        std::vector<juce::uint32> result;
        for (int k = 0, t = 0; t <= durationMs; ++k)
        {
            result.push_back(from + static_cast<juce::uint32>(t));
            t = rateHz > 0.0 ? juce::roundToInt((k + 1) * 1000.0 / rateHz)
                             : t + gapsMs[static_cast<size_t>(k) % gapsMs.size()];
        }
        return result;
    }

    int longestGapMs() const
    {
        return rateHz > 0.0 ? static_cast<int>(std::ceil(1000.0 / rateHz))
                            : *std::max_element(gapsMs.begin(), gapsMs.end());
    }
};

// Paced by a display, the fall keeps 1 dB every 50 ms at any refresh rate: a refresh that comes
// late takes every step it passed, one that comes early none. A meter made while the display
// already paces the driver falls 20 dB in its first second, give or take one step, and its
// bar is empty (30 steps) 1.5 s after it was made, give or take a step and a refresh.
TEST(RLevelMeterDriver, DisplayPacedFallKeepsItsRateAtEveryRefreshRate)
{
    const RefreshPattern patterns[] = {
        {"30 Hz", 30.0, {}},
        {"50 Hz", 50.0, {}},
        {"60 Hz", 60.0, {}},
        {"75 Hz", 75.0, {}},
        {"100 Hz", 100.0, {}},
        {"144 Hz", 144.0, {}},
        {"irregular", 0.0, {4, 61, 16, 90, 8, 33, 47, 12, 25, 70, 3, 41}},
    };
    constexpr int kMeterMadeAfterMs = 37; // any phase of the driver's count
    constexpr int kRunMs = 2000;
    for (const auto& pattern : patterns)
    {
        SCOPED_TRACE(pattern.name);
        ASSERT_EQ(meterCount(), 0);
        auto& shared = driver();
        shared.addPacer();
        const juce::uint32 start = juce::Time::getMillisecondCounter();
        const juce::uint32 made = start + kMeterMadeAfterMs;
        std::unique_ptr<RLevelMeter> meter;
        float levelAfterOneSecond = 1.0f;
        int emptyAfterMs = -1;
        for (const auto t : pattern.times(start, kMeterMadeAfterMs + kRunMs))
        {
            if (meter == nullptr && t >= made)
                meter = std::make_unique<RLevelMeter>(filledImage(2, 30, kBarColour));
            shared.displayRefreshed(t);
            if (meter == nullptr)
                continue;
            const auto sinceMade = static_cast<int>(t - made);
            if (sinceMade <= 1000)
                levelAfterOneSecond = meter->getLevelDb();
            if (emptyAfterMs < 0 && meter->getCroppedRows() == meter->getImage().getHeight())
                emptyAfterMs = sinceMade;
        }
        EXPECT_GE(levelAfterOneSecond, -21.0f);
        EXPECT_LE(levelAfterOneSecond, -19.0f);
        EXPECT_NEAR(emptyAfterMs, 1500, RLevelMeterDriver::kDecayIntervalMs + pattern.longestGapMs());
        EXPECT_EQ(meter->getLevelDb(), -31.0f); // at rest
        meter.reset();
        shared.removePacer();
    }
}

// Each kind repaints its own bounds only, and only when what it draws changes: a 14-row bar
// 14 times as it empties over 30 dB, an LED at every step, a VU at every new frame, and
// none of them once at rest.
TEST(RLevelMeter, RepaintsItsOwnBoundsOnlyWhenWhatItShowsChanges)
{
    struct Case
    {
        const char* name;
        int kind; // 0 bar, 1 LED, 2 VU
        int repaintsWhileFalling;
    };
    const Case cases[] = {{"bar", 0, 14}, {"LED", 1, 30}, {"VU", 2, 19}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::Component panel;
        panel.setBounds(0, 0, 100, 100);
        panel.setVisible(true);
        std::unique_ptr<RLevelMeter> meter;
        if (c.kind == 2)
            meter = std::make_unique<RVUMeter>(makeStrip(10, 10, 20, true));
        else
            meter = std::make_unique<RLevelMeter>(filledImage(2, 14, kBarColour));
        meter->setLedMode(c.kind == 1);
        meter->setTopLeftPosition(10, 20);
        panel.addAndMakeVisible(*meter);
        auto& recorder = RepaintRecorder::installOn(panel);

        tick(35);
        EXPECT_EQ(recorder.areas.size(), c.repaintsWhileFalling);
        for (const auto& area : recorder.areas)
            EXPECT_EQ(area, meter->getBounds());

        recorder.areas.clear();
        meter->setLevelFromGain(0.0f); // silence: no change
        tick(5);
        EXPECT_TRUE(recorder.areas.isEmpty());
        panel.removeChildComponent(meter.get());
    }
}

} // namespace
