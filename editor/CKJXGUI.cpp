#include "CKJXGUI.h"

#include "engine/MMidiEvent.h"
#include "platform/EngineMutex.h"
#include "plugin/CKJX.h"

#include <cmath>

namespace
{
constexpr int kMargin = 10;
constexpr int kLabelHeight = 30;
constexpr int kKeyboardHeight = 100;
constexpr float kNameFontHeight = 22.0f;
constexpr float kTitleFontHeight = 17.0f;
} // namespace

CKJXGUI::CKJXGUI(CKJX& processorToShow)
    : juce::AudioProcessorEditor(processorToShow), owner(processorToShow),
      keyboard(processorToShow.getEditorLink().getKeyboardState(),
               juce::MidiKeyboardComponent::horizontalKeyboard)
{
    nameLabel.setText(processorToShow.getName(), juce::dontSendNotification);
    nameLabel.setFont(juce::Font(kNameFontHeight, juce::Font::bold));
    nameLabel.setJustificationType(juce::Justification::centred);
    titleLabel.setFont(juce::Font(kTitleFontHeight));
    titleLabel.setJustificationType(juce::Justification::centred);
    for (auto* label : {&nameLabel, &titleLabel})
        label->setColour(juce::Label::textColourId, juce::Colours::black);
    addAndMakeVisible(nameLabel);
    addAndMakeVisible(titleLabel);
    addAndMakeVisible(keyboard);
    setSize(kWidth, kHeight);

    auto& link = owner.getEditorLink();
    link.getKeyboardState().addListener(this);
    link.registerEditor(*this, isVisible());
    showInstrumentTitle();
}

CKJXGUI::~CKJXGUI()
{
    auto& link = owner.getEditorLink();
    link.unregisterEditor(*this);
    link.getKeyboardState().removeListener(this);
}

void CKJXGUI::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(kBackgroundColour));
}

void CKJXGUI::resized()
{
    auto area = getLocalBounds().reduced(kMargin);
    nameLabel.setBounds(area.removeFromTop(kLabelHeight));
    titleLabel.setBounds(area.removeFromTop(kLabelHeight));
    keyboard.setBounds(area.removeFromBottom(kKeyboardHeight));
}

void CKJXGUI::visibilityChanged()
{
    owner.getEditorLink().setEditorVisible(isVisible());
}

void CKJXGUI::handleNoteOn(juce::MidiKeyboardState*, int midiChannel, int note, float velocity)
{
    queueKeyboardNote(midi::kNoteOn, midiChannel, note, velocity);
}

void CKJXGUI::handleNoteOff(juce::MidiKeyboardState*, int midiChannel, int note, float velocity)
{
    queueKeyboardNote(midi::kNoteOff, midiChannel, note, velocity);
}

// Notes played on screen go to the engine; the host's notes echoed into the keyboard do not
// go round again.
void CKJXGUI::queueKeyboardNote(int status, int midiChannel, int note, float velocity)
{
    if (owner.getEditorLink().isEchoing())
        return;
    const int midiVelocity = juce::jlimit(0, 127, static_cast<int>(std::lround(velocity * 127.0f)));
    owner.instrument.queueMidiEvent(status, midiChannel - 1, note, midiVelocity, kMidiOffsetNow);
}

void CKJXGUI::handleRefresh()
{
    showInstrumentTitle();
}

void CKJXGUI::instrumentLoaded()
{
    showInstrumentTitle();
}

// Skipped while a load or state job holds the engine; that job's completion shows the title.
void CKJXGUI::showInstrumentTitle()
{
    if (owner.isLoading())
        return;
    const platform::EngineMutexTryLock guard(owner.instrument.getStructureGuard());
    if (!guard.owns())
        return;
    shownTitle = juce::String::fromUTF8(owner.instrument.title.c_str());
    titleLabel.setText(shownTitle, juce::dontSendNotification);
}
