#pragma once

#include "plugin/CEditorLink.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

class CKJX;

// The plug-in's editor: the plug-in name, the loaded instrument's title and an on-screen
// keyboard that plays the engine and shows the host's notes. Message thread only.
class CKJXGUI : public juce::AudioProcessorEditor,
                private juce::MidiKeyboardState::Listener,
                private CEditorLinkListener
{
public:
    static constexpr int kWidth = 600;
    static constexpr int kHeight = 250;
    static constexpr juce::uint32 kBackgroundColour = 0xffd3d3d3;

    explicit CKJXGUI(CKJX& processorToShow);
    ~CKJXGUI() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;

    const juce::String& getShownTitle() const noexcept { return shownTitle; }

private:
    void handleNoteOn(juce::MidiKeyboardState* source, int midiChannel, int note, float velocity) override;
    void handleNoteOff(juce::MidiKeyboardState* source, int midiChannel, int note, float velocity) override;
    void handleRefresh() override;
    void instrumentLoaded() override;
    void showInstrumentTitle();
    void queueKeyboardNote(int status, int midiChannel, int note, float velocity);

    CKJX& owner;
    juce::Label nameLabel;
    juce::Label titleLabel;
    juce::MidiKeyboardComponent keyboard;
    juce::String shownTitle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CKJXGUI)
};
