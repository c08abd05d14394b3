/*
 * Tests how CKJX loads instruments: the program list built from the stored instrument folders, how
 * loadInstrument resolves an index, a path and a state into a LoadRequest, and how background load
 * jobs behave. ParkingProcessor holds a job at a sample lookup until the test signals `release`,
 * so a test can act while a load is in progress. The saved state is a NUL-terminated UTF-8 path
 * followed by a raw MInstrumentSettings record, and the helpers below split and rebuild that
 * layout to forge states. Most steps wait with waitUntilIdle before they check the loaded path,
 * index or settings, because loads finish on another thread.
 */
#include "InstrumentFixtures.h"
#include "PluginTestSupport.h"

#include "plugin/CKJX.h"
#include "support/FakeDialogs.h"
#include "support/HeldElsewhere.h"
#include "support/WavWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace
{

using plugintest::FixtureInstrument;
using plugintest::parking;
using plugintest::ParkingProcessor;
using plugintest::waitFor;
using plugintest::waitUntilIdle;
using LoadRequest = CKJX::LoadRequest;

using CKJXLoading = plugintest::InstrumentFolderTest;

// Returns the bytes getStateInformation writes, which is the same blob a host would save.
juce::MemoryBlock stateOf(CKJX& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation(state);
    return state;
}

// Reads up to the first NUL, so the result is just the path that starts every state.
juce::String pathOf(const juce::MemoryBlock& state)
{
    return juce::String::fromUTF8(static_cast<const char*>(state.getData()));
}

// The state with another path in front of the same settings part.
juce::MemoryBlock withPath(const juce::MemoryBlock& state, const juce::String& path)
{
    // Counts the old path's terminating NUL as well. For example, "/x/a.zuq" is 8 characters, so 9
    // bytes are skipped.
    const auto oldPathBytes = std::strlen(static_cast<const char*>(state.getData())) + 1;
    // The new path is written with its own NUL, so pathOf and the processor still find where the
    // settings begin.
    juce::MemoryBlock changed(path.toRawUTF8(), path.getNumBytesAsUTF8() + 1);
    // The settings bytes are copied unchanged, so only the path differs from the original state.
    changed.append(static_cast<const char*>(state.getData()) + oldPathBytes, state.getSize() - oldPathBytes);
    return changed;
}

// The state with one float of the settings record replaced.
juce::MemoryBlock withSetting(const juce::MemoryBlock& state, float MInstrumentSettings::*field, float value)
{
    juce::MemoryBlock changed = state;
    // The record begins right after a path of any length, so it is usually misaligned and is read
    // through a local copy instead of a cast.
    const auto pathBytes = std::strlen(static_cast<const char*>(state.getData())) + 1;
    MInstrumentSettings settings;
    std::memcpy(&settings, static_cast<const char*>(state.getData()) + pathBytes, sizeof(settings));
    settings.*field = value;
    // Writes the edited record back at the same offset. The size and the path bytes stay
    // unchanged.
    changed.copyFrom(&settings, static_cast<int>(pathBytes), sizeof(settings));
    return changed;
}

// Everything after the path's NUL.
juce::MemoryBlock settingsPartOf(const juce::MemoryBlock& state)
{
    const auto pathBytes = std::strlen(static_cast<const char*>(state.getData())) + 1;
    // loadInstrument takes its state argument in this form, without the path, as the request cases
    // below use it.
    return {static_cast<const char*>(state.getData()) + pathBytes, state.getSize() - pathBytes};
}

void restore(CKJX& processor, const juce::MemoryBlock& state)
{
    // Goes through setStateInformation exactly as a host restoring a session would.
    processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
}

// ---- The list and the programs -------------------------------------------------------------

TEST_F(CKJXLoading, ListsTheSearchPathAsProgramsAndLoadsTheFirst)
{
    // The upper-case extension still counts, and write returns the file's full path for later
    // comparison.
    const juce::String first = write("Instruments/A.ZUQ", titled("Ay"));
    write("Instruments/b.zuq", titled("Bee"));
    write("Instruments/Sub/c.zuq", titled("Sea"));
    // An instrument with an empty vendor is left out of the list, which is why the count below is
    // 3 and not 4.
    FixtureInstrument noVendor = titled("Nobody");
    noVendor.vendor.clear();
    write("Instruments/novendor.zuq", noVendor);
    // Four bytes that are not an instrument file, so the list must skip them.
    ASSERT_TRUE(testsupport::writeFile(folder.file("Instruments/junk.zuq"), {'J', 'U', 'N', 'K'}));
    // The constructor reads this stored setting to build its list.
    ASSERT_TRUE(plugintest::storeInstrumentFolders(folderPath("Instruments")));

    CKJX processor;
    // Only A.ZUQ, b.zuq and Sub/c.zuq are listed, so the subfolder is searched too.
    ASSERT_EQ(processor.getNumPrograms(), 3);
    EXPECT_EQ(processor.getProgramName(0), "Ay");
    EXPECT_EQ(processor.getProgramName(1), "Bee");
    EXPECT_EQ(processor.getProgramName(2), "Sea");
    // Indices past the end and negative indices both give an empty name instead of failing.
    EXPECT_EQ(processor.getProgramName(3), "");
    EXPECT_EQ(processor.getProgramName(-1), "");

    // The constructor has already started loading program 0 in the background.
    ASSERT_TRUE(waitUntilIdle(processor));
    EXPECT_TRUE(processor.lastLoadSucceeded.load());
    EXPECT_EQ(processor.getLoadedInstrumentPath(), first);
    EXPECT_EQ(processor.getLoadedInstrumentIndex(), 0);
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    EXPECT_EQ(processor.instrument.title, "Ay");
}

TEST_F(CKJXLoading, ARebuildStoresItsPathOnlyWhenItFindsInstruments)
{
    write("Instruments/a.zuq", titled("Ay"));
    ASSERT_TRUE(juce::File(folderPath("Empty")).createDirectory());
    CKJX processor; // nothing saved, and nothing beside the test program
    ASSERT_EQ(processor.getNumPrograms(), 0);
    // Reads the value straight from the properties file, so it shows what was saved to disk rather
    // than what the processor holds.
    const auto storedFolders = []
    {
        return juce::PropertiesFile(CKJX::settingsFile(), CKJX::settingsOptions())
            .getValue(CKJX::instrumentFoldersKey());
    };

    // The folder yields one instrument, so its path is stored and the first entry loads.
    processor.buildInstrumentList(folderPath("Instruments"));
    EXPECT_EQ(storedFolders(), folderPath("Instruments"));
    ASSERT_TRUE(waitUntilIdle(processor));
    EXPECT_EQ(processor.getLoadedInstrumentIndex(), 0);

    // The same list again: its first entry is the path last requested, so nothing loads.
    processor.buildInstrumentList(folderPath("Instruments"));
    EXPECT_FALSE(processor.isLoading());
    // The rebuild clears the loaded index even though the same instrument is still loaded, while
    // the current program stays 0.
    EXPECT_EQ(processor.getLoadedInstrumentIndex(), -1);
    EXPECT_EQ(processor.getCurrentProgram(), 0);

    // An empty folder replaces the list and the in-memory folders, but the stored setting keeps
    // the last folder that found instruments.
    processor.buildInstrumentList(folderPath("Empty"));
    EXPECT_EQ(processor.getNumPrograms(), 0);
    EXPECT_EQ(processor.getInstrumentFolders(), folderPath("Empty"));
    EXPECT_EQ(storedFolders(), folderPath("Instruments"));
    EXPECT_EQ(processor.instrument.title, "Ay"); // the loaded instrument stays
}

TEST_F(CKJXLoading, ProgramQueriesOnAnEmptyListAnswerNothing)
{
    CKJX processor;
    EXPECT_EQ(processor.getNumPrograms(), 0);
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    EXPECT_EQ(processor.getProgramName(0), "");
    // Both calls find no program to act on, so no load starts and no path is requested.
    processor.setCurrentProgram(5);
    processor.changeProgramName(0, "Renamed");
    EXPECT_FALSE(processor.isLoading());
    EXPECT_EQ(processor.getRequestedInstrumentPath(), "");
    EXPECT_EQ(processor.getProgramName(0), "");
}

// ---- Requests ------------------------------------------------------------------------------

TEST_F(CKJXLoading, RequestsResolveIndexAndPathAndNeverRepeatTheLastPath)
{
    const juce::String a = write("Instruments/a.zuq", titled("Ay"));
    const juce::String b = write("Instruments/b.zuq", titled("Bee"));
    write("Instruments/c.zuq", titled("Sea"));
    const juce::String outside = write("Elsewhere/d.zuq", titled("Dee"));
    ASSERT_TRUE(plugintest::storeInstrumentFolders(folderPath("Instruments")));
    CKJX processor;
    ASSERT_TRUE(waitUntilIdle(processor));
    // Only the settings part is kept, because loadInstrument takes its state without the path.
    const juce::MemoryBlock state = settingsPartOf(stateOf(processor));

    // Each case holds the four loadInstrument arguments, the request it should return, and the
    // loaded path, loaded index and current program once idle.
    struct Case
    {
        const char* what;
        int index;
        juce::String path;
        juce::MemoryBlock state;
        bool restore;
        LoadRequest expected;
        juce::String loadedPath;
        int loadedIndex;
        int currentProgram;
    };
    // The cases run in order on one processor, so each case starts from the instrument the
    // previous one left loaded. For example, "the same index again" returns none only because
    // index 2 was just loaded.
    const Case cases[] = {
        {"an index", 2, {}, {}, false, LoadRequest::load, folderPath("Instruments/c.zuq"), 2, 2},
        {"the same index again", 2, {}, {}, false, LoadRequest::none, folderPath("Instruments/c.zuq"), 2, 2},
        {"a listed path", -1, b, {}, false, LoadRequest::load, b, 1, 1},
        {"a path wins over the index", 2, a, {}, false, LoadRequest::load, a, 0, 0},
        {"a path outside the list keeps the index", 7, outside, {}, false, LoadRequest::load, outside, 7, 0},
        {"an index outside the list", 9, {}, {}, false, LoadRequest::none, outside, 7, 0},
        {"the same path with a state to restore", -1, outside, state, true, LoadRequest::restoreOnly, outside,
         7, 0},
        {"the same path with a state not to restore", -1, outside, state, false, LoadRequest::none, outside,
         7, 0},
        {"the same path with an empty state", -1, outside, {}, true, LoadRequest::none, outside, 7, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // An unchanged path gives none, or restoreOnly when a non-empty state is to be restored;
        // an unlisted path still loads while keeping the given index 7 and leaving the current
        // program at 0.
        EXPECT_EQ(processor.loadInstrument(c.index, c.path, c.state, c.restore), c.expected);
        ASSERT_TRUE(waitUntilIdle(processor));
        EXPECT_EQ(processor.getLoadedInstrumentPath(), c.loadedPath);
        EXPECT_EQ(processor.getLoadedInstrumentIndex(), c.loadedIndex);
        EXPECT_EQ(processor.getCurrentProgram(), c.currentProgram);
    }
}

TEST_F(CKJXLoading, IsLoadingCountsEveryJobAndABurstCollapsesToTheLastRequest)
{
    const juce::String one = write("one.zuq", titled("One", "one"));
    const juce::String two = write("two.zuq", titled("Two", "two"));
    const juce::String three = write("three.zuq", titled("Three", "three"));
    // The second argument of titled shows up in the sample file name the job parks at, as the
    // "one-1.wav" check below relies on.
    ParkingProcessor processor;

    ASSERT_EQ(processor.loadInstrument(-1, one, {}, false), LoadRequest::load);
    // A request counts as loading as soon as it is queued, before the job runs.
    EXPECT_TRUE(processor.isLoading());
    // The first job is now held at its first sample.
    ASSERT_TRUE(parking().parked.wait(plugintest::kWaitLimitMs));
    // Each request waits out its limit for the parked job and queues behind it; the second
    // drops the first, which has not started.
    EXPECT_EQ(processor.loadInstrument(-1, two, {}, false), LoadRequest::load);
    EXPECT_EQ(processor.loadInstrument(-1, three, {}, false), LoadRequest::load);

    // Lets the first job finish; the next job to run is the one for `three`.
    parking().release.signal();
    ASSERT_TRUE(parking().parked.wait(plugintest::kWaitLimitMs));
    // The first job has ended; the last one runs.
    EXPECT_TRUE(processor.isLoading());
    const auto parks = parking().parkedSamples();
    // Only two jobs ever parked, so the job for `two` was dropped without starting.
    ASSERT_EQ(parks.size(), 2u);
    EXPECT_TRUE(juce::String(parks[0]).endsWith("one-1.wav"));
    EXPECT_TRUE(juce::String(parks[1]).endsWith("three-1.wav"));

    // Releases the last job so its instrument becomes the loaded one.
    parking().release.signal();
    ASSERT_TRUE(waitUntilIdle(processor));
    EXPECT_EQ(processor.getLoadedInstrumentPath(), three);
    EXPECT_EQ(processor.instrument.title, "Three");
}

TEST_F(CKJXLoading, AStateThatNamesTheNewInstrumentFindsProcessingResumed)
{
    const juce::String paths[] = {write("a.zuq", titled("Ay")), write("b.zuq", titled("Bee"))};
    CKJX processor;
    constexpr int kLoads = 50;
    for (int load = 0; load < kLoads; ++load)
    {
        const juce::String& path = paths[load % 2];
        // Alternating paths keeps each request different from the last one, so every request
        // returns load.
        ASSERT_EQ(processor.loadInstrument(-1, path, {}, false), LoadRequest::load);
        // Checks the suspension flags at the first moment the state names the new path, so a state
        // updated before processing resumes would fail here.
        ASSERT_TRUE(waitFor([&] { return pathOf(stateOf(processor)) == path; }, [] {}));
        EXPECT_FALSE(processor.isSuspended()) << load;
        EXPECT_FALSE(processor.instrument.isSuspended()) << load;
    }
}

// ---- Offline renders -----------------------------------------------------------------------

TEST_F(CKJXLoading, AnOfflineBlockWaitsForTheLoadInProgressAndPlaysItsNoteARealTimeOneDoesNot)
{
    // The load parks at its missing sample until the test lets it go; it then finds the sample
    // elsewhere, and the instrument sounds. A block with a note arrives meanwhile: offline it
    // returns only once the load has ended, and the note sounds in it; in real time it returns
    // at once, silent, and the note is dropped.
    constexpr int kBlock = 256;
    // How long the offline block must still be blocked for the test to count it as waiting.
    constexpr auto kHeld = std::chrono::milliseconds(100);
    const FixtureInstrument fixture = titled("Parked", "parked");
    const juce::String path = write("parked.zuq", fixture);
    // The samples exist only in "found", so the job parks looking for them.
    ASSERT_TRUE(plugintest::writeFixtureSamples(folder.file("found"), fixture));
    for (const bool offline : {true, false})
    {
        SCOPED_TRACE(offline ? "offline" : "real time");
        ParkingProcessor processor;
        // The folder the parked lookup answers with once released, so the load can complete.
        parking().answerFolder = folder.file("found");
        processor.prepareToPlay(48000.0, kBlock);
        // Chooses between the offline and real-time paths that this loop compares.
        processor.setNonRealtime(offline);
        ASSERT_EQ(processor.loadInstrument(-1, path, {}, false), LoadRequest::load);
        ASSERT_TRUE(parking().parked.wait(plugintest::kWaitLimitMs));

        // Has 32 channels; only channel 0 is measured below.
        juce::AudioBuffer<float> buffer(32, kBlock);
        std::atomic<bool> finished{false};
        std::thread audio(
            [&]
            {
                juce::MidiBuffer midi;
                midi.addEvent(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(127)), 0);
                processor.processBlock(buffer, midi);
                finished.store(true);
            });
        if (offline)
        {
            std::this_thread::sleep_for(kHeld);
            EXPECT_FALSE(finished.load()) << "the block did not wait for the load";
        }
        else
            ASSERT_TRUE(waitFor([&] { return finished.load(); }));
        parking().release.signal();
        audio.join();
        ASSERT_TRUE(waitUntilIdle(processor));
        EXPECT_EQ(processor.getLoadedInstrumentPath(), path);
        // Sound in the first block shows that the note reached the newly loaded instrument, which
        // happens only offline.
        EXPECT_EQ(buffer.getMagnitude(0, 0, kBlock) > 0.0f, offline);

        juce::MidiBuffer none;
        // A block with no MIDI: offline the note keeps sounding, and in real time the dropped note
        // stays silent.
        processor.processBlock(buffer, none);
        EXPECT_EQ(buffer.getMagnitude(0, 0, kBlock) > 0.0f, offline) << "the block after";
    }
}

// ---- Saved state ---------------------------------------------------------------------------

TEST_F(CKJXLoading, AStateOfTheInstrumentLastRequestedAppliesInPlace)
{
    FixtureInstrument fixture = titled("Three Groups");
    // Three groups give the instrument structure that the in-place restore must keep.
    fixture.groups = 3;
    const juce::String path = write("three.zuq", fixture);
    CKJX processor;
    ASSERT_EQ(processor.loadInstrument(-1, path, {}, false), LoadRequest::load);
    ASSERT_TRUE(waitUntilIdle(processor));
    // The same path as the loaded instrument, with only the master volume changed to -9.
    const juce::MemoryBlock saved =
        withSetting(stateOf(processor), &MInstrumentSettings::masterVolume, -9.0f);
    processor.instrument.title = "Edited"; // a new load would read the file's title again

    // The path matches the last request, so only the settings are applied and the file is not read
    // again; the title stays "Edited".
    restore(processor, saved);
    ASSERT_TRUE(waitUntilIdle(processor));
    EXPECT_EQ(processor.instrument.title, "Edited");
    EXPECT_EQ(processor.instrument.settings.masterVolume, -9.0f);
    // The state comes back byte for byte as it was handed in.
    EXPECT_EQ(stateOf(processor), saved);
}

TEST_F(CKJXLoading, AStateOfAnotherInstrumentLoadsItAndAFailedOneStaysTheAnswer)
{
    const juce::String first = write("first.zuq", titled("First"));
    const juce::String second = write("second.zuq", titled("Second"));
    CKJX processor;
    processor.loadInstrument(-1, first, {}, false);
    ASSERT_TRUE(waitUntilIdle(processor));

    // Names `second` with master volume -9, so the restore must load that file and then apply the
    // settings.
    const juce::MemoryBlock secondState =
        withSetting(withPath(stateOf(processor), second), &MInstrumentSettings::masterVolume, -9.0f);
    restore(processor, secondState);
    ASSERT_TRUE(waitUntilIdle(processor));
    EXPECT_EQ(processor.instrument.title, "Second");
    EXPECT_EQ(processor.instrument.settings.masterVolume, -9.0f);
    EXPECT_EQ(stateOf(processor), secondState);

    // The instrument the state names is gone: the engine keeps what it had, and a host that
    // saves keeps the session it restored instead of losing it to the old instrument.
    const juce::MemoryBlock goneState =
        withSetting(withPath(secondState, folderPath("gone.zuq")), &MInstrumentSettings::masterVolume, -3.0f);
    restore(processor, goneState);
    ASSERT_TRUE(waitUntilIdle(processor));
    // The load of the missing file fails, which this flag shows.
    EXPECT_FALSE(processor.lastLoadSucceeded.load());
    EXPECT_EQ(processor.instrument.title, "Second");
    EXPECT_EQ(processor.instrument.settings.masterVolume, -9.0f);
    // The state still reports the restored session even though the engine kept `second`.
    EXPECT_EQ(stateOf(processor), goneState);
    // The same state again: its path is the last one requested, so it is not loaded again,
    // and its settings do not go onto the instrument that stayed.
    restore(processor, goneState);
    ASSERT_TRUE(waitUntilIdle(processor));
    EXPECT_EQ(processor.instrument.settings.masterVolume, -9.0f);
    EXPECT_EQ(stateOf(processor), goneState);

    // A new load replaces the remembered state, so the state names `first` again.
    processor.loadInstrument(-1, first, {}, false);
    ASSERT_TRUE(waitUntilIdle(processor));
    EXPECT_EQ(pathOf(stateOf(processor)), first);
}

TEST_F(CKJXLoading, TheWriterAnswersAtOnceWhileAJobChangesTheEngine)
{
    const juce::String first = write("first.zuq", titled("First"));
    const juce::String parked = write("parked.zuq", titled("Parked", "parked"));
    const juce::String restored = write("restored.zuq", titled("Restored", "restored"));
    ParkingProcessor processor;
    processor.loadInstrument(-1, first, {}, false);
    ASSERT_TRUE(waitUntilIdle(processor));
    // The state of `first`; the program change below must keep reporting it until its job ends.
    const juce::MemoryBlock before = stateOf(processor);

    // A program change: until it ends, the state is the instrument loaded before.
    processor.loadInstrument(-1, parked, {}, false);
    ASSERT_TRUE(parking().parked.wait(plugintest::kWaitLimitMs));
    // Answers at once while the job is parked, with the old instrument's state.
    EXPECT_EQ(stateOf(processor), before);
    parking().release.signal();
    ASSERT_TRUE(waitUntilIdle(processor));
    EXPECT_EQ(pathOf(stateOf(processor)), parked);

    // A restore: the state restored, from the moment it was handed in.
    const juce::MemoryBlock wanted =
        withSetting(withPath(before, restored), &MInstrumentSettings::masterVolume, -9.0f);
    restore(processor, wanted);
    ASSERT_TRUE(parking().parked.wait(plugintest::kWaitLimitMs));
    // A restore is reported as soon as it is handed in, even though its load is still parked.
    EXPECT_EQ(stateOf(processor), wanted);
    parking().release.signal();
    ASSERT_TRUE(waitUntilIdle(processor));
    EXPECT_EQ(processor.instrument.settings.masterVolume, -9.0f);
    const juce::MemoryBlock after = stateOf(processor);
    EXPECT_EQ(pathOf(after), restored);

    // Whoever holds the structure guard, the writer does not wait for it.
    {
        // The guard is held by another thread while the state is read, and the read must not
        // block.
        const testsupport::HeldElsewhere guard(processor.instrument.getStructureGuard());
        processor.instrument.settings.masterVolume = -1.0f;
        // The -1 written under the guard does not appear, so the answer comes from the state kept
        // at the last load and not from the live settings.
        EXPECT_EQ(stateOf(processor), after);
    }
}

TEST_F(CKJXLoading, GarbageStatesLeaveTheInstrumentAsItIs)
{
    const juce::String path = write("one.zuq", titled("One"));
    CKJX processor;
    processor.loadInstrument(-1, path, {}, false);
    ASSERT_TRUE(waitUntilIdle(processor));
    const juce::MemoryBlock before = stateOf(processor);

    // Three bytes end inside the path, before its NUL.
    const juce::MemoryBlock cutInPath(before.getData(), 3);
    // The path and its NUL are whole, but the block stops 100 bytes into the settings record.
    const juce::MemoryBlock cutInSettings(before.getData(), path.getNumBytesAsUTF8() + 1 + 100);
    juce::MemoryBlock noise(4096);
    // A fixed seed keeps the noise the same on every run.
    juce::Random random(7);
    random.fillBitsRandomly(noise.getData(), noise.getSize());
    // Each block is restored in turn; after each one, neither the loaded path nor the state may
    // change.
    const juce::MemoryBlock blocks[] = {{}, cutInPath, cutInSettings, noise};
    for (const auto& block : blocks)
    {
        SCOPED_TRACE(block.getSize());
        restore(processor, block);
        ASSERT_TRUE(waitUntilIdle(processor));
        EXPECT_EQ(processor.getLoadedInstrumentPath(), path);
        EXPECT_EQ(stateOf(processor), before);
    }
    // A null pointer with a nonzero size is ignored, and the state stays as before.
    processor.setStateInformation(nullptr, 100);
    EXPECT_EQ(stateOf(processor), before);
}

// ---- Completion ----------------------------------------------------------------------------

struct LoadingRecorder : CEditorLinkListener
{
    // Counts each time the loading overlay is hidden, which happens once for every finished job.
    void hideLoadingOverlay() override { ++hides; }
    // Counts only the loads that succeeded.
    void instrumentLoaded() override { ++loads; }

    int hides = 0;
    int loads = 0;
};

TEST_F(CKJXLoading, AFailedLoadAlertsWithItsOwnPathWhileAnEditorIsOpen)
{
    const juce::String good = write("good.zuq", titled("Good"));
    const juce::String missing = folderPath("missing.zuq");
    auto dialogs = std::make_shared<DialogLog>();
    // FakeDialogs logs each dialog into `dialogs` instead of showing it.
    CKJX processor{std::make_unique<FakeDialogs>(dialogs)};
    auto& link = processor.getEditorLink();
    LoadingRecorder editor;
    link.registerEditor(editor, true);

    // A missing file is still accepted as a request; it fails later in the job.
    ASSERT_EQ(processor.loadInstrument(-1, missing, {}, false), LoadRequest::load);
    ASSERT_TRUE(waitUntilIdle(processor));
    EXPECT_FALSE(processor.lastLoadSucceeded.load());
    // The failed path stays the last one requested, so asking for it again returns none.
    EXPECT_EQ(processor.loadInstrument(-1, missing, {}, false), LoadRequest::none);
    // A later request before the message thread delivers the failure.
    processor.loadInstrument(-1, good, {}, false);
    ASSERT_TRUE(waitUntilIdle(processor));
    // Delivers the queued notifications as the message thread would.
    link.deliverPending();

    // Exactly one message appears, and it names the missing path even though a good load finished
    // after it.
    ASSERT_EQ(dialogs->count(DialogLog::Kind::message), 1);
    EXPECT_EQ(dialogs->entries[0].title, processor.getName());
    EXPECT_EQ(dialogs->entries[0].text, "Unable to load this instrument: " + missing);
    // Two hides come from the two jobs, but only one load notification, for the good instrument.
    EXPECT_EQ(editor.hides, 2);
    EXPECT_EQ(editor.loads, 1);

    // An editor that closes before the failure is delivered shows nothing.
    processor.loadInstrument(-1, missing, {}, false);
    ASSERT_TRUE(waitUntilIdle(processor));
    // The editor that queued the failure is gone before delivery, so the new editor gets no alert
    // and the count stays 1.
    link.unregisterEditor(editor);
    LoadingRecorder next;
    link.registerEditor(next, true);
    link.deliverPending();
    EXPECT_EQ(dialogs->count(DialogLog::Kind::message), 1);
    link.unregisterEditor(next);
}

// ---- Shut-down -----------------------------------------------------------------------------

TEST_F(CKJXLoading, ClosingDuringALoadCancelsItAtOnce)
{
    FixtureInstrument fixture = titled("Slow", "slow");
    // Two zones give the job a second sample to look for, so a cancelled load can be told apart by
    // its park count.
    fixture.zones = 2;
    const juce::String path = write("slow.zuq", fixture);
    auto processor = std::make_unique<ParkingProcessor>();
    // The parked job is not released by the test, so only closing the processor can end it.
    parking().untilClosed.store(true);
    processor->loadInstrument(-1, path, {}, false);
    ASSERT_TRUE(parking().parked.wait(plugintest::kWaitLimitMs));

    // Destroying the processor must return with the job still parked.
    processor.reset();
    // The pool asked the job to stop, and the next progress report cancelled the load before
    // its second sample was looked for.
    EXPECT_TRUE(parking().closeSeen.load());
    // Only the first sample was looked for, so the cancel took effect before the second.
    EXPECT_EQ(parking().parkedSamples().size(), 1u);
}

} // namespace
