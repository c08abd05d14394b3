// CKJX: the 93 host parameters. Their IDs, names, order and groups are the plug-in's
// interface to hosts, which store automation under them: they never change.

#include "CKJX.h"

#include "engine/MGroup.h"
#include "plugin/CKJXBoolParameter.h"
#include "plugin/CKJXGroupParameter.h"
#include "plugin/CKJXParameter.h"

namespace
{
// Given to every group made here as the separator between subgroup names.
constexpr const char* kSubGroupSeparator = "-";

// One row of a flat parameter table. Exactly one of field and flag is set, and instrumentGroup
// uses that to decide whether a continuous or an on/off parameter is built.
struct InstrumentParameter
{
    int id;
    const char* name;
    const char* label;
    float minimum;
    float maximum;
    float defaultValue;
    float MInstrumentSettings::*field;       // a continuous parameter
    std::int32_t MInstrumentSettings::*flag; // an on/off parameter
};

// A continuous row leaves flag null, so instrumentGroup builds a CKJXParameter from it.
constexpr InstrumentParameter continuous(int id, const char* name, const char* label, float minimum,
                                         float maximum, float defaultValue, float MInstrumentSettings::*field)
{
    return {id, name, label, minimum, maximum, defaultValue, field, nullptr};
}

// An on/off row always spans 0 to 1, has no label and defaults to off, because its default of 0
// becomes false.
constexpr InstrumentParameter onOff(int id, const char* name, std::int32_t MInstrumentSettings::*flag)
{
    return {id, name, "", 0.0f, 1.0f, 0.0f, nullptr, flag};
}

using S = MInstrumentSettings;

// Rows are added in table order, not id order: id 1, Glide Time, comes third. Ids 1 and 10 get
// skewed ranges from CKJXParameter::rangeFor.
const InstrumentParameter kInstrumentParameters[] = {
    continuous(2, "Gain", "dB", -60.0f, 6.0f, 0.0f, &S::masterVolume),
    continuous(3, "Pan", "", -1.0f, 1.0f, 0.0f, &S::masterPan),
    continuous(1, "Glide Time", "s", 0.0f, 1.0f, 0.0f, &S::glideTime),
    continuous(10, "Filter Cutoff Frequency", "", 0.0f, 1.0f, 1.0f, &S::filterCutoff),
    continuous(4, "LFO Rate", "hz", static_cast<float>(0.001), 20.0f, 1.0f, &S::lfoRate),
    continuous(5, "LFO Depth", "", 0.0f, 1.0f, 1.0f, &S::lfoDepth),
};

// Each effect table starts with its enable flag (ids 200 to 203), followed by its continuous
// controls (ids from 400 up).
const InstrumentParameter kDistortionParameters[] = {
    onOff(200, "Distortion Enable", &S::distortionOn),
    continuous(400, "Distortion Drive", "", 0.0f, 1.0f, 0.0f, &S::distortionTone),
    continuous(401, "Distortion Gain", "", 0.0f, 1.0f, 0.0f, &S::distortionDrive),
    continuous(402, "Distortion Gain", "", 0.0f, 1.0f, 0.0f, &S::distortionMix),
};

const InstrumentParameter kDelayParameters[] = {
    onOff(201, "Delay Enable", &S::delayOn),
    continuous(405, "Delay Time", "s", 0.0f, 8.0f, 0.0f, &S::delayTime),
    continuous(406, "Delay Feedback", "", 0.0f, 1.0f, 0.0f, &S::delayFeedback),
    continuous(407, "Delay Mix", "", 0.0f, 1.0f, 0.0f, &S::delayMix),
};

const InstrumentParameter kChorusParameters[] = {
    onOff(202, "Chorus Enable", &S::chorusOn),
    continuous(409, "Chorus Mod", "", 0.0f, 1.0f, 0.0f, &S::chorusDepth),
    continuous(408, "Chorus Frequency", "", 0.0f, 1.0f, 0.0f, &S::chorusRate),
    continuous(410, "Chorus Mix", "", 0.0f, 1.0f, 0.0f, &S::chorusMix),
};

const InstrumentParameter kReverbParameters[] = {
    onOff(203, "Reverb Enable", &S::reverbOn),
    continuous(411, "Reverb Size", "", 0.0f, 1.0f, 0.0f, &S::reverbSize),
    continuous(412, "Reverb Damping", "", 0.0f, 1.0f, 0.0f, &S::reverbDamping),
    continuous(413, "Reverb Width", "", 0.0f, 1.0f, 0.0f, &S::reverbWidth),
    continuous(414, "Reverb Mix", "", 0.0f, 1.0f, 0.0f, &S::reverbMix),
};

// A row of the per-group set. The name is "Group N " followed by word. The field comes from
// CKJXGroupParameter::fieldFor by id, and every id below has a field there.
struct GroupParameter
{
    int id;
    const char* word;
    const char* label;
    float minimum;
    float maximum;
    float defaultValue;
};

// These seven rows are repeated for each of the kNumGroupParameterSets sets, so N sets add 7 x N
// parameters.
const GroupParameter kGroupParameters[] = {
    {CKJXGroupParameter::kVolumeId, "Gain", "dB", -60.0f, 6.0f, 0.0f},
    {CKJXGroupParameter::kPanId, "Pan", "", -1.0f, 1.0f, 0.0f},
    {CKJXGroupParameter::kTuneId, "Tune", "semitone", -12.0f, 12.0f, 0.0f},
    {CKJXGroupParameter::kAttackId, "Attack", "", 0.0f, 2.0f, 1.0f},
    {CKJXGroupParameter::kDecayId, "Decay", "", 0.0f, 2.0f, 1.0f},
    {CKJXGroupParameter::kSustainId, "Sustain", "", 0.0f, 2.0f, 1.0f},
    {CKJXGroupParameter::kReleaseId, "Release", "", 0.0f, 2.0f, 1.0f},
};

std::unique_ptr<juce::AudioProcessorParameterGroup> makeGroup(const juce::String& id,
                                                              const juce::String& name)
{
    return std::make_unique<juce::AudioProcessorParameterGroup>(id, name, kSubGroupSeparator);
}

// Builds one group from a table and picks the parameter class by which member pointer a row holds.
// The count is deduced from the array, so a table of any length works.
template <std::size_t count>
std::unique_ptr<juce::AudioProcessorParameterGroup> instrumentGroup(CKJX& owner, const juce::String& id,
                                                                    const juce::String& name,
                                                                    const InstrumentParameter (&table)[count])
{
    auto group = makeGroup(id, name);
    for (const auto& p : table)
    {
        // A row with a flag becomes a CKJXBoolParameter, which is on by default for any nonzero
        // defaultValue. Any other row becomes a CKJXParameter with its own range and label.
        if (p.flag != nullptr)
            group->addChild(
                std::make_unique<CKJXBoolParameter>(owner, p.id, p.name, p.defaultValue != 0.0f, p.flag));
        else
            group->addChild(std::make_unique<CKJXParameter>(owner, p.id, p.name, p.label, p.minimum,
                                                            p.maximum, p.defaultValue, p.field));
    }
    return group;
}
} // namespace

// Adds three top-level groups in a fixed order: the instrument, the effects with their four
// subgroups, and the numbered group sets.
void CKJX::createParameters()
{
    addParameterGroup(instrumentGroup(*this, "instrument", "Instrument Parameters", kInstrumentParameters));

    auto effects = makeGroup("fxs", "Effect Parameters");
    effects->addChild(instrumentGroup(*this, "dist", "Distortion Parameters", kDistortionParameters));
    effects->addChild(instrumentGroup(*this, "delay", "Delay Parameters", kDelayParameters));
    effects->addChild(instrumentGroup(*this, "chorus", "Chorus Parameters", kChorusParameters));
    effects->addChild(instrumentGroup(*this, "reverb", "Reverb Parameters", kReverbParameters));
    addParameterGroup(std::move(effects));

    auto groups = makeGroup("groups", "Group Parameters");
    // Sets are numbered from 1 in names, but the engine's group index is number - 1. So "Group 1
    // Gain" gets the parameter ID "0 100".
    for (int number = 1; number <= kNumGroupParameterSets; ++number)
    {
        const juce::String id = "Group " + juce::String(number) + " ";
        auto set = makeGroup(id, id + " Parameters");
        for (const auto& p : kGroupParameters)
            set->addChild(std::make_unique<CKJXGroupParameter>(
                *this, p.id, "Group " + juce::String(number) + " " + p.word, p.label, p.minimum, p.maximum,
                p.defaultValue, number - 1));
        groups->addChild(std::move(set));
    }
    addParameterGroup(std::move(groups));
}

// Any thread, the audio thread included.
void CKJX::writeSetting(const MSettingChange& change) noexcept
{
    // Every parameter write ends here. The change goes to the engine first, and only then is the
    // editor asked to refresh, so the refresh follows the change it shows.
    instrument.changeSetting(change);
    editorLink.requestRefresh();
}

// The four overloads differ only in the MSettingChange they build: an instrument or a group
// target, with a float or an int32 field.
void CKJX::writeInstrumentSetting(float MInstrumentSettings::*field, float value) noexcept
{
    writeSetting(MSettingChange::of(field, value));
}

void CKJX::writeInstrumentSetting(std::int32_t MInstrumentSettings::*field, std::int32_t value) noexcept
{
    writeSetting(MSettingChange::of(field, value));
}

void CKJX::writeGroupSetting(int groupIndex, float MGroupSettings::*field, float value) noexcept
{
    writeSetting(MSettingChange::of(groupIndex, field, value));
}

void CKJX::writeGroupSetting(int groupIndex, std::int32_t MGroupSettings::*field, std::int32_t value) noexcept
{
    writeSetting(MSettingChange::of(groupIndex, field, value));
}
