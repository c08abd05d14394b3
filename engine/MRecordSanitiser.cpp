#include "MRecordSanitiser.h"

#include "MRecordEnums.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
template <typename Record, std::size_t count>
void replaceNonFinite(Record& record, const Record& defaults, float Record::*const (&fields)[count]) noexcept
{
    for (const auto field : fields)
        if (!std::isfinite(record.*field))
            record.*field = defaults.*field;
}

void boundOrDefault(std::int32_t& value, std::int32_t lowest, std::int32_t highest,
                    std::int32_t fallback) noexcept
{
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
    resetInstrumentSettings(defaults);
    setInstrumentSettingsDefaults(defaults);
    return defaults;
}

MZoneSettings zoneDefaults() noexcept
{
    MZoneSettings defaults;
    std::memset(&defaults, 0, sizeof(defaults));
    defaults.release = kDefaultZoneReleaseMs;
    return defaults;
}

constexpr float MInstrumentSettings::*kInstrumentFloats[] = {
    &MInstrumentSettings::glideTime,       &MInstrumentSettings::masterVolume,
    &MInstrumentSettings::masterPan,       &MInstrumentSettings::lfoRate,
    &MInstrumentSettings::lfoDepth,        &MInstrumentSettings::effectsDepth,
    &MInstrumentSettings::filterCutoff,    &MInstrumentSettings::distortionTone,
    &MInstrumentSettings::distortionDrive, &MInstrumentSettings::distortionMix,
    &MInstrumentSettings::delayTime,       &MInstrumentSettings::delayFeedback,
    &MInstrumentSettings::delayMix,        &MInstrumentSettings::chorusRate,
    &MInstrumentSettings::chorusDepth,     &MInstrumentSettings::chorusMix,
    &MInstrumentSettings::reverbSize,      &MInstrumentSettings::reverbDamping,
    &MInstrumentSettings::reverbWidth,     &MInstrumentSettings::reverbMix,
};

constexpr float MGroupSettings::*kGroupFloats[] = {
    &MGroupSettings::attackScale,  &MGroupSettings::decayScale,   &MGroupSettings::sustainScale,
    &MGroupSettings::releaseScale, &MGroupSettings::releaseDecay, &MGroupSettings::volume,
    &MGroupSettings::pan,          &MGroupSettings::tune,
};

constexpr float MZoneSettings::*kZoneFloats[] = {
    &MZoneSettings::volume,  &MZoneSettings::pan,     &MZoneSettings::attack,   &MZoneSettings::decay,
    &MZoneSettings::sustain, &MZoneSettings::release, &MZoneSettings::fineTune,
};
} // namespace

void sanitiseRecord(MInstrumentSettings& s) noexcept
{
    for (auto* frames : {&s.activeStreamBufferFrames, &s.streamBufferFrames})
        boundOrDefault(*frames, kMinStreamBufferFrames, kMaxStreamBufferFrames, kDefaultStreamBufferFrames);
    for (auto* voices : {&s.activePolyphony, &s.polyphony})
        boundOrDefault(*voices, kMinPolyphony, kMaxPolyphony, kDefaultPolyphony);
    replaceNonFinite(s, instrumentDefaults(), kInstrumentFloats);
}

void sanitiseRecord(MGroupSettings& g) noexcept
{
    for (auto* value : {&g.keyLow, &g.keyHigh, &g.velocityHigh, &g.velocityLow})
        clampToMidi(*value);
    boundOrDefault(g.triggerController, 0, kHighestMidiValue, kNeverTriggerController);
    boundOrDefault(g.output, 0, kOutputPairs - 1, 0);
    replaceNonFinite(g, defaultGroupSettings(), kGroupFloats);
}

void sanitiseRecord(MZoneSettings& z) noexcept
{
    for (auto* value : {&z.keyLow, &z.keyHigh, &z.velocityHigh, &z.velocityLow})
        clampToMidi(*value);
    z.rootKey = std::clamp(z.rootKey, kLowestRootKey, kHighestRootKey);
    replaceNonFinite(z, zoneDefaults(), kZoneFloats);

    z.loopStart = std::max(z.loopStart, z.start);
    z.loopEnd = std::max(z.loopEnd, z.start);
    if (z.loopEnd <= z.loopStart && z.playMode == toInt(MPlayMode::loop))
        z.playMode = toInt(MPlayMode::normal);
}
