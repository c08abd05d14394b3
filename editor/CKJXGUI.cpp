#include "CKJXGUI.h"

#include "CNoteButtonMessage.h"
#include "LayoutDecoding.h"
#include "engine/MGroup.h"
#include "engine/MMidiEvent.h"
#include "platform/EngineMutex.h"
#include "plugin/CKJX.h"

#include <functional>
#include <map>

namespace
{
constexpr const char* kFunctionProperty = "2";
constexpr const char* kNoteProperty = "10";
// Function ids: label clicks open menus, buttons play notes, knobs follow the bend or a
// controller.
constexpr int kInstrumentMenuId = 1;
constexpr int kGroupMenuId = 2;
constexpr int kTitleLabelId = 1;
constexpr int kGroupLabelId = 2;
constexpr int kNoteButtonId = 10;
constexpr int kPitchBendKnobId = 9;
constexpr int kFirstControllerKnobId = 200;
// While a note button takes the look of an echoed note it carries this name, so that it plays
// nothing of its own.
constexpr const char* kReflectingName = "reflecting";
constexpr double kControllerSteps = 127.0;
constexpr float kBendSteps = 16383.0f;

// The widget's function id when it is that integer.
bool hasFunctionId(const juce::Component& widget, int id)
{
    const auto& value = widget.getProperties()[kFunctionProperty];
    return value.isInt() && static_cast<int>(value) == id;
}

// Shown instead of the panel when no instrument was found: a line of text and a button that
// lets the user choose an instrument folder.
class EmptyListPanel : public juce::Component
{
public:
    EmptyListPanel(int width, int height, std::function<void()> chooseFolder)
        : label({}, CKJXGUI::kEmptyListText), button(CKJXGUI::kChooseFolderText)
    {
        setBounds(0, 0, width, height);
        label.setJustificationType(juce::Justification::centred);
        label.setBounds(0, 0, width, height - CKJXGUI::kEmptyListTextInset);
        addAndMakeVisible(label);
        button.onClick = std::move(chooseFolder);
        addAndMakeVisible(button);
        button.setBounds(getLocalBounds().withSizeKeepingCentre(CKJXGUI::kChooseFolderWidth,
                                                                CKJXGUI::kChooseFolderHeight));
    }

    juce::Label label;
    juce::TextButton button;
};
} // namespace

CKJXGUI::CKJXGUI(CKJX& processorToShow) : juce::AudioProcessorEditor(processorToShow), owner(processorToShow)
{
    setSize(kWidth, kHeight);
    auto& link = owner.getEditorLink();
    playerPanel =
        std::make_unique<CPlayerGUI>(&owner.instrument, this, link.getKeyboardState(), owner.getDialogs());
    addAndMakeVisible(*playerPanel);

    if (owner.getNumPrograms() == 0)
    {
        emptyListPanel =
            std::make_unique<EmptyListPanel>(getWidth(), getHeight(), [this] { chooseInstrumentFolder(); });
        addAndMakeVisible(*emptyListPanel);
        playerPanel->setVisible(false);
    }

    loadingOverlay = std::make_unique<CLoadingComponent>();
    // Registered before the load state is read, so that no load's end slips between.
    link.registerEditor(*this, isVisible());
    if (owner.isLoading())
        loadingOverlay->showOver(*this);
    else if (owner.getLoadedInstrumentPath().isNotEmpty())
        instrumentLoaded();

    // After a failed load, the last instrument that loaded is asked for again.
    if (!owner.lastLoadSucceeded.load())
        owner.loadInstrument(-1, owner.getLoadedInstrumentPath(), {}, false);
}

// The overlay goes first, then the other children, last first.
CKJXGUI::~CKJXGUI()
{
    owner.getEditorLink().unregisterEditor(*this);
    loadingOverlay.reset();
    emptyListPanel.reset();
    playerPanel.reset();
}

void CKJXGUI::instrumentLoaded()
{
    const auto result = playerPanel->loadLayout();
    if (result == CPlayerGUI::LoadResult::engineBusy)
    {
        startTimer(kLayoutRetryTimerId, kLayoutRetryMs);
        return;
    }
    stopTimer(kLayoutRetryTimerId);
    setBounds(0, 0, playerPanel->getWidth(), playerPanel->getHeight());
    refreshAll();
    setResizable(false, false);
    startTimer(kMeterTimerId, kMeterIntervalMs);
    playerPanel->setVisible(true);
    if (emptyListPanel != nullptr)
        emptyListPanel->setVisible(false);
}

void CKJXGUI::showLoadingOverlay(int delayMs)
{
    if (delayMs == 0)
    {
        showLoadingOverlayIfLoading();
        return;
    }
    stopTimer(kLoadingOverlayTimerId);
    startTimer(kLoadingOverlayTimerId, delayMs);
}

void CKJXGUI::showLoadingOverlayIfLoading()
{
    if (owner.isLoading())
        loadingOverlay->showOver(*this);
}

void CKJXGUI::hideLoadingOverlay()
{
    loadingOverlay->setVisible(false);
    stopTimer(kLoadingOverlayTimerId);
}

void CKJXGUI::setLoadingColour(juce::uint32 argb)
{
    loadingOverlay->setBaseColour(juce::Colour(argb));
}

// The link delivers the load thread's progress here on the message thread.
void CKJXGUI::setLoadingProgress(float fraction)
{
    loadingOverlay->setProgress(static_cast<double>(fraction));
}

void CKJXGUI::postNoteButtonMessage(const juce::MidiMessage& message)
{
    postMessage(new CNoteButtonMessage(message));
}

void CKJXGUI::timerCallback(int timerId)
{
    switch (timerId)
    {
    case kMeterTimerId:
        updateMeters();
        if (refreshDeferred && !owner.isLoading())
            triggerAsyncUpdate();
        break;
    case kLoadingOverlayTimerId:
        showLoadingOverlayIfLoading();
        stopTimer(kLoadingOverlayTimerId);
        break;
    case kLayoutRetryTimerId:
        // A load under way rebuilds the panel when it ends.
        if (owner.isLoading())
            stopTimer(kLayoutRetryTimerId);
        else
            instrumentLoaded();
        break;
    default:
        break;
    }
}

// The peaks since the last pass are shown by the panel's meters, then cleared.
void CKJXGUI::updateMeters()
{
    RLevelMeter::updateFromPeaks(playerPanel->meters, owner.peakLevels);
}

void CKJXGUI::handleRefresh()
{
    triggerAsyncUpdate();
}

// While a job holds the engine the refresh waits; the load's end rebuilds the panel anyway.
void CKJXGUI::handleAsyncUpdate()
{
    refreshDeferred = owner.isLoading() || !refreshAll();
}

bool CKJXGUI::refreshAll()
{
    const platform::EngineMutexTryLock guard(owner.instrument.getStructureGuard());
    if (!guard.owns())
        return false;
    refreshTitleLabels();
    refreshGroupLabels();
    return true;
}

void CKJXGUI::refreshTitleLabels()
{
    const auto title = layout::latin1Text(owner.instrument.title);
    for (auto* label : playerPanel->labels)
        if (hasFunctionId(*label, kTitleLabelId))
            label->setText(title, juce::dontSendNotification);
}

// A group label makes the first group current when none is.
void CKJXGUI::refreshGroupLabels()
{
    auto& engine = owner.instrument;
    for (auto* label : playerPanel->labels)
    {
        if (!hasFunctionId(*label, kGroupLabelId))
            continue;
        if (engine.getCurrentGroup() == nullptr)
            engine.setCurrentGroup(0);
        if (const auto* group = engine.getCurrentGroup())
            label->setText(layout::latin1Text(group->name), juce::dontSendNotification);
    }
}

void CKJXGUI::handleNoteEcho(const juce::MidiMessage& message)
{
    postNoteButtonMessage(message);
}

void CKJXGUI::handleMessage(const juce::Message& message)
{
    const auto* note = dynamic_cast<const CNoteButtonMessage*>(&message);
    if (note == nullptr)
        return;
    reflectOnNoteButtons(note->message);
    reflectOnKnobs(note->message);
}

// Note buttons of the note take its look; the MIDI channel is not compared.
void CKJXGUI::reflectOnNoteButtons(const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();
    const int kind = data[0] & midi::kKindMask;
    if (message.getRawDataSize() < 3 || (kind != midi::kNoteOff && kind != midi::kNoteOn))
        return;
    const bool down = kind == midi::kNoteOn && data[2] != 0;
    for (auto* button : playerPanel->buttons)
    {
        if (!hasFunctionId(*button, kNoteButtonId) ||
            static_cast<int>(button->getProperties()[kNoteProperty]) != data[1])
            continue;
        button->setName(kReflectingName);
        button->setState(down ? juce::Button::buttonDown : juce::Button::buttonNormal);
        button->setName({});
    }
}

// Knobs of a controller take its value, knobs of the bend the bend's; nothing goes back.
void CKJXGUI::reflectOnKnobs(const juce::MidiMessage& message)
{
    if (message.getRawDataSize() < 3)
        return;
    const auto* data = message.getRawData();
    const int kind = data[0] & midi::kKindMask;
    for (auto* knob : playerPanel->knobs)
    {
        const int id = static_cast<int>(knob->getProperties()[kFunctionProperty]);
        if (id >= kFirstControllerKnobId && kind == midi::kController)
        {
            if (id == data[1] + kFirstControllerKnobId)
                knob->setValue(data[2] / kControllerSteps, juce::dontSendNotification);
        }
        else if (kind == midi::kPitchBend && hasFunctionId(*knob, kPitchBendKnobId))
            knob->setValue(static_cast<float>((data[2] << 7) | data[1]) / kBendSteps,
                           juce::dontSendNotification);
    }
}

void CKJXGUI::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(kBackgroundColour));
}

// Panel labels pass their clicks on to the editor.
void CKJXGUI::mouseDown(const juce::MouseEvent& event)
{
    if (event.eventComponent == nullptr)
        return;
    if (hasFunctionId(*event.eventComponent, kInstrumentMenuId))
        showInstrumentMenu();
    else if (hasFunctionId(*event.eventComponent, kGroupMenuId))
        showGroupMenu();
}

void CKJXGUI::visibilityChanged()
{
    owner.getEditorLink().setEditorVisible(isVisible());
}

void CKJXGUI::chooseInstrumentFolder()
{
    owner.getDialogs().chooseFolder(
        kChooseFolderTitle, juce::File::getSpecialLocation(juce::File::userHomeDirectory),
        [editor = juce::Component::SafePointer<CKJXGUI>(this)](const juce::File& chosen)
        {
            if (editor != nullptr && chosen != juce::File() && chosen.exists())
                editor->owner.buildInstrumentList(chosen.getFullPathName());
        });
}

// One flat menu when every instrument lies in one folder, else a sub-menu per folder, named
// after the folder without its extension. Item ids are list indexes plus one.
void CKJXGUI::showInstrumentMenu()
{
    juce::Array<juce::File> files;
    juce::StringArray titles;
    owner.getInstrumentList(files, titles);
    const auto loaded = owner.getLoadedInstrumentPath();

    juce::StringArray folders;
    std::map<juce::String, juce::PopupMenu> subMenus;
    juce::PopupMenu flat;
    for (int i = 0; i < files.size(); ++i)
    {
        const auto path = files[i].getFullPathName();
        const auto folder = files[i].getParentDirectory().getFullPathName();
        folders.addIfNotAlreadyThere(folder);
        flat.addItem(i + 1, titles[i], true, path == loaded);
        subMenus[folder].addItem(i + 1, titles[i], true, path == loaded);
    }
    juce::PopupMenu menu;
    if (folders.size() == 1)
        menu = flat;
    else
        for (const auto& folder : folders)
            menu.addSubMenu(juce::File(folder).getFileNameWithoutExtension(), subMenus[folder], true);

    owner.getDialogs().showMenu(menu, *this,
                                [editor = juce::Component::SafePointer<CKJXGUI>(this)](int chosen)
                                {
                                    if (editor != nullptr && chosen != 0)
                                        editor->owner.loadInstrument(chosen - 1, {}, {}, false);
                                });
}

void CKJXGUI::showGroupMenu()
{
    juce::PopupMenu menu;
    {
        const platform::EngineMutexTryLock guard(owner.instrument.getStructureGuard());
        if (!guard.owns())
            return;
        const auto& engine = owner.instrument;
        for (int i = 0; i < engine.getNumGroups(); ++i)
        {
            const auto* group = engine.getGroup(i);
            menu.addItem(i + 1, layout::latin1Text(group->name), true, group == engine.getCurrentGroup());
        }
    }
    owner.getDialogs().showMenu(menu, *this,
                                [editor = juce::Component::SafePointer<CKJXGUI>(this)](int chosen)
                                {
                                    if (editor != nullptr && chosen != 0)
                                        editor->selectGroup(chosen - 1);
                                });
}

// Skipped while a job holds the engine: its groups may be going.
void CKJXGUI::selectGroup(int index)
{
    auto& engine = owner.instrument;
    const platform::EngineMutexTryLock guard(engine.getStructureGuard());
    if (!guard.owns())
        return;
    auto* group = engine.getGroup(index);
    if (group == nullptr)
        return;
    engine.deactivateAllGroups();
    engine.activateGroup(group);
    engine.setCurrentGroup(index);
}

void CKJXGUI::handleNoteOn(juce::MidiKeyboardState*, int midiChannel, int note, float velocity)
{
    queueKeyboardNote(midi::kNoteOn, midiChannel, note, velocity);
}

void CKJXGUI::handleNoteOff(juce::MidiKeyboardState*, int midiChannel, int note, float)
{
    queueKeyboardNote(midi::kNoteOff, midiChannel, note, 0.0f);
}

// Keys played on screen go to the engine; the host's notes, which pass through the keyboard
// state on their way to the screen, are in the engine already.
void CKJXGUI::queueKeyboardNote(int status, int midiChannel, int note, float velocity)
{
    if (!juce::MessageManager::existsAndIsCurrentThread() || owner.getEditorLink().isEchoing())
        return;
    const int midiVelocity = static_cast<int>(velocity * 127.0f);
    owner.instrument.queueMidiEvent(status, (midiChannel - 1) & midi::kChannelMask, note, midiVelocity,
                                    kMidiOffsetNow);
}

// What the panel's widgets do to the engine is still to come; the editor already hears them.
void CKJXGUI::sliderValueChanged(juce::Slider*) {}

void CKJXGUI::sliderDragEnded(juce::Slider*) {}

void CKJXGUI::buttonClicked(juce::Button*) {}

void CKJXGUI::buttonStateChanged(juce::Button*) {}

void CKJXGUI::comboBoxChanged(juce::ComboBox*) {}

void CKJXGUI::faderValueChanged(RFader*, bool) {}
