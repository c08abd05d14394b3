/*
 * Checks how an MZone loads a sample from a path or from an open file at an offset, holding it in
 * memory or streaming it into 16-bit or float buffers chosen by engine settings. Each test sets
 * the buffer mode with useBuffers before it builds zones, and writes ramp WAVs into a TempFolder.
 * Because a ramp's level at each frame and channel is known, getFrame and fillStreamBuffer results
 * are compared with rampLevel and rampValue16. The tests cover these areas: defaults read from the
 * sampler chunk, silence when loading fails, how many frames a streaming zone preloads, loop
 * wrapping and buffer bounds in fills, the point invariants kept by clampPoints, and gain and
 * envelope coefficients derived by update from zone and optional group settings.
 */
#include "engine/MGroup.h"
#include "engine/MInstrument.h"
#include "engine/MRecordEnums.h"
#include "engine/MSoundFile.h"
#include "engine/MZone.h"
#include "support/TempFolder.h"
#include "support/WavWriter.h"
#include "support/ZuqWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

using namespace testsupport;

namespace
{
// Absolute tolerance for comparing derived coefficients.
constexpr float kTolerance = 1e-6f;
// 1 - e^(-1 / (t x 44.1)) for t milliseconds at 44.1 kHz.
constexpr float kRate1ms = 0.0224205747f;
// Same formula at 20 ms: 1 - e^(-1/882).
constexpr float kRate20ms = 0.0011331444f;
// Same formula at 100 ms: 1 - e^(-1/4410), the default release.
constexpr float kRate100ms = 0.0002267317f;
// Fill value that marks buffer elements a call did not write. It is checked only on 16-bit
// buffers, since a float element holding it reads back through at as 12345 x 32768 = 404520960.
constexpr std::int16_t kUntouched = 12345;

// Stream buffer of exactly frames x channels elements on the heap (the sanitizer sees overruns).
struct Buffer
{
    // Only the vector for the chosen format is sized; the other stays empty, so view passes null
    // for it.
    Buffer(bool sixteenBit, std::uint64_t frames, int channels)
        : shorts(sixteenBit ? frames * static_cast<std::uint64_t>(channels) : 0, kUntouched),
          floats(sixteenBit ? 0 : frames * static_cast<std::uint64_t>(channels), kUntouched),
          channels(channels)
    {
    }

    MStreamBuffer view()
    {
        // Returns the 16-bit pointer first and the float pointer second; exactly one of them is
        // null.
        return {shorts.empty() ? nullptr : shorts.data(), floats.empty() ? nullptr : floats.data()};
    }

    // The value at a frame and channel in the 16-bit domain.
    std::int32_t at(std::uint64_t frame, int channel) const
    {
        const auto i =
            static_cast<size_t>(frame) * static_cast<size_t>(channels) + static_cast<size_t>(channel);
        // Float values are scaled by 32768 and truncated toward zero, so both formats compare with
        // rampValue16.
        return shorts.empty() ? static_cast<std::int32_t>(floats[i] * 32768.0f) : shorts[i];
    }

    std::vector<std::int16_t> shorts;
    std::vector<float> floats;
    // Stride of the interleaved frames.
    int channels;
};

class ZoneTest : public ::testing::Test
{
protected:
    // The settings are read when a zone is built or refilled, so they must be set before zoneFor.
    void useBuffers(bool streaming, bool sixteenBit, std::int32_t bufferFrames = 44100)
    {
        engine.settings.activeStreaming = streaming ? 1 : 0;
        engine.settings.active16BitBuffers = sixteenBit ? 1 : 0;
        engine.settings.activeStreamBufferFrames = bufferFrames;
    }

    // Writing again under the same name replaces the file, which
    // SampleThatCannotBeReopenedReadsNothing relies on.
    std::string writeSample(const WavSpec& spec, const std::string& name = "s.wav")
    {
        const auto path = folder.file(name);
        EXPECT_TRUE(writeWav(path, spec));
        return path;
    }

    std::unique_ptr<MZone> zoneFor(const WavSpec& spec)
    {
        // A null file and offset 0 make the zone load from the path.
        return std::make_unique<MZone>(&engine, writeSample(spec), nullptr, 0);
    }

    static void expectFrame(const MZone& zone, std::uint64_t index, std::uint64_t sampleFrame, bool mono)
    {
        // Preset to 9 so that a getFrame that writes nothing cannot pass. A mono zone is expected
        // to give its one channel on both sides.
        float left = 9.0f;
        float right = 9.0f;
        zone.getFrame(index, left, right);
        EXPECT_FLOAT_EQ(left, rampLevel(sampleFrame, 0)) << "frame " << index;
        EXPECT_FLOAT_EQ(right, rampLevel(sampleFrame, mono ? 0 : 1)) << "frame " << index;
    }

    MInstrument engine;
    TempFolder folder;
};
} // namespace

TEST_F(ZoneTest, TakesItsDefaultsFromTheSound)
{
    struct Case
    {
        const char* what;
        std::function<void(WavSpec&)> edit;
        MPlayMode playMode;
        std::uint64_t loopStart;
        std::uint64_t loopEnd;
        std::int32_t rootKey;
    };
    // Each ramp has 1000 frames, so the default end is frame 999. A loop end of 5000 is cut to
    // 999. Zero-length and inverted loops fall back to normal play over 0..999. Unity note 0xFF
    // reads as -1, and sampler data without a unity note expects 60, while no sampler data leaves
    // the root key at 0.
    const Case cases[] = {
        {"no sampler data", [](WavSpec&) {}, MPlayMode::normal, 0, 999, 0},
        {"sampler data without loop", [](WavSpec& s) { s.smpl = true, s.unityNote = 72; }, MPlayMode::normal,
         0, 999, 72},
        {"loop",
         [](WavSpec& s) {
             s.smpl = true, s.unityNote = 64, s.loops = {{100, 200}};
         },
         MPlayMode::loop, 100, 200, 64},
        {"negative unity note", [](WavSpec& s) { s.smpl = true, s.unityNote = 0xFF; }, MPlayMode::normal, 0,
         999, -1},
        {"loop end beyond the sample",
         [](WavSpec& s) {
             s.smpl = true, s.loops = {{900, 5000}};
         },
         MPlayMode::loop, 900, 999, 60},
        {"zero-length loop is no loop",
         [](WavSpec& s) {
             s.smpl = true, s.loops = {{150, 150}};
         },
         MPlayMode::normal, 0, 999, 60},
        {"inverted loop is no loop",
         [](WavSpec& s) {
             s.smpl = true, s.loops = {{300, 200}};
         },
         MPlayMode::normal, 0, 999, 60},
    };
    for (const bool streaming : {false, true})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(c.what) + (streaming ? ", streaming" : ", memory"));
            // A 64-frame buffer is shorter than the sample, so the streaming pass really streams.
            useBuffers(streaming, true, 64);
            auto spec = rampWav(1000);
            c.edit(spec);
            const auto zone = zoneFor(spec);
            ASSERT_TRUE(zone->isLoaded());
            EXPECT_TRUE(zone->isMono());
            const auto& s = zone->settings;
            EXPECT_EQ(s.playMode, toInt(c.playMode));
            EXPECT_EQ(s.start, 0u);
            EXPECT_EQ(s.end, 999u);
            EXPECT_EQ(s.loopStart, c.loopStart);
            EXPECT_EQ(s.loopEnd, c.loopEnd);
            EXPECT_EQ(s.rootKey, c.rootKey);
            // OR-ing the four fields checks that loading left every key and velocity bound at
            // zero.
            EXPECT_EQ(s.keyLow | s.keyHigh | s.velocityLow | s.velocityHigh, 0);
            EXPECT_EQ(s.release, 100.0f);
            EXPECT_NEAR(zone->releaseRate, kRate100ms, kTolerance) << "coefficients are derived at once";
            // A zone loaded from a path does not keep its file open; embedded zones differ.
            EXPECT_FALSE(zone->getSoundFile()->isOpen()) << "the file is closed after loading";
        }
}

TEST_F(ZoneTest, UnreadableSampleLeavesTheZoneEmptyAndSilent)
{
    useBuffers(true, true, 16);
    WavSpec refused = rampWav(100);
    // Format 2 is a compressed WAV format, which loading refuses, like the missing file.
    refused.audioFormat = 2;
    for (const auto& path : {folder.file("missing.wav"), writeSample(refused, "adpcm.wav")})
    {
        MZone zone(&engine, path, nullptr, 0);
        EXPECT_FALSE(zone.isLoaded());
        const MZoneSettings zero{};
        // Failed loading leaves every byte of the settings zero.
        EXPECT_EQ(std::memcmp(&zone.settings, &zero, sizeof(zero)), 0);
        float left = 1.0f;
        float right = 1.0f;
        zone.getFrame(0, left, right);
        EXPECT_EQ(left, 0.0f);
        EXPECT_EQ(right, 0.0f);
        Buffer buffer(true, 16, 2);
        // The fill returns its position unchanged, meaning it read nothing, and leaves the buffer
        // as it was.
        EXPECT_EQ(zone.fillStreamBuffer(5, buffer.view()), 5u);
        EXPECT_EQ(buffer.at(0, 0), kUntouched);
    }
}

TEST_F(ZoneTest, MemoryModeHoldsTheWholeSample)
{
    for (const bool sixteenBit : {true, false})
        for (const int channels : {1, 2})
        {
            SCOPED_TRACE(std::to_string(channels) + (sixteenBit ? " channels, 16-bit" : " channels, float"));
            useBuffers(false, sixteenBit);
            auto spec = rampWav(3000, channels);
            // 24-bit source data must convert into both buffer types.
            spec.bitsPerSample = 24;
            const auto zone = zoneFor(spec);
            ASSERT_TRUE(zone->isLoaded());
            for (const std::uint64_t f : {0u, 1u, 1234u, 2999u})
                expectFrame(*zone, f, f, channels == 1);
            // Frames past the end, up to UINT64_MAX, give the last frame (2999) instead of reading
            // beyond the sample.
            expectFrame(*zone, 3000, 2999, channels == 1);
            expectFrame(*zone, UINT64_MAX, 2999, channels == 1);
        }
}

TEST_F(ZoneTest, StreamingZoneKeepsItsFirstFramesFromTheStartPoint)
{
    useBuffers(true, false, 64);
    const auto zone = zoneFor(rampWav(1000, 2));
    ASSERT_TRUE(zone->isLoaded());
    expectFrame(*zone, 0, 0, false);
    // The preload holds 64 frames, one buffer. Index 64 gives the last held frame, 63.
    expectFrame(*zone, 63, 63, false);
    expectFrame(*zone, 64, 63, false);

    zone->settings.start = 500;
    zone->settings.end = 900;
    // After start moves to 500, clampPoints refills the preload from the new start, so index 0 now
    // gives frame 500.
    zone->clampPoints();
    expectFrame(*zone, 0, 500, false);
    expectFrame(*zone, 63, 563, false);
}

// A stream that ends before a whole buffer without wrapping at the loop keeps only the rest of
// the sample and the two silent frames after it that interpolation reads; one that wraps keeps
// the whole buffer, loop repeats and all.
TEST_F(ZoneTest, StreamingPreloadHoldsNoMoreThanItsStreamNeeds)
{
    struct Case
    {
        const char* what;
        std::uint64_t frames;
        std::uint64_t start;
        bool loops;
        std::uint64_t held;
    };
    // Traces with a 256-frame buffer: 100 frames from 0 hold 100 + 2 = 102; from start 40, 60 + 2
    // = 62; 254 + 2 = 256 exactly. A longer sample or a looped long one is capped at 256. A looped
    // sample that fits is held whole from frame 0, whatever its start.
    const Case cases[] = {
        {"one-shot shorter than a buffer", 100, 0, false, 102},
        {"from a later start point", 100, 40, false, 62},
        {"ends two frames short of a buffer", 254, 0, false, 256},
        {"longer than a buffer", 1000, 0, false, 256},
        {"short loop in a long sample, repeated to a whole buffer", 1000, 0, true, 256},
        // Held from its first frame, and played from memory: a loop need not be repeated.
        {"looped sample shorter than a buffer, held whole", 100, 30, true, 100},
        {"looped sample of a whole buffer, held whole", 256, 0, true, 256},
    };
    for (const bool sixteenBit : {true, false})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.what) + (sixteenBit ? ", 16-bit" : ", float"));
            useBuffers(true, sixteenBit, 256);
            const auto zone = zoneFor(rampWav(c.frames, 2));
            zone->settings.start = c.start;
            if (c.loops)
            {
                zone->settings.playMode = toInt(MPlayMode::loop);
                zone->settings.loopStart = 10;
                zone->settings.loopEnd = 60;
            }
            zone->clampPoints();
            ASSERT_TRUE(zone->isLoaded());
            EXPECT_EQ(zone->framesHeld(), c.held);
            // Only a looped sample no longer than the buffer is held whole.
            EXPECT_EQ(zone->wholeSampleHeld(), c.loops && c.frames <= 256);
            if (zone->wholeSampleHeld())
            {
                // A whole-held sample is indexed from frame 0, so index f is sample frame f even
                // when the start is later.
                for (const std::uint64_t f : {std::uint64_t{0}, c.start, c.frames - 1})
                    expectFrame(*zone, f, f, false);
                continue;
            }
            expectFrame(*zone, 0, c.start, false);
            if (c.loops)
                expectFrame(*zone, 200, 10 + (200 - 60) % 50, false);
            else if (c.held < 256)
            {
                // Held index frames - 1 - start is the sample's last frame; for 100 frames from
                // 40, index 59 gives frame 99.
                expectFrame(*zone, c.frames - 1 - c.start, c.frames - 1, false);
                // Indices held - 2 and held - 1 are the two silent padding frames, and indices
                // past the held count read silence too.
                for (const std::uint64_t past : {c.held - 2, c.held - 1, c.held + 100})
                {
                    float left = 9.0f;
                    float right = 9.0f;
                    zone->getFrame(past, left, right);
                    EXPECT_EQ(left, 0.0f) << "frame " << past;
                    EXPECT_EQ(right, 0.0f) << "frame " << past;
                }
            }
        }
}

TEST_F(ZoneTest, StreamFillWrapsAtTheLoop)
{
    struct Case
    {
        const char* what;
        std::uint64_t position;
        std::uint64_t next;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> runs; // (first sample frame, frames)
    };
    // Loop 1000..1100 with a 250-frame buffer. From 1050: 50 frames to the loop end, then two
    // passes of 100, and the next position is 1000 + 200 % 100 = 1000. From 850: exactly 250
    // frames end at the loop end, and the next position is 1100 without a wrap. From 1500, already
    // past the loop end, the fill starts at 1000 at once.
    const Case cases[] = {
        {"50 frames, two passes, nothing more", 1050, 1000, {{1050, 50}, {1000, 100}, {1000, 100}}},
        {"a pass and a half", 1000, 1050, {{1000, 100}, {1000, 100}, {1000, 50}}},
        {"before the loop", 900, 1050, {{900, 200}, {1000, 50}}},
        {"ends exactly at the loop end", 850, 1100, {{850, 250}}},
        {"past the loop end wraps at once", 1500, 1050, {{1000, 100}, {1000, 100}, {1000, 50}}},
    };
    for (const bool sixteenBit : {true, false})
    {
        useBuffers(true, sixteenBit, 250);
        auto spec = rampWav(2000, 2);
        spec.smpl = true;
        spec.loops = {{1000, 1100}};
        const auto zone = zoneFor(spec);
        ASSERT_TRUE(zone->isLoaded());
        ASSERT_EQ(zone->settings.playMode, toInt(MPlayMode::loop));
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(c.what) + (sixteenBit ? ", 16-bit" : ", float"));
            Buffer buffer(sixteenBit, 250, 2);
            const std::uint64_t next = zone->fillStreamBuffer(c.position, buffer.view());
            EXPECT_EQ(next, c.next);
            std::uint64_t i = 0;
            // The runs are laid end to end and must add up to the 250-frame buffer.
            for (const auto& [first, frames] : c.runs)
                for (std::uint64_t k = 0; k < frames; ++k, ++i)
                    for (int channel = 0; channel < 2; ++channel)
                        ASSERT_EQ(buffer.at(i, channel), rampValue16(first + k, channel))
                            << "buffer frame " << i;
            EXPECT_EQ(i, 250u);
            // The file is closed again after each fill.
            EXPECT_FALSE(zone->getSoundFile()->isOpen());
        }
    }
}

TEST_F(ZoneTest, StreamFillWithoutLoopReadsOnAndStopsAtTheEnd)
{
    useBuffers(true, true, 100);
    const auto zone = zoneFor(rampWav(1000));
    Buffer middle(true, 100, 1);
    // Without a loop the fill reads straight on, and the next position is 10 + 100.
    EXPECT_EQ(zone->fillStreamBuffer(10, middle.view()), 110u);
    EXPECT_EQ(middle.at(99, 0), rampValue16(109, 0));

    Buffer end(true, 100, 1);
    // From 960 only 40 frames remain. The next position is 1000 and buffer frames 40..99 stay
    // untouched.
    EXPECT_EQ(zone->fillStreamBuffer(960, end.view()), 1000u);
    EXPECT_EQ(end.at(39, 0), rampValue16(999, 0));
    EXPECT_EQ(end.at(40, 0), kUntouched) << "a short read leaves the rest as it was";
}

// Loop points that bypass clamping (zero-length, inverted, outside the sample, far past the
// position) must never make a fill write outside its buffer, divide by zero or run away.
TEST_F(ZoneTest, StreamFillStaysInsideItsBufferForAnyLoopPlacement)
{
    constexpr std::uint64_t kFrames = 40;
    constexpr std::uint64_t kBuffer = 16;
    // The points straddle the buffer size (15, 16, 17) and the sample size (39, 40, 41), and
    // include huge values.
    const std::uint64_t points[] = {0, 1, 3, 15, 16, 17, 39, 40, 41, 100, UINT64_MAX / 2, UINT64_MAX};
    for (const bool sixteenBit : {true, false})
        for (const int channels : {1, 2})
        {
            useBuffers(true, sixteenBit, kBuffer);
            const auto zone = zoneFor(rampWav(kFrames, channels));
            ASSERT_TRUE(zone->isLoaded());
            zone->settings.playMode = toInt(MPlayMode::loop);
            for (const std::uint64_t loopStart : points)
                for (const std::uint64_t loopEnd : points)
                    for (const std::uint64_t position : points)
                    {
                        zone->settings.loopStart = loopStart;
                        zone->settings.loopEnd = loopEnd;
                        Buffer buffer(sixteenBit, kBuffer, channels);
                        const std::uint64_t next = zone->fillStreamBuffer(position, buffer.view());
                        // A valid loop is non-empty and lies inside the sample.
                        const bool validLoop = loopStart < loopEnd && loopEnd <= kFrames;
                        // The fill wraps when the buffer would cross the loop end or the position
                        // is already past it.
                        const bool wraps =
                            loopStart < loopEnd && (position >= loopEnd || kBuffer > loopEnd - position);
                        // Other placements are only run, so the heap buffers let the sanitizer
                        // catch stray writes; their contents are not checked.
                        if (!validLoop || position >= kFrames)
                            continue;
                        // A loop inside the sample: frames up to the loop end, then the loop over and over.
                        SCOPED_TRACE(::testing::Message()
                                     << "loop " << loopStart << ".." << loopEnd << " from " << position);
                        const std::uint64_t length = loopEnd - loopStart;
                        // Head is the number of frames read straight before the first wrap. For
                        // loop 3..15 from position 1, 16 > 14 wraps, head is 14, and buffer frames
                        // 14 and 15 are sample frames 3 and 4.
                        const std::uint64_t head = !wraps               ? kBuffer
                                                   : position < loopEnd ? loopEnd - position
                                                                        : 0;
                        for (std::uint64_t i = 0; i < kBuffer; ++i)
                        {
                            const std::uint64_t frame =
                                i < head ? position + i : loopStart + (i - head) % length;
                            ASSERT_EQ(buffer.at(i, 0), rampValue16(frame, 0)) << "buffer frame " << i;
                        }
                        // Continuing the example: the next position is 3 + (16 - 14) % 12 = 5.
                        EXPECT_EQ(next, wraps ? loopStart + (kBuffer - head) % length : position + kBuffer);
                    }
        }
}

TEST_F(ZoneTest, ClampKeepsPointsInsideTheSampleAndTheLoopAfterTheStart)
{
    struct Points
    {
        std::uint64_t start, end, loopStart, loopEnd;
        MPlayMode playMode;
    };
    struct Case
    {
        const char* what;
        std::uint64_t frames;
        Points stored;
        Points clamped;
    };
    // Traces: a start and end past 1000 frames become 998..999, and an end of 0 becomes 1, so
    // start < end. Start 600 after end 500 gives 499..500. An invalid loop in loop mode switches
    // to normal with the loop spanning start..end, while one-shot keeps its mode. A one-frame
    // sample ends at 1.
    const Case cases[] = {
        {"inside stays", 1000, {10, 900, 100, 200, MPlayMode::loop}, {10, 900, 100, 200, MPlayMode::loop}},
        {"end and start past the sample",
         1000,
         {5000, 7000, 0, 0, MPlayMode::normal},
         {998, 999, 998, 999, MPlayMode::normal}},
        {"end 0", 1000, {0, 0, 0, 0, MPlayMode::normal}, {0, 1, 0, 1, MPlayMode::normal}},
        {"start after end",
         1000,
         {600, 500, 0, 400, MPlayMode::loop},
         {499, 500, 499, 500, MPlayMode::normal}},
        {"loop end past end", 1000, {0, 500, 100, 800, MPlayMode::loop}, {0, 500, 100, 500, MPlayMode::loop}},
        {"loop start before start",
         1000,
         {200, 900, 100, 300, MPlayMode::loop},
         {200, 900, 200, 300, MPlayMode::loop}},
        {"zero-length loop", 1000, {0, 900, 300, 300, MPlayMode::loop}, {0, 900, 0, 900, MPlayMode::normal}},
        {"loop before the start",
         1000,
         {50, 100, 10, 20, MPlayMode::loop},
         {50, 100, 50, 100, MPlayMode::normal}},
        {"loop after the end",
         1000,
         {0, 100, 200, 300, MPlayMode::loop},
         {0, 100, 0, 100, MPlayMode::normal}},
        {"one-shot keeps its mode",
         1000,
         {0, 100, 50, 50, MPlayMode::oneShot},
         {0, 100, 0, 100, MPlayMode::oneShot}},
        {"one-frame sample", 1, {3, 3, 3, 3, MPlayMode::loop}, {0, 1, 0, 1, MPlayMode::normal}},
        {"one-frame sample with a loop", 1, {0, 0, 0, 1, MPlayMode::loop}, {0, 1, 0, 1, MPlayMode::loop}},
    };
    useBuffers(false, true);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto zone = zoneFor(rampWav(c.frames));
        auto& s = zone->settings;
        s.start = c.stored.start;
        s.end = c.stored.end;
        s.loopStart = c.stored.loopStart;
        s.loopEnd = c.stored.loopEnd;
        s.playMode = toInt(c.stored.playMode);
        zone->clampPoints();
        EXPECT_EQ(s.start, c.clamped.start);
        EXPECT_EQ(s.end, c.clamped.end);
        EXPECT_EQ(s.loopStart, c.clamped.loopStart);
        EXPECT_EQ(s.loopEnd, c.clamped.loopEnd);
        EXPECT_EQ(s.playMode, toInt(c.clamped.playMode));
    }

    // Every combination of awkward values ends with start <= loopStart < loopEnd <= end.
    const auto zone = zoneFor(rampWav(50));
    const std::uint64_t values[] = {0, 1, 2, 25, 48, 49, 50, 51, UINT64_MAX};
    for (const auto start : values)
        for (const auto end : values)
            for (const auto loopStart : values)
                for (const auto loopEnd : values)
                {
                    auto& s = zone->settings;
                    // Settings are reset for each combination, so no earlier clamp carries over.
                    s = MZoneSettings{};
                    s.playMode = toInt(MPlayMode::loop);
                    s.start = start, s.end = end, s.loopStart = loopStart, s.loopEnd = loopEnd;
                    zone->clampPoints();
                    // For 50 frames the end stays at or below 49.
                    ASSERT_TRUE(s.start < s.end && s.end <= 49) << start << " " << end;
                    ASSERT_TRUE(s.start <= s.loopStart && s.loopStart < s.loopEnd && s.loopEnd <= s.end)
                        << start << " " << end << " " << loopStart << " " << loopEnd;
                }
}

TEST_F(ZoneTest, CoefficientsFollowZoneAndGroupSettings)
{
    struct Case
    {
        const char* what;
        bool withGroup;
        std::function<void(MZoneSettings&, MGroupSettings&)> edit;
        std::function<void(const MZone&)> check;
    };
    // Expected gains use dB to amplitude as 10^(dB/20). -29.9 gives 0.031989, -3 + -3 gives
    // 0.501187, and -40 gives 0.01, while a volume of -30 dB is silent. Zone and group pan add and
    // clamp, and a positive pan lowers the left gain, as in 1 - 0.25 = 0.75. SustainScale 2 shifts
    // sustain up 30 dB (-40 to -10, 0.3162) and 0 shifts it down 30 dB (0 to -30, 0.0316),
    // stopping at 0 dB. Scaled times follow 10 x 2 = 20 ms, 50 x 2 = 100 ms and 0.5 x 2 = 1 ms.
    const Case cases[] = {
        {"group at -30 dB is silent", true, [](auto&, auto& g) { g.volume = -30.0f; },
         [](const MZone& z) { EXPECT_EQ(z.volumeGain, 0.0f); }},
        {"group at -29.9 dB is not", true, [](auto&, auto& g) { g.volume = -29.9f; },
         [](const MZone& z) { EXPECT_NEAR(z.volumeGain, 0.0319890f, kTolerance); }},
        {"zone and group volumes add", true, [](auto& s, auto& g) { s.volume = -3.0f, g.volume = -3.0f; },
         [](const MZone& z) { EXPECT_NEAR(z.volumeGain, 0.5011872f, kTolerance); }},
        {"without a group the zone volume alone counts", false, [](auto& s, auto&) { s.volume = -40.0f; },
         [](const MZone& z) { EXPECT_NEAR(z.volumeGain, 0.01f, kTolerance); }},
        {"pan +0.25", true, [](auto& s, auto&) { s.pan = 0.25f; },
         [](const MZone& z)
         {
             EXPECT_FLOAT_EQ(z.leftGain, 0.75f);
             EXPECT_EQ(z.rightGain, 1.0f);
         }},
        {"pan -1", true, [](auto& s, auto&) { s.pan = -1.0f; },
         [](const MZone& z)
         {
             EXPECT_EQ(z.leftGain, 1.0f);
             EXPECT_EQ(z.rightGain, 0.0f);
         }},
        {"zone 0.8 and group 0.5 clamp to 1", true, [](auto& s, auto& g) { s.pan = 0.8f, g.pan = 0.5f; },
         [](const MZone& z)
         {
             EXPECT_EQ(z.leftGain, 0.0f);
             EXPECT_EQ(z.rightGain, 1.0f);
         }},
        {"group pan ignored without a group", false, [](auto& s, auto& g) { s.pan = -0.5f, g.pan = 1.0f; },
         [](const MZone& z)
         {
             EXPECT_EQ(z.leftGain, 1.0f);
             EXPECT_FLOAT_EQ(z.rightGain, 0.5f);
         }},
        {"sustain -6 dB without decay gets 1 ms", true, [](auto& s, auto&) { s.sustain = -6.0f; },
         [](const MZone& z)
         {
             EXPECT_NEAR(z.decayRate, kRate1ms, kTolerance);
             EXPECT_NEAR(z.sustainGain, 0.5011872f, kTolerance);
         }},
        {"sustain 0 dB without decay has no decay", true, [](auto&, auto&) {},
         [](const MZone& z)
         {
             EXPECT_EQ(z.decayRate, 0.0f);
             EXPECT_EQ(z.sustainGain, 1.0f);
         }},
        {"release 0 on a normal zone gets 1 ms", true, [](auto& s, auto&) { s.release = 0.0f; },
         [](const MZone& z) { EXPECT_NEAR(z.releaseRate, kRate1ms, kTolerance); }},
        {"release 0 on a one-shot zone stays 0", true,
         [](auto& s, auto&) { s.release = 0.0f, s.playMode = toInt(MPlayMode::oneShot); },
         [](const MZone& z) { EXPECT_EQ(z.releaseRate, 0.0f); }},
        {"sustainScale 2 adds 30 dB", true,
         [](auto& s, auto& g) { s.sustain = -40.0f, g.sustainScale = 2.0f; },
         [](const MZone& z) { EXPECT_NEAR(z.sustainGain, 0.3162278f, kTolerance); }},
        {"sustainScale 2 stops at 0 dB", true,
         [](auto& s, auto& g) { s.sustain = -20.0f, g.sustainScale = 2.0f; },
         [](const MZone& z)
         {
             EXPECT_EQ(z.sustainGain, 1.0f);
             EXPECT_EQ(z.decayRate, 0.0f);
         }},
        {"sustainScale 0 takes 30 dB", true, [](auto&, auto& g) { g.sustainScale = 0.0f; },
         [](const MZone& z)
         {
             EXPECT_NEAR(z.sustainGain, 0.0316228f, kTolerance);
             EXPECT_NEAR(z.decayRate, kRate1ms, kTolerance);
         }},
        {"sustainScale ignored without a group", false, [](auto&, auto& g) { g.sustainScale = 0.0f; },
         [](const MZone& z) { EXPECT_EQ(z.sustainGain, 1.0f); }},
        {"no attack is instant", true, [](auto&, auto&) {},
         [](const MZone& z) { EXPECT_EQ(z.attackRate, 1.0f); }},
        {"attack and release times are scaled", true,
         [](auto& s, auto& g)
         { s.attack = 10.0f, g.attackScale = 2.0f, s.release = 50.0f, g.releaseScale = 2.0f; },
         [](const MZone& z)
         {
             EXPECT_NEAR(z.attackRate, kRate20ms, kTolerance);
             EXPECT_NEAR(z.releaseRate, kRate100ms, kTolerance);
         }},
        {"decay time is scaled", true,
         [](auto& s, auto& g) { s.decay = 0.5f, g.decayScale = 2.0f, s.sustain = -1.0f; },
         [](const MZone& z) { EXPECT_NEAR(z.decayRate, kRate1ms, kTolerance); }},
    };
    // The sample is missing, so this checks that update derives coefficients even for a zone that
    // is not loaded.
    MZone zone(&engine, folder.file("none.wav"), nullptr, 0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        MGroup group;
        zone.settings = MZoneSettings{};
        // Release 100 matches what loading sets, so cases that do not touch it keep the default.
        zone.settings.release = 100.0f;
        c.edit(zone.settings, group.settings);
        zone.setGroup(c.withGroup ? &group : nullptr);
        zone.update();
        c.check(zone);
    }
    // The zone outlives every case's local group, so it is detached before it is destroyed.
    zone.setGroup(nullptr);
}

TEST_F(ZoneTest, EmbeddedSamplePlaysOnlyInItsStoredType)
{
    // Two embedded samples share one file, a float one followed by a 16-bit one at offset
    // int16Position.
    auto bytes = embeddedSampleBytes(rampSampleFloat(2, 500));
    const auto int16Position = bytes.size();
    const auto int16Sample = embeddedSampleBytes(rampSample16(2, 500));
    bytes.insert(bytes.end(), int16Sample.begin(), int16Sample.end());
    const auto path = folder.file("bundle.zuq");
    ASSERT_TRUE(writeFile(path, bytes));
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);

    for (const bool streaming : {false, true})
    {
        SCOPED_TRACE(streaming ? "streaming" : "memory");
        useBuffers(streaming, true, 100);
        // An empty path with a file and offset reads the embedded sample at that offset.
        MZone floatZone(&engine, "", file, 0);
        EXPECT_TRUE(floatZone.isLoaded());
        float left = 1.0f;
        float right = 1.0f;
        floatZone.getFrame(10, left, right);
        // With 16-bit buffers set, the float sample loads but plays silence.
        EXPECT_EQ(left, 0.0f) << "a float sample in a 16-bit instrument is silent";
        EXPECT_EQ(right, 0.0f);

        MZone shortZone(&engine, "", file, int16Position);
        ASSERT_TRUE(shortZone.isLoaded());
        expectFrame(shortZone, 10, 10, false);
        expectFrame(shortZone, 99, 99, false);
        // Unlike a path zone, the zone keeps the shared file readable.
        EXPECT_TRUE(shortZone.getSoundFile()->isOpen()) << "embedded samples stay readable";
    }
    // Closed only after the zones of each pass have been destroyed at the end of their scope.
    std::fclose(file);
}

TEST_F(ZoneTest, SampleThatCannotBeReopenedReadsNothing)
{
    useBuffers(true, true, 32);
    const auto path = writeSample(rampWav(200));
    MZone zone(&engine, path, nullptr, 0);
    ASSERT_TRUE(zone.isLoaded());

    std::filesystem::remove(path);
    Buffer gone(true, 32, 1);
    // With the file gone the fill reads nothing, returns its position and leaves the buffer
    // untouched.
    EXPECT_EQ(zone.fillStreamBuffer(40, gone.view()), 40u);
    EXPECT_EQ(gone.at(0, 0), kUntouched);
    // Clamping cannot refill from a missing file, and the preload taken at load time keeps
    // playing.
    zone.clampPoints();
    expectFrame(zone, 5, 5, true); // the preload stays

    // A mono sample replaced by a stereo one would overrun buffers made for one channel.
    writeSample(rampWav(200, 2));
    Buffer replaced(true, 32, 1);
    // The stereo file now under the same path is not read into buffers sized for the zone's one
    // channel.
    zone.fillStreamBuffer(40, replaced.view());
    EXPECT_EQ(replaced.at(0, 0), kUntouched);
    EXPECT_EQ(replaced.at(31, 0), kUntouched);
}
