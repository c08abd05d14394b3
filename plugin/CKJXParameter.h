#pragma once

#include "engine/MInstrumentSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

class CKJX;

// A continuous host parameter bound to one float field of the engine's MInstrumentSettings.
// It writes the field whenever the host sets it, never the other way round, and its default
// is never written into the engine.
class CKJXParameter : public juce::AudioParameterFloat
{
public:
    // "Glide Time": seconds for the host, milliseconds in the engine.
    static constexpr int kGlideTimeId = 1;
    static constexpr int kFilterCutoffId = 10;
    // The skew of the two ids above: a host position p gives minimum + span x p^5.
    static constexpr float kSkewedRangeFactor = 0.2f;
    static constexpr float kMillisecondsPerSecond = 1000.0f;

    CKJXParameter(CKJX& owner, int id, const juce::String& name, const juce::String& label, float minimum,
                  float maximum, float defaultValue, float MInstrumentSettings::*target);

    // The range of a parameter id: skewed for ids 1 and 10, linear otherwise.
    static juce::NormalisableRange<float> rangeFor(int id, float minimum, float maximum);

protected:
    // Whichever thread the host sets parameters from, the audio thread included.
    void valueChanged(float newValue) override;

private:
    float MInstrumentSettings::*const target;
    CKJX& owner;
    const int numericId;
};
