#pragma once

#include "engine/MInstrumentSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>

class CKJX;

// An on/off host parameter bound to one int32 flag of the engine's MInstrumentSettings
// (0 off, 1 on). Like CKJXParameter it only ever writes into the engine.
class CKJXBoolParameter : public juce::AudioParameterBool
{
public:
    CKJXBoolParameter(CKJX& owner, int id, const juce::String& name, bool defaultValue,
                      std::int32_t MInstrumentSettings::*target);

protected:
    // Whichever thread the host sets parameters from, the audio thread included.
    void valueChanged(bool newValue) override;

private:
    std::int32_t MInstrumentSettings::*const target;
    CKJX& owner;
};
