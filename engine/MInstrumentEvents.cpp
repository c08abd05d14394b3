#include "MInstrument.h"

#include "MGroup.h"
#include "MRecordEnums.h"
#include "MTables.h"
#include "MVoice.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
constexpr float kDataRange = 127.0f;

namespace cc
{
constexpr std::uint8_t modWheel = 1;
constexpr std::uint8_t dataEntry = 6;
constexpr std::uint8_t volume = 7;
constexpr std::uint8_t balance = 8;
constexpr std::uint8_t pan = 10;
constexpr std::uint8_t expression = 11;
constexpr std::uint8_t balanceLsb = 40;    // fine half of balance: stored only
constexpr std::uint8_t expressionLsb = 43; // fine half of expression: stored only
constexpr std::uint8_t sustain = 64;
constexpr std::uint8_t releaseScale = 72;
constexpr std::uint8_t attackScale = 73;
constexpr std::uint8_t cutoff = 74;
constexpr std::uint8_t decayScale = 75;
constexpr std::uint8_t sustainScale = 76;
constexpr std::uint8_t undefined89 = 89; // no standard meaning: stored only
constexpr std::uint8_t effectsDepth = 91;
constexpr std::uint8_t allSoundOff = 120;
constexpr std::uint8_t resetAll = 121;
constexpr std::uint8_t allNotesOff = 123;
} // namespace cc

// Controllers that a reset leaves at their values.
constexpr std::uint8_t kKeptOnReset[] = {
    cc::dataEntry,  cc::volume,        cc::balance,      cc::pan,          cc::expression,
    cc::balanceLsb, cc::expressionLsb, cc::releaseScale, cc::attackScale,  cc::cutoff,
    cc::decayScale, cc::sustainScale,  cc::undefined89,  cc::effectsDepth, cc::resetAll};

constexpr float kVolumeRangeDb = -60.0f;     // controller 7 at 0
constexpr float kExpressionRangeDb = -30.0f; // controller 11 at 0
constexpr float kPanCentre = 64.0f;
constexpr std::uint8_t kPedalDownFrom = 64;
constexpr float kEnvelopeScaleUnit = 63.5f; // controllers 72, 73, 75: value 63.5 is scale 1
constexpr float kCutoffCurve = 5.0f;
constexpr int kBendCentre = 8192;
constexpr float kBendHalfRange = 8192.0f;
constexpr std::uint8_t kReleaseVelocityUnknown = 127;

// Audio thread.
float controllerFraction(std::uint8_t value) noexcept
{
    return static_cast<float>(value) / kDataRange;
}

// Audio thread: the gain target of controller 11, 0 dB at 127 down to kExpressionRangeDb at 0.
float expressionGain(std::uint8_t value) noexcept
{
    return std::pow(10.0f, kExpressionRangeDb * (kDataRange - value) / kDataRange / 20.0f);
}

bool isKeptOnReset(int number) noexcept
{
    return std::find(std::begin(kKeptOnReset), std::end(kKeptOnReset), number) != std::end(kKeptOnReset);
}
} // namespace

std::vector<MMidiEvent> MInstrument::makeEventQueue()
{
    std::vector<MMidiEvent> queue;
    queue.reserve(kEventQueueReserve);
    return queue;
}

void MInstrument::queueMidiEvent(int status, int channel, int data1, int data2, int sampleOffset)
{
    MMidiEvent event{static_cast<std::uint8_t>((status & midi::kKindMask) | (channel & midi::kChannelMask)),
                     static_cast<std::uint8_t>(data1 & midi::kDataMask),
                     static_cast<std::uint8_t>(data2 & midi::kDataMask), sampleOffset};
    platform::EngineMutexLock lock(eventMutex);
    // The engine's time stands still between blocks: "now" is where the next block begins.
    if (sampleOffset == kMidiOffsetNow)
        event.sampleOffset = 0;
    if (pendingEvents.size() < kEventQueueReserve)
    {
        pendingEvents.push_back(event);
        return;
    }
    pendingEvents[pendingOldest] = event;
    pendingOldest = (pendingOldest + 1) % kEventQueueReserve;
    droppedEvents.fetch_add(1, std::memory_order_relaxed);
}

void MInstrument::queueMidiMessage(std::uint8_t byte0, std::uint8_t byte1, std::uint8_t byte2,
                                   int sampleOffset)
{
    queueMidiEvent(byte0 & midi::kKindMask, byte0 & midi::kChannelMask, byte1, byte2, sampleOffset);
}

// Audio thread.
void MInstrument::processEvents(int sampleIndex, bool lastSample)
{
    if (sampleIndex == 0)
        takePendingEvents();
    dispatchDueEvents(sampleIndex, lastSample);
    if (lastSample)
        finishBlockGroupChanges();
}

// Audio thread: the pending queue becomes the block's queue; the two swap their storage. A queue
// that overflowed is turned in place so that its oldest event comes first.
void MInstrument::takePendingEvents()
{
    platform::EngineMutexLock lock(eventMutex);
    std::rotate(pendingEvents.begin(), pendingEvents.begin() + static_cast<std::ptrdiff_t>(pendingOldest),
                pendingEvents.end());
    pendingOldest = 0;
    blockEvents.clear();
    blockEvents.swap(pendingEvents);
    blockEventIndex = 0;
    if (!blockEvents.empty())
        dispatchingBlock.store(true, std::memory_order_release);
}

// Audio thread. An event is due when its offset, read as unsigned, is at most the sample
// index; on the last sample everything left is due. Queue order is kept: an event that is
// not due holds back the ones after it.
void MInstrument::dispatchDueEvents(int sampleIndex, bool lastSample)
{
    const auto size = static_cast<std::int32_t>(blockEvents.size());
    if (size == 0)
        return;
    eventTime = audioClock.millisecondsAt(sampleIndex);
    while (blockEventIndex < size)
    {
        const MMidiEvent event = blockEvents[static_cast<size_t>(blockEventIndex)];
        if (!lastSample &&
            static_cast<std::uint32_t>(event.sampleOffset) > static_cast<std::uint32_t>(sampleIndex))
            return;
        ++blockEventIndex;
        dispatchEvent(event);
    }
    blockEvents.clear();
    blockEventIndex = 0;
}

// Audio thread.
void MInstrument::dispatchEvent(const MMidiEvent& event)
{
    const int kind = event.status & midi::kKindMask;
    const auto channelTag = static_cast<std::uint8_t>((event.status & midi::kChannelMask) + 1);

    updateGroupActivation(event);

    const bool noteOff = kind == midi::kNoteOff || (kind == midi::kNoteOn && event.data2 == 0);
    if (kind == midi::kNoteOn && !noteOff)
        startNote(event);
    if (noteOff)
    {
        triggerReleases(event);
        releaseNote(event.data1, channelTag);
        return;
    }

    switch (kind)
    {
    case midi::kKeyPressure:
        if (settings.lfoDepthSource == toInt(MLFOSource::afterTouch))
            settings.lfoDepth = controllerFraction(event.data2);
        break;
    case midi::kController:
        controllerValues[event.data1] = event.data2;
        applyController(event.data1, event.data2);
        break;
    case midi::kProgramChange:
        program = event.data1;
        break;
    case midi::kPitchBend:
        applyPitchBend(event.data1, event.data2);
        break;
    default:
        break;
    }
}

// Audio thread: every active group that is not a release trigger starts the note.
void MInstrument::startNote(const MMidiEvent& event)
{
    for (size_t k = 0; k < activeGroups.size(); ++k)
    {
        MGroup* group = activeGroups[k];
        if (group->settings.releaseTrigger == 0)
            noteOn(group, event);
        lastVelocity[event.data1] = event.data2;
        noteOnTime[event.data1] = eventTime;
    }
}

// Audio thread: the velocity of a release trigger. The note-on velocity (127 when none was
// stored), fading to 0 over releaseDecay milliseconds of holding when a decay is set.
std::uint8_t MInstrument::releaseVelocity(std::uint8_t noteOnVelocity, double heldMilliseconds,
                                          float releaseDecay) noexcept
{
    const double velocity = noteOnVelocity == 0 ? kReleaseVelocityUnknown : noteOnVelocity;
    if (!(releaseDecay > 0.0f))
        return static_cast<std::uint8_t>(velocity);
    if (!(heldMilliseconds < releaseDecay))
        return 0;
    const double faded = std::trunc((1.0 - heldMilliseconds / releaseDecay) * velocity);
    return static_cast<std::uint8_t>(std::clamp(faded, 0.0, static_cast<double>(midi::kDataMask)));
}

// Audio thread: release-trigger groups start their zones for a note-off, unless the pedal holds.
void MInstrument::triggerReleases(const MMidiEvent& event)
{
    if (sustainPedal)
        return;
    const double held = audioClock.millisecondsBetween(noteOnTime[event.data1], eventTime);
    for (size_t k = 0; k < activeGroups.size(); ++k)
    {
        MGroup* group = activeGroups[k];
        if (group->settings.releaseTrigger == 0)
            continue;
        MMidiEvent release = event;
        release.data2 = releaseVelocity(lastVelocity[event.data1], held, group->settings.releaseDecay);
        noteOn(group, release);
    }
}

// Audio thread. Each voice found is released and not found again, so the search ends after
// at most one pass per slot.
void MInstrument::releaseNote(std::uint8_t note, std::uint8_t channelTag)
{
    for (size_t n = 0; n < voiceSlots.size(); ++n)
    {
        MVoice* voice = findVoiceForNoteOff(note, channelTag);
        if (voice == nullptr)
            return;
        voice->noteOff();
    }
}

// Audio thread.
void MInstrument::applyController(std::uint8_t number, std::uint8_t value)
{
    switch (number)
    {
    case cc::modWheel:
        if (settings.lfoDepthSource == toInt(MLFOSource::modWheel))
            settings.lfoDepth = controllerFraction(value);
        break;
    case cc::dataEntry:
        if (value > 0)
            pitchBendRange = value;
        break;
    case cc::volume:
        settings.masterVolume = kVolumeRangeDb * (kDataRange - value) / kDataRange;
        updateParameters();
        break;
    case cc::balance:
    case cc::pan:
        settings.masterPan = (value - kPanCentre) / kPanCentre;
        updateParameters();
        break;
    case cc::expression:
        outputGainTarget = expressionGain(value);
        break;
    case cc::sustain:
        sustainPedal = value >= kPedalDownFrom;
        if (!sustainPedal)
            releaseAllVoices(true, false);
        break;
    case cc::releaseScale:
        setGroupScales(&MGroupSettings::releaseScale, value / kEnvelopeScaleUnit);
        break;
    case cc::attackScale:
        setGroupScales(&MGroupSettings::attackScale, value / kEnvelopeScaleUnit);
        break;
    case cc::decayScale:
        setGroupScales(&MGroupSettings::decayScale, value / kEnvelopeScaleUnit);
        break;
    case cc::sustainScale:
        setGroupScales(&MGroupSettings::sustainScale, 2.0f * controllerFraction(value));
        break;
    case cc::cutoff:
        settings.filterCutoff = std::pow(controllerFraction(value), kCutoffCurve);
        updateParameters();
        break;
    case cc::effectsDepth:
        settings.effectsDepth = controllerFraction(value);
        updateParameters();
        break;
    case cc::allSoundOff:
    case cc::allNotesOff:
        releaseAllVoices(false, true);
        break;
    case cc::resetAll:
        resetAllControllers();
        break;
    default:
        break;
    }
}

// Audio thread: an envelope scale reaches every group, active or not.
void MInstrument::setGroupScales(float MGroupSettings::*scale, float value)
{
    for (auto* group : groups)
    {
        group->settings.*scale = value;
        group->updateZones();
    }
    updateParameters();
}

// Audio thread: sets the target only; the render loop moves the ratio toward it.
void MInstrument::applyPitchBend(std::uint8_t low, std::uint8_t high)
{
    const int value = high * 128 + low;
    const float position = value == kBendCentre ? 0.0f : static_cast<float>(value) / kBendHalfRange - 1.0f;
    pitchBendTarget = semitonesToRatio(static_cast<float>(pitchBendRange) * position);
}

void MInstrument::resetAllControllers()
{
    for (int number = 0; number <= midi::kDataMask; ++number)
        if (!isKeptOnReset(number))
            queueMidiEvent(midi::kController, 0, number, 0, kMidiOffsetNow);
}
