#include "MInstrument.h"

#include "MVoice.h"

void MInstrument::createVoices() { deleteVoices(); }

void MInstrument::deleteVoices()
{
    for (auto* voice : voices)
    {
        voice->silence();
        delete voice;
    }
    voices.clear();
    voiceSlots.clear();
}

// Audio thread.
void MInstrument::noteOn(MGroup* group, const MMidiEvent& event)
{
    (void)group;
    (void)event;
}

// Audio thread.
void MInstrument::chokeExclusiveGroup(std::int32_t id) { (void)id; }

// Audio thread.
MVoice* MInstrument::allocateVoice() { return nullptr; }

// Audio thread.
MVoice* MInstrument::findVoiceForNoteOff(std::uint8_t note, std::uint8_t channelTag)
{
    (void)note;
    (void)channelTag;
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
    (void)onlySustained;
    (void)fast;
}

void MInstrument::silenceAllVoices()
{
    for (auto* voice : voices)
        voice->silence();
}

MVoice* MInstrument::getVoice(int index) const noexcept
{
    return index >= 0 && index < getNumVoices() ? voices[static_cast<size_t>(index)] : nullptr;
}
