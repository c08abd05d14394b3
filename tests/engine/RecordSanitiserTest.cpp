#include "engine/MRecordEnums.h"
#include "engine/MRecordSanitiser.h"
#include "support/ZuqWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();

template <typename Record> void fillReserved(Record& record, std::uint8_t seed)
{
    for (std::size_t i = 0; i < sizeof(record.reserved); ++i)
        record.reserved[i] = static_cast<std::uint8_t>(seed + i);
}

template <typename Record> bool sameBytes(const Record& a, const Record& b)
{
    return std::memcmp(&a, &b, sizeof(Record)) == 0;
}
} // namespace

TEST(RecordSanitiser, BoundsPolyphonyAndStreamBuffersOrGivesTheDefaults)
{
    struct Case
    {
        std::int32_t stored;
        std::int32_t polyphony;
        std::int32_t streamFrames;
    };
    const Case cases[] = {
        {kIntMin, kDefaultPolyphony, kDefaultStreamBufferFrames},
        {-1, kDefaultPolyphony, kDefaultStreamBufferFrames},
        {0, kDefaultPolyphony, kDefaultStreamBufferFrames},
        {1, 1, kDefaultStreamBufferFrames},
        {255, 255, kDefaultStreamBufferFrames},
        {256, 256, 256},
        {257, kDefaultPolyphony, 257},
        {kMaxStreamBufferFrames, kDefaultPolyphony, kMaxStreamBufferFrames},
        {kMaxStreamBufferFrames + 1, kDefaultPolyphony, kDefaultStreamBufferFrames},
        {kIntMax, kDefaultPolyphony, kDefaultStreamBufferFrames},
    };
    for (const auto& c : cases)
    {
        auto s = testsupport::newEngineSettings();
        s.polyphony = s.activePolyphony = c.stored;
        s.streamBufferFrames = s.activeStreamBufferFrames = c.stored;
        sanitiseRecord(s);
        EXPECT_EQ(s.polyphony, c.polyphony) << c.stored;
        EXPECT_EQ(s.activePolyphony, c.polyphony) << c.stored;
        EXPECT_EQ(s.streamBufferFrames, c.streamFrames) << c.stored;
        EXPECT_EQ(s.activeStreamBufferFrames, c.streamFrames) << c.stored;
    }
}

TEST(RecordSanitiser, InstrumentFloatsThatAreNotFiniteGetTheDefaultsAndTheRestStays)
{
    const auto defaults = testsupport::newEngineSettings();
    auto s = defaults;
    s.lfoRate = kNaN;
    s.masterVolume = -kInfinity;
    s.reverbMix = kInfinity;
    s.delayTime = 7.5f;   // finite values are not range-checked here
    s.filterType = 42;    // choices are left to their readers
    s.fixedVelocity = -3; // means off
    s.colour = 0xFF102030u;
    fillReserved(s, 7);
    s.reserved88 = 99;
    auto expected = s;
    expected.lfoRate = defaults.lfoRate;
    expected.masterVolume = defaults.masterVolume;
    expected.reverbMix = defaults.reverbMix;

    sanitiseRecord(s);
    EXPECT_TRUE(sameBytes(s, expected));
}

TEST(RecordSanitiser, GroupWindowsTriggerControllerAndOutputAreBounded)
{
    struct Case
    {
        std::int32_t keyLow, keyHigh, velocityHigh, velocityLow, controller, output;
        std::int32_t wantKeyLow, wantKeyHigh, wantVelocityHigh, wantVelocityLow, wantController, wantOutput;
    };
    const Case cases[] = {
        {0, 127, 127, 0, 1, 0, 0, 127, 127, 0, 1, 0},
        {-5, 300, 128, -1, 127, 15, 0, 127, 127, 0, 127, 15},
        {kIntMin, kIntMax, kIntMax, kIntMin, 128, 16, 0, 127, 127, 0, kNeverTriggerController, 0},
        {90, 10, 5, 100, -1, -1, 90, 10, 5, 100, kNeverTriggerController, 0}, // an empty window stays empty
        {60, 60, 64, 64, kIntMin, kIntMax, 60, 60, 64, 64, kNeverTriggerController, 0},
    };
    for (const auto& c : cases)
    {
        auto g = defaultGroupSettings();
        g.keyLow = c.keyLow;
        g.keyHigh = c.keyHigh;
        g.velocityHigh = c.velocityHigh;
        g.velocityLow = c.velocityLow;
        g.triggerController = c.controller;
        g.output = c.output;
        sanitiseRecord(g);
        EXPECT_EQ(g.keyLow, c.wantKeyLow);
        EXPECT_EQ(g.keyHigh, c.wantKeyHigh);
        EXPECT_EQ(g.velocityHigh, c.wantVelocityHigh);
        EXPECT_EQ(g.velocityLow, c.wantVelocityLow);
        EXPECT_EQ(g.triggerController, c.wantController);
        EXPECT_EQ(g.output, c.wantOutput);
    }
}

TEST(RecordSanitiser, GroupFloatsThatAreNotFiniteGetTheDefaultsAndReservedBytesStay)
{
    auto g = defaultGroupSettings();
    g.attackScale = kNaN;
    g.volume = kInfinity;
    g.tune = -kInfinity;
    g.pan = 0.25f;
    g.active = 7;
    g.trigger = 99;
    fillReserved(g, 3);
    auto expected = g;
    expected.attackScale = 1.0f;
    expected.volume = 0.0f;
    expected.tune = 0.0f;

    sanitiseRecord(g);
    EXPECT_TRUE(sameBytes(g, expected));
}

TEST(RecordSanitiser, ZoneRangesRootKeyAndFloatsAreBounded)
{
    auto z = testsupport::zoneSettingsFor(1000);
    z.keyLow = -1;
    z.keyHigh = 999;
    z.velocityHigh = kIntMax;
    z.velocityLow = kIntMin;
    z.rootKey = kIntMin;
    z.release = kNaN;
    z.attack = kInfinity;
    z.fineTune = 12.5f;
    fillReserved(z, 11);
    auto expected = z;
    expected.keyLow = 0;
    expected.keyHigh = 127;
    expected.velocityHigh = 127;
    expected.velocityLow = 0;
    expected.rootKey = kLowestRootKey;
    expected.release = kDefaultZoneReleaseMs;
    expected.attack = 0.0f;

    sanitiseRecord(z);
    EXPECT_TRUE(sameBytes(z, expected));

    z.rootKey = kIntMax;
    sanitiseRecord(z);
    EXPECT_EQ(z.rootKey, kHighestRootKey);
}

TEST(RecordSanitiser, LoopStaysAtOrAfterTheStartAndAnEmptyLoopMeansNoLoop)
{
    const auto loop = toInt(MPlayMode::loop);
    const auto normal = toInt(MPlayMode::normal);
    const auto oneShot = toInt(MPlayMode::oneShot);
    struct Case
    {
        std::int32_t mode;
        std::uint64_t start, loopStart, loopEnd;
        std::int32_t wantMode;
        std::uint64_t wantLoopStart, wantLoopEnd;
    };
    const Case cases[] = {
        {loop, 100, 200, 300, loop, 200, 300},     // already in order
        {loop, 100, 50, 300, loop, 100, 300},      // loop start before the start point
        {loop, 100, 50, 80, normal, 100, 100},     // whole loop before the start point
        {loop, 0, 300, 300, normal, 300, 300},     // zero length
        {loop, 0, 400, 300, normal, 400, 300},     // ends before it starts
        {loop, 0, 0, 0, normal, 0, 0},             // no loop stored
        {oneShot, 100, 50, 80, oneShot, 100, 100}, // other modes keep their mode
    };
    for (const auto& c : cases)
    {
        auto z = testsupport::zoneSettingsFor(1000);
        z.playMode = c.mode;
        z.start = c.start;
        z.loopStart = c.loopStart;
        z.loopEnd = c.loopEnd;
        sanitiseRecord(z);
        EXPECT_EQ(z.playMode, c.wantMode) << c.start << " " << c.loopStart << " " << c.loopEnd;
        EXPECT_EQ(z.loopStart, c.wantLoopStart) << c.start << " " << c.loopStart << " " << c.loopEnd;
        EXPECT_EQ(z.loopEnd, c.wantLoopEnd) << c.start << " " << c.loopStart << " " << c.loopEnd;
        EXPECT_EQ(z.start, c.start);
    }
}
