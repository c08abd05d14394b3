/*
 * Exercises the CKJX audio processor: its state on construction, its sixteen stereo output buses,
 * its settings file and instrument search path, its bus-layout check and its peak meters. It also
 * covers what the audio callback does with the play head and MIDI, the echo of notes to an editor,
 * and reset. Meters are driven by calling meterBlock directly. MIDI echoes travel through the
 * editor link and reach a listener only when deliverPending runs, which stands in for the message
 * thread. Each test builds its own processor under a ScopedTestHome, so the settings file that
 * CKJX::settingsFile resolves lies beneath that test home.
 */
#include "PluginTestSupport.h"

#include "engine/MVoice.h"
#include "platform/Files.h"
#include "plugin/CKJX.h"
#include "plugin/InstrumentFolders.h"
#include "support/HeldElsewhere.h"

#include <gtest/gtest.h>

#include <climits>
#include <iterator>
#include <memory>
#include <sys/resource.h>
#include <xmmintrin.h>

namespace
{

using plugintest::ScopedTestHome;
using testsupport::HeldElsewhere;

// The home member lives for one test, so settings written by one test never reach the next.
class CKJXTest : public ::testing::Test
{
protected:
    ScopedTestHome home;
};

// ---- Construction --------------------------------------------------------------------------

TEST_F(CKJXTest, ReportsItsIdentityAndStartsIdle)
{
    // A fresh processor has no programs and no load in progress, counts as having loaded
    // successfully, has its instrument's delegate pointing back at itself, and reads zero on every
    // peak slot.
    CKJX processor;
    EXPECT_EQ(processor.getName(), juce::String(JucePlugin_Name));
    EXPECT_TRUE(processor.acceptsMidi());
    EXPECT_FALSE(processor.producesMidi());
    EXPECT_TRUE(processor.hasEditor());
    EXPECT_EQ(processor.getNumPrograms(), 0);
    EXPECT_FALSE(processor.isLoading());
    EXPECT_TRUE(processor.lastLoadSucceeded.load());
    EXPECT_EQ(processor.instrument.getDelegate(), &processor);
    for (int slot = 0; slot < CKJX::kNumPeakSlots; ++slot)
        EXPECT_EQ(processor.getPeakLevel(slot), 0.0f);
}

TEST_F(CKJXTest, DeclaresSixteenActiveStereoOutputsAndNoInput)
{
    CKJX processor;
    EXPECT_EQ(processor.getBusCount(true), 0);
    // ASSERT rather than EXPECT, because the loop below dereferences getBus for sixteen indices
    // and would read null buses if there were fewer.
    ASSERT_EQ(processor.getBusCount(false), 16);
    for (int bus = 0; bus < 16; ++bus)
    {
        const auto* output = processor.getBus(false, bus);
        EXPECT_EQ(output->getName(), "Output " + juce::String(bus + 1));
        EXPECT_EQ(output->getCurrentLayout(), juce::AudioChannelSet::stereo());
        EXPECT_TRUE(output->isEnabledByDefault());
    }
    // 16 stereo buses of 2 channels each give 32 output channels.
    EXPECT_EQ(processor.getTotalNumOutputChannels(), 32);
}

TEST_F(CKJXTest, LeavesFlushToZeroOnForTheConstructingThread)
{
    // These are the MXCSR flush-to-zero and denormals-are-zero bits.
    constexpr unsigned kFlushToZero = 0x8000;
    constexpr unsigned kDenormalsAreZero = 0x0040;
    const unsigned before = _mm_getcsr();
    // Both bits are cleared first, so finding them set afterwards proves the constructor set them
    // rather than inheriting them.
    _mm_setcsr(before & ~(kFlushToZero | kDenormalsAreZero));
    {
        CKJX processor;
    }
    // Read after the processor is destroyed, so this also checks that destruction does not clear
    // the bits again.
    const unsigned after = _mm_getcsr();
    // Restored at once so that later tests on this thread run with the control register they
    // started with.
    _mm_setcsr(before);
    EXPECT_EQ(after & (kFlushToZero | kDenormalsAreZero), kFlushToZero | kDenormalsAreZero);
}

TEST_F(CKJXTest, FactoryRaisesTheOpenFileLimit)
{
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlimit original = limit;
    // Dropping the soft limit to 256 makes the factory's raise observable.
    limit.rlim_cur = 256;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);

    std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());
    const long raised = platform::openFileLimit();
    // Restored before the assertions, so a failed ASSERT cannot leave the process with the lowered
    // limit.
    setrlimit(RLIMIT_NOFILE, &original);

    ASSERT_NE(dynamic_cast<CKJX*>(processor.get()), nullptr);
    // An unlimited hard limit is mapped to LONG_MAX, so the expectation becomes min(2048, hard): a
    // hard limit of 1024 expects 1024, while an unlimited one expects 2048.
    const long hard = original.rlim_max == RLIM_INFINITY ? LONG_MAX : static_cast<long>(original.rlim_max);
    EXPECT_EQ(raised, std::min(2048L, hard));
}

// ---- Instrument search path ----------------------------------------------------------------

TEST_F(CKJXTest, ModulePathIsTheFileHoldingTheFactory)
{
    // In the test build the factory lives in the running executable, resolved through the
    // /proc/self/exe link.
    EXPECT_EQ(getPluginFilePath(), juce::File("/proc/self/exe").getLinkedTarget().getFullPathName());
}

// A saved value is used only when it is a single absolute path to an existing folder. Every other
// case falls back to the folder that defaultInstrumentFolder derives from the module path.
TEST_F(CKJXTest, SearchPathStartsBesideTheModuleUnlessOneExistingPathWasSaved)
{
    const testsupport::TempFolder folders;
    // The parent folders of these files serve as the existing folders, as the "one existing
    // folder" case relies on.
    const juce::String first = folders.file("First/x").c_str();
    const juce::String second = folders.file("Second/x").c_str();
    const juce::String firstFolder = juce::File(first).getParentDirectory().getFullPathName();
    const juce::String secondFolder = juce::File(second).getParentDirectory().getFullPathName();
    const juce::String besideModule = defaultInstrumentFolder(getPluginFilePath());

    struct Case
    {
        const char* what;
        juce::String saved;
        juce::String expected;
    };
    const Case cases[] = {
        {"nothing saved", {}, besideModule},
        {"one existing folder", firstFolder, firstFolder},
        {"a folder that is gone", firstFolder + "/Gone", besideModule},
        {"two existing folders", firstFolder + ";" + secondFolder, besideModule},
        {"a relative path", "First", besideModule},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        {
            // The inner scope saves and releases the settings before the processor is constructed,
            // so the constructor reads this case's value.
            juce::PropertiesFile settings(CKJX::settingsFile(), CKJX::settingsOptions());
            settings.setValue(CKJX::instrumentFoldersKey(), c.saved);
            ASSERT_TRUE(settings.save());
        }
        CKJX processor;
        EXPECT_EQ(processor.getInstrumentFolders(), c.expected);
    }
}

TEST_F(CKJXTest, KeepsItsSettingsInTheUsersConfigurationFolder)
{
    EXPECT_EQ(CKJX::instrumentFoldersKey(), "1350199403.instruments"); // 'Pzhk' read big-endian
    // The settings live in a product-named folder under the test home's .config directory.
    const juce::String expected =
        juce::String(home.home().path().c_str()) + "/.config/Tarvo Sampler Player/pluginsettings.dat";
    EXPECT_EQ(CKJX::settingsFile().getFullPathName(), expected);
    const auto options = CKJX::settingsOptions();
    EXPECT_TRUE(options.ignoreCaseOfKeyNames);
    EXPECT_EQ(options.storageFormat, juce::PropertiesFile::storeAsBinary);
    EXPECT_EQ(options.millisecondsBeforeSaving, 3000);
}

// ---- Layouts -------------------------------------------------------------------------------

TEST_F(CKJXTest, AcceptsExactlyTheLayoutsWithAStereoMainOutput)
{
    // Only the main bus is constrained. The other fifteen buses may be stereo, mono or disabled.
    CKJX processor;
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto mono = juce::AudioChannelSet::mono();
    const auto off = juce::AudioChannelSet::disabled();
    struct Case
    {
        const char* what;
        juce::AudioChannelSet main;
        juce::AudioChannelSet others;
        bool accepted;
    };
    const Case cases[] = {
        {"all stereo", stereo, stereo, true},
        {"stereo main, mono others", stereo, mono, true},
        {"stereo main, others off", stereo, off, true},
        {"mono main", mono, stereo, false},
        {"main off", off, stereo, false},
        {"5.1 main", juce::AudioChannelSet::create5point1(), stereo, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add(c.main);
        // Starts at 1 because bus 0 is the main output, filled above.
        for (int bus = 1; bus < CKJX::kNumOutputBuses; ++bus)
            layout.outputBuses.add(c.others);
        EXPECT_EQ(processor.checkBusesLayoutSupported(layout), c.accepted);
    }
}

// ---- Metering ------------------------------------------------------------------------------

juce::AudioBuffer<float> blockWithPeaks(int channels, std::initializer_list<std::pair<int, float>> peaks)
{
    // Each listed channel gets half its peak at frame 10 and the negated peak at frame 20. A meter
    // that reports magnitudes therefore reads the full peak: 0.7 yields samples 0.35 and -0.7, and
    // the meter reads 0.7.
    juce::AudioBuffer<float> buffer(channels, 64);
    buffer.clear();
    for (const auto& [channel, peak] : peaks)
    {
        buffer.setSample(channel, 10, peak * 0.5f);
        buffer.setSample(channel, 20, -peak); // magnitude, not the signed value
    }
    return buffer;
}

// Channel 3 lands in the right slot and channel 4 in the left, so odd channels feed the right
// maximum and even ones the left. The second, quieter block shows that meters hold their maxima
// until clearPeakLevels.
TEST_F(CKJXTest, MeteringRaisesChannelSlotsAndTheLeftRightMaxima)
{
    CKJX processor;
    processor.meterBlock(blockWithPeaks(32, {{3, 0.5f}, {4, 0.7f}}));
    EXPECT_FLOAT_EQ(processor.getPeakLevel(3), 0.5f);
    EXPECT_FLOAT_EQ(processor.getPeakLevel(4), 0.7f);
    EXPECT_FLOAT_EQ(processor.getPeakLevel(CKJX::kRightPeakSlot), 0.5f);
    EXPECT_FLOAT_EQ(processor.getPeakLevel(CKJX::kLeftPeakSlot), 0.7f);
    EXPECT_EQ(processor.getPeakLevel(0), 0.0f);

    processor.meterBlock(blockWithPeaks(32, {{3, 0.1f}, {4, 0.2f}}));
    EXPECT_FLOAT_EQ(processor.getPeakLevel(3), 0.5f);
    EXPECT_FLOAT_EQ(processor.getPeakLevel(4), 0.7f);
    EXPECT_FLOAT_EQ(processor.getPeakLevel(CKJX::kRightPeakSlot), 0.5f);
    EXPECT_FLOAT_EQ(processor.getPeakLevel(CKJX::kLeftPeakSlot), 0.7f);

    processor.clearPeakLevels();
    for (int slot = 0; slot < CKJX::kNumPeakSlots; ++slot)
        EXPECT_EQ(processor.getPeakLevel(slot), 0.0f);
}

TEST_F(CKJXTest, MeteringSkipsChannelsPastThirtyTwoAndOfflineBlocks)
{
    CKJX processor;
    // Channels 33 and 34 lie beyond the 32 metered channels, so no slot moves, not even the left
    // and right maxima.
    processor.meterBlock(blockWithPeaks(36, {{33, 0.9f}, {34, 0.8f}}));
    for (int slot = 0; slot < CKJX::kNumPeakSlots; ++slot)
        EXPECT_EQ(processor.getPeakLevel(slot), 0.0f) << "slot " << slot;

    // Once offline, blocks are not metered at all, even on metered channels.
    processor.setNonRealtime(true);
    processor.meterBlock(blockWithPeaks(32, {{3, 0.5f}, {4, 0.7f}}));
    for (int slot = 0; slot < CKJX::kNumPeakSlots; ++slot)
        EXPECT_EQ(processor.getPeakLevel(slot), 0.0f) << "slot " << slot;
}

TEST_F(CKJXTest, PeakLevelOutsideTheBlockReadsZero)
{
    CKJX processor;
    // Full-scale peaks on channels 0 and 1 make sure the out-of-range reads below return zero by a
    // bounds check, not because nothing was metered.
    processor.meterBlock(blockWithPeaks(32, {{0, 1.0f}, {1, 1.0f}}));
    EXPECT_EQ(processor.getPeakLevel(-1), 0.0f);
    EXPECT_EQ(processor.getPeakLevel(CKJX::kNumPeakSlots), 0.0f);
}

// ---- Audio callback ------------------------------------------------------------------------

struct FixedPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> position;
    // Returns whatever the test stored; an empty Optional models a host that reports no position.
    juce::Optional<PositionInfo> getPosition() const override { return position; }
};

// The cases run in order on one processor, and each expects values carried over from the earlier
// ones. Case 3 takes tempo 140 but keeps denominator 8 from case 1. Case 4's tempo of 0 and
// denominator of 0 are rejected, so 140 and 8 remain.
TEST_F(CKJXTest, CallbackCopiesUsablePlayHeadTempoAndDenominator)
{
    CKJX processor;
    processor.prepareToPlay(48000.0, 64);
    juce::AudioBuffer<float> buffer(32, 64);
    juce::MidiBuffer midi;
    FixedPlayHead playHead;
    processor.setPlayHead(&playHead);

    struct Case
    {
        const char* what;
        juce::Optional<double> bpm;
        juce::Optional<juce::AudioPlayHead::TimeSignature> signature;
        bool hasPosition;
        float expectedTempo;
        int expectedDenominator;
    };
    const Case cases[] = {
        {"host reports both", 90.0, juce::AudioPlayHead::TimeSignature{6, 8}, true, 90.0f, 8},
        {"no position keeps both", {}, {}, false, 90.0f, 8},
        {"only a tempo", 140.0, {}, true, 140.0f, 8},
        {"unusable values keep both", 0.0, juce::AudioPlayHead::TimeSignature{3, 0}, true, 140.0f, 8},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Cleared for every case so that a case without a position really reports none.
        playHead.position = {};
        if (c.hasPosition)
        {
            juce::AudioPlayHead::PositionInfo info;
            info.setBpm(c.bpm);
            info.setTimeSignature(c.signature);
            playHead.position = info;
        }
        processor.processBlock(buffer, midi);
        EXPECT_FLOAT_EQ(processor.instrument.hostTempo, c.expectedTempo);
        EXPECT_EQ(processor.instrument.timeSignatureDenominator, c.expectedDenominator);
    }
    // Detached because playHead is declared after the processor and is destroyed before it, which
    // would leave the processor holding a dangling pointer.
    processor.setPlayHead(nullptr);
}

juce::MidiBuffer mixedMidi()
{
    juce::MidiBuffer midi;
    // Alongside short messages of several kinds, the buffer carries a sysex and a one-byte clock.
    // The pitch wheel sits at its centre, 0x2000.
    midi.addEvent(juce::MidiMessage::noteOn(2, 60, static_cast<juce::uint8>(100)), 3);
    const juce::uint8 sysex[] = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    midi.addEvent(sysex, static_cast<int>(sizeof(sysex)), 5);
    const juce::uint8 clock[] = {0xF8};
    midi.addEvent(clock, 1, 7);
    midi.addEvent(juce::MidiMessage::programChange(1, 5), 9);
    midi.addEvent(juce::MidiMessage::aftertouchChange(1, 60, 40), 11);
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 7, 99), 12);
    midi.addEvent(juce::MidiMessage::pitchWheel(1, 0x2000), 13);
    midi.addEvent(juce::MidiMessage::noteOff(2, 60), 20);
    return midi;
}

TEST_F(CKJXTest, CallbackEmptiesTheMidiBuffer)
{
    CKJX processor;
    processor.prepareToPlay(44100.0, 32);
    juce::AudioBuffer<float> buffer(32, 32);
    auto midi = mixedMidi();
    processor.processBlock(buffer, midi);
    // The plugin produces no MIDI, so the callback leaves the host's buffer empty.
    EXPECT_TRUE(midi.isEmpty());
}

TEST_F(CKJXTest, CallbackQueuesShortMessagesWithTheirPositions)
{
    CKJX processor;
    processor.prepareToPlay(44100.0, 32);
    // A block of no frames renders nothing: the queued events stay in the engine's queue.
    juce::AudioBuffer<float> buffer(32, 0);
    auto midi = mixedMidi();
    processor.processBlock(buffer, midi);

    struct Expected
    {
        int status, data1, data2, offset;
    };
    // The sysex is dropped and the clock is kept with zero data bytes. MIDI channel 2 becomes
    // status low nibble 1 (0x91, 0x81). The centred wheel 0x2000 splits into LSB 0 and MSB 0x40.
    // Each offset is the event's sample position in the block.
    const Expected expected[] = {{0x91, 60, 100, 3}, {0xF8, 0, 0, 7},   {0xC0, 5, 0, 9},
                                 {0xA0, 60, 40, 11}, {0xB0, 7, 99, 12}, {0xE0, 0, 0x40, 13},
                                 {0x81, 60, 0, 20}};
    // Test-only access to the instrument's queue of pending events.
    const auto& queued = MInstrumentTestAccess::pendingEvents(processor.instrument);
    ASSERT_EQ(queued.size(), std::size(expected));
    for (size_t i = 0; i < queued.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(queued[i].status, expected[i].status);
        EXPECT_EQ(queued[i].data1, expected[i].data1);
        EXPECT_EQ(queued[i].data2, expected[i].data2);
        EXPECT_EQ(queued[i].sampleOffset, expected[i].offset);
    }
}

struct EchoRecorder : CEditorLinkListener
{
    std::vector<juce::MidiMessage> echoes;
    // Collects every echo the editor link delivers to this listener.
    void handleNoteEcho(const juce::MidiMessage& message) override { echoes.push_back(message); }
};

// Of the mixed MIDI, only the note-on, controller, pitch wheel and note-off are echoed, in that
// order. The note-on keeps its sample position 3 as its timestamp. Echoes reach the editor only
// when it is registered as visible and the processor is running in real time.
TEST_F(CKJXTest, CallbackEchoesNotesControllersAndBendsOnlyToAVisibleEditorWhileLive)
{
    struct Case
    {
        const char* what;
        bool editorOpen;
        bool visible;
        bool offline;
        size_t expectedEchoes;
    };
    const Case cases[] = {
        {"visible editor, live", true, true, false, 4},
        {"hidden editor", true, false, false, 0},
        {"no editor", false, false, false, 0},
        {"offline rendering", true, true, true, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CKJX processor;
        processor.prepareToPlay(44100.0, 32);
        processor.setNonRealtime(c.offline);
        EchoRecorder editor;
        auto& link = processor.getEditorLink();
        if (c.editorOpen)
            link.registerEditor(editor, c.visible);
        juce::AudioBuffer<float> buffer(32, 32);
        auto midi = mixedMidi();
        processor.processBlock(buffer, midi);
        // Echoes queued during processBlock arrive only here, as they would on the message thread.
        link.deliverPending();

        ASSERT_EQ(editor.echoes.size(), c.expectedEchoes);
        if (c.expectedEchoes > 0)
        {
            EXPECT_TRUE(editor.echoes[0].isNoteOn());
            EXPECT_EQ(editor.echoes[0].getTimeStamp(), 3.0);
            EXPECT_TRUE(editor.echoes[1].isController());
            EXPECT_TRUE(editor.echoes[2].isPitchWheel());
            EXPECT_TRUE(editor.echoes[3].isNoteOff());
        }
        // This holds in every case, since the note is either delivered both on and off or not
        // delivered at all.
        EXPECT_FALSE(link.getKeyboardState().isNoteOn(2, 60)); // on, then off again
        // Unregistered before the recorder goes out of scope, so the link holds no pointer to it.
        link.unregisterEditor(editor);
    }
}

TEST_F(CKJXTest, CallbackShowsAHeldHostNoteOnTheKeyboard)
{
    CKJX processor;
    processor.prepareToPlay(44100.0, 32);
    EchoRecorder editor;
    auto& link = processor.getEditorLink();
    link.registerEditor(editor, true);
    juce::AudioBuffer<float> buffer(32, 32);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 64, static_cast<juce::uint8>(90)), 0);
    processor.processBlock(buffer, midi);
    // The keyboard state changes only on delivery, never from the audio callback itself.
    EXPECT_FALSE(link.getKeyboardState().isNoteOn(1, 64)); // not before the message thread delivers
    link.deliverPending();
    EXPECT_TRUE(link.getKeyboardState().isNoteOn(1, 64));
    link.unregisterEditor(editor);
}

TEST_F(CKJXTest, CallbackRendersSilenceIntoEveryChannel)
{
    CKJX processor;
    processor.prepareToPlay(48000.0, 128);
    juce::AudioBuffer<float> buffer(32, 128);
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(channel), 0.25f, buffer.getNumSamples());
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        EXPECT_EQ(buffer.getMagnitude(channel, 0, buffer.getNumSamples()), 0.0f) << "channel " << channel;
}

// ---- Reset ---------------------------------------------------------------------------------

// A voice that is sounding until released, and counts its releases.
class CountingVoice : public MVoice
{
public:
    // isActive reports the constructor's flag for the whole test, because noteOff only counts and
    // never stops the voice.
    explicit CountingVoice(bool isSounding) : sounding(isSounding) {}
    bool isActive() const noexcept override { return sounding; }
    void noteOff() noexcept override { ++noteOffs; }
    int noteOffs = 0;

private:
    bool sounding;
};

// Reset sends noteOff to active voices only. It releases nothing while the engine is suspended or
// while another owner holds the structure guard.
TEST_F(CKJXTest, ResetReleasesSoundingVoicesUnlessTheEngineIsBusy)
{
    struct Case
    {
        const char* what;
        bool suspended;
        bool guardHeld;
        int expectedReleases;
    };
    const Case cases[] = {
        {"idle engine", false, false, 1},
        {"loading (suspended)", true, false, 0},
        {"a job holds the structure guard", false, true, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CKJX processor;
        // Two voices of the test's own join the pool for the duration of the call.
        auto& voices = processor.instrument.voices;
        CountingVoice sounding(true);
        CountingVoice silent(false);
        // The pool holds raw pointers to these stack objects, so they must be removed before the
        // loop iteration ends.
        voices.push_back(&sounding);
        voices.push_back(&silent);
        processor.instrument.setSuspended(c.suspended);
        {
            // The guard lives in the inner scope, so it is released as soon as reset returns.
            std::unique_ptr<HeldElsewhere> guard;
            if (c.guardHeld)
                guard = std::make_unique<HeldElsewhere>(processor.instrument.getStructureGuard());
            processor.reset();
        }
        // Unsuspended and the two test voices dropped from the end of the pool before they are
        // destroyed; resize removes exactly the last two, which are the ones pushed.
        processor.instrument.setSuspended(false);
        voices.resize(voices.size() - 2);
        EXPECT_EQ(sounding.noteOffs, c.expectedReleases);
        EXPECT_EQ(silent.noteOffs, 0);
    }
}

} // namespace
