/*
 * Maps each panel widget's function id to the engine setting it controls, using three fixed tables
 * (knobs, combo boxes, buttons) that are searched in order. Each knob entry pairs one member
 * pointer with a pair of converters between the widget's 0..1 travel and engine units, plus the
 * value a double click restores. readKnob reads from a copied EngineValues snapshot: it sends the
 * pitch bend id to its own field and a group id to the group record at the given index.
 * controllerValue and truncatedToInt clamp computed values before they reach MIDI controllers or
 * integer fields.
 */
#include "CControlMap.h"

#include <cmath>
#include <limits>

namespace controlmap
{
namespace
{
using S = MInstrumentSettings;
using G = MGroupSettings;

// The decibel controls are linear over their range, with the widget's top at the range's top
// (or at 0 dB for a range below it): 0 dB sits 6/36 below the top of a -30..+6 control.
constexpr double kVolumeSpan = 36.0; // -30 to +6 dB
constexpr double kVolumeTop = 6.0;
// 1 - 6/36 ≈ 0.833, the travel at which volumeToEngine gives exactly 0 dB.
constexpr double kVolumeZeroDb = 1.0 - kVolumeTop / kVolumeSpan;
constexpr double kVelocityFloorSpan = 60.0; // -60 to 0 dB
constexpr double kVelocityTopSpan = 30.0;   // -30 to 0 dB
constexpr double kGlideSpanMs = 1000.0;
constexpr double kReleaseDecaySpanMs = 1000.0;
constexpr double kLfoRateSpanHz = 20.0;
// The LFO rate never reaches 0 Hz: the knob's bottom is this much of its travel above it.
constexpr double kLfoRateFloor = 0.001;
constexpr double kFixedVelocitySpan = 127.0;
constexpr double kScaleSpan = 2.0;
constexpr double kTuneSpan = 24.0; // -12 to +12 semitones
constexpr double kMidpoint = 0.5;
constexpr int kHighestControllerValue = 127;
constexpr int kHighestOutputIndex = 15;
// A combo highestIndex that std::min in comboBoxChanged never lowers, so any selected index is
// written as is.
constexpr int kAnyIndex = std::numeric_limits<int>::max();

double identity(double value)
{
    return value;
}
double magnitude(double x)
{
    return std::abs(x);
}
// Travel 0 gives -30 dB and 1 gives +6 dB; volumeToWidget is its exact inverse.
double volumeToEngine(double x)
{
    return (x - 1.0) * kVolumeSpan + kVolumeTop;
}
double volumeToWidget(double v)
{
    return (v - kVolumeTop) / kVolumeSpan + 1.0;
}
// -1..1 around the middle of the travel.
double bipolarToEngine(double x)
{
    return (x - kMidpoint) * 2.0;
}
double bipolarToWidget(double v)
{
    return (v + 1.0) * kMidpoint;
}

// Each builder sets exactly one of the three member pointers and leaves the others null; readKnob
// and setControlValue pick the field by which pointer is set.
constexpr KnobFunction instrumentFloat(int id, float S::*field, double (*toEngine)(double),
                                       double (*toWidget)(double), double defaultValue)
{
    return {id, field, nullptr, nullptr, toEngine, toWidget, defaultValue};
}
constexpr KnobFunction instrumentInt(int id, std::int32_t S::*field, double (*toEngine)(double),
                                     double (*toWidget)(double), double defaultValue)
{
    return {id, nullptr, field, nullptr, toEngine, toWidget, defaultValue};
}
constexpr KnobFunction groupFloat(int id, float G::*field, double (*toEngine)(double),
                                  double (*toWidget)(double), double defaultValue)
{
    return {id, nullptr, nullptr, field, toEngine, toWidget, defaultValue};
}
// An envelope time scale of a group: 0 to 2, the plain scale at the middle.
constexpr KnobFunction envelopeScale(int id, float G::*field)
{
    return groupFloat(
        id, field, [](double x) { return kScaleSpan * x; }, [](double v) { return v / kScaleSpan; },
        kMidpoint);
}
// An effect setting that is the knob's value itself.
constexpr KnobFunction effect(int id, float S::*field, double defaultValue)
{
    return instrumentFloat(id, field, identity, identity, defaultValue);
}

const KnobFunction kKnobFunctions[] = {
    instrumentFloat(
        1, &S::glideTime, [](double x) { return std::abs(kGlideSpanMs * x); },
        [](double v) { return v / kGlideSpanMs; }, 0.5),
    instrumentFloat(2, &S::masterVolume, volumeToEngine, volumeToWidget, kVolumeZeroDb),
    instrumentFloat(3, &S::masterPan, bipolarToEngine, bipolarToWidget, kMidpoint),
    instrumentFloat(
        4, &S::lfoRate, [](double x) { return std::abs(x + kLfoRateFloor) * kLfoRateSpanHz; },
        [](double v) { return v / kLfoRateSpanHz; }, 0.0),
    instrumentFloat(5, &S::lfoDepth, magnitude, identity, 0.0),
    instrumentFloat(6, &S::effectsDepth, magnitude, identity, 0.0),
    instrumentInt(
        7, &S::velocityFloor, [](double x) { return (x - 1.0) * kVelocityFloorSpan; },
        [](double v) { return v / kVelocityFloorSpan + 1.0; }, 0.0),
    instrumentInt(
        8, &S::velocityTop, [](double x) { return (x - 1.0) * kVelocityTopSpan; },
        [](double v) { return v / kVelocityTopSpan + 1.0; }, 1.0),
    instrumentFloat(10, &S::filterCutoff, identity, identity, 1.0),
    instrumentInt(
        11, &S::fixedVelocity, [](double x) { return kFixedVelocitySpan * x; },
        [](double v) { return v / kFixedVelocitySpan; }, kNoDefault),
    groupFloat(100, &G::volume, volumeToEngine, volumeToWidget, kVolumeZeroDb),
    envelopeScale(101, &G::attackScale),
    envelopeScale(102, &G::decayScale),
    envelopeScale(103, &G::sustainScale),
    envelopeScale(104, &G::releaseScale),
    groupFloat(
        105, &G::releaseDecay, [](double x) { return kReleaseDecaySpanMs * x; },
        [](double v) { return v / kReleaseDecaySpanMs; }, 0.0),
    groupFloat(106, &G::pan, bipolarToEngine, bipolarToWidget, kMidpoint),
    groupFloat(
        107, &G::tune, [](double x) { return (x - kMidpoint) * kTuneSpan; },
        [](double v) { return (v + kTuneSpan / 2.0) / kTuneSpan; }, kMidpoint),
    effect(400, &S::distortionTone, 0.5),
    effect(401, &S::distortionDrive, 0.5),
    effect(402, &S::distortionMix, 0.5),
    effect(405, &S::delayTime, 0.25),
    effect(406, &S::delayFeedback, 0.3),
    effect(407, &S::delayMix, 0.5),
    effect(408, &S::chorusRate, 0.5),
    effect(409, &S::chorusDepth, 0.5),
    effect(410, &S::chorusMix, 0.5),
    effect(411, &S::reverbSize, 0.5),
    effect(412, &S::reverbDamping, 0.5),
    effect(413, &S::reverbWidth, 0.5),
    effect(414, &S::reverbMix, 0.5),
};

// Only the output combo has a limit: an index above 15 is written as 15.
const ComboFunction kComboFunctions[] = {
    {1, &S::interpolation, nullptr, kAnyIndex},   {2, &S::velocityCurve, nullptr, kAnyIndex},
    {3, &S::voiceMode, nullptr, kAnyIndex},       {4, &S::lfoShape, nullptr, kAnyIndex},
    {5, &S::lfoTarget, nullptr, kAnyIndex},       {6, &S::lfoDepthSource, nullptr, kAnyIndex},
    {7, &S::filterType, nullptr, kAnyIndex},      {100, nullptr, &G::trigger, kAnyIndex},
    {101, nullptr, &G::zoneChoice, kAnyIndex},    {102, nullptr, &G::output, kHighestOutputIndex},
    {200, &S::delaySyncLeft, nullptr, kAnyIndex}, {201, &S::delaySyncRight, nullptr, kAnyIndex},
};

const ButtonFunction kButtonFunctions[] = {
    {100, nullptr, &G::releaseTrigger}, {101, nullptr, &G::disabled},  {kGroupActivationId, nullptr, nullptr},
    {200, &S::distortionOn, nullptr},   {201, &S::delayOn, nullptr},   {202, &S::chorusOn, nullptr},
    {203, &S::reverbOn, nullptr},       {204, &S::cabinetOn, nullptr},
};

// Linear search that returns the first entry with the id, or null when no entry has it.
template <typename Entry, std::size_t count>
const Entry* findEntry(const Entry (&table)[count], int id) noexcept
{
    for (const auto& entry : table)
        if (entry.id == id)
            return &entry;
    return nullptr;
}
} // namespace

const KnobFunction* findKnobFunction(int id) noexcept
{
    return findEntry(kKnobFunctions, id);
}

bool isControllerId(int id) noexcept
{
    return id >= kFirstControllerId && id <= kLastControllerId;
}

int controllerValue(double widgetValue) noexcept
{
    // Travel 0.5 gives round(63.5) = 64.
    const double value = std::round(kHighestControllerValue * widgetValue);
    // The negated test also sends NaN to 0, not only negative values.
    if (!(value > 0.0))
        return 0;
    return value >= kHighestControllerValue ? kHighestControllerValue : static_cast<int>(value);
}

double readKnob(const EngineValues& values, int id, int group) noexcept
{
    // Bend -1..1 becomes 0..1; this id has no table entry.
    if (id == kPitchBendId)
        return bipolarToWidget(values.pitchBend);
    const auto* function = findKnobFunction(id);
    if (function == nullptr)
        return 0.0;
    if (function->isGroupFunction())
    {
        // The -1 that means "no group" also lands here and reads 0.
        if (group < 0 || group >= static_cast<int>(values.groups.size()))
            return 0.0;
        // EngineValues holds the group records in engine order, so the index a caller finds in the
        // engine selects the same group here.
        return function->toWidget(values.groups[static_cast<std::size_t>(group)].*function->groupFloat);
    }
    if (function->instrumentInt != nullptr)
        return function->toWidget(static_cast<double>(values.instrument.*function->instrumentInt));
    return function->toWidget(values.instrument.*function->instrumentFloat);
}

double getDefaultValue(int id) noexcept
{
    if (id == kPitchBendId)
        return kMidpoint;
    const auto* function = findKnobFunction(id);
    // Ids missing from the table, the controller ids among them, give kNoDefault.
    return function == nullptr ? kNoDefault : function->defaultValue;
}

std::int32_t truncatedToInt(double value) noexcept
{
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    // NaN and ±infinity cannot be clamped meaningfully, so they give 0.
    if (!std::isfinite(value))
        return 0;
    // Clamping before the cast keeps it in range: -30.7 gives -30, and 3e9 gives 2147483647.
    return static_cast<std::int32_t>(
        std::trunc(value < lowest ? lowest : (value > highest ? highest : value)));
}

const ComboFunction* findComboFunction(int id) noexcept
{
    return findEntry(kComboFunctions, id);
}

const ButtonFunction* findButtonFunction(int id) noexcept
{
    return findEntry(kButtonFunctions, id);
}

} // namespace controlmap
