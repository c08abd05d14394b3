#include "CPlayerKeyboard.h"

CPlayerKeyboard::CPlayerKeyboard(juce::MidiKeyboardState& state)
    : juce::MidiKeyboardComponent(state, juce::MidiKeyboardComponent::horizontalKeyboard)
{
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
