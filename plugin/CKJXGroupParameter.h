#pragma once

#include "engine/MGroupSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

class CKJX;

// A continuous host parameter bound to one field of the MGroupSettings of the group with a
// given index. All of them exist whatever the loaded instrument holds; one whose group index
// has no group writes nothing.
class CKJXGroupParameter : public juce::AudioParameterFloat
{
public:
    static constexpr int kVolumeId = 100;
    static constexpr int kAttackId = 101;
    static constexpr int kDecayId = 102;
    static constexpr int kSustainId = 103;
    static constexpr int kReleaseId = 104;
    static constexpr int kPanId = 106;
    static constexpr int kTuneId = 107;

    // The parameter ID is the group index, one blank and the numeric id ("0 100").
    CKJXGroupParameter(CKJX& owner, int id, const juce::String& name, const juce::String& label,
                       float minimum, float maximum, float defaultValue, int groupIndex);

    // The field a numeric id writes; null for an id without one.
    static float MGroupSettings::*fieldFor(int id) noexcept;

protected:
    // Whichever thread the host sets parameters from, the audio thread included.
    void valueChanged(float newValue) override;

private:
    CKJX& owner;
    const int groupIndex;
    float MGroupSettings::*const field;
};
