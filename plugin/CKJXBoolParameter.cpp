#include "CKJXBoolParameter.h"

#include "plugin/CKJX.h"

CKJXBoolParameter::CKJXBoolParameter(CKJX& processor, int id, const juce::String& name, bool defaultValue,
                                     std::int32_t* field)
    : juce::AudioParameterBool(juce::ParameterID(juce::String(id)), name, defaultValue), target(field),
      owner(processor)
{
}

// Any thread, the audio thread included: a try-lock and atomic flags only.
void CKJXBoolParameter::valueChanged(bool newValue)
{
    owner.writeInstrumentSetting([this, newValue] { *target = newValue ? 1 : 0; });
}
