#include "CKJXGroupParameter.h"

#include "plugin/CKJX.h"

CKJXGroupParameter::CKJXGroupParameter(CKJX& processor, int id, const juce::String& name,
                                       const juce::String& label, float minimum, float maximum,
                                       float defaultValue, int index)
    : juce::AudioParameterFloat(juce::ParameterID(juce::String(index) + " " + juce::String(id)), name,
                                juce::NormalisableRange<float>(minimum, maximum), defaultValue,
                                juce::AudioParameterFloatAttributes().withLabel(label)),
      owner(processor), groupIndex(index), field(fieldFor(id))
{
}

float MGroupSettings::*CKJXGroupParameter::fieldFor(int id) noexcept
{
    switch (id)
    {
    case kVolumeId:
        return &MGroupSettings::volume;
    case kAttackId:
        return &MGroupSettings::attackScale;
    case kDecayId:
        return &MGroupSettings::decayScale;
    case kSustainId:
        return &MGroupSettings::sustainScale;
    case kReleaseId:
        return &MGroupSettings::releaseScale;
    case kPanId:
        return &MGroupSettings::pan;
    case kTuneId:
        return &MGroupSettings::tune;
    default:
        return nullptr;
    }
}

// Any thread, the audio thread included: a try-lock and atomic flags only.
void CKJXGroupParameter::valueChanged(float newValue)
{
    if (field != nullptr)
        owner.writeGroupSetting(groupIndex, field, newValue);
    owner.getEditorLink().requestRefresh();
}
