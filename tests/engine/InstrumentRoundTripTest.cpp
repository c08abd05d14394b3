// An instrument written to a file, loaded and played through MIDI: each note and velocity
// sounds the zone the file maps it to, and a key switch changes the group that plays. Played
// from memory and streamed, with WAV samples beside the file and with embedded ones.
#include "engine/MEngineThread.h"
#include "engine/MInstrument.h"
#include "engine/MRecordEnums.h"
#include "support/TempFolder.h"
#include "support/WavWriter.h"
#include "support/ZuqWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using namespace testsupport;

namespace
{
constexpr std::uint64_t kSampleFrames = 3000;
constexpr std::int32_t kStreamBufferFrames = 256; // the halves take over long before a note ends
constexpr int kBlockFrames = 64;
constexpr int kNoteFrames = 1000;
constexpr int kReleaseFrames = 256; // a release of 1 ms is over well before
constexpr std::uint8_t kSwitchToKeys = 24;
constexpr std::uint8_t kSwitchToBass = 25;
constexpr std::uint8_t kRampRoot = 72;

constexpr std::int16_t kSoftValue = 8192;   // 0.25
constexpr std::int16_t kLoudValue = 16384;  // 0.5
constexpr std::int16_t kBassValue = -12288; // -0.375

float asFloat(std::int16_t value)
{
    return static_cast<float>(value) / 32768.0f;
}

struct SampleFile
{
    std::string name;
    std::function<std::int16_t(std::uint64_t frame)> value;
};

MZoneSettings zoneOn(int keyLow, int keyHigh, int velocityLow, int velocityHigh, int rootKey)
{
    MZoneSettings z = zoneSettingsFor(kSampleFrames);
    z.keyLow = keyLow;
    z.keyHigh = keyHigh;
    z.velocityLow = velocityLow;
    z.velocityHigh = velocityHigh;
    z.rootKey = rootKey;
    z.release = 0.0f; // becomes the shortest release
    z.ignoreVelocity = 1;
    return z;
}

MGroupSettings keySwitchGroup(std::uint8_t switchNote, bool active)
{
    MGroupSettings g = defaultGroupSettings();
    g.trigger = toInt(MGroupTrigger::note);
    g.triggerNote = switchNote;
    g.active = active ? 1 : 0;
    return g;
}

struct Layout
{
    bool streaming;
    bool embedded;
};

class InstrumentRoundTrip : public ::testing::TestWithParam<Layout>
{
protected:
    // Group "Keys" (active, key switch 24): a soft and a loud constant layer on 60..71 and a
    // ramp on 72..83 with root key 72. Group "Bass" (key switch 25): a constant on 60..83.
    std::string writeInstrument()
    {
        const SampleFile soft{"soft.wav", [](std::uint64_t) { return kSoftValue; }};
        const SampleFile loud{"loud.wav", [](std::uint64_t) { return kLoudValue; }};
        const SampleFile ramp{"ramp.wav", [](std::uint64_t frame) { return rampValue16(frame, 0); }};
        const SampleFile bass{"bass.wav", [](std::uint64_t) { return kBassValue; }};

        ZuqInstrument in;
        in.embedded = GetParam().embedded;
        in.settings.streaming = GetParam().streaming ? 1 : 0;
        in.settings.streamBufferFrames = kStreamBufferFrames;
        in.settings.interpolation = toInt(MInterpolation::mid); // exact on a ramp
        ZuqGroup keys{"Keys",
                      keySwitchGroup(kSwitchToKeys, true),
                      {zoneFor(soft, zoneOn(60, 71, 1, 63, 60)), zoneFor(loud, zoneOn(60, 71, 64, 127, 60)),
                       zoneFor(ramp, zoneOn(72, 83, 0, 127, kRampRoot))}};
        ZuqGroup bassGroup{
            "Bass", keySwitchGroup(kSwitchToBass, false), {zoneFor(bass, zoneOn(60, 83, 0, 127, 60))}};
        in.groups = {keys, bassGroup};
        const std::string path = folder.file("Round Trip.zuq");
        EXPECT_TRUE(writeZuq(path, in));
        return path;
    }

    ZuqZone zoneFor(const SampleFile& sample, const MZoneSettings& settings)
    {
        std::vector<std::int16_t> values;
        for (std::uint64_t f = 0; f < kSampleFrames; ++f)
            values.push_back(sample.value(f));
        if (GetParam().embedded)
            return {sample.name, sample16(1, values), settings};
        WavSpec spec;
        spec.frames = kSampleFrames;
        spec.generator = [values](std::uint64_t frame, int) { return values[frame]; };
        EXPECT_TRUE(writeWav(folder.file(sample.name), spec));
        return {sample.name, std::nullopt, settings};
    }

    void send(int status, std::uint8_t note, std::uint8_t velocity)
    {
        engine.queueMidiEvent(status, 0, note, velocity, 0);
    }

    // Renders in blocks, waiting for the engine thread after each, so the stream never depends
    // on timing. Returns the left channel; the right must be the same (mono zones, centre pan).
    std::vector<float> render(int frames)
    {
        std::vector<float> left;
        float block[2][kBlockFrames];
        float* channels[] = {block[0], block[1]};
        for (int done = 0; done < frames; done += kBlockFrames)
        {
            engine.renderBlock(channels, 2, kBlockFrames);
            waitForEngineThreadIdle();
            for (int f = 0; f < kBlockFrames; ++f)
            {
                EXPECT_EQ(block[0][f], block[1][f]);
                left.push_back(block[0][f]);
            }
        }
        return left;
    }

    // Plays one note and lets it go; returns what sounded while it was held.
    std::vector<float> playNote(std::uint8_t note, std::uint8_t velocity)
    {
        send(midi::kNoteOn, note, velocity);
        std::vector<float> held = render(kNoteFrames);
        send(midi::kNoteOff, note, 0);
        const std::vector<float> after = render(kReleaseFrames);
        EXPECT_EQ(after.back(), 0.0f) << "note " << int{note};
        return held;
    }

    void expectConstant(std::uint8_t note, std::uint8_t velocity, float expected)
    {
        const std::vector<float> held = playNote(note, velocity);
        for (std::size_t f = 0; f < held.size(); ++f)
            ASSERT_EQ(held[f], expected)
                << "note " << int{note} << ", velocity " << int{velocity} << ", frame " << f;
    }

    TempFolder folder;
    MInstrument engine;
};
} // namespace

TEST_P(InstrumentRoundTrip, NotesSoundTheirZonesAndKeySwitchesChangeTheGroup)
{
    ASSERT_TRUE(engine.load(writeInstrument()));
    ASSERT_EQ(engine.settings.activeStreaming, GetParam().streaming ? 1 : 0);
    ASSERT_EQ(engine.getNumGroups(), 2);

    // The load queues a reset of the controllers for the next block; it goes by first.
    render(kBlockFrames);

    expectConstant(60, 30, asFloat(kSoftValue));
    expectConstant(71, 100, asFloat(kLoudValue));

    // A fifth above the root: the ramp read 2^(7/12) frames per output frame.
    const std::vector<float> ramp = playNote(kRampRoot + 7, 100);
    const float step = 2.0f * std::pow(2.0f, 7.0f / 12.0f) / 32768.0f;
    for (int f = 1; f + 1 < kNoteFrames; ++f)
        ASSERT_NEAR(ramp[f + 1] - ramp[f], step, 1e-6f) << "frame " << f;

    send(midi::kNoteOn, kSwitchToBass, 100);
    expectConstant(60, 30, asFloat(kBassValue));
    expectConstant(61, 127, asFloat(kBassValue));
    send(midi::kNoteOn, kSwitchToKeys, 100);
    expectConstant(65, 100, asFloat(kLoudValue));
}

INSTANTIATE_TEST_SUITE_P(Layouts, InstrumentRoundTrip,
                         ::testing::Values(Layout{false, false}, Layout{true, false}, Layout{false, true},
                                           Layout{true, true}),
                         [](const ::testing::TestParamInfo<Layout>& info)
                         {
                             return std::string(info.param.streaming ? "Streamed" : "FromMemory") +
                                    (info.param.embedded ? "Embedded" : "Wav");
                         });
