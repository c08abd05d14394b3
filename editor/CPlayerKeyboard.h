#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <array>

// The player panel's horizontal on-screen keyboard. It names the C keys (middle C, note 60,
// is "C3") unless note names are switched off; key range, MIDI channel and colours are the
// framework keyboard's. The keyboard state belongs to the caller and must outlive it.
// It runs no timer of its own: the panel's owner calls showKeyChanges at its own pace, so that
// a layout of many keyboards adds nothing to the framework's timers. Message thread only.
class CPlayerKeyboard : public juce::MidiKeyboardComponent
{
public:
    explicit CPlayerKeyboard(juce::MidiKeyboardState& state);

    void setShowNoteNames(bool show);
    bool isShowingNoteNames() const noexcept { return showNoteNames; }

    // Repaints the keys whose state changed since the last call, as the framework keyboard's
    // own timer does; nothing when no note came or went.
    void showKeyChanges() { timerCallback(); }

    // Asked while the keyboard paints: the names are made beforehand, not there.
    juce::String getWhiteNoteText(int midiNoteNumber) override;

private:
    static constexpr int kNotesPerOctave = 12;
    static constexpr int kNumCKeys = 127 / kNotesPerOctave + 1;

    // Names the C keys for the keyboard's current middle-C octave.
    void nameCKeys();

    bool showNoteNames = true;
    int namedOctaveForMiddleC = 0;
    std::array<juce::String, kNumCKeys> cKeyNames;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CPlayerKeyboard)
};
