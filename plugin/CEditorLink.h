#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

// What an editor receives through CEditorLink. Every call arrives on the message thread;
// an editor overrides the ones it shows.
class CEditorLinkListener
{
public:
    virtual ~CEditorLinkListener() = default;

    // A note, controller or pitch-bend message the host played, after the keyboard state
    // has taken it; the time stamp is its sample position in the block.
    virtual void handleNoteEcho(const juce::MidiMessage& message) {}
    // Engine state changed: re-read what is shown.
    virtual void handleRefresh() {}
    virtual void setLoadingProgress(float fraction) {}
    virtual void setLoadingColour(juce::uint32 argb) {}
    virtual void showLoadingOverlay(int delayMs) {}
    virtual void hideLoadingOverlay() {}
    virtual void instrumentLoaded() {}
    // True while a load's end and the loading overlay must wait. Until the host attaches a VST3
    // view, the client's own message thread runs the link, and what a load's end does (the
    // panel takes its size, the host is told) would reach the host from that thread.
    virtual bool isWaitingForItsWindow() const { return false; }
};

// The processor's side of its editor. The audio thread and the load thread never touch an
// editor: they leave note echoes, progress and refresh requests here, and the message
// thread hands them to whichever editor is registered at that moment.
class CEditorLink : private juce::Timer
{
public:
    // Echoes the audio thread can leave between two deliveries; more are dropped.
    static constexpr int kEchoCapacity = 1024;
    // How often the message thread delivers while an editor is registered.
    static constexpr int kDeliveryIntervalMs = 20;

    CEditorLink() = default;
    CEditorLink(const CEditorLink&) = delete;
    CEditorLink& operator=(const CEditorLink&) = delete;

    // Message thread: an editor registers in its constructor and unregisters in its destructor.
    void registerEditor(CEditorLinkListener& editor, bool visible);
    void unregisterEditor(CEditorLinkListener& editor);
    // Message thread: the registered editor's own visible flag changed.
    void setEditorVisible(bool visible) noexcept;
    // Message thread: while the registered editor is on screen it calls deliverPending() at
    // each refresh of its display, and the link's own timer rests, so that the message thread
    // is woken once per frame rather than also at times of its own. Registering or
    // unregistering an editor returns the link to its timer.
    void setPacedByDisplay(bool paced);
    bool isPacedByDisplay() const noexcept { return pacedByDisplay; }

    // Any thread.
    bool isEditorOpen() const noexcept { return editorOpen.load(std::memory_order_acquire); }
    // Any thread: an editor is registered and visible, so echoes would be shown.
    bool wantsNoteEchoes() const noexcept;
    // Audio thread: copies a message of at most three bytes; no allocation, no lock.
    void pushNoteEcho(const juce::uint8* data, int numBytes, int samplePosition) noexcept;

    // Any thread, the audio thread included.
    void requestRefresh() noexcept;
    // Load thread: only the newest value is delivered.
    void setLoadingProgress(float fraction) noexcept;

    // Message thread: passed on at once to the registered editor, if any.
    void setLoadingColour(juce::uint32 argb);
    void showLoadingOverlay(int delayMs);
    void hideLoadingOverlay();
    void instrumentLoaded();

    // Load thread or a host thread (it allocates and locks; never the audio thread): the
    // loading overlay's colour and delayed show, for a request made off the message thread.
    void postLoadingOverlay(juce::uint32 argb, int delayMs);
    // Load thread (it allocates and locks): a load ended; the message thread hands it to the
    // load-finished handler. Loading events are delivered in the order they were posted, and
    // only to an editor registered both when they are posted and when they are delivered.
    void postLoadFinished(bool succeeded, const juce::String& path);
    // Message thread, once by the owner, before any load can end.
    void setLoadFinishedHandler(std::function<void(bool succeeded, const juce::String& path)> handler);

    // The state the editor's on-screen keyboard shows.
    juce::MidiKeyboardState& getKeyboardState() noexcept { return keyboardState; }
    // Message thread: true while an echo passes through the keyboard state, so that its
    // listeners can tell the host's notes from notes played on screen.
    bool isEchoing() const noexcept { return echoing; }

    // Message thread: hands what the other threads left to the registered editor; loading
    // events stay queued while it waits for its window. The link's timer calls it while an
    // editor is registered and not paced by its display.
    void deliverPending();

private:
    struct NoteEcho
    {
        juce::uint8 bytes[3];
        juce::uint8 numBytes;
        int samplePosition;
    };

    // A request's loading overlay, or the end of a load.
    struct LoadingEvent
    {
        bool isOverlay;
        juce::uint32 colour;
        int delayMs;
        bool succeeded;
        juce::String path;
    };

    void timerCallback() override;
    void deliverNoteEchoes();
    void discardNoteEchoes() noexcept;
    void discardRequests() noexcept;
    void postLoadingEvent(LoadingEvent event);
    void deliverLoadingEvents();
    void discardLoadingEvents();

    juce::MidiKeyboardState keyboardState;
    juce::AbstractFifo echoFifo{kEchoCapacity};
    std::array<NoteEcho, kEchoCapacity> echoes{};
    CEditorLinkListener* editor = nullptr; // message thread only
    std::atomic<bool> editorOpen{false};
    std::atomic<bool> editorVisible{false};
    std::atomic<bool> refreshPending{false};
    std::atomic<bool> progressPending{false};
    std::atomic<float> progress{0.0f};
    bool echoing = false;
    bool pacedByDisplay = false; // message thread only
    std::mutex loadingMutex;
    std::vector<LoadingEvent> loadingEvents; // under loadingMutex
    std::function<void(bool, const juce::String&)> loadFinishedHandler;
};
