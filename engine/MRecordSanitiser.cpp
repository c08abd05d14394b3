/*
 * Clamps, bounds or defaults the fields of the three record types. Float fields go through
 * per-record tables of member pointers and ranges, walked by one template. Integers that count or
 * index something fall back to a fixed value when out of range, while key, velocity and
 * velocity-level fields are clamped. A default record is built on each call to supply the value
 * for a non-finite float.
 */
#include "MRecordSanitiser.h"

#include "MRecordEnums.h"
#include "dsp/MDelay.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The delay-time clamp must not exceed what a delay line holds, so the two constants are tied at
// compile time.
static_assert(kMaxDelaySeconds == MDelay::kMaxSeconds, "the free delay time is as long as a line holds");

namespace
{
// A float field and the range it is clamped to.
template <typename Record> struct FloatRange
{
    // A pointer to the clamped member, so one table row serves any record of that type.
    float Record::*field;
    float lowest;
    float highest;
};

template <typename Record, std::size_t count>
void boundFloats(Record& record, const Record& defaults, const FloatRange<Record> (&ranges)[count]) noexcept
{
    for (const auto& range : ranges)
    {
        float& value = record.*range.field;
        // A NaN or infinity takes the default record's value; a finite value is clamped, so 250 in
        // a 0..100 range becomes 100.
        value = std::isfinite(value) ? std::clamp(value, range.lowest, range.highest) : defaults.*range.field;
    }
}

void boundOrDefault(std::int32_t& value, std::int32_t lowest, std::int32_t highest,
                    std::int32_t fallback) noexcept
{
    // An out-of-range value is replaced, not clamped: a polyphony of 300 becomes
    // kDefaultPolyphony, not 256.
    if (value < lowest || value > highest)
        value = fallback;
}

void clampToMidi(std::int32_t& value) noexcept
{
    value = std::clamp(value, 0, kHighestMidiValue);
}

MInstrumentSettings instrumentDefaults() noexcept
{
    MInstrumentSettings defaults;
    // The reset zeroes the whole record first, so no field is left unset.
    resetInstrumentSettings(defaults);
    setInstrumentSettingsDefaults(defaults);
    return defaults;
}

MZoneSettings zoneDefaults() noexcept
{
    MZoneSettings defaults;
    // Zeroing makes every zone float default to 0 except the release: 0 dB volume and sustain,
    // centre pan, no attack, decay or fine tune.
    std::memset(&defaults, 0, sizeof(defaults));
    defaults.release = kDefaultZoneReleaseMs;
    return defaults;
}

using InstrumentRange = FloatRange<MInstrumentSettings>;
constexpr InstrumentRange kInstrumentFloats[] = {
    {&MInstrumentSettings::glideTime, 0.0f, kMaxMilliseconds},
    {&MInstrumentSettings::masterVolume, kLowestDecibels, kHighestDecibels},
    {&MInstrumentSettings::masterPan, kLowestPan, kHighestPan},
    {&MInstrumentSettings::lfoRate, 0.0f, kMaxModulationHz},
    {&MInstrumentSettings::lfoDepth, kLowestShare, kHighestShare},
    {&MInstrumentSettings::effectsDepth, kLowestShare, kHighestShare},
    {&MInstrumentSettings::filterCutoff, kLowestShare, kHighestShare},
    {&MInstrumentSettings::distortionTone, kLowestShare, kHighestShare},
    {&MInstrumentSettings::distortionDrive, kLowestShare, kHighestShare},
    {&MInstrumentSettings::distortionMix, kLowestShare, kHighestShare},
    {&MInstrumentSettings::delayTime, 0.0f, kMaxDelaySeconds},
    {&MInstrumentSettings::delayFeedback, -kMaxDelayFeedback, kMaxDelayFeedback},
    {&MInstrumentSettings::delayMix, kLowestShare, kHighestShare},
    {&MInstrumentSettings::chorusRate, 0.0f, kMaxModulationHz},
    {&MInstrumentSettings::chorusDepth, kLowestShare, kHighestShare},
    {&MInstrumentSettings::chorusMix, kLowestShare, kHighestShare},
    {&MInstrumentSettings::reverbSize, kLowestShare, kHighestShare},
    {&MInstrumentSettings::reverbDamping, kLowestShare, kHighestShare},
    {&MInstrumentSettings::reverbWidth, kLowestShare, kHighestShare},
    {&MInstrumentSettings::reverbMix, kLowestShare, kHighestShare},
};

using GroupRange = FloatRange<MGroupSettings>;
constexpr GroupRange kGroupFloats[] = {
    {&MGroupSettings::attackScale, 0.0f, kMaxEnvelopeScale},
    {&MGroupSettings::decayScale, 0.0f, kMaxEnvelopeScale},
    {&MGroupSettings::sustainScale, 0.0f, kMaxEnvelopeScale},
    {&MGroupSettings::releaseScale, 0.0f, kMaxEnvelopeScale},
    {&MGroupSettings::releaseDecay, 0.0f, kMaxMilliseconds},
    {&MGroupSettings::volume, kLowestDecibels, kHighestDecibels},
    {&MGroupSettings::pan, kLowestPan, kHighestPan},
    {&MGroupSettings::tune, -kMaxTuneSemitones, kMaxTuneSemitones},
};

using ZoneRange = FloatRange<MZoneSettings>;
constexpr ZoneRange kZoneFloats[] = {
    {&MZoneSettings::volume, kLowestDecibels, kHighestDecibels},
    {&MZoneSettings::pan, kLowestPan, kHighestPan},
    {&MZoneSettings::attack, 0.0f, kMaxMilliseconds},
    {&MZoneSettings::decay, 0.0f, kMaxMilliseconds},
    {&MZoneSettings::sustain, kLowestDecibels, kHighestDecibels},
    {&MZoneSettings::release, 0.0f, kMaxMilliseconds},
    {&MZoneSettings::fineTune, -kMaxFineTuneCents, kMaxFineTuneCents},
};
} // namespace

void sanitiseRecord(MInstrumentSettings& s) noexcept
{
    // Both twins of each engine field are bounded alike.
    for (auto* frames : {&s.activeStreamBufferFrames, &s.streamBufferFrames})
        boundOrDefault(*frames, kMinStreamBufferFrames, kMaxStreamBufferFrames, kDefaultStreamBufferFrames);
    for (auto* voices : {&s.activePolyphony, &s.polyphony})
        boundOrDefault(*voices, kMinPolyphony, kMaxPolyphony, kDefaultPolyphony);
    for (auto* level : {&s.velocityFloor, &s.velocityTop})
        *level = std::clamp(*level, kLowestVelocityDecibels, kHighestVelocityDecibels);
    boundFloats(s, instrumentDefaults(), kInstrumentFloats);
}

void sanitiseRecord(MGroupSettings& g) noexcept
{
    for (auto* value : {&g.keyLow, &g.keyHigh, &g.velocityHigh, &g.velocityLow})
        clampToMidi(*value);
    // A channel outside 0..15 or a controller outside 0..127 becomes the never-trigger value -1.
    boundOrDefault(g.triggerChannel, 0, kMidiChannels - 1, kNeverTriggerChannel);
    boundOrDefault(g.triggerController, 0, kHighestMidiValue, kNeverTriggerController);
    boundOrDefault(g.output, 0, kOutputPairs - 1, 0);
    boundFloats(g, defaultGroupSettings(), kGroupFloats);
}

void sanitiseRecord(MZoneSettings& z) noexcept
{
    for (auto* value : {&z.keyLow, &z.keyHigh, &z.velocityHigh, &z.velocityLow})
        clampToMidi(*value);
    z.rootKey = std::clamp(z.rootKey, kLowestRootKey, kHighestRootKey);
    boundFloats(z, zoneDefaults(), kZoneFloats);

    // Raising loopStart first and then comparing covers both cases. With start 100, loopStart 50
    // and loopEnd 80, both loop points become 100, the loop is empty, and a loop-mode zone falls
    // back to normal.
    z.loopStart = std::max(z.loopStart, z.start);
    z.loopEnd = std::max(z.loopEnd, z.start);
    if (z.loopEnd <= z.loopStart && z.playMode == toInt(MPlayMode::loop))
        z.playMode = toInt(MPlayMode::normal);
}
