/*
 * Carries what the audio and load threads leave for the editor over to the message thread. The
 * audio thread copies note echoes into fixed slots through a lock-free FIFO, the load thread
 * queues loading events under a mutex, and progress and refresh requests are atomic flags.
 * deliverPending, run by the link's timer or by the editor at each display frame, hands these on
 * in a fixed order: loading events, echoes, progress, then refresh. Registering or unregistering
 * an editor discards what is queued, so each editor starts from an empty link.
 */
#include "CEditorLink.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>

void CEditorLink::registerEditor(CEditorLinkListener& newEditor, bool visible)
{
    discardNoteEchoes();
    discardLoadingEvents();
    discardRequests();
    // Clears held keys, so a newly registered editor's keyboard shows no notes left over from
    // echoes played before it.
    keyboardState.reset();
    editor = &newEditor;
    editorVisible.store(visible, std::memory_order_release);
    editorOpen.store(true, std::memory_order_release);
    pacedByDisplay = false;
    startTimer(kDeliveryIntervalMs);
}

void CEditorLink::unregisterEditor(CEditorLinkListener& oldEditor)
{
    if (editor != &oldEditor)
        return;
    stopTimer();
    pacedByDisplay = false;
    // editorOpen goes false before the loading queue is emptied, so later posts from other threads
    // are refused rather than kept for the next editor.
    editorOpen.store(false, std::memory_order_release);
    editorVisible.store(false, std::memory_order_release);
    editor = nullptr;
    discardNoteEchoes();
    discardLoadingEvents();
    discardRequests();
}

// A new editor reads everything afresh, and a load's next report follows soon.
void CEditorLink::discardRequests() noexcept
{
    refreshPending.store(false, std::memory_order_release);
    progressPending.store(false, std::memory_order_release);
}

void CEditorLink::setEditorVisible(bool visible) noexcept
{
    // Without a registered editor the flag stays false, which keeps wantsNoteEchoes false and the
    // audio thread from pushing echoes.
    editorVisible.store(visible && editor != nullptr, std::memory_order_release);
}

void CEditorLink::setPacedByDisplay(bool paced)
{
    // With no editor the timer must stay stopped; an unchanged setting would restart a running
    // timer for nothing.
    if (editor == nullptr || paced == pacedByDisplay)
        return;
    pacedByDisplay = paced;
    if (paced)
        stopTimer();
    else
        startTimer(kDeliveryIntervalMs);
}

bool CEditorLink::wantsNoteEchoes() const noexcept
{
    return editorOpen.load(std::memory_order_acquire) && editorVisible.load(std::memory_order_acquire);
}

// Audio thread.
void CEditorLink::pushNoteEcho(const juce::uint8* data, int numBytes, int samplePosition) noexcept
{
    // Longer messages would not fit NoteEcho::bytes.
    if (numBytes < 1 || numBytes > 3)
        return;
    // When the FIFO is full, write(1) yields no index and the echo is dropped without waiting.
    echoFifo.write(1).forEach(
        [&](int index)
        {
            NoteEcho& echo = echoes[static_cast<size_t>(index)];
            std::copy(data, data + numBytes, echo.bytes);
            echo.numBytes = static_cast<juce::uint8>(numBytes);
            echo.samplePosition = samplePosition;
        });
}

void CEditorLink::requestRefresh() noexcept
{
    refreshPending.store(true, std::memory_order_release);
}

void CEditorLink::setLoadingProgress(float fraction) noexcept
{
    progress.store(fraction, std::memory_order_relaxed);
    // The flag is released after the value is stored, so the delivery that clears it reads this
    // value or a newer one. Values overwritten between two deliveries are never shown.
    progressPending.store(true, std::memory_order_release);
}

void CEditorLink::setLoadingColour(juce::uint32 argb)
{
    if (editor != nullptr)
        editor->setLoadingColour(argb);
}

void CEditorLink::showLoadingOverlay(int delayMs)
{
    if (editor != nullptr)
        editor->showLoadingOverlay(delayMs);
}

void CEditorLink::hideLoadingOverlay()
{
    if (editor != nullptr)
        editor->hideLoadingOverlay();
}

void CEditorLink::instrumentLoaded()
{
    if (editor != nullptr)
        editor->instrumentLoaded();
}

void CEditorLink::postLoadingOverlay(juce::uint32 argb, int delayMs)
{
    postLoadingEvent({true, argb, delayMs, false, {}});
}

void CEditorLink::postLoadFinished(bool succeeded, const juce::String& path)
{
    postLoadingEvent({false, 0, 0, succeeded, path});
}

void CEditorLink::setLoadFinishedHandler(std::function<void(bool, const juce::String&)> handler)
{
    loadFinishedHandler = std::move(handler);
}

void CEditorLink::postLoadingEvent(LoadingEvent event)
{
    // With no editor open, the event is dropped rather than kept for an editor that may never
    // come.
    if (!isEditorOpen())
        return;
    const std::lock_guard<std::mutex> lock(loadingMutex);
    loadingEvents.push_back(std::move(event));
}

// Message thread. The handler may call the link again: the events are taken out first.
void CEditorLink::deliverLoadingEvents()
{
    std::vector<LoadingEvent> events;
    {
        const std::lock_guard<std::mutex> lock(loadingMutex);
        // Swapping empties the queue under the lock. Events the handler posts during the loop go
        // into the fresh queue for the next delivery instead of into the vector being iterated.
        events.swap(loadingEvents);
    }
    for (const auto& event : events)
    {
        if (event.isOverlay)
        {
            setLoadingColour(event.colour);
            showLoadingOverlay(event.delayMs);
        }
        else if (loadFinishedHandler)
            loadFinishedHandler(event.succeeded, event.path);
    }
}

void CEditorLink::discardLoadingEvents()
{
    const std::lock_guard<std::mutex> lock(loadingMutex);
    loadingEvents.clear();
}

void CEditorLink::deliverPending()
{
    if (editor == nullptr)
        return;
    // While the editor waits, loading events stay queued, but echoes, progress and refresh still
    // go through.
    if (!editor->isWaitingForItsWindow())
        deliverLoadingEvents();
    deliverNoteEchoes();
    // Reading and clearing in one step keeps any request made after it for the next delivery.
    if (progressPending.exchange(false, std::memory_order_acq_rel))
        editor->setLoadingProgress(progress.load(std::memory_order_relaxed));
    if (refreshPending.exchange(false, std::memory_order_acq_rel))
        editor->handleRefresh();
}

void CEditorLink::timerCallback()
{
    deliverPending();
}

void CEditorLink::deliverNoteEchoes()
{
    echoFifo.read(echoFifo.getNumReady())
        .forEach(
            [this](int index)
            {
                const NoteEcho& echo = echoes[static_cast<size_t>(index)];
                const juce::MidiMessage message(echo.bytes, echo.numBytes,
                                                static_cast<double>(echo.samplePosition));
                // The keyboard state calls its listeners during processNextMidiEvent, so they see
                // echoing as true only for this echo.
                echoing = true;
                keyboardState.processNextMidiEvent(message);
                echoing = false;
                if (editor != nullptr)
                    editor->handleNoteEcho(message);
            });
}

// Message thread: reading without looking drops what is queued.
void CEditorLink::discardNoteEchoes() noexcept
{
    echoFifo.read(echoFifo.getNumReady());
}
