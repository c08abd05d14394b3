/*
 * Tests CEditorLink, which carries note echoes, loading progress, refresh requests, overlay and
 * load events from producers on any thread to the one editor registered with it. Queued items
 * reach the editor only through deliverPending, whether a test calls it directly or the link's
 * timer runs it while messages are served. When an editor unregisters, items still pending are
 * discarded, so a later editor never sees them. Echoed notes also pass through the link's
 * MidiKeyboardState while isEchoing is true, which lets keyboard listeners tell echoes from notes
 * played on screen. RecordingEditor records every callback so that each test can check what
 * arrived and in what order.
 */
#include "support/MessageLoop.h"

#include "plugin/CEditorLink.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{

// Records what reaches the editor, and whether the keyboard state's listeners saw an echo.
struct RecordingEditor : CEditorLinkListener, juce::MidiKeyboardState::Listener
{
    // It listens to the link's keyboard state from construction to destruction, so each
    // RecordingEditor must be declared after the link it uses.
    explicit RecordingEditor(CEditorLink& l) : link(l) { link.getKeyboardState().addListener(this); }
    ~RecordingEditor() override { link.getKeyboardState().removeListener(this); }

    void handleNoteEcho(const juce::MidiMessage& message) override { echoes.push_back(message); }
    void handleRefresh() override { ++refreshes; }
    void setLoadingProgress(float fraction) override { progress.push_back(fraction); }
    void setLoadingColour(juce::uint32 argb) override { colour = argb; }
    void showLoadingOverlay(int delayMs) override { overlayDelay = delayMs; }
    void hideLoadingOverlay() override { ++hides; }
    void instrumentLoaded() override { ++loads; }
    // waiting lets a test act as an editor whose window has not been attached.
    bool isWaitingForItsWindow() const override { return waiting; }
    void handleNoteOn(juce::MidiKeyboardState*, int, int, float) override
    {
        // Records whether the link was echoing when the keyboard state reported this note.
        keyboardSawEcho.push_back(link.isEchoing());
    }
    void handleNoteOff(juce::MidiKeyboardState*, int, int, float) override
    {
        keyboardSawEcho.push_back(link.isEchoing());
    }

    CEditorLink& link;
    std::vector<juce::MidiMessage> echoes;
    std::vector<bool> keyboardSawEcho;
    std::vector<float> progress;
    int refreshes = 0;
    juce::uint32 colour = 0;
    // -1 marks an overlay that was never shown.
    int overlayDelay = -1;
    int hides = 0;
    int loads = 0;
    bool waiting = false;
};

void pushNote(CEditorLink& link, int note, bool on, int position)
{
    // 0x90 is note-on and 0x80 is note-off on MIDI channel 1, each with velocity 100.
    const juce::uint8 bytes[] = {static_cast<juce::uint8>(on ? 0x90 : 0x80), static_cast<juce::uint8>(note),
                                 100};
    // The position becomes the echo's timestamp, as the first test checks with 5.0.
    link.pushNoteEcho(bytes, 3, position);
}

TEST(CEditorLink, DeliversEchoesInOrderThroughTheKeyboardStateToTheEditor)
{
    CEditorLink link;
    RecordingEditor editor(link);
    // The second argument marks the editor as visible, as the visibility test below shows with
    // false.
    link.registerEditor(editor, true);
    pushNote(link, 60, true, 5);
    pushNote(link, 62, true, 9);
    pushNote(link, 60, false, 30);
    EXPECT_TRUE(editor.echoes.empty()); // nothing reaches the editor before the message thread delivers
    link.deliverPending();

    ASSERT_EQ(editor.echoes.size(), 3u);
    EXPECT_EQ(editor.echoes[0].getNoteNumber(), 60);
    EXPECT_EQ(editor.echoes[0].getTimeStamp(), 5.0);
    EXPECT_EQ(editor.echoes[1].getNoteNumber(), 62);
    EXPECT_TRUE(editor.echoes[2].isNoteOff());
    // Note 60 was switched on and then off, while 62 is still held, so the echoes reached the
    // keyboard state in order.
    EXPECT_FALSE(link.getKeyboardState().isNoteOn(1, 60));
    EXPECT_TRUE(link.getKeyboardState().isNoteOn(1, 62));
    EXPECT_EQ(editor.keyboardSawEcho, (std::vector<bool>{true, true, true}));
    EXPECT_FALSE(link.isEchoing());

    // A note played directly on the keyboard state reaches listeners with isEchoing false.
    link.getKeyboardState().noteOn(1, 70, 0.5f); // played on screen
    EXPECT_EQ(editor.keyboardSawEcho.back(), false);
    link.unregisterEditor(editor);
}

// Paced by the editor's display, the link's timer rests and only the editor's calls deliver;
// unpaced, or with the next editor, the timer delivers again.
TEST(CEditorLink, WhilePacedByTheDisplayOnlyTheEditorDelivers)
{
    CEditorLink link;
    RecordingEditor editor(link);
    // With no editor registered, the pacing request is ignored.
    link.setPacedByDisplay(true); // no editor: nothing to pace
    EXPECT_FALSE(link.isPacedByDisplay());
    link.registerEditor(editor, true);
    link.setPacedByDisplay(true);
    pushNote(link, 60, true, 0);
    // Messages are served for five delivery intervals, long enough for the timer to have delivered
    // if it were still running.
    const juce::uint32 until = juce::Time::getMillisecondCounter() + 5 * CEditorLink::kDeliveryIntervalMs;
    testsupport::serveMessagesUntil([&] { return juce::Time::getMillisecondCounter() >= until; });
    EXPECT_TRUE(editor.echoes.empty());
    link.deliverPending();
    EXPECT_EQ(editor.echoes.size(), 1u);

    // Turning pacing off lets the timer deliver again without an explicit deliverPending call.
    link.setPacedByDisplay(false);
    pushNote(link, 60, false, 0);
    EXPECT_TRUE(testsupport::serveMessagesUntil([&] { return editor.echoes.size() == 2; }));

    link.setPacedByDisplay(true);
    link.unregisterEditor(editor);
    // Unregistering clears pacing, so the next editor starts with the timer delivering.
    EXPECT_FALSE(link.isPacedByDisplay());
    link.registerEditor(editor, true);
    pushNote(link, 62, true, 0);
    EXPECT_TRUE(testsupport::serveMessagesUntil([&] { return editor.echoes.size() == 3; }));
    link.unregisterEditor(editor);
}

TEST(CEditorLink, EchoesAreWantedOnlyFromAVisibleRegisteredEditor)
{
    CEditorLink link;
    RecordingEditor editor(link);
    EXPECT_FALSE(link.isEditorOpen());
    EXPECT_FALSE(link.wantsNoteEchoes());
    // A registered but hidden editor counts as open but does not ask for echoes.
    link.registerEditor(editor, false);
    EXPECT_TRUE(link.isEditorOpen());
    EXPECT_FALSE(link.wantsNoteEchoes());
    link.setEditorVisible(true);
    EXPECT_TRUE(link.wantsNoteEchoes());
    link.unregisterEditor(editor);
    EXPECT_FALSE(link.isEditorOpen());
    EXPECT_FALSE(link.wantsNoteEchoes());
    // A visibility change arriving after unregistration does not revive echo requests.
    link.setEditorVisible(true); // a late visibility change of a gone editor
    EXPECT_FALSE(link.wantsNoteEchoes());
}

TEST(CEditorLink, AClosedEditorsEchoesProgressAndRefreshesNeverReachTheNextOne)
{
    CEditorLink link;
    RecordingEditor first(link);
    link.registerEditor(first, true);
    pushNote(link, 60, true, 0);
    link.setLoadingProgress(0.5f);
    link.requestRefresh();
    // Unregistering before delivery throws away the echo, the progress and the refresh queued for
    // this editor.
    link.unregisterEditor(first);
    link.deliverPending();
    EXPECT_TRUE(first.echoes.empty());
    EXPECT_TRUE(first.progress.empty());
    EXPECT_EQ(first.refreshes, 0);

    RecordingEditor second(link);
    pushNote(link, 61, true, 0); // left by an audio block that began before the editor closed
    link.setLoadingProgress(0.75f);
    link.requestRefresh();
    // Items queued while no editor was registered are also gone when the next editor registers.
    link.registerEditor(second, true);
    link.deliverPending();
    EXPECT_TRUE(second.echoes.empty());
    EXPECT_TRUE(second.progress.empty());
    EXPECT_EQ(second.refreshes, 0);
    // The echo of 60 was never delivered, so it never reached the keyboard state either.
    EXPECT_FALSE(link.getKeyboardState().isNoteOn(1, 60));
    link.unregisterEditor(second);
}

TEST(CEditorLink, AFullQueueDropsFurtherEchoes)
{
    CEditorLink link;
    RecordingEditor editor(link);
    link.registerEditor(editor, true);
    // Pushes three times the capacity without delivering in between.
    for (int i = 0; i < 3 * CEditorLink::kEchoCapacity; ++i)
        pushNote(link, i % 128, true, i);
    link.deliverPending();
    // Only one less than kEchoCapacity echoes survive, with timestamps 0 to kEchoCapacity − 2;
    // later pushes are dropped rather than overwriting.
    ASSERT_EQ(editor.echoes.size(), static_cast<size_t>(CEditorLink::kEchoCapacity - 1));
    EXPECT_EQ(editor.echoes.back().getTimeStamp(), CEditorLink::kEchoCapacity - 2.0); // the oldest are kept
    const juce::uint8 tooLong[] = {0xF0, 1, 2, 0xF7};
    // A four-byte message is longer than a three-byte note and is not queued, so the count stays
    // the same.
    link.pushNoteEcho(tooLong, 4, 0);
    link.deliverPending();
    EXPECT_EQ(editor.echoes.size(), static_cast<size_t>(CEditorLink::kEchoCapacity - 1));
    link.unregisterEditor(editor);
}

TEST(CEditorLink, CoalescesRefreshesAndKeepsOnlyTheNewestProgress)
{
    CEditorLink link;
    RecordingEditor editor(link);
    link.requestRefresh(); // before any editor: kept for the one that registers
    link.registerEditor(editor, true);
    link.requestRefresh();
    link.setLoadingProgress(0.25f);
    link.setLoadingProgress(0.5f);
    link.deliverPending();
    // The two requests merge into one refresh, and of the two progress values only the latest,
    // 0.5, is delivered.
    EXPECT_EQ(editor.refreshes, 1);
    EXPECT_EQ(editor.progress, (std::vector<float>{0.5f}));
    // A second delivery with nothing new calls nothing.
    link.deliverPending();
    EXPECT_EQ(editor.refreshes, 1);
    EXPECT_EQ(editor.progress.size(), 1u);
    link.unregisterEditor(editor);
}

TEST(CEditorLink, ForwardsOverlayAndLoadCallsToTheRegisteredEditorOnly)
{
    CEditorLink link;
    RecordingEditor editor(link);
    link.setLoadingColour(0xff102030u); // nobody registered: dropped
    link.instrumentLoaded();
    link.registerEditor(editor, true);
    link.setLoadingColour(0xff405060u);
    link.showLoadingOverlay(1000);
    link.hideLoadingOverlay();
    link.instrumentLoaded();
    // These calls reach the registered editor at once, without a deliverPending.
    EXPECT_EQ(editor.colour, 0xff405060u);
    EXPECT_EQ(editor.overlayDelay, 1000);
    EXPECT_EQ(editor.hides, 1);
    EXPECT_EQ(editor.loads, 1);

    RecordingEditor stranger(link);
    link.unregisterEditor(stranger); // not the registered one: ignored
    link.hideLoadingOverlay();
    EXPECT_EQ(editor.hides, 2);
    link.unregisterEditor(editor);
    // After its own unregistration the editor no longer receives overlay calls.
    link.hideLoadingOverlay();
    EXPECT_EQ(editor.hides, 2);
}

TEST(CEditorLink, LoadingEventsFromOtherThreadsArriveInOrderOnlyWhileAnEditorStays)
{
    CEditorLink link;
    std::vector<juce::String> handled;
    // The handler gets the success flag and the path of each finished load.
    link.setLoadFinishedHandler([&](bool succeeded, const juce::String& path)
                                { handled.push_back((succeeded ? "loaded " : "failed ") + path); });
    link.postLoadFinished(true, "/before"); // no editor: dropped
    RecordingEditor editor(link);
    link.registerEditor(editor, true);

    // The events are posted from another thread, which is joined before delivery, so their order
    // on arrival is fixed.
    std::thread(
        [&]
        {
            link.postLoadingOverlay(0xff112233u, 1000);
            link.postLoadFinished(false, "/a.zuq");
            link.postLoadFinished(true, "/b.zuq");
        })
        .join();
    EXPECT_TRUE(handled.empty()); // nothing before the message thread delivers
    link.deliverPending();
    EXPECT_EQ(editor.colour, 0xff112233u);
    EXPECT_EQ(editor.overlayDelay, 1000);
    // The overlay arrives through the editor, and the two load results reach the handler in
    // posting order.
    EXPECT_EQ(handled, (std::vector<juce::String>{"failed /a.zuq", "loaded /b.zuq"}));

    // Events left when the editor closes never reach the next one.
    link.postLoadFinished(false, "/c.zuq");
    // The pending /c.zuq event is discarded here, so the next editor's delivery adds nothing.
    link.unregisterEditor(editor);
    RecordingEditor next(link);
    link.registerEditor(next, true);
    link.deliverPending();
    EXPECT_EQ(handled.size(), 2u);
    link.unregisterEditor(next);
}

// A load's end waits while the editor waits for its window (a VST3 view the host has not
// attached yet); what else is pending still reaches it.
TEST(CEditorLink, LoadingEventsWaitWhileTheEditorWaitsForItsWindow)
{
    CEditorLink link;
    std::vector<juce::String> handled;
    link.setLoadFinishedHandler([&](bool succeeded, const juce::String& path)
                                { handled.push_back((succeeded ? "loaded " : "failed ") + path); });
    RecordingEditor editor(link);
    editor.waiting = true;
    link.registerEditor(editor, true);

    link.postLoadingOverlay(0xff112233u, 1000);
    link.postLoadFinished(true, "/a.zuq");
    link.setLoadingProgress(0.5f);
    link.requestRefresh();
    // While the editor waits, the overlay and the load result stay queued, but the progress and
    // the refresh are delivered.
    link.deliverPending();
    EXPECT_TRUE(handled.empty());
    EXPECT_EQ(editor.overlayDelay, -1);
    EXPECT_EQ(editor.progress, std::vector<float>{0.5f});
    EXPECT_EQ(editor.refreshes, 1);

    // A second result is queued behind the first; once waiting ends, the overlay and both results
    // arrive in posting order.
    link.postLoadFinished(false, "/b.zuq");
    editor.waiting = false;
    link.deliverPending();
    EXPECT_EQ(editor.colour, 0xff112233u);
    EXPECT_EQ(editor.overlayDelay, 1000);
    EXPECT_EQ(handled, (std::vector<juce::String>{"loaded /a.zuq", "failed /b.zuq"}));
    link.unregisterEditor(editor);
}

} // namespace
