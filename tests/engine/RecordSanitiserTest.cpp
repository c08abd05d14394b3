/*
 * Checks that sanitiseRecord brings instrument, group and zone records into range in place.
 * Integers are clamped or replaced by defaults, floats that are not finite take the value of a
 * fresh default record, finite floats are clamped to the ends of their range, and loop points are
 * moved to or after the start. Each test starts from a default maker, writes edge values into
 * chosen fields, runs the sanitiser and compares either those fields or, through sameBytes, the
 * whole record. The whole-record check makes any change to an unnamed field, reserved bytes
 * included, fail the test. expectClamped runs the float range tables through member pointers, so
 * one helper serves all three record types.
 */
#include "engine/MRecordEnums.h"
#include "engine/MRecordSanitiser.h"
#include "support/ZuqWriter.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <utility>

namespace
{
// Quiet NaN and both infinities are the non-finite inputs. The int extremes test the far ends of
// the signed 32-bit range.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();

// Writes seed, seed + 1, and so on into every reserved byte, wrapping past 255 through the uint8_t
// cast. For example, seed 7 gives 7, 8, 9 and onward. Bytes that are not zero make any zeroing or
// moving of reserved bytes show up in a byte comparison.
template <typename Record> void fillReserved(Record& record, std::uint8_t seed)
{
    for (std::size_t i = 0; i < sizeof(record.reserved); ++i)
        record.reserved[i] = static_cast<std::uint8_t>(seed + i);
}

// Compares whole records byte by byte. This catches a change to any field without listing each
// one, and it also works for NaN fields, which never compare equal with ==.
template <typename Record> bool sameBytes(const Record& a, const Record& b)
{
    return std::memcmp(&a, &b, sizeof(Record)) == 0;
}
} // namespace

TEST(RecordSanitiser, BoundsPolyphonyAndStreamBuffersOrGivesTheDefaults)
{
    // stored is written into all four fields. polyphony and streamFrames are the results expected
    // for the two kinds.
    struct Case
    {
        std::int32_t stored;
        std::int32_t polyphony;
        std::int32_t streamFrames;
    };
    // Polyphony keeps 1 to 256 and stream buffers keep 256 to kMaxStreamBufferFrames; any other
    // value takes the matching default. For example, 255 keeps polyphony 255 but is under the
    // buffer floor, so the buffer becomes kDefaultStreamBufferFrames. 257 does the reverse, and
    // 256 keeps both.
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
        // The stored value and its active twin get the same input, and both must come out the
        // same.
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
    s.delayTime = 7.5f;   // within its range
    s.filterType = 42;    // choices are left to their readers
    s.fixedVelocity = -3; // means off
    s.colour = 0xFF102030u;
    fillReserved(s, 7);
    s.reserved88 = 99;
    // expected starts as a copy of the edited record, so only the three non-finite floats may
    // differ. Every other field must pass through unchanged, including the finite delay time, the
    // out-of-set filter type, the negative velocity, the colour and the reserved bytes.
    auto expected = s;
    expected.lfoRate = defaults.lfoRate;
    expected.masterVolume = defaults.masterVolume;
    expected.reverbMix = defaults.reverbMix;

    sanitiseRecord(s);
    EXPECT_TRUE(sameBytes(s, expected));
}

// A float field, values below and above its range with the ends they become, and values that real
// instruments, the host parameters and the editor use, which stay.
template <typename Record> struct FloatCase
{
    const char* name;
    // Member pointer to the float under test, so one table can drive any record type.
    float Record::*field;
    // below is a finite value under the range and lowest is the end it must become.
    float below, lowest;
    // above is a finite value over the range and highest is the end it must become.
    float above, highest;
    // Values inside the range that must come back unchanged, including range ends where they are
    // listed.
    std::initializer_list<float> kept;
};

template <typename Record>
void expectClamped(const Record& defaults, std::initializer_list<FloatCase<Record>> cases)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each field is tried at its own out-of-range values and at plus and minus FLT_MAX. Those
        // are the largest finite floats, so they must be clamped rather than replaced by a
        // default.
        for (const auto& [stored, expected] : {std::pair{c.below, c.lowest}, std::pair{c.above, c.highest},
                                               std::pair{-FLT_MAX, c.lowest}, std::pair{FLT_MAX, c.highest}})
        {
            // Each attempt starts from a fresh copy of defaults, so one clamp cannot carry into
            // the next.
            Record record = defaults;
            record.*c.field = stored;
            sanitiseRecord(record);
            EXPECT_EQ(record.*c.field, expected) << stored;
        }
        for (const float stored : c.kept)
        {
            Record record = defaults;
            record.*c.field = stored;
            sanitiseRecord(record);
            EXPECT_EQ(record.*c.field, stored);
        }
    }
}

TEST(RecordSanitiser, InstrumentLevelsTimesRatesAndSharesAreClampedIntoTheirRanges)
{
    using S = MInstrumentSettings;
    // Each entry reads name, field, below, lowest, above, highest, kept. For example, master pan
    // 2.0 must become 1.0 and -1.5 must become -1.0, while 0.25 stays.
    expectClamped<S>(
        testsupport::newEngineSettings(),
        {
            {"glide", &S::glideTime, -1.0f, 0.0f, 1e9f, 100000.0f, {0.0f, 250.0f, 1000.0f}},
            {"master volume", &S::masterVolume, -1e9f, -144.0f, 1e9f, 24.0f, {-60.0f, 0.0f, 6.0f}},
            {"master pan", &S::masterPan, -1.5f, -1.0f, 2.0f, 1.0f, {-1.0f, 0.25f, 1.0f}},
            {"LFO rate", &S::lfoRate, -3.0f, 0.0f, 1e9f, 1000.0f, {0.001f, 3.0f, 20.0f}},
            {"LFO depth", &S::lfoDepth, -0.5f, 0.0f, 1e9f, 1.0f, {0.0f, 0.7f, 1.0f}},
            {"effects depth", &S::effectsDepth, -1.0f, 0.0f, 2.0f, 1.0f, {0.3f}},
            {"filter cutoff", &S::filterCutoff, -1.0f, 0.0f, 7.0f, 1.0f, {0.0f, 0.5f, 1.0f}},
            {"distortion tone", &S::distortionTone, -1.0f, 0.0f, 2.0f, 1.0f, {1.0f}},
            {"distortion drive", &S::distortionDrive, -1.0f, 0.0f, 1e9f, 1.0f, {0.7f}},
            {"distortion mix", &S::distortionMix, -1.0f, 0.0f, 2.0f, 1.0f, {0.5f}},
            {"delay time", &S::delayTime, -0.5f, 0.0f, 9.0f, 8.0f, {0.25f, 8.0f}},
            {"delay feedback", &S::delayFeedback, -2.0f, -1.0f, 2.0f, 1.0f, {-0.5f, 0.01f, 1.0f}},
            {"delay mix", &S::delayMix, -1.0f, 0.0f, 2.0f, 1.0f, {0.5f}},
            {"chorus rate", &S::chorusRate, -1.0f, 0.0f, 1e9f, 1000.0f, {0.5f, 5.0f}},
            {"chorus depth", &S::chorusDepth, -1.0f, 0.0f, 2.0f, 1.0f, {0.5f}},
            {"chorus mix", &S::chorusMix, -1.0f, 0.0f, 2.0f, 1.0f, {0.5f}},
            {"reverb size", &S::reverbSize, -1.0f, 0.0f, 2.0f, 1.0f, {0.6f}},
            {"reverb damping", &S::reverbDamping, -1.0f, 0.0f, 2.0f, 1.0f, {1.0f}},
            {"reverb width", &S::reverbWidth, -1.0f, 0.0f, 2.0f, 1.0f, {0.7f}},
            {"reverb mix", &S::reverbMix, -1.0f, 0.0f, 2.0f, 1.0f, {0.5f}},
        });
}

TEST(RecordSanitiser, VelocityFloorAndTopAreClampedToLevelsInDecibels)
{
    struct Case
    {
        std::int32_t stored;
        std::int32_t expected;
    };
    // Velocity floor and top are integers clamped to -144 through 24. For example, -145 becomes
    // -144 and 25 becomes 24, and plus and minus 16777216 and the int extremes land on the same
    // ends.
    const Case cases[] = {{kIntMin, -144}, {-16777216, -144}, {-145, -144}, {-144, -144},
                          {-60, -60},      {-48, -48},        {0, 0},       {24, 24},
                          {25, 24},        {16777216, 24},    {kIntMax, 24}};
    for (const auto& c : cases)
    {
        auto s = testsupport::newEngineSettings();
        s.velocityFloor = s.velocityTop = c.stored;
        sanitiseRecord(s);
        EXPECT_EQ(s.velocityFloor, c.expected) << c.stored;
        EXPECT_EQ(s.velocityTop, c.expected) << c.stored;
    }
}

TEST(RecordSanitiser, GroupLevelsTimesScalesPanAndTuneAreClampedIntoTheirRanges)
{
    using G = MGroupSettings;
    // Group tune is clamped to plus and minus 127, and the envelope scales to 0 through 100.
    expectClamped<G>(defaultGroupSettings(),
                     {
                         {"attack scale", &G::attackScale, -1.0f, 0.0f, 1e9f, 100.0f, {0.0f, 1.0f, 2.0f}},
                         {"decay scale", &G::decayScale, -1.0f, 0.0f, 1e9f, 100.0f, {0.5f}},
                         {"sustain scale", &G::sustainScale, -1.0f, 0.0f, 1e9f, 100.0f, {0.0f, 2.0f}},
                         {"release scale", &G::releaseScale, -1.0f, 0.0f, 1e9f, 100.0f, {1.5f}},
                         {"release decay", &G::releaseDecay, -5.0f, 0.0f, 1e9f, 100000.0f, {0.0f, 1000.0f}},
                         {"volume", &G::volume, -1e9f, -144.0f, 1e9f, 24.0f, {-60.0f, -30.0f, 6.0f}},
                         {"pan", &G::pan, -3.0f, -1.0f, 3.0f, 1.0f, {-1.0f, 0.5f}},
                         {"tune", &G::tune, -200.0f, -127.0f, 1e9f, 127.0f, {-12.0f, 0.5f, 24.0f}},
                     });
}

TEST(RecordSanitiser, ZoneLevelsTimesPanAndFineTuneAreClampedIntoTheirRanges)
{
    using Z = MZoneSettings;
    // Zone fine tune is clamped to plus and minus 12700, and attack, decay and release to 0
    // through 100000.
    expectClamped<Z>(
        testsupport::zoneSettingsFor(1000),
        {
            {"volume", &Z::volume, -1e9f, -144.0f, 1e9f, 24.0f, {-96.0f, 0.0f, 12.0f}},
            {"pan", &Z::pan, -1.5f, -1.0f, 1.5f, 1.0f, {0.0f, -0.75f}},
            {"attack", &Z::attack, -1.0f, 0.0f, 1e9f, 100000.0f, {0.0f, 5.0f, 20000.0f}},
            {"decay", &Z::decay, -1.0f, 0.0f, 1e9f, 100000.0f, {300.0f}},
            {"sustain", &Z::sustain, -1e9f, -144.0f, 1e9f, 24.0f, {-100.0f, -6.0f, 0.0f}},
            {"release", &Z::release, -1.0f, 0.0f, 1e9f, 100000.0f, {0.0f, 100.0f, 30000.0f}},
            {"fine tune", &Z::fineTune, -1e9f, -12700.0f, 1e9f, 12700.0f, {-50.0f, 12.5f, 1200.0f}},
        });
}

TEST(RecordSanitiser, GroupWindowsTriggerChannelControllerAndOutputAreBounded)
{
    constexpr std::int32_t kNever = kNeverTriggerChannel;
    struct Case
    {
        std::int32_t keyLow, keyHigh, velocityHigh, velocityLow, channel, controller, output;
        std::int32_t wantKeyLow, wantKeyHigh, wantVelocityHigh, wantVelocityLow, wantChannel, wantController,
            wantOutput;
    };
    // Keys and velocities are each clamped to 0 through 127 on their own. A channel of 0 through
    // 15 or a controller of 0 through 127 is kept, and anything outside becomes
    // kNeverTriggerChannel or kNeverTriggerController. Output keeps 0 through 15 and otherwise
    // becomes 0, as -1, 16 and kIntMax show.
    const Case cases[] = {
        {0, 127, 127, 0, 0, 1, 0, 0, 127, 127, 0, 0, 1, 0},
        {-5, 300, 128, -1, 15, 127, 15, 0, 127, 127, 0, 15, 127, 15},
        {kIntMin, kIntMax, kIntMax, kIntMin, 16, 128, 16, 0, 127, 127, 0, kNever, kNeverTriggerController, 0},
        // An empty window stays empty.
        {90, 10, 5, 100, -1, -1, -1, 90, 10, 5, 100, kNever, kNeverTriggerController, 0},
        {60, 60, 64, 64, kIntMax, kIntMin, kIntMax, 60, 60, 64, 64, kNever, kNeverTriggerController, 0},
    };
    for (const auto& c : cases)
    {
        auto g = defaultGroupSettings();
        g.keyLow = c.keyLow;
        g.keyHigh = c.keyHigh;
        g.velocityHigh = c.velocityHigh;
        g.velocityLow = c.velocityLow;
        g.triggerChannel = c.channel;
        g.triggerController = c.controller;
        g.output = c.output;
        sanitiseRecord(g);
        EXPECT_EQ(g.keyLow, c.wantKeyLow);
        EXPECT_EQ(g.keyHigh, c.wantKeyHigh);
        EXPECT_EQ(g.velocityHigh, c.wantVelocityHigh);
        EXPECT_EQ(g.velocityLow, c.wantVelocityLow);
        EXPECT_EQ(g.triggerChannel, c.wantChannel);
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
    // Non-finite attackScale, volume and tune must take the group defaults of 1, 0 and 0. The
    // finite pan, the out-of-set active and trigger values and the reserved bytes must stay as
    // written.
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
    // Ranges are clamped to 0 through 127 and the root key to its lowest allowed key. The NaN
    // release takes kDefaultZoneReleaseMs, and the infinite attack becomes 0 rather than the upper
    // end, because it is not finite. The finite fine tune and the reserved bytes stay.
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

    // Sanitises the already sanitised record again with only rootKey changed, to check the upper
    // end.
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
    // The loop start is raised to the start point, and the loop end to at least the start point.
    // If the loop then ends at or before its loop start, loop mode falls back to normal, while
    // other modes keep their mode even though their points still move. For example, start 100 with
    // a loop of 50 to 80 gives 100 to 100, which has no length, so the mode becomes normal.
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
        // The start point itself never changes.
        EXPECT_EQ(z.start, c.start);
    }
}
