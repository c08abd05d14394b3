#include "CPlayerKeyboard.h"

#include <type_traits>

// The framework keyboard starts a 20 Hz timer of its own when it is built and has no call to
// stop it. The framework keeps every timer in one sorted list that each tick walks, so
// thousands of keyboards swamp the message thread. Its timer base is private; an explicit
// cast to it names that base all the same.
static_assert(std::is_base_of_v<juce::Timer, juce::MidiKeyboardComponent>,
              "the framework keyboard runs its own timer");

CPlayerKeyboard::CPlayerKeyboard(juce::MidiKeyboardState& state)
    : juce::MidiKeyboardComponent(state, juce::MidiKeyboardComponent::horizontalKeyboard)
{
    ((juce::Timer*)this)->stopTimer();
    nameCKeys();
}

void CPlayerKeyboard::setShowNoteNames(bool show)
{
    showNoteNames = show;
    repaint();
}

void CPlayerKeyboard::nameCKeys()
{
    namedOctaveForMiddleC = getOctaveForMiddleC();
    for (int i = 0; i < kNumCKeys; ++i)
        cKeyNames[static_cast<size_t>(i)] =
            juce::MidiMessage::getMidiNoteName(i * kNotesPerOctave, true, true, namedOctaveForMiddleC);
}

juce::String CPlayerKeyboard::getWhiteNoteText(int midiNoteNumber)
{
    if (!showNoteNames || midiNoteNumber < 0 || midiNoteNumber % kNotesPerOctave != 0 ||
        midiNoteNumber / kNotesPerOctave >= kNumCKeys)
        return {};
    if (namedOctaveForMiddleC != getOctaveForMiddleC())
        nameCKeys();
    return cKeyNames[static_cast<size_t>(midiNoteNumber / kNotesPerOctave)];
}
