#pragma once

#include "CControlMap.h"
#include "CLoadingComponent.h"
#include "CPlayerGUI.h"
#include "PacedInterval.h"
#include "editor/RFaderDelegate.h"
#include "plugin/CEditorLink.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <cstdint>
#include <memory>

class CKJX;
class MGroup;

// The plug-in's editor: a frame around the player panel, the loading overlay and, when no
// instrument was found, a panel that offers to choose an instrument folder. It follows the
// processor's loads, shows the host's notes on the panel and listens to the panel's widgets.
// Message thread only; the processor's link delivers what other threads send it.
class CKJXGUI : public juce::AudioProcessorEditor,
                public juce::MidiKeyboardState::Listener,
                public juce::Slider::Listener,
                public juce::Button::Listener,
                public juce::ComboBox::Listener,
                private juce::AsyncUpdater,
                public RFaderDelegate,
                private juce::MessageListener,
                private juce::MultiTimer,
                private CEditorLinkListener
{
public:
    static constexpr int kWidth = 600;
    static constexpr int kHeight = 250;
    static constexpr juce::uint32 kBackgroundColour = 0xffd3d3d3;

    static constexpr int kMeterTimerId = 1;
    static constexpr int kLoadingOverlayTimerId = 2;
    // Builds the panel again when the engine was busy at the first try.
    static constexpr int kLayoutRetryTimerId = 3;
    // A single click on a title label opens the instrument menu only once the double-click
    // time has passed, so that a double click can reach "Open Instrument".
    static constexpr int kTitleClickTimerId = 4;
    // While the editor is on screen its display's refresh paces the meters and the link; this
    // watches that refreshes still come, and returns to the timers when they stop.
    static constexpr int kDisplayWatchTimerId = 5;
    static constexpr int kMeterIntervalMs = 50;
    static constexpr int kLayoutRetryMs = 50;
    static constexpr int kDisplayWatchMs = 500;

    static constexpr const char* kEmptyListText = "Cannot find any instruments.";
    static constexpr const char* kChooseFolderText = "Choose folder...";
    static constexpr const char* kChooseFolderTitle = "Locate instrument folder";
    static constexpr int kChooseFolderWidth = 150;
    static constexpr int kChooseFolderHeight = 30;
    // The empty-list text is centred above this much of the editor's bottom.
    static constexpr int kEmptyListTextInset = 60;

    explicit CKJXGUI(CKJX& processorToShow);
    ~CKJXGUI() override;

    // Rebuilds the panel from the loaded instrument, takes its size and starts the meters.
    void instrumentLoaded() override;
    // Shows the overlay after delayMs if the load still runs then, or at once for 0.
    void showLoadingOverlay(int delayMs) override;
    void hideLoadingOverlay() override;
    void setLoadingColour(juce::uint32 argb) override;
    void setLoadingProgress(float fraction) override;
    // Shows the message on the panel's note buttons and knobs, later on the message thread.
    void postNoteButtonMessage(const juce::MidiMessage& message);
    // Re-reads what the panel shows from the engine. False when a load or state job holds the
    // engine; nothing is read then.
    bool refreshAll();
    // The folder chooser of the empty-list panel: a chosen folder becomes the search path.
    void chooseInstrumentFolder();
    // Popup menus of the instrument list and of the groups; a choice loads or selects.
    void showInstrumentMenu();
    void showGroupMenu();
    // Makes the group at index the one active group and the current one.
    void selectGroup(int index);
    // The "Load Instrument" chooser: an instrument file anywhere, starting beside the plug-in.
    void browseForInstrument();

    // The control map: what a knob or fader id writes and reads back (see CControlMap.h).
    // Writes go to the engine through the processor's settings hand-over. Group ids write every
    // group given; the caller holds the structure guard for them.
    void setControlValue(const juce::Array<MGroup*>& groups, int functionId, double value);
    // The widget value of the engine's state for the id; 0 for ids without one, for a group id
    // without a group, and while a load or state job holds the engine.
    double getControlValue(MGroup* group, int functionId);
    // The value a double click restores; -1 for none.
    static double getDefaultControlValue(int functionId);
    // The groups a group list text names (bit i of its decimal number names group i), in group
    // order; the current group when it names none. Structure guard held.
    juce::Array<MGroup*> getGroupsForList(const juce::String& groupList) const;
    MGroup* getFirstGroupForList(const juce::String& groupList) const;

    // 1: meters and the keyboards' keys; 2: the overlay's delayed show; 3: a layout that found
    // the engine busy; 4: a title label's single click; 5: the display's refresh still comes.
    void timerCallback(int timerId) override;
    // The display showing the editor refreshed at nowMs (the millisecond counter): the link
    // delivers, and the meters take their pass when its interval has passed. The first refresh
    // moves that work off the timers, so that an editor on screen wakes the message thread
    // once per frame and not also at times of its own.
    void displayRefreshed(juce::uint32 nowMs);
    bool isPacedByDisplay() const noexcept { return pacedByDisplay; }
    bool isTimerRunning(int timerId) const noexcept { return juce::MultiTimer::isTimerRunning(timerId); }

    void paint(juce::Graphics& g) override;
    // A click on a title label opens the instrument menu when no second click follows; one on a
    // group label opens the group menu at once.
    void mouseDown(const juce::MouseEvent& event) override;
    // A double click on a title label opens the "Open Instrument" chooser, and no menu.
    void mouseDoubleClick(const juce::MouseEvent& event) override;
    void visibilityChanged() override;

    CPlayerGUI& getPlayerPanel() noexcept { return *playerPanel; }
    CLoadingComponent& getLoadingOverlay() noexcept { return *loadingOverlay; }
    // The empty-list panel, or null when the list was not empty at construction.
    juce::Component* getEmptyListPanel() noexcept { return emptyListPanel.get(); }

    void handleNoteOn(juce::MidiKeyboardState* source, int midiChannel, int note, float velocity) override;
    void handleNoteOff(juce::MidiKeyboardState* source, int midiChannel, int note, float velocity) override;

    // The panel's knobs, buttons, combo boxes and faders report their user changes here.
    void sliderValueChanged(juce::Slider* slider) override;
    void sliderDragEnded(juce::Slider* slider) override;
    void buttonClicked(juce::Button* button) override;
    void buttonStateChanged(juce::Button* button) override;
    void comboBoxChanged(juce::ComboBox* combo) override;
    void faderValueChanged(RFader* fader, bool discrete) override;

private:
    void handleAsyncUpdate() override;
    void handleMessage(const juce::Message& message) override;
    void handleNoteEcho(const juce::MidiMessage& message) override;
    void handleRefresh() override;
    bool isWaitingForItsWindow() const override;
    void showLoadingOverlayIfLoading();
    void meterPass();
    void updateMeters();
    void setPacedByDisplay(bool paced);
    void reflectOnNoteButtons(const juce::MidiMessage& message);
    void reflectOnKnobs(const juce::MidiMessage& message);
    void refreshSlidersAndFaders(const controlmap::EngineValues& values);
    void refreshCombos(const controlmap::EngineValues& values);
    void refreshButtons(const controlmap::EngineValues& values);
    void refreshTitleLabels();
    void refreshGroupLabels();
    int firstGroupIndexOf(const juce::Component& widget) const;
    void writeControl(const juce::Component& widget, double value);
    void writeGroupValue(const juce::Component& widget, std::int32_t MGroupSettings::*field, int value);
    void switchEffect(const juce::Button& button, int functionId);
    void switchGroups(const juce::Button& button);
    void selectNeighbourGroup(int step);
    // The group menu's choice: selectGroup, unless the instrument changed since the menu was
    // built at `generation` (CKJX::getInstrumentGeneration).
    void selectGroupOf(std::uint64_t generation, int index);
    void toggleNote(const juce::Button& button);
    void openWebAddress(const juce::String& address);
    void queueKeyboardNote(int status, int midiChannel, int note, float velocity);

    // Not the base's `processor`: this one is the plug-in's own class.
    CKJX& owner;
    std::unique_ptr<CPlayerGUI> playerPanel;
    std::unique_ptr<CLoadingComponent> loadingOverlay;
    // Owns its label and its button.
    std::unique_ptr<juce::Component> emptyListPanel;
    // A refresh found the engine busy; the meter timer asks again.
    bool refreshDeferred = false;
    // A note button's note passes through the keyboard state, whose listener must not play it
    // a second time.
    bool showingNoteButton = false;
    // The panel's meters take their passes (a layout was built).
    bool metersRunning = false;
    bool pacedByDisplay = false;
    juce::uint32 lastDisplayRefreshMs = 0;
    PacedInterval meterPasses{kMeterIntervalMs};
    // Last, so that it goes first: no refresh reaches a half-destroyed editor.
    juce::VBlankAttachment displayRefresh{this,
                                          [this] { displayRefreshed(juce::Time::getMillisecondCounter()); }};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CKJXGUI)
};
