// CKJXGUI: the control map, the refresh that reads the panel from the engine, and what the
// panel's widgets do when the user works them.
//
// Settings go to the engine through the processor's settings hand-over, never into the records
// the render reads. Whatever reads or changes the engine's groups holds the structure guard,
// and is skipped while a load or state job holds it (the job's end rebuilds the panel anyway).

#include "CKJXGUI.h"

#include "LayoutDecoding.h"
#include "WidgetProperties.h"
#include "engine/MGroup.h"
#include "engine/MMidiEvent.h"
#include "platform/EngineMutex.h"
#include "plugin/CKJX.h"

#include <algorithm>

namespace
{
using widgetprops::functionIdOf;
using widgetprops::groupListOf;

// Button ids, besides those of the control map.
constexpr int kInstrumentMenuButtonId = 1;
constexpr int kGroupMenuButtonId = 2;
constexpr int kBrowseButtonId = 3;
constexpr int kPreviousInstrumentId = 4;
constexpr int kNextInstrumentId = 5;
constexpr int kPreviousGroupId = 6;
constexpr int kNextGroupId = 7;
constexpr int kPanicId = 9;
constexpr int kWebsiteButtonId = 11;
constexpr int kReleaseTriggerId = 100;
constexpr int kDisabledId = 101;
constexpr int kFirstEffectSwitchId = 200;
constexpr int kLastEffectSwitchId = 204;

// Glide time and filter cutoff knobs: the value is the travel to the fifth power, so that the
// low end, where the ear tells small steps apart, gets most of the travel.
constexpr int kGlideKnobId = 1;
constexpr int kCutoffKnobId = 10;
constexpr double kFineLowEndSkew = 0.2;

// Note buttons play on MIDI channel 1 at this velocity.
constexpr int kNoteButtonMidiChannel = 1;
constexpr int kNoteButtonVelocity = 100;
constexpr int kHighestNote = 127;
constexpr float kVelocitySteps = 127.0f;

bool isHttpAddress(const juce::URL& address)
{
    const auto scheme = address.getScheme();
    return scheme.equalsIgnoreCase("http") || scheme.equalsIgnoreCase("https");
}

// What the refresh shows, read between two blocks. Structure guard held.
controlmap::EngineValues readEngineValues(MInstrument& engine)
{
    controlmap::EngineValues values;
    engine.copySettings(values.instrument, values.groups);
    values.pitchBend = engine.getPitchBend();
    return values;
}

// Structure guard held.
int indexOfGroup(const MInstrument& engine, const MGroup* group)
{
    const auto it = std::find(engine.groups.begin(), engine.groups.end(), group);
    return group == nullptr || it == engine.groups.end() ? -1 : static_cast<int>(it - engine.groups.begin());
}

// A group name as UTF-8 text; bytes that are not UTF-8 are taken one character each.
juce::String utf8Name(const std::string& name)
{
    const auto* text = name.c_str();
    if (juce::CharPointer_UTF8::isValidString(text, static_cast<int>(std::strlen(text))))
        return juce::String::fromUTF8(text);
    return layout::latin1Text(name);
}
} // namespace

// ---- Control map -----------------------------------------------------------------------------

void CKJXGUI::setControlValue(const juce::Array<MGroup*>& groups, int functionId, double value)
{
    auto& engine = owner.instrument;
    if (functionId == controlmap::kPitchBendId)
    {
        engine.setPitchBend(static_cast<float>((value - 0.5) * 2.0));
        return;
    }
    if (controlmap::isControllerId(functionId))
    {
        engine.queueMidiEvent(midi::kController, 0, functionId - controlmap::kFirstControllerId,
                              controlmap::controllerValue(value), kMidiOffsetNow);
        return;
    }
    const auto* function = controlmap::findKnobFunction(functionId);
    if (function == nullptr)
        return;
    const double engineValue = function->toEngine(value);
    if (function->isGroupFunction())
    {
        for (const auto* group : groups)
            if (const int index = indexOfGroup(engine, group); index >= 0)
                owner.writeGroupSetting(index, function->groupFloat, static_cast<float>(engineValue));
    }
    else if (function->instrumentInt != nullptr)
        owner.writeInstrumentSetting(function->instrumentInt, controlmap::truncatedToInt(engineValue));
    else
        owner.writeInstrumentSetting(function->instrumentFloat, static_cast<float>(engineValue));
}

double CKJXGUI::getControlValue(MGroup* group, int functionId)
{
    const platform::EngineMutexTryLock guard(owner.instrument.getStructureGuard());
    if (!guard.owns())
        return 0.0;
    return controlmap::readKnob(readEngineValues(owner.instrument), functionId,
                                indexOfGroup(owner.instrument, group));
}

double CKJXGUI::getDefaultControlValue(int functionId)
{
    return controlmap::getDefaultValue(functionId);
}

juce::Array<MGroup*> CKJXGUI::getGroupsForList(const juce::String& groupList) const
{
    const auto& engine = owner.instrument;
    juce::Array<MGroup*> groups;
    if (groupList.isNotEmpty())
    {
        // Every decimal digit of the text counts, wherever it stands; the number has no limit.
        juce::BigInteger bits;
        bits.parseString(groupList, 10);
        for (int i = 0; i < engine.getNumGroups(); ++i)
            if (bits[i])
                groups.add(engine.getGroup(i));
    }
    if (groups.isEmpty() && engine.getCurrentGroup() != nullptr)
        groups.add(engine.getCurrentGroup());
    return groups;
}

MGroup* CKJXGUI::getFirstGroupForList(const juce::String& groupList) const
{
    return getGroupsForList(groupList).getFirst();
}

int CKJXGUI::firstGroupIndexOf(const juce::Component& widget) const
{
    return indexOfGroup(owner.instrument, getFirstGroupForList(groupListOf(widget)));
}

// ---- Refresh ---------------------------------------------------------------------------------

// Every widget takes its value without telling its listener, so nothing flows back.
bool CKJXGUI::refreshAll()
{
    const platform::EngineMutexTryLock guard(owner.instrument.getStructureGuard());
    if (!guard.owns())
        return false;
    const auto values = readEngineValues(owner.instrument);
    refreshSlidersAndFaders(values);
    refreshCombos(values);
    refreshButtons(values);
    refreshTitleLabels();
    refreshGroupLabels();
    return true;
}

// A double click (or an alt-click) on a knob restores its id's default, as a user change.
void CKJXGUI::refreshSlidersAndFaders(const controlmap::EngineValues& values)
{
    for (auto* knob : playerPanel->knobs)
    {
        const int id = functionIdOf(*knob);
        if (id == kGlideKnobId || id == kCutoffKnobId)
            knob->setSkewFactor(kFineLowEndSkew, false);
        knob->setValue(controlmap::readKnob(values, id, firstGroupIndexOf(*knob)),
                       juce::dontSendNotification);
        const double restored = getDefaultControlValue(id);
        knob->setDoubleClickReturnValue(restored >= 0.0, std::max(restored, 0.0));
    }
    for (auto* fader : playerPanel->faders)
    {
        const auto value =
            static_cast<float>(controlmap::readKnob(values, functionIdOf(*fader), firstGroupIndexOf(*fader)));
        if (value != fader->getValue())
            fader->setValue(juce::jlimit(0.0f, 1.0f, value), false, false);
    }
}

// A group combo box without a group keeps what it shows.
void CKJXGUI::refreshCombos(const controlmap::EngineValues& values)
{
    for (auto* combo : playerPanel->combos)
    {
        const auto* function = controlmap::findComboFunction(functionIdOf(*combo));
        if (function == nullptr)
            continue;
        if (function->instrumentField != nullptr)
        {
            combo->setSelectedItemIndex(values.instrument.*function->instrumentField,
                                        juce::dontSendNotification);
            continue;
        }
        const int group = firstGroupIndexOf(*combo);
        if (group >= 0)
            combo->setSelectedItemIndex(values.groups[static_cast<size_t>(group)].*function->groupField,
                                        juce::dontSendNotification);
    }
}

// A group switch without a group keeps its state.
void CKJXGUI::refreshButtons(const controlmap::EngineValues& values)
{
    const auto& engine = owner.instrument;
    for (auto* button : playerPanel->buttons)
    {
        const auto* function = controlmap::findButtonFunction(functionIdOf(*button));
        if (function == nullptr)
            continue;
        if (function->instrumentFlag != nullptr)
        {
            button->setToggleState(values.instrument.*function->instrumentFlag != 0,
                                   juce::dontSendNotification);
            continue;
        }
        const int group = firstGroupIndexOf(*button);
        if (group < 0)
            continue;
        const bool on = function->groupFlag != nullptr
                            ? values.groups[static_cast<size_t>(group)].*function->groupFlag != 0
                            : engine.isGroupActive(engine.getGroup(group));
        button->setToggleState(on, juce::dontSendNotification);
    }
}

void CKJXGUI::refreshTitleLabels()
{
    const auto title = layout::latin1Text(owner.instrument.title);
    for (auto* label : playerPanel->labels)
        if (widgetprops::hasFunctionId(*label, widgetprops::kTitleId))
            label->setText(title, juce::dontSendNotification);
}

// A current-group label makes the first group current when none is: the one change the
// refresh makes to the engine.
void CKJXGUI::refreshGroupLabels()
{
    auto& engine = owner.instrument;
    juce::String activeNames;
    for (const auto* group : engine.groups)
        if (engine.isGroupActive(group))
            activeNames << utf8Name(group->name) << ' ';

    for (auto* label : playerPanel->labels)
    {
        const int id = functionIdOf(*label);
        if (id == widgetprops::kActiveGroupsId)
            label->setText(activeNames, juce::dontSendNotification);
        if (id != widgetprops::kGroupNameId)
            continue;
        if (engine.getCurrentGroup() == nullptr)
            engine.setCurrentGroup(0);
        if (const auto* group = engine.getCurrentGroup())
            label->setText(layout::latin1Text(group->name), juce::dontSendNotification);
    }
}

// ---- Knobs, faders and combo boxes -----------------------------------------------------------

void CKJXGUI::sliderValueChanged(juce::Slider* slider)
{
    writeControl(*slider, slider->getValue());
}

void CKJXGUI::faderValueChanged(RFader* fader, bool)
{
    writeControl(*fader, fader->getValue());
}

// Group controls act only while no job holds the engine; the others go through the hand-over,
// which keeps a change made during a job for the job's end.
void CKJXGUI::writeControl(const juce::Component& widget, double value)
{
    const platform::EngineMutexTryLock guard(owner.instrument.getStructureGuard());
    const auto groups = guard.owns() ? getGroupsForList(groupListOf(widget)) : juce::Array<MGroup*>();
    setControlValue(groups, functionIdOf(widget), value);
}

void CKJXGUI::comboBoxChanged(juce::ComboBox* combo)
{
    const auto* function = controlmap::findComboFunction(functionIdOf(*combo));
    const int index = combo->getSelectedItemIndex();
    if (function == nullptr || index < 0)
        return;
    const int value = std::min(index, function->highestIndex);
    if (function->instrumentField != nullptr)
        owner.writeInstrumentSetting(function->instrumentField, value);
    else
        writeGroupValue(*combo, function->groupField, value);
}

void CKJXGUI::writeGroupValue(const juce::Component& widget, std::int32_t MGroupSettings::*field, int value)
{
    const platform::EngineMutexTryLock guard(owner.instrument.getStructureGuard());
    if (!guard.owns())
        return;
    for (const auto* group : getGroupsForList(groupListOf(widget)))
        owner.writeGroupSetting(indexOfGroup(owner.instrument, group), field, value);
}

// ---- Buttons ---------------------------------------------------------------------------------

void CKJXGUI::buttonClicked(juce::Button* button)
{
    const auto& id = button->getProperties()[widgetprops::kFunction];
    if (id.isString())
    {
        openWebAddress(id.toString());
        return;
    }
    if (!id.isInt())
        return;
    const int functionId = id;
    const int toggled = button->getToggleState() ? 1 : 0;
    switch (functionId)
    {
    case kInstrumentMenuButtonId:
        showInstrumentMenu();
        break;
    case kGroupMenuButtonId:
        showGroupMenu();
        break;
    case kBrowseButtonId:
        browseForInstrument();
        break;
    case kPreviousInstrumentId:
    case kNextInstrumentId:
        owner.loadInstrument(owner.getLoadedInstrumentIndex() + (functionId == kNextInstrumentId ? 1 : -1),
                             {}, {}, false);
        break;
    case kPreviousGroupId:
    case kNextGroupId:
        selectNeighbourGroup(functionId == kNextGroupId ? 1 : -1);
        break;
    case kPanicId:
        owner.instrument.releaseAllVoicesFromOutside(true);
        break;
    case widgetprops::kNoteButtonId:
        toggleNote(*button);
        break;
    case kWebsiteButtonId:
        openWebAddress(playerPanel->website);
        break;
    case kReleaseTriggerId:
        writeGroupValue(*button, &MGroupSettings::releaseTrigger, toggled);
        break;
    case kDisabledId:
        writeGroupValue(*button, &MGroupSettings::disabled, toggled);
        break;
    case controlmap::kGroupActivationId:
        switchGroups(*button);
        break;
    default:
        break;
    }
    switchEffect(*button, functionId);
}

// Only a switch that can be on or off switches its effect.
void CKJXGUI::switchEffect(const juce::Button& button, int functionId)
{
    if (functionId < kFirstEffectSwitchId || functionId > kLastEffectSwitchId || !button.isToggleable())
        return;
    if (const auto* function = controlmap::findButtonFunction(functionId))
        owner.writeInstrumentSetting(function->instrumentFlag, button.getToggleState() ? 1 : 0);
}

void CKJXGUI::switchGroups(const juce::Button& button)
{
    auto& engine = owner.instrument;
    const platform::EngineMutexTryLock guard(engine.getStructureGuard());
    if (!guard.owns())
        return;
    for (auto* group : getGroupsForList(groupListOf(button)))
    {
        if (button.getToggleState())
            engine.activateGroup(group);
        else
            engine.deactivateGroup(group);
    }
}

void CKJXGUI::selectNeighbourGroup(int step)
{
    const platform::EngineMutexTryLock guard(owner.instrument.getStructureGuard());
    if (guard.owns())
        selectGroup(owner.instrument.getCurrentGroupIndex() + step);
}

// A note button that toggles plays its note while it is on. A note outside MIDI's range plays
// nothing: the engine keeps one entry per MIDI note.
void CKJXGUI::toggleNote(const juce::Button& button)
{
    const int note = widgetprops::noteOf(button);
    if (!button.getClickingTogglesState() || note < 0 || note > kHighestNote)
        return;
    if (button.getToggleState())
        owner.instrument.queueMidiEvent(midi::kNoteOn, 0, note, kNoteButtonVelocity, kMidiOffsetNow);
    else
        owner.instrument.queueMidiEvent(midi::kNoteOff, 0, note, 0, kMidiOffsetNow);
}

// A momentary note button sounds while it is held down: the engine gets the note once, the
// on-screen keyboard shows it, and the panel's note buttons of that note take its look.
void CKJXGUI::buttonStateChanged(juce::Button* button)
{
    const int note = widgetprops::noteOf(*button);
    if (functionIdOf(*button) != widgetprops::kNoteButtonId || note < 1 || note > kHighestNote ||
        button->getClickingTogglesState() || button->getName() == widgetprops::kReflectingName)
        return;
    auto& properties = button->getProperties();
    const bool down = button->getState() == juce::Button::buttonDown;
    if (!down && !static_cast<bool>(properties[widgetprops::kWasDown]))
        return;

    const auto message =
        down ? juce::MidiMessage::noteOn(kNoteButtonMidiChannel, note,
                                         static_cast<juce::uint8>(kNoteButtonVelocity))
             : juce::MidiMessage::noteOff(kNoteButtonMidiChannel, note, static_cast<juce::uint8>(0));
    owner.instrument.queueMidiEvent(down ? midi::kNoteOn : midi::kNoteOff, 0, note,
                                    down ? kNoteButtonVelocity : 0, kMidiOffsetNow);
    showingNoteButton = true;
    playerPanel->keyboardState.processNextMidiEvent(message);
    showingNoteButton = false;
    properties.set(widgetprops::kWasDown, down);
    postNoteButtonMessage(message);
}

// Only web pages open: an address of any other scheme (a file, a program) is ignored.
void CKJXGUI::openWebAddress(const juce::String& address)
{
    const juce::URL url(address);
    if (url.toString(true).isNotEmpty() && isHttpAddress(url))
        owner.getDialogs().openWebPage(url);
}

// ---- On-screen keyboard ----------------------------------------------------------------------

void CKJXGUI::handleNoteOn(juce::MidiKeyboardState*, int midiChannel, int note, float velocity)
{
    queueKeyboardNote(midi::kNoteOn, midiChannel, note, velocity);
}

void CKJXGUI::handleNoteOff(juce::MidiKeyboardState*, int midiChannel, int note, float)
{
    queueKeyboardNote(midi::kNoteOff, midiChannel, note, 0.0f);
}

// Keys played on screen go to the engine. The host's notes, which pass through the keyboard
// state on their way to the screen, are in the engine already, and so is a note button's.
void CKJXGUI::queueKeyboardNote(int status, int midiChannel, int note, float velocity)
{
    if (!juce::MessageManager::existsAndIsCurrentThread() || owner.getEditorLink().isEchoing() ||
        showingNoteButton)
        return;
    const int midiVelocity = static_cast<int>(velocity * kVelocitySteps);
    owner.instrument.queueMidiEvent(status, (midiChannel - 1) & midi::kChannelMask, note, midiVelocity,
                                    kMidiOffsetNow);
}
