/*
 * Describes every number field of the three settings records by name, byte offset and type, and
 * gives each type's extreme values as raw bits. The header's setField uses these to overwrite one
 * field. It also builds four test instruments, differing in their instrument settings, which share
 * the same two groups and three zones. playExtremes then drives a loaded engine through a fixed
 * nine-block MIDI script, collecting the peak and the first non-finite sample.
 */
#include "ExtremeFields.h"

#include "engine/MEngineThread.h"
#include "engine/MInstrument.h"
#include "engine/MMidiEvent.h"
#include "engine/MRecordEnums.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace testsupport
{
namespace
{
// #name gives the text shown in a failure, and offsetof gives the byte position that setField
// writes to.
#define ZUQ_FIELD(Record, name, type) (RecordField{#name, offsetof(Record, name), FieldType::type})

// The looped zone's sample has 4000 frames, and its loop runs from frame 1000 to 3000, inside the
// sample.
constexpr std::uint64_t kSampleFrames = 4000;
constexpr std::uint64_t kLoopStart = 1000;
constexpr std::uint64_t kLoopEnd = 3000;
constexpr std::uint64_t kOneShotFrames = 600;
// Nine blocks of 128 frames make 1152 frames per play.
constexpr int kBlockFrames = 128;
constexpr int kVelocity = 100;
// Notes 60, 64 and 67 form the chord, and 72 is the late note. All four lie inside the one-shot
// zone's key range of 60 to 72.
const std::uint8_t kChord[] = {60, 64, 67};
constexpr std::uint8_t kLateNote = 72;

// Copies the float's bit pattern into the low 32 bits and leaves the upper bits zero. For example,
// 1.0f gives 0x3F800000.
std::uint64_t bitsOf(float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Going through uint32 stops sign extension, so -1 gives 0xFFFFFFFF rather than all 64 bits set.
// setField copies only the low four bytes for 32-bit fields.
std::uint64_t bitsOf(std::int32_t value)
{
    return static_cast<std::uint32_t>(value);
}

ZuqSample sampleOf(const MInstrumentSettings& settings, std::uint64_t frames)
{
    // Embedded frames are as wide as the instrument's buffers.
    return settings.use16BitBuffers != 0 ? rampSample16(2, frames) : rampSampleFloat(2, frames);
}

// A looped zone whose envelope, pan, volume and fine tune are all non-zero, so the paths those
// zone fields feed are in use before any field is overwritten.
ZuqZone loopedZone(const MInstrumentSettings& settings)
{
    ZuqZone zone;
    zone.sampleName = "looped";
    zone.sample = sampleOf(settings, kSampleFrames);
    // The assignment yields a reference to zone.settings, so z edits the zone's own copy.
    MZoneSettings& z = zone.settings = zoneSettingsFor(kSampleFrames);
    z.playMode = toInt(MPlayMode::loop);
    z.loopStart = kLoopStart;
    z.loopEnd = kLoopEnd;
    z.volume = -3.0f;
    z.pan = -0.3f;
    z.attack = 5.0f;
    z.decay = 50.0f;
    z.sustain = -6.0f;
    z.release = 40.0f;
    z.fineTune = 10.0f;
    return zone;
}

// A short one-shot zone limited to keyLow..keyHigh, in exclusive group 1, with no release time.
ZuqZone oneShotZone(const MInstrumentSettings& settings, const char* name, int keyLow, int keyHigh)
{
    ZuqZone zone;
    zone.sampleName = name;
    zone.sample = sampleOf(settings, kOneShotFrames);
    MZoneSettings& z = zone.settings = zoneSettingsFor(kOneShotFrames);
    z.playMode = toInt(MPlayMode::oneShot);
    z.keyLow = keyLow;
    z.keyHigh = keyHigh;
    z.exclusiveGroup = 1;
    z.release = 0.0f;
    return zone;
}

// Every base starts from the same settings: 16 voices, a 1024-frame stream buffer, an LFO and a
// filter cutoff set, and all four effects on with a 0.02 delay time. Each case then overrides part
// of this. mono keeps every effect but chorus, while legato and dry switch all four off.
MInstrumentSettings baseSettings(ExtremeBase base)
{
    MInstrumentSettings s = newEngineSettings();
    s.polyphony = 16;
    s.streamBufferFrames = 1024;
    s.lfoRate = 5.0f;
    s.lfoDepth = 0.5f;
    s.filterCutoff = 0.6f;
    s.distortionOn = s.delayOn = s.chorusOn = s.reverbOn = 1;
    s.delayTime = 0.02f;
    s.delayFeedback = 0.5f;
    switch (base)
    {
    case ExtremeBase::poly:
        s.streaming = 0;
        s.lfoDepthSource = toInt(MLFOSource::none);
        s.filterType = toInt(MFilterType::lowPass);
        break;
    case ExtremeBase::mono:
        s.voiceMode = toInt(MVoiceMode::mono);
        s.glideTime = 30.0f;
        s.interpolation = toInt(MInterpolation::mid);
        s.velocityCurve = toInt(MVelocityCurve::weak);
        s.lfoShape = toInt(MLFOShape::sine);
        s.lfoTarget = toInt(MLFOTarget::expression);
        s.filterType = 9; // the last design: a high shelf
        s.cabinetOn = 1;
        s.delaySyncLeft = 3;
        s.delaySyncRight = 9;
        s.chorusOn = 0;
        s.clipOutput = 0;
        s.fixedVelocity = 100;
        break;
    case ExtremeBase::legato:
        s.voiceMode = toInt(MVoiceMode::legato);
        s.glideTime = 80.0f;
        s.use16BitBuffers = 0;
        s.interpolation = toInt(MInterpolation::low);
        s.velocityCurve = toInt(MVelocityCurve::strong);
        s.velocityFloor = -30;
        s.velocityTop = -10;
        s.lfoShape = toInt(MLFOShape::square);
        s.lfoTarget = toInt(MLFOTarget::pan);
        s.lfoDepthSource = toInt(MLFOSource::none);
        s.distortionOn = s.delayOn = s.chorusOn = s.reverbOn = 0;
        s.clipOutput = 0;
        break;
    case ExtremeBase::dry:
        // Nothing between the voices and the output, and no LFO on the master pan or level.
        s.streaming = 0;
        s.lfoTarget = toInt(MLFOTarget::none);
        s.lfoDepthSource = toInt(MLFOSource::velocity);
        s.distortionOn = s.delayOn = s.chorusOn = s.reverbOn = 0;
        s.clipOutput = 0;
        break;
    }
    return s;
}
} // namespace

// The table is built once, on first call, and the reference stays valid for the rest of the
// program. Every entry is either int32 or float32, matching the record's member types.
const std::vector<RecordField>& instrumentFields()
{
    static const std::vector<RecordField> fields = {
        ZUQ_FIELD(MInstrumentSettings, activeStreamBufferFrames, int32),
        ZUQ_FIELD(MInstrumentSettings, streamBufferFrames, int32),
        ZUQ_FIELD(MInstrumentSettings, active16BitBuffers, int32),
        ZUQ_FIELD(MInstrumentSettings, use16BitBuffers, int32),
        ZUQ_FIELD(MInstrumentSettings, activeStreaming, int32),
        ZUQ_FIELD(MInstrumentSettings, streaming, int32),
        ZUQ_FIELD(MInstrumentSettings, activePolyphony, int32),
        ZUQ_FIELD(MInstrumentSettings, polyphony, int32),
        ZUQ_FIELD(MInstrumentSettings, interpolation, int32),
        ZUQ_FIELD(MInstrumentSettings, velocityCurve, int32),
        ZUQ_FIELD(MInstrumentSettings, voiceMode, int32),
        ZUQ_FIELD(MInstrumentSettings, glideTime, float32),
        ZUQ_FIELD(MInstrumentSettings, masterVolume, float32),
        ZUQ_FIELD(MInstrumentSettings, masterPan, float32),
        ZUQ_FIELD(MInstrumentSettings, lfoShape, int32),
        ZUQ_FIELD(MInstrumentSettings, lfoTarget, int32),
        ZUQ_FIELD(MInstrumentSettings, lfoDepthSource, int32),
        ZUQ_FIELD(MInstrumentSettings, lfoRate, float32),
        ZUQ_FIELD(MInstrumentSettings, lfoDepth, float32),
        ZUQ_FIELD(MInstrumentSettings, effectsDepth, float32),
        ZUQ_FIELD(MInstrumentSettings, velocityFloor, int32),
        ZUQ_FIELD(MInstrumentSettings, velocityTop, int32),
        ZUQ_FIELD(MInstrumentSettings, filterType, int32),
        ZUQ_FIELD(MInstrumentSettings, filterCutoff, float32),
        ZUQ_FIELD(MInstrumentSettings, colour, int32),
        ZUQ_FIELD(MInstrumentSettings, clipOutput, int32),
        ZUQ_FIELD(MInstrumentSettings, distortionOn, int32),
        ZUQ_FIELD(MInstrumentSettings, distortionTone, float32),
        ZUQ_FIELD(MInstrumentSettings, distortionDrive, float32),
        ZUQ_FIELD(MInstrumentSettings, distortionMix, float32),
        ZUQ_FIELD(MInstrumentSettings, fixedVelocity, int32),
        ZUQ_FIELD(MInstrumentSettings, cabinetOn, int32),
        ZUQ_FIELD(MInstrumentSettings, delaySyncRight, int32),
        ZUQ_FIELD(MInstrumentSettings, delayOn, int32),
        ZUQ_FIELD(MInstrumentSettings, delayTime, float32),
        ZUQ_FIELD(MInstrumentSettings, delaySyncLeft, int32),
        ZUQ_FIELD(MInstrumentSettings, delayFeedback, float32),
        ZUQ_FIELD(MInstrumentSettings, delayMix, float32),
        ZUQ_FIELD(MInstrumentSettings, chorusOn, int32),
        ZUQ_FIELD(MInstrumentSettings, chorusRate, float32),
        ZUQ_FIELD(MInstrumentSettings, chorusDepth, float32),
        ZUQ_FIELD(MInstrumentSettings, chorusMix, float32),
        ZUQ_FIELD(MInstrumentSettings, reverbOn, int32),
        ZUQ_FIELD(MInstrumentSettings, reverbSize, float32),
        ZUQ_FIELD(MInstrumentSettings, reverbDamping, float32),
        ZUQ_FIELD(MInstrumentSettings, reverbWidth, float32),
        ZUQ_FIELD(MInstrumentSettings, reverbMix, float32),
    };
    return fields;
}

// Each group record field with its type. The same static-table rule as instrumentFields applies.
const std::vector<RecordField>& groupFields()
{
    static const std::vector<RecordField> fields = {
        ZUQ_FIELD(MGroupSettings, trigger, int32),        ZUQ_FIELD(MGroupSettings, triggerChannel, int32),
        ZUQ_FIELD(MGroupSettings, triggerNote, int32),    ZUQ_FIELD(MGroupSettings, triggerController, int32),
        ZUQ_FIELD(MGroupSettings, triggerLow, int32),     ZUQ_FIELD(MGroupSettings, triggerHigh, int32),
        ZUQ_FIELD(MGroupSettings, triggerProgram, int32), ZUQ_FIELD(MGroupSettings, zoneChoice, int32),
        ZUQ_FIELD(MGroupSettings, attackScale, float32),  ZUQ_FIELD(MGroupSettings, decayScale, float32),
        ZUQ_FIELD(MGroupSettings, sustainScale, float32), ZUQ_FIELD(MGroupSettings, releaseScale, float32),
        ZUQ_FIELD(MGroupSettings, keyLow, int32),         ZUQ_FIELD(MGroupSettings, keyHigh, int32),
        ZUQ_FIELD(MGroupSettings, velocityHigh, int32),   ZUQ_FIELD(MGroupSettings, velocityLow, int32),
        ZUQ_FIELD(MGroupSettings, releaseTrigger, int32), ZUQ_FIELD(MGroupSettings, releaseDecay, float32),
        ZUQ_FIELD(MGroupSettings, volume, float32),       ZUQ_FIELD(MGroupSettings, disabled, int32),
        ZUQ_FIELD(MGroupSettings, output, int32),         ZUQ_FIELD(MGroupSettings, pan, float32),
        ZUQ_FIELD(MGroupSettings, active, int32),         ZUQ_FIELD(MGroupSettings, tune, float32),
    };
    return fields;
}

// The zone table is the only one with uint64 fields (start, end and the loop points), which
// setField writes as 8 bytes.
const std::vector<RecordField>& zoneFields()
{
    static const std::vector<RecordField> fields = {
        ZUQ_FIELD(MZoneSettings, rootKey, int32),        ZUQ_FIELD(MZoneSettings, keyLow, int32),
        ZUQ_FIELD(MZoneSettings, keyHigh, int32),        ZUQ_FIELD(MZoneSettings, velocityHigh, int32),
        ZUQ_FIELD(MZoneSettings, velocityLow, int32),    ZUQ_FIELD(MZoneSettings, playMode, int32),
        ZUQ_FIELD(MZoneSettings, start, uint64),         ZUQ_FIELD(MZoneSettings, end, uint64),
        ZUQ_FIELD(MZoneSettings, loopStart, uint64),     ZUQ_FIELD(MZoneSettings, loopEnd, uint64),
        ZUQ_FIELD(MZoneSettings, volume, float32),       ZUQ_FIELD(MZoneSettings, pan, float32),
        ZUQ_FIELD(MZoneSettings, attack, float32),       ZUQ_FIELD(MZoneSettings, decay, float32),
        ZUQ_FIELD(MZoneSettings, sustain, float32),      ZUQ_FIELD(MZoneSettings, release, float32),
        ZUQ_FIELD(MZoneSettings, fineTune, float32),     ZUQ_FIELD(MZoneSettings, fixedPitch, int32),
        ZUQ_FIELD(MZoneSettings, ignoreVelocity, int32), ZUQ_FIELD(MZoneSettings, exclusiveGroup, int32),
    };
    return fields;
}

#undef ZUQ_FIELD

// Every value is paired with a name for failure messages. The int32 and float32 values go through
// bitsOf, so only the low 32 bits are set. For example, INT32_MIN becomes 0x80000000 and -inf
// becomes 0xFF800000. The uint64 values are given directly.
std::vector<FieldValue> extremeValues(FieldType type)
{
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    constexpr std::int32_t kTwoTo24 = 16777216;
    switch (type)
    {
    case FieldType::int32:
        return {{"INT32_MIN", bitsOf(std::numeric_limits<std::int32_t>::min())},
                {"INT32_MAX", bitsOf(std::numeric_limits<std::int32_t>::max())},
                {"-2^24", bitsOf(-kTwoTo24)},
                {"2^24", bitsOf(kTwoTo24)}};
    case FieldType::float32:
        return {{"-FLT_MAX", bitsOf(-FLT_MAX)},
                {"FLT_MAX", bitsOf(FLT_MAX)},
                {"-1e9", bitsOf(-1e9f)},
                {"1e9", bitsOf(1e9f)},
                {"NaN", bitsOf(std::numeric_limits<float>::quiet_NaN())},
                {"-inf", bitsOf(-kInfinity)},
                {"inf", bitsOf(kInfinity)},
                {"1e-30", bitsOf(1e-30f)}};
    case FieldType::uint64:
        return {{"0", 0}, {"2^63", std::uint64_t{1} << 63}, {"2^64 - 1", ~std::uint64_t{0}}};
    }
    // Reached only for a FieldType outside the three enumerators, which gets no values.
    return {};
}

const char* nameOf(ExtremeBase base)
{
    switch (base)
    {
    case ExtremeBase::poly:
        return "poly";
    case ExtremeBase::mono:
        return "mono";
    case ExtremeBase::legato:
        return "legato";
    case ExtremeBase::dry:
        return "dry";
    }
    // An ExtremeBase outside the four enumerators gets an empty name.
    return "";
}

// The Play group holds the looped zone and the one-shot for keys 60 to 72. The Release group fires
// on note release, sends to output pair 1 with its own volume, pan and tune, and covers every key.
ZuqInstrument extremeTestInstrument(ExtremeBase base)
{
    ZuqInstrument in;
    in.embedded = true;
    in.title = std::string("Extremes ") + nameOf(base);
    // The settings must be in place before the zones are built, because sampleOf reads
    // use16BitBuffers to pick int16 or float frames.
    in.settings = baseSettings(base);

    ZuqGroup play;
    play.name = "Play";
    play.settings.active = 1;
    play.settings.releaseScale = 0.8f;
    play.zones = {loopedZone(in.settings), oneShotZone(in.settings, "shot", 60, 72)};

    ZuqGroup release;
    release.name = "Release";
    release.settings.active = 1;
    release.settings.releaseTrigger = 1;
    release.settings.releaseDecay = 300.0f;
    release.settings.output = 1;
    release.settings.volume = -6.0f;
    release.settings.pan = 0.5f;
    release.settings.tune = 0.5f;
    release.zones = {oneShotZone(in.settings, "release", 0, 127)};

    in.groups = {play, release};
    return in;
}

// Each event carries the block it is queued in and its frame offset within that block. Every block
// first queues its own events, then renders, then waits for the engine thread. Blocks 5 and 6
// queue nothing, so the releases play out there.
PlayResult playExtremes(MInstrument& engine)
{
    struct Event
    {
        int block;
        int status;
        std::uint8_t data1;
        std::uint8_t data2;
        int offset;
    };
    std::vector<Event> events;
    // The chord notes start at offsets 0, 10 and 20 of block 0, all at velocity 100.
    for (std::size_t n = 0; n < std::size(kChord); ++n)
        events.push_back({0, midi::kNoteOn, kChord[n], kVelocity, static_cast<int>(10 * n)});
    events.push_back({1, midi::kController, 1, 127, 0});           // modulation wheel
    events.push_back({1, midi::kKeyPressure, kChord[0], 100, 40}); // key pressure
    // The data bytes are the low 7 bits first, then the high 7 bits, so 0x7F,0x7F is 16383, the
    // highest bend.
    events.push_back({1, midi::kPitchBend, 0x7F, 0x7F, 80});       // bend to the top
    events.push_back({2, midi::kNoteOn, kLateNote, 127, 0});       // glides from the chord
    events.push_back({2, midi::kPitchBend, 0x00, 0x00, 100});      // to the bottom
    events.push_back({3, midi::kController, 7, 127, 0});           // volume
    events.push_back({3, midi::kController, 11, 20, 128});         // expression
    for (const std::uint8_t note : kChord)
        events.push_back({4, midi::kNoteOff, note, 64, 0});
    // The late note is released at velocity 0, 30 frames into block 4.
    events.push_back({4, midi::kNoteOff, kLateNote, 0, 30});
    // Everything back to rest, so that the next instrument or state starts from silence.
    events.push_back({7, midi::kController, 120, 0, 0}); // all sound off
    events.push_back({7, midi::kController, 1, 0, 0});
    // 0x00,0x40 is 8192, the centre of the bend range.
    events.push_back({7, midi::kPitchBend, 0x00, 0x40, 0});
    // The script's last events are in block 7, so blocks 0 to 8 cover them plus one block rendered
    // after the reset.
    constexpr int kBlocks = 9;

    // renderBlock takes an array of channel pointers. The vectors are never resized, so the
    // pointers into them stay valid across all blocks.
    std::vector<std::vector<float>> buffers(kExtremeChannels, std::vector<float>(kBlockFrames));
    float* channels[kExtremeChannels];
    for (int c = 0; c < kExtremeChannels; ++c)
        channels[c] = buffers[static_cast<std::size_t>(c)].data();

    PlayResult result;
    for (int block = 0; block < kBlocks; ++block)
    {
        for (const Event& e : events)
            if (e.block == block)
                engine.queueMidiEvent(e.status, 0, e.data1, e.data2, e.offset);
        engine.renderBlock(channels, kExtremeChannels, kBlockFrames);
        // As a host's pace gives it time to: the refills the block asked for are done before the
        // next block plays them.
        waitForEngineThreadIdle();
        for (int c = 0; c < kExtremeChannels; ++c)
            for (int i = 0; i < kBlockFrames; ++i)
            {
                const float sample = channels[c][i];
                // Non-finite samples never feed the peak. Only the first one met, in block,
                // channel and sample order, is recorded, and later ones are ignored.
                if (std::isfinite(sample))
                    result.peak = std::max(result.peak, std::fabs(sample));
                else if (result.nonFinite.empty())
                    result.nonFinite = "block " + std::to_string(block) + ", channel " + std::to_string(c) +
                                       ", sample " + std::to_string(i) + ": " + std::to_string(sample);
            }
    }
    return result;
}

} // namespace testsupport
