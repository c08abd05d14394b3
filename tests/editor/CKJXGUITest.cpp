/*
 * Tests how the plug-in's editor shows each state and how work reaches it from the processor. The
 * states covered are an empty list, a loaded instrument, a failed load, the delayed loading
 * overlay, display-paced meters, host notes echoed onto widgets and label clicks opening menus.
 * The tests also cover which processor's look-and-feel is the default, including when processors
 * come and go on other threads. Each processor is built with FakeDialogs that record into one
 * shared DialogLog, so the test can read and answer every dialog or menu. Work the editor would
 * get later is pushed through by hand: deliverPending empties the editor link, serveQueuedMessages
 * runs posted messages, and timerCallback fires a timer at once instead of waiting for it.
 */
#include "plugin/InstrumentFixtures.h"
#include "plugin/PluginTestSupport.h"
#include "support/FakeDialogs.h"
#include "support/HeldElsewhere.h"
#include "support/LayoutFixtures.h"
#include "support/WidgetTestSupport.h"
#include "support/MessageLoop.h"
#include "support/ZuqWriter.h"

#include "editor/CKJXGUI.h"
#include "editor/CLookAndFeel.h"
#include "editor/RLevelMeterDriver.h"
#include "plugin/CKJX.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace
{

using plugintest::FixtureInstrument;
using plugintest::parking;
using plugintest::ParkingProcessor;
using plugintest::waitFor;

// A layout with one of each widget the editor itself reads: title and group labels, a note
// button, two controller knobs and a bend knob.
const std::string kEchoLayout = "<Player width='320' height='140'>"
                                "<Label 2='1' x='0' y='0' width='200' height='20'/>"
                                "<Label 2='2' x='0' y='20' width='200' height='20'/>"
                                "<Button 2='10' x='0' y='40' width='30' height='30'/>"
                                "<knob 2='207'/><knob 2='208'/><knob 2='9'/>"
                                "</Player>";

// Searches depth first. Each child is tested itself, then its whole subtree, before its next
// sibling, so the first match in that order wins. Returns null when no descendant has the type.
template <typename Widget> Widget* findChild(juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* widget = dynamic_cast<Widget*>(child))
            return widget;
        if (auto* nested = findChild<Widget>(*child))
            return nested;
    }
    return nullptr;
}

// The shared log collects the dialogs of every processor made through makeProcessor, including
// processors made on other threads.
class EditorTest : public plugintest::InstrumentFolderTest
{
protected:
    // An instrument whose head lists it but whose version no load accepts.
    juce::String writeUnloadable(const std::string& relative)
    {
        testsupport::ZuqInstrument zuq;
        zuq.version = 100;
        // A failed write fails the test, but the path is still returned so the caller can go on.
        const std::string path = folder.file(relative);
        EXPECT_TRUE(testsupport::writeZuq(path, zuq));
        return juce::String(path);
    }

    // Must run before the processor is made, because the processor builds its list and first load
    // from the stored folders when it is constructed.
    void searchIn(const std::string& relative)
    {
        ASSERT_TRUE(plugintest::storeInstrumentFolders(folderPath(relative)));
    }

    std::unique_ptr<CKJX> makeProcessor()
    {
        // The FakeDialogs share the fixture's log, so dialogs this processor raises show up in
        // `log`.
        return std::make_unique<CKJX>(std::make_unique<FakeDialogs>(log));
    }

    static std::unique_ptr<CKJXGUI> openEditor(CKJX& processor)
    {
        return std::unique_ptr<CKJXGUI>(dynamic_cast<CKJXGUI*>(processor.createEditor()));
    }

    // Lets the load jobs end and the link hand their ends to the editor.
    static bool settle(CKJX& processor)
    {
        // The first wait lets the load job end. Only then does the second wait run; its lambda
        // delivers once and returns true, so it ends as soon as it is checked. Delivering before
        // the load ended would miss the load's result.
        return waitFor([&] { return !processor.isLoading(); }) &&
               waitFor([&] { return processor.getEditorLink().deliverPending(), true; });
    }

    // A new processor that loaded "Felt Piano" from the searched folder, and its editor; null
    // when the load did not end.
    std::unique_ptr<CKJXGUI> openOnLoadedPiano(std::unique_ptr<CKJX>& processor)
    {
        // The folder is stored and the file written before the processor exists, so its
        // constructor lists and loads the piano.
        searchIn("Instruments");
        write("Instruments/Piano.zuq", titled("Felt Piano"));
        processor = makeProcessor();
        return settle(*processor) ? openEditor(*processor) : nullptr;
    }

    // Delivers what the link holds until the condition holds.
    static bool deliverUntil(CKJX& processor, const std::function<bool()>& condition)
    {
        // The second callable runs between checks of the condition, so pending link messages keep
        // being delivered until the condition holds or waitFor gives up.
        return waitFor(condition, [&] { processor.getEditorLink().deliverPending(); });
    }

    std::shared_ptr<DialogLog> log = std::make_shared<DialogLog>();
};

// ---- States --------------------------------------------------------------------------------

TEST_F(EditorTest, EmptyListOffersAFolderChooserThatBuildsTheList)
{
    // The instrument goes into a folder that is not searched, so the list starts empty and only
    // the chooser can reach it.
    searchIn("Nothing");
    write("Later/Piano.zuq", titled("Piano"));
    auto processor = makeProcessor();
    auto editor = openEditor(*processor);

    // 600×250 is the frame an editor gets with nothing loaded; compare 593×242 once the default
    // panel has an instrument.
    EXPECT_EQ(editor->getBounds(), juce::Rectangle<int>(0, 0, 600, 250));
    auto* panel = editor->getEmptyListPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->getBounds(), juce::Rectangle<int>(0, 0, 600, 250));
    EXPECT_FALSE(editor->getPlayerPanel().isVisible());
    EXPECT_FALSE(editor->isTimerRunning(CKJXGUI::kMeterTimerId));
    auto* label = findChild<juce::Label>(*panel);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getText(), "Cannot find any instruments.");
    EXPECT_EQ(label->getBounds(), juce::Rectangle<int>(0, 0, 600, 190));
    EXPECT_EQ(label->getJustificationType(), juce::Justification::centred);
    auto* button = findChild<juce::TextButton>(*panel);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getButtonText(), "Choose folder...");
    // The button is centred across the width: (600 − 150) / 2 = 225.
    EXPECT_EQ(button->getBounds(), juce::Rectangle<int>(225, 110, 150, 30));

    // Cancelled: nothing changes.
    button->onClick();
    auto* chooser = log->last(DialogLog::Kind::folder);
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->title, "Locate instrument folder");
    // With no folder known, the folder chooser starts in the user's home folder.
    EXPECT_EQ(chooser->start, juce::File::getSpecialLocation(juce::File::userHomeDirectory));
    // An empty File is how a cancelled chooser answers.
    chooser->fileDone(juce::File());
    EXPECT_EQ(processor->getNumPrograms(), 0);

    // A folder with an instrument: it is listed and loaded, and the player panel replaces the
    // empty-list panel for good.
    button->onClick();
    // The list is rebuilt at once, but the player panel only appears after the link delivers the
    // load's end.
    log->last(DialogLog::Kind::folder)->fileDone(juce::File(folder.file("Later")));
    EXPECT_EQ(processor->getNumPrograms(), 1);
    ASSERT_TRUE(deliverUntil(*processor, [&] { return editor->getPlayerPanel().isVisible(); }));
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(editor->getBounds(), juce::Rectangle<int>(0, 0, 593, 242));
    EXPECT_TRUE(editor->isTimerRunning(CKJXGUI::kMeterTimerId));
}

TEST_F(EditorTest, EmptyListWithALoadedInstrumentShowsThePanel)
{
    searchIn("Instruments");
    const auto path = write("Instruments/Piano.zuq", titled("Piano"));
    auto processor = makeProcessor();
    ASSERT_TRUE(settle(*processor));
    // Rebuilding the list on an empty folder keeps the instrument already loaded.
    processor->buildInstrumentList(juce::String(folder.path()) + "/Nothing");
    ASSERT_EQ(processor->getNumPrograms(), 0);
    auto editor = openEditor(*processor);
    // With an empty list the empty-list panel is made, but a loaded instrument keeps it hidden
    // behind the player panel.
    ASSERT_NE(editor->getEmptyListPanel(), nullptr);
    EXPECT_FALSE(editor->getEmptyListPanel()->isVisible());
    EXPECT_TRUE(editor->getPlayerPanel().isVisible());
    // The default panel carries six knobs.
    EXPECT_EQ(editor->getPlayerPanel().knobs.size(), 6);
}

TEST_F(EditorTest, LoadedInstrumentGivesTheDefaultPanelWithItsTitleAndGroup)
{
    std::unique_ptr<CKJX> processor;
    auto editor = openOnLoadedPiano(processor);
    ASSERT_NE(editor, nullptr);

    EXPECT_EQ(editor->getBounds(), juce::Rectangle<int>(0, 0, 593, 242));
    // With instruments listed, no empty-list panel is made at all.
    EXPECT_EQ(editor->getEmptyListPanel(), nullptr);
    EXPECT_FALSE(editor->isResizable());
    EXPECT_TRUE(editor->isTimerRunning(CKJXGUI::kMeterTimerId));
    // The overlay is only parented to the editor once a load asks for it.
    EXPECT_EQ(editor->getLoadingOverlay().getParentComponent(), nullptr);
    const auto& panel = editor->getPlayerPanel();
    ASSERT_EQ(panel.labels.size(), 2);
    EXPECT_EQ(panel.labels[0]->getText(), "Felt Piano");
    EXPECT_EQ(panel.labels[1]->getText(), "Group 1");
    EXPECT_EQ(panel.backgroundImage.getWidth(), 593);
}

// On screen, the display's refreshes do the work of the meter timer, the link's timer and the
// meters' fall; when they stop coming, the timers take it back.
TEST_F(EditorTest, DisplayRefreshesPaceMetersAndLinkUntilTheyStop)
{
    std::unique_ptr<CKJX> processor;
    auto editor = openOnLoadedPiano(processor);
    ASSERT_NE(editor, nullptr);
    auto& link = processor->getEditorLink();
    ASSERT_TRUE(editor->isTimerRunning(CKJXGUI::kMeterTimerId));
    ASSERT_FALSE(editor->isPacedByDisplay());

    // The counter's current value is used so the display watch sees a refresh that has just
    // happened.
    const juce::uint32 now = juce::Time::getMillisecondCounter();
    editor->displayRefreshed(now);
    EXPECT_TRUE(editor->isPacedByDisplay());
    EXPECT_TRUE(link.isPacedByDisplay());
    EXPECT_FALSE(editor->isTimerRunning(CKJXGUI::kMeterTimerId));
    EXPECT_TRUE(editor->isTimerRunning(CKJXGUI::kDisplayWatchTimerId));
    EXPECT_FALSE(RLevelMeterDriver::getInstance()->isRunning());

    // A meter pass reads and clears the peaks once per interval, at the refresh that ends it.
    processor->peakLevels[0].store(0.5f);
    // Only 10 ms after the first refresh, the interval has not ended, so the peak is left alone.
    // At 50 ms it has ended, and the pass reads the peak and clears it. The meter interval
    // therefore lies between those two.
    editor->displayRefreshed(now + 10);
    EXPECT_EQ(processor->peakLevels[0].load(), 0.5f);
    editor->displayRefreshed(now + 50);
    EXPECT_EQ(processor->peakLevels[0].load(), 0.0f);

    // The link delivers at the next refresh.
    const juce::uint8 noteOn[] = {0x90, 60, 100};
    // The echo waits in the link; the keyboard state only changes when a refresh delivers it.
    link.pushNoteEcho(noteOn, 3, 0);
    EXPECT_FALSE(link.getKeyboardState().isNoteOn(1, 60));
    editor->displayRefreshed(now + 60);
    EXPECT_TRUE(link.getKeyboardState().isNoteOn(1, 60));

    // Refreshes that stopped more than the watch's time ago hand the work back to the timers.
    editor->displayRefreshed(now - 2 * CKJXGUI::kDisplayWatchMs);
    editor->timerCallback(CKJXGUI::kDisplayWatchTimerId);
    EXPECT_FALSE(editor->isPacedByDisplay());
    EXPECT_FALSE(link.isPacedByDisplay());
    EXPECT_TRUE(editor->isTimerRunning(CKJXGUI::kMeterTimerId));
    EXPECT_FALSE(editor->isTimerRunning(CKJXGUI::kDisplayWatchTimerId));
    EXPECT_TRUE(RLevelMeterDriver::getInstance()->isRunning());

    // An editor closed while paced leaves the meters of the next one on the driver's timer.
    editor->displayRefreshed(juce::Time::getMillisecondCounter());
    ASSERT_TRUE(editor->isPacedByDisplay());
    editor.reset();
    // Destroying the editor must release the link's display pacing, or nothing would deliver for
    // the next editor.
    EXPECT_FALSE(link.isPacedByDisplay());
    editor = openEditor(*processor);
    EXPECT_TRUE(RLevelMeterDriver::getInstance()->isRunning());
}

TEST_F(EditorTest, InstrumentWithItsOwnLayoutAndImage)
{
    searchIn("Instruments");
    auto fixture = titled("Skinned");
    fixture.layoutXml =
        "<Player width='320' height='140' website='https://example.org'>"
        "<Images>" +
        testsupport::imageElement("1",
                                  testsupport::twoHalves(12, 12, juce::Colours::red, juce::Colours::blue)) +
        "</Images><Button 1='1' x='10' y='10'/><Label 2='1' x='40' y='10' width='100' height='20'/>"
        "</Player>";
    fixture.image = testsupport::pngBytes(testsupport::filledImage(32, 14, juce::Colours::green));
    write("Instruments/Skinned.zuq", fixture);
    auto processor = makeProcessor();
    ASSERT_TRUE(settle(*processor));
    auto editor = openEditor(*processor);

    // The editor takes the layout's width and height instead of the default panel's size.
    EXPECT_EQ(editor->getBounds(), juce::Rectangle<int>(0, 0, 320, 140));
    const auto& panel = editor->getPlayerPanel();
    EXPECT_EQ(panel.website, "https://example.org");
    EXPECT_EQ(panel.backgroundImage.getWidth(), 32);
    ASSERT_EQ(panel.buttons.size(), 1);
    auto* button = dynamic_cast<juce::ImageButton*>(panel.buttons[0]);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getNormalImage().getPixelAt(1, 1), juce::Colours::red);
    EXPECT_EQ(panel.labels[0]->getText(), "Skinned");
    const auto snapshot = editor->createComponentSnapshot(editor->getLocalBounds());
    // The background image is only 32×14, yet a pixel at (300, 130) is green, so the image is
    // drawn over the whole 320×140 editor.
    EXPECT_EQ(snapshot.getPixelAt(300, 130), juce::Colours::green);
}

// A failed first load leaves nothing to ask for again: the editor shows an empty panel.
TEST_F(EditorTest, FailedFirstLoadLeavesTheGreyFrame)
{
    searchIn("Instruments");
    // Both files are listed; the processor's first load is the unloadable one, as
    // lastLoadSucceeded shows.
    writeUnloadable("Instruments/Broken.zuq");
    write("Instruments/Later.zuq", titled("Later"));
    auto processor = makeProcessor();
    ASSERT_TRUE(settle(*processor));
    ASSERT_FALSE(processor->lastLoadSucceeded.load());
    auto editor = openEditor(*processor);
    EXPECT_FALSE(processor->isLoading());
    EXPECT_EQ(editor->getBounds(), juce::Rectangle<int>(0, 0, 600, 250));
    // No panel is built, so there are no labels and the meters stay off.
    EXPECT_TRUE(editor->getPlayerPanel().labels.isEmpty());
    EXPECT_FALSE(editor->isTimerRunning(CKJXGUI::kMeterTimerId));
    EXPECT_EQ(editor->createComponentSnapshot({5, 5, 1, 1}).getPixelAt(0, 0), juce::Colour(0xffd3d3d3));
}

TEST_F(EditorTest, AfterAFailedLoadANewEditorAsksForTheLastGoodInstrument)
{
    searchIn("Instruments");
    const auto good = write("Instruments/Good.zuq", titled("Good"));
    // Written outside the searched folder, so it is reached only by the explicit load below.
    const auto broken = writeUnloadable("Broken.zuq");
    auto processor = makeProcessor();
    ASSERT_TRUE(settle(*processor));
    {
        // This editor lives only inside the block. Closing it after the failed load is what makes
        // the next editor ask for the last good instrument again.
        auto editor = openEditor(*processor);
        processor->loadInstrument(-1, broken, {}, false);
        // The failure is reported through a message dialog, which reaches the log only on
        // delivery.
        ASSERT_TRUE(deliverUntil(*processor, [&] { return log->count(DialogLog::Kind::message) == 1; }));
        EXPECT_EQ(log->entries.back().text, "Unable to load this instrument: " + broken);
        EXPECT_FALSE(editor->getLoadingOverlay().isVisible());
        EXPECT_EQ(editor->getPlayerPanel().labels[0]->getText(), "Good"); // the old panel stays
    }
    auto editor = openEditor(*processor);
    EXPECT_EQ(processor->getRequestedInstrumentPath(), good);
    ASSERT_TRUE(settle(*processor));
    EXPECT_TRUE(processor->lastLoadSucceeded.load());
}

// ---- Loading overlay -----------------------------------------------------------------------

TEST_F(EditorTest, OpenedDuringALoadShowsTheOverlayAtOnceUntilTheLoadEnds)
{
    searchIn("Nothing");
    const auto path = write("Parked.zuq", titled("Parked", "gone"));
    ParkingProcessor processor(std::make_unique<FakeDialogs>(log));
    // The search path is empty, so this is the only load; it parks in the job until released.
    processor.loadInstrument(-1, path, {}, false);
    ASSERT_TRUE(parking().parked.wait(plugintest::kWaitLimitMs));

    auto editor = openEditor(processor);
    auto& overlay = editor->getLoadingOverlay();
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_EQ(overlay.getParentComponent(), editor.get());
    // Being the last child puts the overlay above every other component.
    EXPECT_EQ(editor->getIndexOfChildComponent(&overlay), editor->getNumChildComponents() - 1);
    EXPECT_EQ(overlay.getBounds(), juce::Rectangle<int>(0, 0, 600, 250));

    parking().release.signal();
    // The overlay hides when the load ends but stays a child, to be reused; the resize to 593 may
    // arrive on a later delivery.
    ASSERT_TRUE(deliverUntil(processor, [&] { return !overlay.isVisible(); }));
    EXPECT_EQ(overlay.getParentComponent(), editor.get());
    ASSERT_TRUE(deliverUntil(processor, [&] { return editor->getWidth() == 593; }));
    EXPECT_EQ(editor->getPlayerPanel().labels[0]->getText(), "Parked");
}

// The overlay shows only for a load still running when the delay's timer fires; the test
// fires the timer itself.
TEST_F(EditorTest, OverlayWaitsOneSecondAndShowsOnlyForALoadStillRunning)
{
    searchIn("Nothing");
    const auto parked = write("Parked.zuq", titled("Parked", "gone"));
    const auto quick = write("Quick.zuq", titled("Quick"));
    ParkingProcessor processor(std::make_unique<FakeDialogs>(log));
    auto editor = openEditor(processor);
    auto& overlay = editor->getLoadingOverlay();

    // A load that ends first: the overlay never shows, and its timer is stopped.
    processor.loadInstrument(-1, quick, {}, false);
    // The load request starts the delay timer instead of showing the overlay.
    EXPECT_TRUE(editor->isTimerRunning(CKJXGUI::kLoadingOverlayTimerId));
    ASSERT_TRUE(deliverUntil(processor, [&] { return editor->getWidth() == 593; }));
    // A load that ends before the delay stops the timer, so the overlay is never parented.
    EXPECT_FALSE(editor->isTimerRunning(CKJXGUI::kLoadingOverlayTimerId));
    EXPECT_EQ(overlay.getParentComponent(), nullptr);

    // A load still running when the timer fires: shown, once.
    processor.loadInstrument(-1, parked, {}, false);
    ASSERT_TRUE(parking().parked.wait(plugintest::kWaitLimitMs));
    EXPECT_TRUE(editor->isTimerRunning(CKJXGUI::kLoadingOverlayTimerId));
    EXPECT_FALSE(overlay.isVisible());
    // The test fires the timer itself instead of waiting out the delay.
    editor->timerCallback(CKJXGUI::kLoadingOverlayTimerId);
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_EQ(overlay.getBounds(), editor->getLocalBounds());
    // The timer is stopped after it shows the overlay, so it fires only once per request.
    EXPECT_FALSE(editor->isTimerRunning(CKJXGUI::kLoadingOverlayTimerId));

    parking().release.signal();
    ASSERT_TRUE(deliverUntil(processor, [&] { return !overlay.isVisible(); }));
    // Fired again after the load: nothing shows.
    editor->timerCallback(CKJXGUI::kLoadingOverlayTimerId);
    EXPECT_FALSE(overlay.isVisible());
}

TEST_F(EditorTest, OverlayDelayRestartsWithEachRequestAndZeroShowsOnlyWhileLoading)
{
    searchIn("Nothing");
    ParkingProcessor processor(std::make_unique<FakeDialogs>(log));
    auto editor = openEditor(processor);
    auto& link = processor.getEditorLink();

    // A zero delay shows the overlay only while a load runs; nothing is loading here.
    link.showLoadingOverlay(0); // nothing loads
    EXPECT_EQ(editor->getLoadingOverlay().getParentComponent(), nullptr);
    link.showLoadingOverlay(1000);
    EXPECT_TRUE(editor->isTimerRunning(CKJXGUI::kLoadingOverlayTimerId));
    // A second request while waiting restarts the timer rather than stopping it.
    link.showLoadingOverlay(1000);
    EXPECT_TRUE(editor->isTimerRunning(CKJXGUI::kLoadingOverlayTimerId));
    link.hideLoadingOverlay();
    EXPECT_FALSE(editor->isTimerRunning(CKJXGUI::kLoadingOverlayTimerId));
}

TEST_F(EditorTest, LoadRequestTintsTheOverlayAndTheLoadThreadsProgressReachesIt)
{
    searchIn("Nothing");
    FixtureInstrument fixture = titled("Tinted", "gone");
    // The fixture's colour is stored as ARGB and later tints the overlay.
    fixture.colour = 0xff203040;
    const auto path = write("Tinted.zuq", fixture);
    ParkingProcessor processor(std::make_unique<FakeDialogs>(log));
    auto editor = openEditor(processor);
    auto& overlay = editor->getLoadingOverlay();
    // A negative progress means no progress has been reported yet.
    EXPECT_LT(overlay.getProgress(), 0.0);

    processor.loadInstrument(-1, path, {}, false);
    // The tint is set when the load is requested, before the job has parked.
    EXPECT_EQ(overlay.getBaseColour(), juce::Colour(0xff203040));
    ASSERT_TRUE(parking().parked.wait(plugintest::kWaitLimitMs));
    // Progress reported from a thread other than the message thread is posted to the link, not
    // applied directly.
    std::thread loadThread([&] { processor.loadingProgress(0.5f, "group", "sample"); });
    loadThread.join();
    EXPECT_LT(overlay.getProgress(), 0.0); // posted, not yet delivered
    processor.getEditorLink().deliverPending();
    EXPECT_DOUBLE_EQ(overlay.getProgress(), 0.5);
    parking().release.signal();
    // Lets the parked load finish before the processor is destroyed.
    ASSERT_TRUE(settle(processor));
}

// ---- What reaches the editor ---------------------------------------------------------------

class EchoEditorTest : public EditorTest
{
protected:
    void SetUp() override
    {
        searchIn("Instruments");
        auto fixture = titled("Echo");
        fixture.layoutXml = kEchoLayout;
        fixture.groups = 2;
        write("Instruments/Echo.zuq", fixture);
        processor = makeProcessor();
        ASSERT_TRUE(settle(*processor));
        // ASSERT failures in SetUp end the setup only, and gtest then skips the test body.
        reopen();
    }

    // Listeners are removed through close while the knobs still exist.
    void TearDown() override { close(); }

    // A new editor, whose note button plays note 60 and whose knobs are watched.
    void reopen()
    {
        editor = openEditor(*processor);
        editor->setVisible(true);
        auto& panel = editor->getPlayerPanel();
        ASSERT_EQ(panel.buttons.size(), 1);
        ASSERT_EQ(panel.knobs.size(), 3);
        button = panel.buttons[0];
        // The layout's button gets its note from this property, so it stands for note 60, the note
        // the cases play.
        button->getProperties().set("10", 60);
        for (auto* knob : panel.knobs)
            knob->addListener(&knobChanges);
    }

    void close()
    {
        // Guards against a second close, since TearDown runs after tests that already closed the
        // editor.
        if (editor == nullptr)
            return;
        for (auto* knob : editor->getPlayerPanel().knobs)
            knob->removeListener(&knobChanges);
        editor.reset();
    }

    // The host plays a message: the audio thread leaves it with the link.
    void hostPlays(std::initializer_list<juce::uint8> bytes)
    {
        // Copies the bytes so a contiguous pointer and size can be handed over; the timestamp is
        // 0.
        const std::vector<juce::uint8> data(bytes);
        processor->getEditorLink().pushNoteEcho(data.data(), static_cast<int>(data.size()), 0);
    }

    void deliver()
    {
        // Link messages go first, then the message queue, for updates that travel as posted
        // messages such as note-button messages.
        processor->getEditorLink().deliverPending();
        testsupport::serveQueuedMessages();
    }

    // Knobs are indexed in layout order: 207, 208, then the bend knob 9.
    double knob(int index) const { return editor->getPlayerPanel().knobs[index]->getValue(); }

    struct Counter : juce::Slider::Listener
    {
        void sliderValueChanged(juce::Slider*) override { ++changes; }
        int changes = 0;
    } knobChanges;

    std::unique_ptr<CKJX> processor;
    std::unique_ptr<CKJXGUI> editor;
    juce::Button* button = nullptr;
};

// The cases run in order on one editor, and knob values carry over from earlier cases. For
// example, controller 8 at 64 leaves the second knob at 64/127 ≈ 0.504 for the bend case too.
TEST_F(EchoEditorTest, HostNotesMoveNoteButtonsAndKnobsWithoutFeedingBack)
{
    struct Case
    {
        const char* name;
        std::initializer_list<juce::uint8> message;
        juce::Button::ButtonState button;
        double knob207, knob208, bend;
    };
    // Controller knobs read 0 from the engine, a bend knob the bend's centre.
    const double untouched = 0.0;
    const double unbent = 0.5;
    // The velocity-0 note-on on channel 6 still releases the button that channel 1 pressed, so the
    // button follows the note whatever its channel. The bend bytes 0x00, 0x40 give 0x40 << 7 =
    // 8192, which normalises to 8192/16383 ≈ 0.50003, not exactly 0.5.
    const Case cases[] = {
        {"note-on", {0x90, 60, 100}, juce::Button::buttonDown, untouched, untouched, unbent},
        {"aftertouch", {0xA0, 60, 10}, juce::Button::buttonDown, untouched, untouched, unbent},
        {"note-on of another note", {0x91, 61, 100}, juce::Button::buttonDown, untouched, untouched, unbent},
        {"note-on velocity 0", {0x95, 60, 0}, juce::Button::buttonNormal, untouched, untouched, unbent},
        {"note-on velocity 1", {0x90, 60, 1}, juce::Button::buttonDown, untouched, untouched, unbent},
        {"note-off", {0x80, 60, 64}, juce::Button::buttonNormal, untouched, untouched, unbent},
        {"controller 7", {0xB0, 7, 127}, juce::Button::buttonNormal, 1.0, untouched, unbent},
        {"controller 8", {0xB3, 8, 64}, juce::Button::buttonNormal, 1.0, 64.0 / 127.0, unbent},
        {"bend centre", {0xE0, 0x00, 0x40}, juce::Button::buttonNormal, 1.0, 64.0 / 127.0, 8192.0 / 16383.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        hostPlays(c.message);
        deliver();
        EXPECT_EQ(button->getState(), c.button);
        EXPECT_EQ(button->getName(), "");
        EXPECT_DOUBLE_EQ(knob(0), c.knob207);
        EXPECT_DOUBLE_EQ(knob(1), c.knob208);
        EXPECT_NEAR(knob(2), c.bend, 1e-6);
    }
    // Echoes set widget values without notifying listeners, so nothing is sent back to the engine.
    EXPECT_EQ(knobChanges.changes, 0);
}

TEST_F(EchoEditorTest, KeysPlayedOnScreenReachTheEngineOnceAndHostNotesNotAgain)
{
    // While suspended, the engine leaves queued events in place, where the test can count them.
    processor->instrument.setSuspended(true); // queued events stay in the engine's queue
    const auto& queued = MInstrumentTestAccess::pendingEvents(processor->instrument);
    const size_t before = queued.size();
    auto& keys = processor->getEditorLink().getKeyboardState();
    // On-screen keys go through the link's keyboard state, here on channel 5.
    keys.noteOn(5, 67, 0.5f);
    keys.noteOff(5, 67, 0.0f);
    hostPlays({0x90, 40, 90});
    deliver();

    // Only the two screen events are queued; the host's note 40 shows on the keyboard but is not
    // played again.
    ASSERT_EQ(queued.size(), before + 2);
    // Channel 5 gives status 0x90 | (5 − 1) = 0x94; velocity 0.5 × 127 = 63.5 becomes 63.
    EXPECT_EQ(queued[before].status, 0x94);
    EXPECT_EQ(queued[before].data1, 67);
    EXPECT_EQ(queued[before].data2, 63);
    EXPECT_EQ(queued[before + 1].status, 0x84);
    EXPECT_TRUE(keys.isNoteOn(1, 40));
    processor->instrument.setSuspended(false);
}

TEST_F(EchoEditorTest, RefreshesAreCoalescedAndWaitWhileTheEngineIsHeld)
{
    auto& title = *editor->getPlayerPanel().labels[0];
    processor->instrument.title = "Renamed";
    {
        // While the structure guard is held, the refresh cannot read the engine, so the two change
        // notifications wait as one refresh and the title stays "Echo".
        const testsupport::HeldElsewhere guard(processor->instrument.getStructureGuard());
        processor->parametersChanged();
        processor->groupsChanged();
        deliver();
        EXPECT_EQ(title.getText(), "Echo");
    }
    // The meter timer asks again once the engine is free.
    editor->timerCallback(CKJXGUI::kMeterTimerId);
    deliver();
    EXPECT_EQ(title.getText(), "Renamed");
}

TEST_F(EchoEditorTest, NothingQueuedForAClosedEditorReachesTheNextOne)
{
    // Every kind of pending work is queued for the editor about to close: a note echo, progress, a
    // refresh and a note-button message.
    hostPlays({0x90, 60, 100});
    processor->getEditorLink().setLoadingProgress(0.75f);
    processor->instrument.title = "Renamed";
    processor->parametersChanged();
    editor->postNoteButtonMessage(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100)));
    close();

    reopen();
    deliver();
    EXPECT_EQ(button->getState(), juce::Button::buttonNormal);
    EXPECT_LT(editor->getLoadingOverlay().getProgress(), 0.0);
    EXPECT_FALSE(processor->getEditorLink().getKeyboardState().isNoteOn(1, 60));
    // The title comes from reading the engine when the panel is built, not from the refresh queued
    // for the old editor.
    EXPECT_EQ(editor->getPlayerPanel().labels[0]->getText(), "Renamed"); // read afresh on opening
}

TEST_F(EchoEditorTest, LabelClicksOpenTheInstrumentAndGroupMenus)
{
    auto& panel = editor->getPlayerPanel();
    const auto click = [](juce::Component& target) { return testsupport::mouseEvent(target, {2.0f, 2.0f}); };

    editor->mouseDown(click(*panel.labels[0]));
    // The title click waits for a possible second click, so its timer is fired to open the menu.
    editor->timerCallback(CKJXGUI::kTitleClickTimerId); // no second click came
    auto* menu = log->last(DialogLog::Kind::menu);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->menu.getNumItems(), 1);
    juce::PopupMenu::MenuItemIterator items(menu->menu);
    ASSERT_TRUE(items.next());
    EXPECT_EQ(items.getItem().text, "Echo");
    EXPECT_TRUE(items.getItem().isTicked);

    // A group label click opens its menu at once, with no wait.
    editor->mouseDown(click(*panel.labels[1]));
    ASSERT_EQ(log->count(DialogLog::Kind::menu), 2);
    menu = log->last(DialogLog::Kind::menu);
    EXPECT_EQ(menu->menu.getNumItems(), 2);
    // Menu ids start at 1, so id 2 selects group index 1 and makes it the only active group.
    menu->menuDone(2); // the second group
    EXPECT_EQ(processor->instrument.getCurrentGroupIndex(), 1);
    EXPECT_TRUE(processor->instrument.isGroupActive(processor->instrument.getGroup(1)));
    EXPECT_FALSE(processor->instrument.isGroupActive(processor->instrument.getGroup(0)));

    // Clicks on the editor background or on a knob open no menu.
    editor->mouseDown(click(*editor));
    editor->mouseDown(click(*panel.knobs[0]));
    EXPECT_EQ(log->count(DialogLog::Kind::menu), 2);
}

// ---- Look-and-feel -------------------------------------------------------------------------

juce::LookAndFeel* defaultLookAndFeel()
{
    return &juce::LookAndFeel::getDefaultLookAndFeel();
}

// The highlight of the popup menus that draw with the default look-and-feel.
juce::Colour shownHighlight()
{
    // Popup menus take this colour from the default look-and-feel, so it shows which instrument's
    // colour menus use.
    return defaultLookAndFeel()->findColour(juce::PopupMenu::highlightedBackgroundColourId);
}

const juce::Colour kRed(0xffc02020);
const juce::Colour kBlue(0xff2040c0);

class LookAndFeelTest : public EditorTest
{
protected:
    // A processor that loaded an instrument of that colour, alone in a folder of that name.
    std::unique_ptr<CKJX> makeProcessorOn(const std::string& name, juce::Colour colour)
    {
        // The folder and the instrument share the name, and the folder is searched before the
        // processor is made.
        searchIn(name);
        auto fixture = titled(name);
        fixture.colour = colour.getARGB();
        write(name + "/" + name + ".zuq", fixture);
        auto processor = makeProcessor();
        // EXPECT rather than ASSERT, because an ASSERT cannot be used in a helper that returns a
        // value.
        EXPECT_TRUE(settle(*processor));
        return processor;
    }
};

// Each new processor makes its look-and-feel the default. When the newest goes, the newest one
// still alive takes over, with its own instrument's popup highlight, so the panels left keep
// their look; with none left the framework's own returns. The last panel built decides the
// highlight every menu shows meanwhile.
TEST_F(LookAndFeelTest, TheNewestLivingProcessorsLookAndFeelIsTheDefault)
{
    auto older = makeProcessorOn("Red", kRed);
    EXPECT_EQ(defaultLookAndFeel(), &older->getInstanceLookAndFeel());
    auto olderEditor = openEditor(*older);
    EXPECT_EQ(shownHighlight(), kRed);

    auto newer = makeProcessorOn("Blue", kBlue);
    EXPECT_EQ(defaultLookAndFeel(), &newer->getInstanceLookAndFeel());
    auto newerEditor = openEditor(*newer);
    EXPECT_EQ(shownHighlight(), kBlue);
    olderEditor.reset();
    // Rebuilding the older editor's panel puts red back, because the last panel built sets the
    // highlight.
    olderEditor = openEditor(*older); // the older panel built last
    EXPECT_EQ(shownHighlight(), kRed);

    {
        searchIn("Nothing");
        // A processor with an empty list still takes over the default while it lives; it is
        // destroyed at the end of the block.
        const auto newest = makeProcessor();
        EXPECT_EQ(defaultLookAndFeel(), &newest->getInstanceLookAndFeel());
    }
    EXPECT_EQ(defaultLookAndFeel(), &newer->getInstanceLookAndFeel());
    // The highlight follows the newer processor's instrument again once it is the default.
    EXPECT_EQ(shownHighlight(), kBlue);

    newerEditor.reset();
    newer.reset();
    EXPECT_EQ(defaultLookAndFeel(), &older->getInstanceLookAndFeel());
    EXPECT_EQ(shownHighlight(), kRed);

    olderEditor.reset();
    older.reset();
    // With every processor gone, the default is the framework's own, which is not a CLookAndFeel.
    EXPECT_EQ(dynamic_cast<CLookAndFeel*>(defaultLookAndFeel()), nullptr);
}

// Hosts create and destroy processors on threads of their own, and JUCE's VST3 wrapper on
// Linux builds the editor on the host's thread while it holds the message manager's lock: the
// default look-and-feel and its colours change on the message thread only, later.
TEST_F(LookAndFeelTest, ChangesFromOtherThreadsReachTheDefaultOnTheMessageThread)
{
    auto older = makeProcessorOn("Red", kRed);
    auto olderEditor = openEditor(*older);
    ASSERT_EQ(shownHighlight(), kRed);

    std::unique_ptr<CKJX> newer;
    // A processor constructed off the message thread posts its change of default, so the older
    // processor stays the default until messages are served.
    std::thread([&] { newer = makeProcessorOn("Blue", kBlue); }).join();
    EXPECT_EQ(defaultLookAndFeel(), &older->getInstanceLookAndFeel());
    testsupport::serveQueuedMessages();
    EXPECT_EQ(defaultLookAndFeel(), &newer->getInstanceLookAndFeel());

    const auto highlightBefore = shownHighlight();
    std::unique_ptr<CKJXGUI> newerEditor;
    juce::Colour highlightWhileBuilding;
    std::atomic<bool> built{false};
    std::thread host(
        [&]
        {
            // Taking the message manager's lock needs the message thread to answer, so the main
            // thread serves messages until the editor is built.
            const juce::MessageManagerLock lock;
            newerEditor = openEditor(*newer);
            highlightWhileBuilding = shownHighlight();
            built.store(true);
        });
    EXPECT_TRUE(testsupport::serveMessagesUntil([&] { return built.load(); }));
    host.join();
    EXPECT_EQ(newerEditor->getPlayerPanel().labels.size(), 2); // the panel was built there
    // Building the panel on the host thread leaves the default colours alone; the change arrives
    // as a posted message.
    EXPECT_EQ(highlightWhileBuilding, highlightBefore);
    testsupport::serveQueuedMessages();
    EXPECT_EQ(shownHighlight(), kBlue);

    newerEditor.reset();
    // Destroying a processor on another thread also hands the default back only when the message
    // thread serves the queue.
    std::thread([&] { newer.reset(); }).join();
    testsupport::serveQueuedMessages();
    EXPECT_EQ(defaultLookAndFeel(), &older->getInstanceLookAndFeel());
    EXPECT_EQ(shownHighlight(), kRed);
}

} // namespace
