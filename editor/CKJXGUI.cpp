#include "CKJXGUI.h"

#include "CNoteButtonMessage.h"
#include "WidgetProperties.h"
#include "editor/RLevelMeterDriver.h"
#include "engine/MMidiEvent.h"
#include "plugin/CKJX.h"

#include <functional>

namespace
{
using widgetprops::hasFunctionId;

constexpr double kControllerSteps = 127.0;
constexpr float kBendSteps = 16383.0f;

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
    playerPanel = std::make_unique<CPlayerGUI>(&owner.instrument, this, link.getKeyboardState(),
                                               owner.getDialogs(), &owner.getInstanceLookAndFeel());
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
    if (pacedByDisplay)
        if (auto* driver = RLevelMeterDriver::getInstanceWithoutCreating())
            driver->removePacer();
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
    metersRunning = true;
    if (!pacedByDisplay)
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
        meterPass();
        break;
    case kDisplayWatchTimerId:
        if (juce::Time::getMillisecondCounter() - lastDisplayRefreshMs >
            static_cast<juce::uint32>(kDisplayWatchMs))
            setPacedByDisplay(false);
        break;
    case kLoadingOverlayTimerId:
        showLoadingOverlayIfLoading();
        stopTimer(kLoadingOverlayTimerId);
        break;
    case kLayoutRetryTimerId:
        // A load under way rebuilds the panel when it ends.
        if (owner.isLoading())
            stopTimer(kLayoutRetryTimerId);
        else if (!isWaitingForItsWindow())
            instrumentLoaded();
        break;
    case kTitleClickTimerId:
        stopTimer(kTitleClickTimerId);
        showInstrumentMenu();
        break;
    default:
        break;
    }
}

// A VST3 view has a peer once the host has attached it. Before that the client's own message
// thread runs the timers while the host's thread builds the window around the view; a panel
// rebuilt then would take its size there and pass it to the host's window from that thread.
bool CKJXGUI::isWaitingForItsWindow() const
{
    return owner.wrapperType == juce::AudioProcessor::wrapperType_VST3 && getPeer() == nullptr;
}

void CKJXGUI::displayRefreshed(juce::uint32 nowMs)
{
    lastDisplayRefreshMs = nowMs;
    setPacedByDisplay(true);
    owner.getEditorLink().deliverPending();
    if (auto* driver = RLevelMeterDriver::getInstanceWithoutCreating())
        driver->displayRefreshed(nowMs);
    // One pass however many intervals ended: it shows the peaks of them all.
    if (meterPasses.advance(nowMs) > 0 && metersRunning)
        meterPass();
}

// Paced, the display's refreshes do the meter timer's and the link's work and the watch looks
// out for their end; unpaced, the timers do it.
void CKJXGUI::setPacedByDisplay(bool paced)
{
    if (paced == pacedByDisplay)
        return;
    pacedByDisplay = paced;
    owner.getEditorLink().setPacedByDisplay(paced);
    if (paced)
    {
        meterPasses.restart();
        RLevelMeterDriver::getInstance()->addPacer();
        stopTimer(kMeterTimerId);
        startTimer(kDisplayWatchTimerId, kDisplayWatchMs);
        return;
    }
    if (auto* driver = RLevelMeterDriver::getInstanceWithoutCreating())
        driver->removePacer();
    stopTimer(kDisplayWatchTimerId);
    if (metersRunning)
        startTimer(kMeterTimerId, kMeterIntervalMs);
}

// The keyboards show the keys that went up or down since the last pass at the same pace.
void CKJXGUI::meterPass()
{
    updateMeters();
    playerPanel->showKeyChanges();
    if (refreshDeferred && !owner.isLoading())
        triggerAsyncUpdate();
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
        if (!hasFunctionId(*button, widgetprops::kNoteButtonId) || widgetprops::noteOf(*button) != data[1])
            continue;
        button->setName(widgetprops::kReflectingName);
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
        const int id = widgetprops::functionIdOf(*knob);
        if (id >= controlmap::kFirstControllerId && kind == midi::kController)
        {
            if (id == data[1] + controlmap::kFirstControllerId)
                knob->setValue(data[2] / kControllerSteps, juce::dontSendNotification);
        }
        else if (kind == midi::kPitchBend && hasFunctionId(*knob, controlmap::kPitchBendId))
            knob->setValue(static_cast<float>((data[2] << 7) | data[1]) / kBendSteps,
                           juce::dontSendNotification);
    }
}

void CKJXGUI::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(kBackgroundColour));
}

void CKJXGUI::visibilityChanged()
{
    owner.getEditorLink().setEditorVisible(isVisible());
}

void CKJXGUI::sliderDragEnded(juce::Slider*) {}
