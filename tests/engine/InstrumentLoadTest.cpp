// Instruments whose zones load: points, shared embedded samples, located and resolved WAV
// samples, cancelled loads and the buffers the stored engine fields ask for.
#include "engine/MGroup.h"
#include "engine/MInstrument.h"
#include "engine/MRecordEnums.h"
#include "engine/MSoundFile.h"
#include "engine/MZone.h"
#include "support/FakeDelegate.h"
#include "support/TempFolder.h"
#include "support/WavWriter.h"
#include "support/ZuqWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace testsupport;

namespace
{
// Largest 64-bit frame index, used both as a stored point far past any sample and as a read
// position past every sample; in the buffer cases it also marks that such a read is expected to
// give 0.
constexpr std::uint64_t kFar = std::numeric_limits<std::uint64_t>::max();
// Play modes as the stored 32-bit record values, so case tables compare directly with
// zone.settings.playMode.
constexpr std::int32_t kLoop = toInt(MPlayMode::loop);
constexpr std::int32_t kNormal = toInt(MPlayMode::normal);
// The smallest stream buffer the sanitiser lets through: larger than the small fixtures.
constexpr std::int32_t kSmallStreamBuffer = 256;

// Reads one frame through getFrame and keeps only the left channel, which is the only channel
// these checks inspect.
float leftAt(const MZone& zone, std::uint64_t frame)
{
    float left = 0.0f;
    float right = 0.0f;
    zone.getFrame(frame, left, right);
    return left;
}

// Left values of frames 0 to frames - 1 in order, so a whole run can be compared with one
// EXPECT_EQ; zero frames gives an empty vector.
std::vector<float> leftFrames(const MZone& zone, std::uint64_t frames)
{
    std::vector<float> values;
    for (std::uint64_t f = 0; f < frames; ++f)
        values.push_back(leftAt(zone, f));
    return values;
}

// Starts from zoneSettingsFor(1) and overwrites only the five playback points, so the same helper
// builds both a case's stored input and its expected clamped result and the two differ only in
// those fields.
MZoneSettings pointsRecord(std::uint64_t start, std::uint64_t end, std::uint64_t loopStart,
                           std::uint64_t loopEnd, std::int32_t playMode)
{
    MZoneSettings z = zoneSettingsFor(1);
    z.start = start;
    z.end = end;
    z.loopStart = loopStart;
    z.loopEnd = loopEnd;
    z.playMode = playMode;
    return z;
}

// Stored engine fields shared by most tests: 16-bit buffers, a kSmallStreamBuffer stream buffer
// and streaming on unless asked otherwise; groups are left empty for the caller to fill.
ZuqInstrument streamingInstrument(bool embedded, bool streaming = true)
{
    ZuqInstrument in;
    in.embedded = embedded;
    in.settings.streaming = streaming ? 1 : 0;
    in.settings.streamBufferFrames = kSmallStreamBuffer;
    in.settings.use16BitBuffers = 1;
    return in;
}

// Uses at() so a wrong zone index throws instead of reading past the vector; callers assert the
// group and zone counts first.
const MZone& zoneAt(const MInstrument& engine, int group, std::size_t zone)
{
    return *engine.getGroup(group)->zones.at(zone);
}

class InstrumentLoad : public ::testing::Test
{
protected:
    // A failed write is only a non-fatal failure and the path is still returned, so the load that
    // follows is what stops the test.
    std::string write(const ZuqInstrument& instrument, const std::string& name = "test.zuq") const
    {
        const std::string path = folder.file(name);
        EXPECT_TRUE(writeZuq(path, instrument));
        return path;
    }

    std::string writeWavFile(const std::string& name, const WavSpec& spec) const
    {
        const std::string path = folder.file(name);
        EXPECT_TRUE(writeWav(path, spec));
        return path;
    }

    TempFolder folder;
};
} // namespace

// Each case pairs stored points with a sample length and the points the zone must end up with, for
// both embedded and WAV samples.
TEST_F(InstrumentLoad, StoredPointsAreSanitisedThenClampedToTheSample)
{
    struct Case
    {
        const char* what;
        std::uint64_t frames;
        MZoneSettings stored;
        MZoneSettings clamped;
    };
    // Worked rules: end 500 on a 100-frame sample becomes 99, its last frame; a start past the end
    // is pulled to one frame below the end (60 after 40 gives 39..40) and the mode drops to
    // normal; a loop before the start becomes the play range with normal mode; the 64-bit extremes
    // must clamp like a start past the sample instead of wrapping.
    const Case cases[] = {
        {"inside", 100, pointsRecord(10, 90, 20, 80, kLoop), pointsRecord(10, 90, 20, 80, kLoop)},
        {"end and loop end past the sample", 100, pointsRecord(10, 500, 20, 400, kLoop),
         pointsRecord(10, 99, 20, 99, kLoop)},
        {"start past the sample", 100, pointsRecord(500, 600, 0, 0, kNormal),
         pointsRecord(98, 99, 98, 99, kNormal)},
        {"loop before the start", 100, pointsRecord(50, 90, 10, 30, kLoop),
         pointsRecord(50, 90, 50, 90, kNormal)},
        {"start after the end", 100, pointsRecord(60, 40, 60, 70, kLoop),
         pointsRecord(39, 40, 39, 40, kNormal)},
        {"all zero", 100, pointsRecord(0, 0, 0, 0, kNormal), pointsRecord(0, 1, 0, 1, kNormal)},
        {"loop end past the sample", 100, pointsRecord(0, 99, 60, 5000, kLoop),
         pointsRecord(0, 99, 60, 99, kLoop)},
        {"64-bit extremes", 100, pointsRecord(kFar, kFar, kFar, kFar, kLoop),
         pointsRecord(98, 99, 98, 99, kNormal)},
        {"one-frame sample", 1, pointsRecord(0, 0, 0, 0, kNormal), pointsRecord(0, 1, 0, 1, kNormal)},
        {"loop end past a sample longer than a buffer", 1000, pointsRecord(900, 5000, 950, 5000, kLoop),
         pointsRecord(900, 999, 950, 999, kLoop)},
    };
    // The name s<frames>.wav ties each case to a file of its own length; the WAV pass opens these
    // files, the embedded pass stores the same names with its own data.
    writeWavFile("s100.wav", rampWav(100));
    writeWavFile("s1.wav", rampWav(1));
    writeWavFile("s1000.wav", rampWav(1000));

    for (const bool embedded : {false, true})
    {
        // One zone per case, all in one group, so each zone is also read after the others.
        auto in = streamingInstrument(embedded);
        ZuqGroup group;
        std::set<std::string> stored; // embedded samples are stored at the first zone of their name
        for (const auto& c : cases)
        {
            const std::string name = "s" + std::to_string(c.frames) + ".wav";
            // insert().second is true only for the first zone with a name, so only that zone
            // carries the embedded data and later zones with the name must share it.
            const bool first = stored.insert(name).second;
            group.zones.push_back(
                {name, first ? std::optional(rampSample16(1, c.frames)) : std::nullopt, c.stored});
        }
        in.groups = {group};

        MInstrument engine;
        ASSERT_TRUE(engine.load(write(in)));
        // No zone may be dropped, however odd its stored points.
        ASSERT_EQ(engine.getGroup(0)->zones.size(), std::size(cases));
        for (std::size_t i = 0; i < std::size(cases); ++i)
        {
            const auto& c = cases[i];
            SCOPED_TRACE(std::string(c.what) + (embedded ? ", embedded" : ", WAV"));
            const MZone& zone = zoneAt(engine, 0, i);
            const auto& s = zone.settings;
            EXPECT_EQ(s.start, c.clamped.start);
            EXPECT_EQ(s.end, c.clamped.end);
            EXPECT_EQ(s.loopStart, c.clamped.loopStart);
            EXPECT_EQ(s.loopEnd, c.clamped.loopEnd);
            EXPECT_EQ(s.playMode, c.clamped.playMode);
            // The preload begins at the clamped start and wraps at the clamped loop; a looped
            // sample no longer than a stream buffer is held whole instead.
            if (zone.wholeSampleHeld())
            {
                // Only looped zones are held whole, and then every frame of the sample is kept.
                EXPECT_EQ(s.playMode, kLoop);
                EXPECT_EQ(zone.framesHeld(), c.frames);
                EXPECT_EQ(leftAt(zone, s.start), rampLevel(s.start, 0));
                EXPECT_EQ(leftAt(zone, s.loopEnd), rampLevel(s.loopEnd, 0));
                continue;
            }
            // Preload frame 0 must be the sample at the clamped start.
            EXPECT_EQ(leftAt(zone, 0), rampLevel(s.start, 0));
            if (s.playMode == kLoop)
            {
                // Example: 1000 frames, start 900, loop 950..999; preload frame 999 - 900 = 99
                // must read sample frame 950, the loop start.
                EXPECT_EQ(leftAt(zone, s.loopEnd - s.start), rampLevel(s.loopStart, 0));
            }
        }
    }
}

TEST_F(InstrumentLoad, ZonesNamingTheSameEmbeddedSampleReadItsFrames)
{
    constexpr std::uint64_t kFrames = 12;
    constexpr std::uint64_t kSharedStart = 3;
    // kFrames 16-bit values base + step * f; the three distinct ramps let each zone's frames show
    // which sample they came from.
    const auto values = [](int base, int step)
    {
        std::vector<std::int16_t> v;
        for (std::uint64_t f = 0; f < kFrames; ++f)
            v.push_back(static_cast<std::int16_t>(base + step * static_cast<int>(f)));
        return v;
    };
    // Expected float level of each 16-bit value, compared exactly.
    const auto asFloat = [](const std::vector<std::int16_t>& v)
    {
        std::vector<float> out;
        for (const auto x : v)
            out.push_back(static_cast<float>(x) / 32768.0f);
        return out;
    };
    const auto a = values(1000, 10);
    const auto b = values(-500, -3);
    const auto c = values(7, 7);

    // All four pairs of buffer type and streaming; the expected values are the same in each.
    for (const bool sixteenBit : {true, false})
        for (const bool streaming : {true, false})
        {
            SCOPED_TRACE(std::string(sixteenBit ? "16-bit" : "float") +
                         (streaming ? ", streaming" : ", whole"));
            // The same values stored as 16-bit or as float, so the expectations need not change
            // with the buffer type.
            const auto sample = [&](const std::vector<std::int16_t>& v)
            { return sixteenBit ? sample16(1, v) : sampleFloat(1, asFloat(v)); };
            auto in = streamingInstrument(true, streaming);
            in.settings.use16BitBuffers = sixteenBit ? 1 : 0;
            const MZoneSettings whole = zoneSettingsFor(kFrames);
            MZoneSettings later = whole;
            later.start = kSharedStart;
            ZuqGroup first;
            // Zone 1 names a.wav with no data and must read a; zones 2 and 3 both have empty names
            // yet must each read their own data.
            first.zones = {{"a.wav", sample(a), whole},
                           {"a.wav", std::nullopt, whole},
                           {"", sample(b), whole},
                           {"", sample(c), whole}};
            ZuqGroup second;
            // A zone in another group naming the same embedded sample, starting at frame 3.
            second.zones = {{"a.wav", std::nullopt, later}};
            in.groups = {first, second};

            MInstrument engine;
            ASSERT_TRUE(engine.load(write(in)));
            ASSERT_EQ(engine.getGroup(0)->zones.size(), 4u);
            ASSERT_EQ(engine.getGroup(1)->zones.size(), 1u);
            const auto expectedA = asFloat(a);
            EXPECT_EQ(leftFrames(zoneAt(engine, 0, 0), kFrames), expectedA);
            EXPECT_EQ(leftFrames(zoneAt(engine, 0, 1), kFrames), expectedA);
            EXPECT_EQ(leftFrames(zoneAt(engine, 0, 2), kFrames), asFloat(b));
            EXPECT_EQ(leftFrames(zoneAt(engine, 0, 3), kFrames), asFloat(c));
            // The shared sample, read from the later zone's own start when it streams.
            const MZone& shared = zoneAt(engine, 1, 0);
            // Streaming reads relative to start 3, so frame 0 is a[3]; held whole it is a[0].
            EXPECT_EQ(leftAt(shared, 0), expectedA[streaming ? kSharedStart : 0]);
            // Frame 8: streaming gives a[11], the last frame; whole gives a[8].
            EXPECT_EQ(leftAt(shared, kFrames - 1 - kSharedStart),
                      expectedA[streaming ? kFrames - 1 : kFrames - 1 - kSharedStart]);
        }
}

TEST_F(InstrumentLoad, AZoneFoundThroughTheDelegateIsClampedAndPreloadedLikeAnyOther)
{
    // Longer than a stream buffer, so that a streaming zone preloads it from its start point.
    const std::string found = writeWavFile("elsewhere/found.wav", rampWav(300));
    WavSpec presentSpec = rampWav(40);
    presentSpec.channels = 2;
    writeWavFile("present.wav", presentSpec);

    for (const bool embedded : {false, true})
        for (const bool streaming : {true, false})
        {
            SCOPED_TRACE(std::string(embedded ? "embedded" : "WAV") +
                         (streaming ? ", streaming" : ", whole"));
            auto in = streamingInstrument(embedded, streaming);
            ZuqSample unreadable = rampSample16(1, 50);
            unreadable.sampleType = 3; // no such sample type: the embedded sample does not open
            // Points past the 300-frame file that will be found: end 500 and loop end 400 must
            // both clamp to 299.
            MZoneSettings record = pointsRecord(100, 500, 200, 400, kLoop);
            // Out-of-range key and a NaN release, expected back as 127 and 100.0f.
            record.keyHigh = 500;
            record.release = std::numeric_limits<float>::quiet_NaN();
            ZuqGroup group;
            group.zones = {{"missing.wav", unreadable, record},
                           {"present.wav", rampSample16(2, 40), zoneSettingsFor(40)}};
            in.groups = {group};

            MInstrument engine;
            FakeDelegate delegate;
            // The fake delegate answers every locate request with this path.
            delegate.locateAnswer = found;
            engine.setDelegate(&delegate);
            ASSERT_TRUE(engine.load(write(in)));

            // Exactly one request, for the unopenable zone's name beside the instrument;
            // present.wav opens without asking.
            EXPECT_EQ(delegate.locateRequests, std::vector<std::string>{folder.path() + "/missing.wav"});
            ASSERT_EQ(engine.getGroup(0)->zones.size(), 2u);
            const MZone& located = zoneAt(engine, 0, 0);
            EXPECT_EQ(located.getSoundFile()->getPath(), found);
            EXPECT_EQ(located.settings.start, 100u);
            EXPECT_EQ(located.settings.end, 299u);
            EXPECT_EQ(located.settings.loopStart, 200u);
            EXPECT_EQ(located.settings.loopEnd, 299u);
            EXPECT_EQ(located.settings.playMode, kLoop);
            EXPECT_EQ(located.settings.keyHigh, 127); // the record passed the sanitiser
            EXPECT_EQ(located.settings.release, 100.0f);
            EXPECT_EQ(located.getGroup(), engine.getGroup(0));
            // Streaming reads from start 100; whole, from absolute frame 0.
            EXPECT_EQ(leftAt(located, 0), rampLevel(streaming ? 100 : 0, 0));
            if (streaming)
                EXPECT_EQ(leftAt(located, 199), rampLevel(200, 0)); // wrapped at the clamped loop
            else
                EXPECT_EQ(leftAt(located, 299), rampLevel(299, 0));

            // The zone after it reads its own sample from where the file continues.
            const MZone& next = zoneAt(engine, 0, 1);
            // present.wav has two channels, so the zone must not be mono.
            EXPECT_FALSE(next.isMono());
            for (std::uint64_t f = 0; f < 40; ++f)
                ASSERT_EQ(leftAt(next, f), rampLevel(f, 0)) << f;
        }
}

TEST_F(InstrumentLoad, WavSamplesAreFoundBesideTheInstrumentWithEitherSeparator)
{
    struct Case
    {
        const char* name;
        const char* file; // below the temporary folder
    };
    const Case cases[] = {
        {"a.wav", "Lib/Sub/a.wav"},
        {"Samples/b.wav", "Lib/Sub/Samples/b.wav"},
        {"Samples\\c.wav", "Lib/Sub/Samples/c.wav"},
        {"..\\d.wav", "Lib/d.wav"},
        {"../e.wav", "Lib/e.wav"},
        {"..\\..\\Other\\Deep\\f.wav", "Other/Deep/f.wav"},
    };
    ZuqInstrument in;
    ZuqGroup group;
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        // Each file gets its own length 10 + i, so getNumFrames shows which file was opened.
        writeWavFile(cases[i].file, rampWav(10 + i));
        group.zones.push_back({cases[i].name, std::nullopt, zoneSettingsFor(10 + i)});
    }
    in.groups = {group};

    MInstrument engine;
    FakeDelegate delegate;
    engine.setDelegate(&delegate);
    ASSERT_TRUE(engine.load(write(in, "Lib/Sub/Piano.zuq")));
    // Every name resolves directly, so the delegate is never asked.
    EXPECT_TRUE(delegate.locateRequests.empty());
    ASSERT_EQ(engine.getGroup(0)->zones.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        const MSoundFile& sound = *zoneAt(engine, 0, i).getSoundFile();
        // equivalent compares file identity, so the stored path may keep ".." or either separator.
        EXPECT_TRUE(std::filesystem::equivalent(sound.getPath(), folder.path() + "/" + cases[i].file))
            << cases[i].name << ": " << sound.getPath();
        EXPECT_EQ(sound.getNumFrames(), 10 + i) << cases[i].name;
    }
}

TEST_F(InstrumentLoad, ANameClimbingOutOfALinkedFolderClimbsFromWhereTheLinkPoints)
{
    // The instrument is reached through Links/Lib, a link to Real/Lib. The system's own reading
    // of "..\" climbs to Real and is tried first; the text reading climbs to Links and is tried
    // when the first finds nothing.
    struct Case
    {
        const char* name;
        std::vector<const char*> files; // below the temporary folder
        const char* found;
    };
    const Case cases[] = {
        {"..\\a.wav", {"Real/a.wav"}, "Real/a.wav"},
        {"..\\b.wav", {"Links/b.wav"}, "Links/b.wav"},
        {"..\\c.wav", {"Real/c.wav", "Links/c.wav"}, "Real/c.wav"},
        {"../Other/d.wav", {"Real/Other/d.wav"}, "Real/Other/d.wav"},
    };
    // An instrument is written here so Real/Lib exists before the link to it is made.
    write(ZuqInstrument(), "Real/Lib/unused.zuq");
    std::filesystem::create_directories(folder.path() + "/Links");
    std::filesystem::create_directory_symlink(folder.path() + "/Real/Lib", folder.path() + "/Links/Lib");
    ZuqInstrument in;
    ZuqGroup group;
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        // Case c exists under both parents; the expected Real copy shows which reading wins.
        for (const char* file : cases[i].files)
            writeWavFile(file, rampWav(10 + i));
        group.zones.push_back({cases[i].name, std::nullopt, zoneSettingsFor(10 + i)});
    }
    in.groups = {group};
    // Written in the real folder but loaded through the link below.
    write(in, "Real/Lib/Piano.zuq");

    MInstrument engine;
    FakeDelegate delegate;
    engine.setDelegate(&delegate);
    ASSERT_TRUE(engine.load(folder.path() + "/Links/Lib/Piano.zuq"));
    EXPECT_TRUE(delegate.locateRequests.empty());
    ASSERT_EQ(engine.getGroup(0)->zones.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        const std::string path = zoneAt(engine, 0, i).getSoundFile()->getPath();
        EXPECT_TRUE(std::filesystem::equivalent(path, folder.path() + "/" + cases[i].found))
            << cases[i].name << ": " << path;
    }
}

TEST_F(InstrumentLoad, ACancelledLoadKeepsTheZonesReadSoFarReadable)
{
    constexpr std::uint64_t kFrames = 30;
    writeWavFile("a.wav", rampWav(kFrames));
    for (const bool embedded : {false, true})
    {
        SCOPED_TRACE(embedded ? "embedded" : "WAV");
        auto in = streamingInstrument(embedded);
        ZuqGroup group;
        group.zones = {{"a.wav", rampSample16(1, kFrames), zoneSettingsFor(kFrames)},
                       {"", rampSample16(1, kFrames), zoneSettingsFor(kFrames)}};
        // In the WAV pass both zones name a.wav; in the embedded pass the second zone has its own
        // data under an empty name.
        if (!embedded)
            group.zones[1].sampleName = "a.wav";
        // Two identical groups give four zones in load order.
        in.groups = {group, group};

        MInstrument engine;
        FakeDelegate delegate;
        delegate.cancelAtCall = 3; // the second zone of the second group
        engine.setDelegate(&delegate);
        // The load must report failure, yet keep both groups, the first whole and the second with
        // only the zone read before the cancel.
        EXPECT_FALSE(engine.load(write(in)));
        ASSERT_EQ(engine.getNumGroups(), 2);
        EXPECT_EQ(engine.getGroup(0)->zones.size(), 2u);
        ASSERT_EQ(engine.getGroup(1)->zones.size(), 1u);

        // A refill after the load still reads the samples (the embedded file stays open).
        MZone& zone = *engine.getGroup(1)->zones[0];
        // Room for 256 frames, more than the 30-frame sample.
        std::vector<std::int16_t> buffer(kSmallStreamBuffer, 0);
        // A refill from frame 5 into the left buffer alone must report kFrames, and buffer index f
        // must hold sample frame f + 5.
        EXPECT_EQ(zone.fillStreamBuffer(5, {buffer.data(), nullptr}), kFrames);
        for (std::uint64_t f = 0; f + 5 < kFrames; ++f)
            ASSERT_EQ(buffer[f], rampValue16(f + 5, 0)) << f;
    }
}

TEST_F(InstrumentLoad, TheStoredEngineFieldsDecideTheZoneBuffers)
{
    // 24-bit frames f * 256 + 128: 16-bit buffers hold f exactly, float buffers keep the
    // extra half step (2^-16), so a fetched frame tells both its index and the buffer type.
    constexpr std::uint64_t kFrames = 1000;
    WavSpec spec;
    spec.frames = kFrames;
    spec.bitsPerSample = 24;
    // Example: frame 2 is 640; 640 / 2^23 is 2 / 32768 plus 2^-16, and 16-bit buffers drop the
    // 2^-16.
    spec.generator = [](std::uint64_t frame, int) { return static_cast<std::int32_t>(frame * 256 + 128); };
    writeWavFile("s.wav", spec);
    // Expected level of a frame in the given buffer type.
    const auto frameValue = [](std::uint64_t frame, bool sixteenBit)
    { return static_cast<float>(frame) / 32768.0f + (sixteenBit ? 0.0f : 1.0f / 65536.0f); };

    struct Case
    {
        std::int32_t streaming;
        std::int32_t use16Bit;
        std::int32_t streamBufferFrames;
        std::int32_t polyphony;
        std::int32_t activeFrames;
        std::int32_t activePolyphony;
        std::uint64_t lastFrameHeld; // kFar: past the sample, zero-filled
    };
    // The first four rows pass through unchanged; in the rows with buffer frames 0, 10 or 200000,
    // active buffer frames 44100 and polyphony 32 are expected whatever polyphony was stored.
    const Case cases[] = {
        {1, 1, 300, 8, 300, 8, 299},
        {1, 0, 300, 64, 300, 64, 299},
        {0, 1, 300, 256, 300, 256, kFrames - 1},
        {0, 0, 300, 1, 300, 1, kFrames - 1},
        {1, 1, 0, 0, 44100, 32, kFar},
        {1, 0, 10, 300, 44100, 32, kFar},
        {1, 1, 200000, -4, 44100, 32, kFar},
        {7, 5, 500, 2, 500, 2, 499}, // any nonzero flag means on
    };
    // Each load must replace the previous case's fields and zones.
    MInstrument engine; // every case reloads the same engine
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message()
                     << "streaming " << c.streaming << ", 16-bit " << c.use16Bit << ", frames "
                     << c.streamBufferFrames << ", polyphony " << c.polyphony);
        ZuqInstrument in;
        in.settings.streaming = c.streaming;
        in.settings.use16BitBuffers = c.use16Bit;
        in.settings.streamBufferFrames = c.streamBufferFrames;
        in.settings.polyphony = c.polyphony;
        ZuqGroup group;
        group.zones = {{"s.wav", std::nullopt, zoneSettingsFor(kFrames)}};
        in.groups = {group};
        ASSERT_TRUE(engine.load(write(in)));

        EXPECT_EQ(engine.settings.activeStreaming, c.streaming);
        EXPECT_EQ(engine.settings.active16BitBuffers, c.use16Bit);
        EXPECT_EQ(engine.settings.activeStreamBufferFrames, c.activeFrames);
        EXPECT_EQ(engine.settings.activePolyphony, c.activePolyphony);
        const MZone& zone = zoneAt(engine, 0, 0);
        const bool sixteenBit = c.use16Bit != 0;
        EXPECT_EQ(leftAt(zone, 0), frameValue(0, sixteenBit));
        // Frame 299 is inside every case's held frames.
        EXPECT_EQ(leftAt(zone, 299), frameValue(299, sixteenBit));
        // Past the sample: a streaming 300- or 500-frame buffer repeats its last frame, a whole
        // sample repeats frame 999, and a 44100-frame buffer, longer than the sample, reads 0.
        EXPECT_EQ(leftAt(zone, kFar),
                  c.lastFrameHeld == kFar ? 0.0f : frameValue(c.lastFrameHeld, sixteenBit));
    }
}
