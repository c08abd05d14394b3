/*
 * Maps one per-group host parameter onto a float of MGroupSettings. The field is looked up once,
 * at construction, from the numeric id. Each later host change is passed on with the group index
 * to the processor's writeGroupSetting.
 */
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

// Searches the seven id-to-field pairs in order; any id outside the table falls through to null.
float MGroupSettings::*CKJXGroupParameter::fieldFor(int id) noexcept
{
    struct Binding
    {
        int id;
        float MGroupSettings::*field;
    };
    static constexpr Binding kBindings[] = {
        {kVolumeId, &MGroupSettings::volume},
        {kAttackId, &MGroupSettings::attackScale},
        {kDecayId, &MGroupSettings::decayScale},
        {kSustainId, &MGroupSettings::sustainScale},
        {kReleaseId, &MGroupSettings::releaseScale},
        {kPanId, &MGroupSettings::pan},
        {kTuneId, &MGroupSettings::tune},
    };
    for (const auto& binding : kBindings)
        if (binding.id == id)
            return binding.field;
    return nullptr;
}

// Any thread, the audio thread included.
void CKJXGroupParameter::valueChanged(float newValue)
{
    // A parameter without a field still asks the editor to refresh, so the host's change is shown
    // even though no engine setting is touched.
    if (field != nullptr)
        owner.writeGroupSetting(groupIndex, field, newValue);
    else
        owner.getEditorLink().requestRefresh();
}
