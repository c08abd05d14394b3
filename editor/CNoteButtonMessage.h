#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

// A note, controller or pitch-bend message posted to the editor, which shows it on the panel's
// note buttons and knobs.
class CNoteButtonMessage : public juce::Message
{
public:
    explicit CNoteButtonMessage(const juce::MidiMessage& midi) : message(midi) {}

    const juce::MidiMessage message;
};
