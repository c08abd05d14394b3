/*
 * Creates, finds and ends the instrument's voices. createVoices builds one voice per polyphony
 * slot and stores each pointer in both voices and voiceSlots, making streaming voices when
 * streaming is active; deleteVoices silences and frees them. noteOn chooses a group's zones by
 * played velocity and starts each through startZone, which chokes the zone's exclusive group and
 * asks allocateVoice for a voice according to the voice mode. Note-offs look voices up by note and
 * channel tag, and the release functions end every sounding voice at once.
 */
#include "MInstrument.h"

#include "MDSVoice.h"
#include "MGroup.h"
#include "MRecordEnums.h"
#include "MRecordSanitiser.h"
#include "MTables.h"
#include "MVoice.h"
#include "MZone.h"

#include <algorithm>
#include <memory>

namespace
{
// A fixedVelocity in 1..127 replaces the start velocity; 0 or any value outside that range keeps
// the played one.
constexpr int kLowestVelocityToFix = 1;
constexpr int kHighestVelocityToFix = 127;

// Audio thread.
bool releasesOnNoteOff(const MVoice& voice) noexcept
{
    const MZone* zone = voice.getZone();
    // One-shot zones play to their end, and a group with a release trigger also ignores note-off;
    // a voice with no group releases.
    if (zone->settings.playMode == toInt(MPlayMode::oneShot))
        return false;
    const MGroup* group = zone->getGroup();
    return group == nullptr || group->settings.releaseTrigger == 0;
}
} // namespace

std::unique_ptr<MVoice> MInstrument::makeVoice() const
{
    return streamingPool ? std::make_unique<MDSVoice>() : std::make_unique<MVoice>();
}

bool MInstrument::createVoices()
{
    deleteVoices();
    // The clamped count is written back, so settings show the polyphony actually built.
    const int count = std::clamp(settings.activePolyphony, kMinPolyphony, kMaxPolyphony);
    settings.activePolyphony = count;
    streamingPool = settings.activeStreaming != 0;
    bool allocated = true;
    // Reserved first, so that the two lists agree in size whatever allocation fails.
    voices.reserve(static_cast<size_t>(count));
    voiceSlots.reserve(static_cast<size_t>(count));
    for (int slot = 0; slot < count; ++slot)
    {
        std::unique_ptr<MVoice> voice = makeVoice();
        // A failed buffer allocation doesn't stop the loop: every slot still gets a voice, and
        // only the return value reports the failure.
        if (streamingPool)
            allocated = static_cast<MDSVoice&>(*voice).allocateBuffers(settings.activeStreamBufferFrames,
                                                                       settings.active16BitBuffers != 0) &&
                        allocated;
        voices.push_back(voice.get());
        // Both lists hold the same pointers; deleteVoices frees them through voices.
        voiceSlots.push_back(voice.release());
    }
    return allocated;
}

void MInstrument::deleteVoices()
{
    for (auto* voice : voices)
    {
        voice->silence();
        delete voice;
    }
    voices.clear();
    voiceSlots.clear();
    streamingPool = false;
}

// Audio thread.
void MInstrument::noteOn(MGroup* group, const MMidiEvent& event)
{
    const std::uint8_t note = event.data1;
    const std::uint8_t playedVelocity = event.data2;
    const MGroupSettings& g = group->settings;
    // A channel-triggered group tags its voices with triggerChannel + 1, e.g. channel 3 gives tag
    // 4; 0 means no channel.
    const auto channelTag =
        static_cast<std::uint8_t>(g.trigger == toInt(MGroupTrigger::channel) ? g.triggerChannel + 1 : 0);
    const bool fixed =
        settings.fixedVelocity >= kLowestVelocityToFix && settings.fixedVelocity <= kHighestVelocityToFix;
    const auto velocity = fixed ? static_cast<std::uint8_t>(settings.fixedVelocity) : playedVelocity;

    // Zones are chosen by the played velocity, also when the start velocity is fixed.
    if (g.zoneChoice != toInt(MZoneChoice::stack))
    {
        if (MZone* zone = group->pickZone(note, playedVelocity))
            startZone(zone, note, velocity, channelTag);
    }
    else
    {
        // Stack mode starts every zone that nextZone yields for the note and velocity until it
        // returns null.
        while (MZone* zone = group->nextZone(note, playedVelocity))
            startZone(zone, note, velocity, channelTag);
    }

    // A velocity LFO-depth source resets lfoDepth to the curve of the played velocity on every
    // note-on.
    if (settings.lfoDepthSource == toInt(MLFOSource::velocity))
        settings.lfoDepth = velocityCurve(settings.velocityCurve, playedVelocity);
}

// Audio thread.
void MInstrument::startZone(MZone* zone, std::uint8_t note, std::uint8_t velocity, std::uint8_t channelTag)
{
    // Choking comes before allocation, so the new voice is never among those cut.
    chokeExclusiveGroup(zone->settings.exclusiveGroup);
    MVoice* voice = allocateVoice();
    voice->setStartTime(eventTime);
    voice->start(zone, note, velocity, channelTag);
    lastNote = note;
}

// Audio thread.
void MInstrument::chokeExclusiveGroup(std::int32_t id)
{
    // Exclusive group 0 means the zone belongs to no group.
    if (id == 0)
        return;
    for (auto* voice : voiceSlots)
        if (voice->isActive() && voice->getZone()->settings.exclusiveGroup == id)
            voice->fastRelease();
}

// Audio thread.
MVoice* MInstrument::allocateVoice()
{
    switch (settings.voiceMode)
    {
    case toInt(MVoiceMode::mono):
        // Released voices stay active while they fade, so the search below takes a free slot if
        // one exists, else steals the oldest.
        if (!isSuspended())
            for (auto* voice : voices)
                if (voice->isActive())
                    voice->fastRelease();
        break;
    case toInt(MVoiceMode::legato):
        // Legato reuses the first active voice, stealing it first if it is already releasing.
        for (auto* voice : voiceSlots)
            if (voice->isActive())
            {
                if (voice->isReleased())
                    voice->steal();
                return voice;
            }
        break;
    default:
        break;
    }

    MVoice* oldest = nullptr;
    for (auto* voice : voiceSlots)
    {
        if (!voice->isActive())
            return voice;
        // The strict comparison keeps the earlier slot when start times are equal.
        if (oldest == nullptr || voice->getStartTime() < oldest->getStartTime())
            oldest = voice;
    }
    oldest->steal();
    return oldest;
}

// Audio thread. A pending start for the note never begins.
MVoice* MInstrument::findVoiceForNoteOff(std::uint8_t note, std::uint8_t channelTag)
{
    for (auto* voice : voiceSlots)
    {
        // A voice that isn't sounding can still hold a pending start for this note; clearing it is
        // what stops that start.
        if (!voice->isActive() || voice->isReleased())
        {
            if (voice->isPendingFor(note, channelTag))
                voice->clearPending();
            continue;
        }
        if (!releasesOnNoteOff(*voice) || voice->getNote() != note)
            continue;
        const std::uint8_t tag = voice->getChannel();
        // A voice with tag 0 answers a note-off from any channel.
        if (tag != 0 && tag != channelTag)
            continue;
        if (!sustainPedal)
            return voice;
        // While the pedal is down, every matching voice is marked sustained and nullptr is
        // returned.
        voice->setSustained(true);
    }
    return nullptr;
}

void MInstrument::stopAllVoices()
{
    for (auto* voice : voices)
        if (voice->isActive())
            voice->stop();
}

void MInstrument::releaseAllVoices(bool onlySustained, bool fast)
{
    if (isSuspended())
        return;
    for (auto* voice : voices)
    {
        if (!voice->isActive() || (onlySustained && !voice->isSustained()))
            continue;
        if (fast)
            voice->fastRelease();
        else
            voice->noteOff();
    }
}

bool MInstrument::releaseAllVoicesFromOutside(bool fast)
{
    // If a job holds the structure guard, this returns false at once without waiting.
    const platform::EngineMutexTryLock guard(structureGuard);
    if (!guard.owns() || isSuspended())
        return false;
    releaseAllVoices(false, fast);
    return true;
}

void MInstrument::silenceAllVoices()
{
    for (auto* voice : voices)
    {
        voice->silence();
        // The zone a streaming voice's reader reads may be the one going.
        if (streamingPool)
            static_cast<MDSVoice*>(voice)->dropStreamReader();
    }
}

MVoice* MInstrument::getVoice(int index) const noexcept
{
    return index >= 0 && index < getNumVoices() ? voices[static_cast<size_t>(index)] : nullptr;
}
