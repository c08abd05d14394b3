// Float sample values an instrument file stores are made playable where they are read: a value
// that is not a finite number plays as 0, a finite one beyond the bound plays at the bound, and
// the rest of the sample plays as stored, from memory and streamed alike. At the bound, nothing
// the records allow carries the output past the largest float.
#include "engine/MEngineThread.h"
#include "engine/MInstrument.h"
#include "engine/MMidiEvent.h"
#include "engine/MRecordEnums.h"
#include "engine/MRecordSanitiser.h"
#include "engine/MSampleValues.h"
#include "support/FloatBits.h"
#include "support/TempFolder.h"
#include "support/ZuqWriter.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

using namespace testsupport;

namespace
{
// The samples are at 44.1 kHz: every frame the engine plays at 48 kHz is interpolated.
constexpr float kHostRate = 48000.0f;
constexpr int kBlockFrames = 128;
constexpr int kOutputs = 2;
constexpr std::uint64_t kFrames = 3000;
constexpr std::uint64_t kLoopStart = 1000;
constexpr std::uint64_t kLoopEnd = 2600;
// Inside the loop, and past the stream preload, so that refills bring it too.
constexpr std::uint64_t kBadFrame = 1800;
// The held loop passes the bad frame four times; the one-shot ends before the last block.
constexpr int kBlocks = 60;
constexpr std::uint8_t kNote = 60;

struct BadValue
{
    const char* name;
    float stored;
    float played;
};

const BadValue kBadValues[] = {
    {"NaN", std::numeric_limits<float>::quiet_NaN(), 0.0f},
    {"NaN of bytes FF FF FF FF", floatFromBits(0xFFFFFFFFu), 0.0f},
    {"signalling NaN", std::numeric_limits<float>::signaling_NaN(), 0.0f},
    {"+infinity", std::numeric_limits<float>::infinity(), 0.0f},
    {"-infinity", -std::numeric_limits<float>::infinity(), 0.0f},
    {"largest float", FLT_MAX, kLargestSampleValue},
    {"lowest float", -FLT_MAX, -kLargestSampleValue},
    {"huge", 6.49e32f, kLargestSampleValue},
    {"denormal", 1e-40f, 1e-40f},
};

// Where the bad frame lies and how the instrument reads it.
struct Layout
{
    const char* name;
    bool looped; // else one-shot
    int channels;
    bool streaming;
};

const Layout kLayouts[] = {
    {"LoopMonoMemory", true, 1, false},       {"LoopStereoMemory", true, 2, false},
    {"LoopMonoStreamed", true, 1, true},      {"LoopStereoStreamed", true, 2, true},
    {"OneShotMonoMemory", false, 1, false},   {"OneShotStereoStreamed", false, 2, true},
    {"OneShotStereoMemory", false, 2, false}, {"OneShotMonoStreamed", false, 1, true},
};

void PrintTo(const Layout& layout, std::ostream* out)
{
    *out << layout.name;
}

// A sine of its own phase in each channel, with `value` in every channel of the bad frame.
ZuqSample sineWith(int channels, float value)
{
    std::vector<float> interleaved(kFrames * static_cast<std::uint64_t>(channels));
    for (std::uint64_t f = 0; f < kFrames; ++f)
        for (int c = 0; c < channels; ++c)
            interleaved[f * static_cast<std::uint64_t>(channels) + static_cast<std::uint64_t>(c)] =
                f == kBadFrame ? value
                               : 0.5f * std::sin(0.05f * static_cast<float>(f) + static_cast<float>(c));
    return sampleFloat(channels, interleaved);
}

ZuqInstrument instrumentWith(const Layout& layout, float badFrameValue)
{
    ZuqInstrument in;
    in.embedded = true;
    in.settings.use16BitBuffers = 0;
    in.settings.streaming = layout.streaming ? 1 : 0;
    in.settings.streamBufferFrames = kMinStreamBufferFrames;
    in.settings.interpolation = toInt(MInterpolation::mid);
    in.settings.clipOutput = 0;

    ZuqZone zone;
    zone.sampleName = "sine";
    zone.sample = sineWith(layout.channels, badFrameValue);
    zone.settings = zoneSettingsFor(kFrames);
    zone.settings.playMode = toInt(layout.looped ? MPlayMode::loop : MPlayMode::oneShot);
    zone.settings.loopStart = kLoopStart;
    zone.settings.loopEnd = kLoopEnd;
    ZuqGroup group;
    group.name = "Sine";
    group.settings.active = 1;
    group.zones = {zone};
    in.groups = {group};
    return in;
}

// The loaded instrument's first output pair while one note is held, block after block; the
// engine thread serves each block's refills before the next one plays.
std::vector<float> playHeldNote(MInstrument& engine)
{
    std::vector<float> out;
    float buffers[kOutputs][kBlockFrames];
    float* channels[kOutputs] = {buffers[0], buffers[1]};
    engine.queueMidiEvent(midi::kNoteOn, 0, kNote, 100, 0);
    for (int block = 0; block < kBlocks; ++block)
    {
        engine.renderBlock(channels, kOutputs, kBlockFrames);
        EXPECT_TRUE(waitForEngineThreadIdle());
        for (int i = 0; i < kBlockFrames; ++i)
            for (const float* channel : channels)
                out.push_back(channel[i]);
    }
    return out;
}

std::string firstNonFinite(const std::vector<float>& samples)
{
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (!std::isfinite(samples[i]))
            return "sample " + std::to_string(i) + " is " + std::to_string(samples[i]);
    return "";
}

class BadSampleValue : public ::testing::TestWithParam<Layout>
{
protected:
    std::vector<float> play(const ZuqInstrument& instrument, const std::string& name)
    {
        const std::string path = folder.file(name + ".zuq");
        EXPECT_TRUE(writeZuq(path, instrument));
        MInstrument engine;
        engine.setSampleRate(kHostRate);
        EXPECT_TRUE(engine.load(path));
        return playHeldNote(engine);
    }

    TempFolder folder;
};

// Each bad value plays exactly as its twin, whose file stores the value the engine plays: every
// output sample is equal, so the rest of the sample plays unchanged.
TEST_P(BadSampleValue, PlaysAsItsPlayableTwinInFiniteSamples)
{
    for (const BadValue& bad : kBadValues)
    {
        SCOPED_TRACE(bad.name);
        const auto played = play(instrumentWith(GetParam(), bad.stored), "bad");
        const auto twin = play(instrumentWith(GetParam(), bad.played), "twin");
        EXPECT_EQ(firstNonFinite(played), "");
        ASSERT_EQ(played.size(), twin.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < played.size(); ++i)
            differing += std::memcmp(&played[i], &twin[i], sizeof(float)) != 0 ? 1 : 0;
        EXPECT_EQ(differing, 0u);
    }
    const auto clean = play(instrumentWith(GetParam(), 0.0f), "clean");
    float peak = 0.0f;
    for (const float sample : clean)
        peak = std::max(peak, std::fabs(sample));
    EXPECT_GT(peak, 0.1f) << "the sine plays";
}

INSTANTIATE_TEST_SUITE_P(Layouts, BadSampleValue, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<Layout>& info) { return info.param.name; });

// Every level at the top of its range, 256 voices in step playing a sample that swings between
// the bound and its negative (stored beyond it), through each master filter design and the
// effects at their fullest, with the delay feeding back all it holds every frame.
TEST(SampleValueBound, EveryLevelAtItsTopPlaysFiniteSamples)
{
    constexpr std::uint64_t kSwingFrames = 400;
    constexpr int kBoundBlocks = 40;
    constexpr int kLastFilterDesign = 9;
    constexpr int kNotes = 128;

    // Pairs of frames at either end: cubic interpolation between them overshoots the most.
    std::vector<float> swing(kSwingFrames * 2);
    for (std::uint64_t f = 0; f < kSwingFrames; ++f)
        swing[2 * f] = swing[2 * f + 1] = (f / 2) % 2 == 0 ? FLT_MAX : -FLT_MAX;

    ZuqInstrument in;
    in.embedded = true;
    MInstrumentSettings& s = in.settings;
    s.use16BitBuffers = 0;
    s.streaming = 0;
    s.polyphony = kMaxPolyphony;
    s.interpolation = toInt(MInterpolation::mid);
    s.velocityFloor = s.velocityTop = kLowestVelocityDecibels; // floor + |top + floor| = 144 dB
    s.masterVolume = kHighestDecibels;
    s.clipOutput = 0;
    s.distortionDrive = s.distortionTone = 1.0f;
    // Half dry, so that the voices' level goes on while the tone stage takes all of it.
    s.distortionMix = 0.5f;
    s.delayOn = s.chorusOn = s.reverbOn = 1;
    s.delayTime = 0.0f;
    s.delayFeedback = 1.0f;
    s.delayMix = s.chorusMix = s.chorusDepth = 1.0f;
    s.reverbSize = s.reverbWidth = s.reverbMix = 1.0f;
    s.reverbDamping = 0.0f;

    ZuqZone zone;
    zone.sampleName = "swing";
    zone.sample = sampleFloat(2, swing);
    zone.settings = zoneSettingsFor(kSwingFrames);
    zone.settings.playMode = toInt(MPlayMode::loop);
    zone.settings.loopStart = 0;
    zone.settings.fixedPitch = 1;
    zone.settings.volume = kHighestDecibels;
    ZuqGroup group;
    group.name = "Swing";
    group.settings.active = 1;
    group.settings.volume = kHighestDecibels;
    group.zones = {zone};
    in.groups = {group};

    TempFolder folder;
    const std::string path = folder.file("Bound.zuq");
    struct Case
    {
        int filterType;
        float cutoff;
        bool cabinet;
    };
    std::vector<Case> cases;
    for (int design = 1; design <= kLastFilterDesign; ++design)
        for (const float cutoff : {0.0f, 1.0f})
            cases.push_back({design, cutoff, false});
    cases.push_back({toInt(MFilterType::lowPass), 1.0f, true});
    cases.push_back({toInt(MFilterType::none), 0.0f, true});

    for (const Case& c : cases)
    {
        SCOPED_TRACE("filter " + std::to_string(c.filterType) + " at " + std::to_string(c.cutoff) +
                     (c.cabinet ? ", cabinet" : ", distortion"));
        s.filterType = c.filterType;
        s.filterCutoff = c.cutoff;
        s.distortionOn = c.cabinet ? 0 : 1;
        s.cabinetOn = c.cabinet ? 1 : 0;
        ASSERT_TRUE(writeZuq(path, in));
        MInstrument engine;
        engine.setSampleRate(kHostRate);
        ASSERT_TRUE(engine.load(path));
        // Every note on two channels: 256 voices, all begun on the same frame at the same pitch.
        for (int channel = 0; channel < 2; ++channel)
            for (int note = 0; note < kNotes; ++note)
                engine.queueMidiEvent(midi::kNoteOn, channel, note, 127, 0);

        float buffers[kOutputs][kBlockFrames];
        float* channels[kOutputs] = {buffers[0], buffers[1]};
        float peak = 0.0f;
        std::string nonFinite;
        for (int block = 0; block < kBoundBlocks && nonFinite.empty(); ++block)
        {
            engine.renderBlock(channels, kOutputs, kBlockFrames);
            for (const float* channel : channels)
            {
                const std::vector<float> samples(channel, channel + kBlockFrames);
                if (nonFinite.empty())
                    nonFinite = firstNonFinite(samples);
                for (const float sample : samples)
                    peak = std::max(peak, std::fabs(sample));
            }
        }
        EXPECT_EQ(nonFinite, "");
        EXPECT_GT(peak, kLargestSampleValue) << "the voices play loud";
    }
}
} // namespace
