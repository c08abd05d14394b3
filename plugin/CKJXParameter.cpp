/*
 * Binds a continuous host parameter to one float of MInstrumentSettings. Two ids get a skewed
 * range, and the glide time is converted from host seconds to engine milliseconds before each
 * write.
 */
#include "CKJXParameter.h"

#include "plugin/CKJX.h"

CKJXParameter::CKJXParameter(CKJX& processor, int id, const juce::String& name, const juce::String& label,
                             float minimum, float maximum, float defaultValue,
                             float MInstrumentSettings::*field)
    : juce::AudioParameterFloat(juce::ParameterID(juce::String(id)), name, rangeFor(id, minimum, maximum),
                                defaultValue, juce::AudioParameterFloatAttributes().withLabel(label)),
      target(field), owner(processor), numericId(id)
{
}

juce::NormalisableRange<float> CKJXParameter::rangeFor(int id, float minimum, float maximum)
{
    const bool skewed = id == kGlideTimeId || id == kFilterCutoffId;
    return {minimum, maximum, 0.0f, skewed ? kSkewedRangeFactor : 1.0f};
}

// Any thread, the audio thread included.
void CKJXParameter::valueChanged(float newValue)
{
    // A host glide of 0.25 s reaches the engine as 250 ms; every other id passes through
    // unchanged.
    const float engineValue = numericId == kGlideTimeId ? newValue * kMillisecondsPerSecond : newValue;
    owner.writeInstrumentSetting(target, engineValue);
}
