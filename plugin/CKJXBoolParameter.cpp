/*
 * Turns the host's on/off value into 0 or 1 and writes it to the bound MInstrumentSettings flag
 * through the owning processor, on whichever thread sets it.
 */
#include "CKJXBoolParameter.h"

#include "plugin/CKJX.h"

CKJXBoolParameter::CKJXBoolParameter(CKJX& processor, int id, const juce::String& name, bool defaultValue,
                                     std::int32_t MInstrumentSettings::*field)
    : juce::AudioParameterBool(juce::ParameterID(juce::String(id)), name, defaultValue), target(field),
      owner(processor)
{
}

// Any thread, the audio thread included.
void CKJXBoolParameter::valueChanged(bool newValue)
{
    owner.writeInstrumentSetting(target, newValue ? 1 : 0);
}
