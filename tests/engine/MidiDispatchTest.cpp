/*
 * Tests how MInstrument queues MIDI events and dispatches them sample by sample within a block,
 * and what each message changes. queueMidiEvent masks and stores an event with its sample offset.
 * processEvents(i, last) runs once per sample and sends the events due at i, in queue order.
 * Events queued while a block is being dispatched wait for the next block. MInstrumentTestAccess
 * reads state such as the pending queue, controller values, program and pitch-bend target. The
 * release tests render with no channels to measure release-trigger velocity from the frames a note
 * was held.
 */
#include "engine/MGroup.h"
#include "engine/MInstrument.h"
#include "engine/MRecordEnums.h"
#include "support/MInstrumentTestAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace
{
using Access = MInstrumentTestAccess;

class MidiDispatch : public ::testing::Test
{
protected:
    // Dispatches one block as the render loop does; probe(i) runs after the events of sample i.
    template <typename Probe> void runBlock(int numSamples, Probe probe)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            engine.processEvents(i, i == numSamples - 1);
            probe(i);
        }
    }
    void runBlock(int numSamples = 64)
    {
        runBlock(numSamples, [](int) {});
    }
    // Queues one event and dispatches it in a block of its own.
    void dispatch(int status, int data1, int data2)
    {
        // queueMidiEvent takes the message type and the channel separately, so the status byte is
        // split into its two nibbles.
        engine.queueMidiEvent(status & 0xF0, status & 0x0F, data1, data2, 0);
        runBlock();
    }

    MInstrument engine;
};
} // namespace

TEST_F(MidiDispatch, QueueMasksEveryByteItStores)
{
    struct Case
    {
        int status, channel, data1, data2;
        std::uint8_t storedStatus, storedData1, storedData2;
    };
    // The channel is masked to 4 bits and merged (19 becomes 3), and a status's own channel bits
    // are dropped (0x95 becomes 0x90). Data keeps its low 7 bits: 200 becomes 72, 300 becomes 44,
    // 255 becomes 127, -1 becomes 127 and -128 becomes 0.
    const Case cases[] = {
        {0x90, 3, 60, 100, 0x93, 60, 100},
        {0x90, 19, 200, 300, 0x93, 72, 44},
        {0x95, 0, 128, 255, 0x90, 0, 127},
        {0xB0, 15, -1, -128, 0xBF, 127, 0},
    };
    for (const auto& c : cases)
    {
        engine.queueMidiEvent(c.status, c.channel, c.data1, c.data2, 7);
        const MMidiEvent& e = Access::pendingEvents(engine).back();
        EXPECT_EQ(e.status, c.storedStatus);
        EXPECT_EQ(e.data1, c.storedData1);
        EXPECT_EQ(e.data2, c.storedData2);
        EXPECT_EQ(e.sampleOffset, 7);
    }
    // queueMidiMessage stores the status byte whole rather than splitting off a channel.
    engine.queueMidiMessage(0xF8, 0, 0, 3);
    EXPECT_EQ(Access::pendingEvents(engine).back().status, 0xF8);
}

TEST_F(MidiDispatch, EventsAreDispatchedAtTheirDueSampleInQueueOrder)
{
    struct Case
    {
        const char* name;
        std::vector<int> offsets;
        int blockSize;
        std::vector<int> dispatchedAt;
    };
    // Events never overtake one another: one queued first at 100 holds back the next one, due at
    // 5. Offsets below 0, or at or past the block size, wait for the last sample.
    const Case cases[] = {
        {"in time", {10, 20}, 64, {10, 20}},
        {"late event holds back the early one", {100, 5}, 128, {100, 100}},
        {"same sample", {0, 0}, 8, {0, 0}},
        {"negative offset waits for the last sample", {-5, 2}, 64, {63, 63}},
        {"offset at the block's end", {64}, 64, {63}},
        {"offset beyond the block", {1000, 3}, 64, {63, 63}},
        {"one-sample block", {0, 9}, 1, {0, 0}},
    };
    for (const auto& c : cases)
    {
        // A fresh engine per case, so no queue or controller value carries over.
        MInstrument fresh;
        for (size_t k = 0; k < c.offsets.size(); ++k)
            fresh.queueMidiEvent(0xB0, 0, 20 + static_cast<int>(k), 1, c.offsets[k]);
        // Event k sets controller 20 + k to 1, so the first sample where that value reads 1 is
        // when event k went out.
        std::vector<int> seen(c.offsets.size(), -1);
        for (int i = 0; i < c.blockSize; ++i)
        {
            fresh.processEvents(i, i == c.blockSize - 1);
            for (size_t k = 0; k < seen.size(); ++k)
                if (seen[k] < 0 && Access::controllerValue(fresh, 20 + static_cast<int>(k)) == 1)
                    seen[k] = i;
        }
        EXPECT_EQ(seen, c.dispatchedAt) << c.name;
    }
}

TEST_F(MidiDispatch, EventsQueuedDuringABlockWaitForTheNextBlock)
{
    engine.queueMidiEvent(0xB0, 0, 20, 1, 0);
    // Controller 21 is queued from inside the block at sample 10. It stays unsent through that
    // block's remaining samples, including the last one, and goes out at sample 0 of the next
    // block.
    runBlock(64,
             [this](int i)
             {
                 if (i == 10)
                     engine.queueMidiEvent(0xB0, 0, 21, 1, 0);
             });
    EXPECT_EQ(Access::controllerValue(engine, 20), 1);
    EXPECT_EQ(Access::controllerValue(engine, 21), 0);
    int dispatchedAt = -1;
    runBlock(64,
             [&](int i)
             {
                 if (dispatchedAt < 0 && Access::controllerValue(engine, 21) == 1)
                     dispatchedAt = i;
             });
    EXPECT_EQ(dispatchedAt, 0);
    EXPECT_TRUE(Access::pendingEvents(engine).empty());
    // The queues trade their storage instead of copying: the reserve survives.
    EXPECT_GE(Access::pendingEvents(engine).capacity(), MInstrument::kEventQueueReserve);
}

TEST_F(MidiDispatch, AFullQueueKeepsTheNewestEventsInOrderAndCountsTheRest)
{
    // A flood between two blocks: the first events (controller 30) are dropped, the newest that
    // fit play in the order they came (controller 31 ends at the value of the very last one).
    constexpr int kFlood = 10000;
    // The queue holds kEventQueueReserve events. The first 10000 - capacity events, all on
    // controller 30, are counted as dropped, and the capacity is not grown to fit them.
    const auto capacity = static_cast<int>(MInstrument::kEventQueueReserve);
    for (int i = 0; i < kFlood; ++i)
        engine.queueMidiEvent(0xB0, 0, i < kFlood - capacity ? 30 : 31, i % 127, 0);
    EXPECT_EQ(engine.getDroppedEventCount(), static_cast<std::uint64_t>(kFlood - capacity));
    EXPECT_EQ(Access::pendingEvents(engine).capacity(), MInstrument::kEventQueueReserve);
    runBlock();
    EXPECT_EQ(Access::controllerValue(engine, 30), 0);
    // The last event carries 9999 % 127 = 93.
    EXPECT_EQ(Access::controllerValue(engine, 31), (kFlood - 1) % 127);

    // The queue takes events as before once a block has emptied it.
    dispatch(0xB0, 30, 9);
    EXPECT_EQ(Access::controllerValue(engine, 30), 9);
    // A dispatched block does not reset the dropped count.
    EXPECT_EQ(engine.getDroppedEventCount(), static_cast<std::uint64_t>(kFlood - capacity));
}

TEST_F(MidiDispatch, NowIsTheFirstSampleOfTheNextBlock)
{
    // However much audio was rendered before, and however long ago the last block was.
    for (const int rendered : {0, 64, 44100 * 100})
    {
        // Null channels with zero channel count advance the engine's clock by the given frames: 0,
        // 64 or 4410000.
        engine.renderBlock(nullptr, 0, rendered);
        // kMidiOffsetNow is stored as offset 0 whatever was rendered, so the event is due at
        // sample 0 of the next dispatched block.
        engine.queueMidiEvent(0xC0, 0, 9, 0, kMidiOffsetNow);
        EXPECT_EQ(Access::pendingEvents(engine).back().sampleOffset, 0) << rendered;
    }
    runBlock();
    engine.queueMidiEvent(0xC0, 0, 11, 0, kMidiOffsetNow);
    int dispatchedAt = -1;
    runBlock(64,
             [&](int i)
             {
                 if (dispatchedAt < 0 && Access::program(engine) == 11)
                     dispatchedAt = i;
             });
    EXPECT_EQ(dispatchedAt, 0);
}

TEST(MidiDispatchBeforeTheFirstBlock, NowEventsAreDueAtOnce)
{
    MInstrument engine;
    // This holds even before any block has been rendered.
    engine.queueMidiEvent(0xC0, 0, 9, 0, kMidiOffsetNow);
    EXPECT_EQ(Access::pendingEvents(engine).back().sampleOffset, 0);
}

TEST_F(MidiDispatch, ControllersAndPressureChangeTheSettings)
{
    engine.addGroup("Second"); // scale controllers reach every group, active or not
    using Read = float (*)(const MInstrument&);
    struct Case
    {
        int status, data1, data2;
        MLFOSource depthSource;
        Read read;
        float expected;
    };
    const Read lfoDepth = [](const MInstrument& e) { return e.settings.lfoDepth; };
    const Read bendRange = [](const MInstrument& e) { return float(Access::pitchBendRange(e)); };
    const Read volume = [](const MInstrument& e) { return e.settings.masterVolume; };
    const Read pan = [](const MInstrument& e) { return e.settings.masterPan; };
    const Read expression = [](const MInstrument& e) { return Access::outputGainTarget(e); };
    const Read pedal = [](const MInstrument& e) { return Access::sustainPedal(e) ? 1.0f : 0.0f; };
    const Read release = [](const MInstrument& e) { return e.getGroup(1)->settings.releaseScale; };
    const Read attack = [](const MInstrument& e) { return e.getGroup(1)->settings.attackScale; };
    const Read decay = [](const MInstrument& e) { return e.getGroup(1)->settings.decayScale; };
    const Read sustain = [](const MInstrument& e) { return e.getGroup(0)->settings.sustainScale; };
    const Read cutoff = [](const MInstrument& e) { return e.settings.filterCutoff; };
    const Read effects = [](const MInstrument& e) { return e.settings.effectsDepth; };
    const Read stored = [](const MInstrument& e) { return float(Access::controllerValue(e, 20)); };
    // Mod wheel and polyphonic aftertouch set the LFO depth only when they are its source. Volume
    // maps linearly from -60 dB at 0 to 0 at 127, so 64 gives -60 x 63/127. Pan is (v - 64) / 64.
    // Expression runs from 10^-1.5 at 0 to 1 at 127. The pedal is down from 64. Scale controllers
    // give 2 at 127. Controller 20 is only stored.
    const Case cases[] = {
        {0xB0, 1, 127, MLFOSource::modWheel, lfoDepth, 1.0f},
        {0xB0, 1, 127, MLFOSource::none, lfoDepth, 0.0f},
        {0xA0, 60, 64, MLFOSource::afterTouch, lfoDepth, 64.0f / 127},
        {0xA0, 60, 64, MLFOSource::modWheel, lfoDepth, 0.0f},
        {0xB0, 6, 12, MLFOSource::none, bendRange, 12.0f},
        {0xB0, 6, 0, MLFOSource::none, bendRange, 12.0f}, // 0 keeps the range
        {0xB0, 7, 0, MLFOSource::none, volume, -60.0f},
        {0xB0, 7, 127, MLFOSource::none, volume, 0.0f},
        {0xB0, 7, 64, MLFOSource::none, volume, -60.0f * 63 / 127},
        {0xB0, 8, 0, MLFOSource::none, pan, -1.0f},
        {0xB0, 10, 64, MLFOSource::none, pan, 0.0f},
        {0xB0, 10, 127, MLFOSource::none, pan, 63.0f / 64},
        {0xB0, 11, 0, MLFOSource::none, expression, std::pow(10.0f, -1.5f)},
        {0xB0, 11, 127, MLFOSource::none, expression, 1.0f},
        {0xB0, 64, 64, MLFOSource::none, pedal, 1.0f},
        {0xB0, 64, 63, MLFOSource::none, pedal, 0.0f},
        {0xB0, 72, 127, MLFOSource::none, release, 2.0f},
        {0xB0, 73, 0, MLFOSource::none, attack, 0.0f},
        {0xB0, 75, 127, MLFOSource::none, decay, 2.0f},
        {0xB0, 76, 127, MLFOSource::none, sustain, 2.0f},
        {0xB0, 74, 64, MLFOSource::none, cutoff, 0.0325f},
        {0xB0, 74, 127, MLFOSource::none, cutoff, 1.0f},
        {0xB0, 91, 127, MLFOSource::none, effects, 1.0f},
        {0xB0, 20, 99, MLFOSource::none, stored, 99.0f},
    };
    for (const auto& c : cases)
    {
        // Cleared each case, so a case whose source does not match reads 0 rather than the
        // previous case's depth.
        engine.settings.lfoDepth = 0.0f;
        engine.settings.lfoDepthSource = toInt(c.depthSource);
        dispatch(c.status, c.data1, c.data2);
        EXPECT_NEAR(c.read(engine), c.expected, 1e-4f)
            << "status " << c.status << " data " << c.data1 << "/" << c.data2;
    }
}

TEST_F(MidiDispatch, PitchBendSetsTheRatioTargetOnly)
{
    struct Case
    {
        int bendRange; // sent as controller 6
        int low, high;
        float ratio;
    };
    // The 14-bit value low + 128 x high is centred at 8192, and the ratio is 2^(range x
    // (value/8192 - 1) / 12). 0/64 gives 1, 0/0 gives -range semitones, and a range of 12 gives
    // 0.5.
    const Case cases[] = {
        {2, 0, 64, 1.0f},
        {2, 0, 0, std::exp2(-2.0f / 12)},
        {2, 127, 127, std::exp2(2.0f * (16383.0f / 8192 - 1) / 12)},
        {12, 0, 0, 0.5f},
        {48, 0, 0, 1.0f / 16}, // beyond the pitch table's 24 semitones
    };
    for (const auto& c : cases)
    {
        dispatch(0xB0, 6, c.bendRange);
        dispatch(0xE0, c.low, c.high);
        EXPECT_NEAR(Access::pitchBendTarget(engine), c.ratio, c.ratio * 1e-3f) << c.high * 128 + c.low;
    }
    dispatch(0xE0, 0, 64);
    EXPECT_EQ(Access::pitchBendTarget(engine), 1.0f);
    // Dispatch alone moves only the target, so getPitchBend stays 0.
    EXPECT_EQ(engine.getPitchBend(), 0.0f);
}

TEST_F(MidiDispatch, ResetQueuesZeroForTheResettableControllers)
{
    const int kept[] = {6, 7, 8, 10, 11, 40, 43, 72, 73, 74, 75, 76, 89, 91, 121};
    engine.resetAllControllers();
    const auto& queued = Access::pendingEvents(engine);
    // There are 128 controllers minus the 15 kept ones: 113 zero events at offset 0, in ascending
    // controller order.
    ASSERT_EQ(queued.size(), 113u);
    int previous = -1;
    for (const auto& e : queued)
    {
        EXPECT_EQ(e.status, 0xB0);
        EXPECT_EQ(e.data2, 0);
        EXPECT_EQ(e.sampleOffset, 0);
        EXPECT_GT(e.data1, previous);
        EXPECT_EQ(std::count(std::begin(kept), std::end(kept), e.data1), 0) << int(e.data1);
        previous = e.data1;
    }
}

TEST_F(MidiDispatch, ControllerResetAppliesFromTheNextBlock)
{
    dispatch(0xB0, 64, 127);
    dispatch(0xB0, 1, 100);
    dispatch(0xB0, 7, 50);
    const float volume = engine.settings.masterVolume;
    // Controller 121 only queues the reset's 113 events, so the pedal stays down until the next
    // block dispatches them. Volume (7) is kept, so the master volume does not move.
    dispatch(0xB0, 121, 0);
    EXPECT_TRUE(Access::sustainPedal(engine));
    EXPECT_EQ(Access::pendingEvents(engine).size(), 113u);
    runBlock();
    EXPECT_FALSE(Access::sustainPedal(engine));
    EXPECT_EQ(Access::controllerValue(engine, 1), 0);
    EXPECT_EQ(Access::controllerValue(engine, 7), 50);
    EXPECT_EQ(engine.settings.masterVolume, volume);
}

TEST_F(MidiDispatch, NoteOnsRecordVelocityAndTimeWhileAGroupIsActive)
{
    // The time of the note's own sample in the audio rendered: a second and 441 frames at 44.1 kHz.
    engine.renderBlock(nullptr, 0, 44100);
    engine.queueMidiEvent(0x90, 0, 60, 90, 441);
    engine.renderBlock(nullptr, 0, 512);
    EXPECT_EQ(Access::lastVelocity(engine, 60), 90);
    EXPECT_EQ(Access::noteOnTime(engine, 60), 1010.0);

    // Velocity 0 is handled as a note-off, so key 61 keeps 127 and time 0, the values it reads
    // while no note-on is recorded.
    dispatch(0x90, 61, 0); // a note-off
    EXPECT_EQ(Access::lastVelocity(engine, 61), 127);
    EXPECT_EQ(Access::noteOnTime(engine, 61), 0.0);

    MGroup* group = engine.getGroup(0);
    group->settings.trigger = toInt(MGroupTrigger::manual);
    engine.deactivateGroup(group);
    // With the only group deactivated, this note-on records nothing.
    dispatch(0x90, 62, 90);
    EXPECT_EQ(Access::lastVelocity(engine, 62), 127);
}

TEST(MidiRelease, TriggerVelocityFadesOverTheReleaseDecay)
{
    struct Case
    {
        int noteOnVelocity;
        double heldMilliseconds;
        float releaseDecay;
        int velocity;
    };
    // The velocity is scaled by 1 - held/decay, floored at 0: 100 held 250 of 1000 ms gives 75. A
    // decay of 0 keeps the velocity; a note-on velocity of 0 yields 127 with no decay and 0 after
    // a long hold. A negative hold gives 100 x 1.5 = 150, capped at 127.
    const Case cases[] = {
        {100, 250.0, 1000.0f, 75},   {100, 1000.0, 1000.0f, 0},
        {100, 5000.0, 1000.0f, 0},   {100, 250.0, 0.0f, 100},
        {0, 250.0, 0.0f, 127},       {0, 1.0e9, 1000.0f, 0}, // never played: time 0
        {100, -500.0, 1000.0f, 127}, // a clock that went back never lifts it above 127
    };
    for (const auto& c : cases)
        EXPECT_EQ(Access::releaseVelocity(static_cast<std::uint8_t>(c.noteOnVelocity), c.heldMilliseconds,
                                          c.releaseDecay),
                  c.velocity)
            << c.noteOnVelocity << " held " << c.heldMilliseconds << " decay " << c.releaseDecay;
}

namespace
{
// An engine whose only group answers note-offs with release triggers fading over a second, and
// shows the velocity of each trigger: the LFO depth follows it on the linear curve.
class ReleaseProbe
{
public:
    explicit ReleaseProbe(float sampleRate)
    {
        engine.setSampleRate(sampleRate);
        MGroup* group = engine.getGroup(0);
        group->settings.releaseTrigger = 1;
        group->settings.releaseDecay = 1000.0f;
        engine.settings.lfoDepthSource = toInt(MLFOSource::velocity);
        engine.settings.velocityCurve = toInt(MVelocityCurve::strong);
    }

    // Renders blocks of blockSize frames from the next frame on until the one holding frame
    // `last`, each event queued in the block of its frame, at its offset there.
    void renderThrough(std::int64_t last, int blockSize,
                       std::vector<std::pair<std::int64_t, MMidiEvent>> events)
    {
        // rendered is the first frame of the next block; the loop ends after the block that holds
        // frame last.
        for (; rendered <= last; rendered += blockSize)
        {
            // Each event is queued at frame - rendered inside its own block, so every block size
            // places it on the same absolute frame.
            for (const auto& [frame, e] : events)
                if (frame >= rendered && frame < rendered + blockSize)
                    engine.queueMidiMessage(e.status, e.data1, e.data2, static_cast<int>(frame - rendered));
            engine.renderBlock(nullptr, 0, blockSize);
        }
    }
    // The depth follows the latest trigger's velocity over 127, so scaling by 127 and rounding
    // recovers it.
    int releaseVelocity() const { return static_cast<int>(std::lround(engine.settings.lfoDepth * 127.0f)); }

    MInstrument engine;
    std::int64_t rendered = 0;
};
} // namespace

TEST(MidiRelease, TriggerVelocityFadesOverTheFramesTheNoteWasHeld)
{
    struct Case
    {
        float sampleRate;
        std::int64_t noteOnFrame;
        std::int64_t heldFrames;
        int velocity; // of a note played at 100, released after a decay of 1000 ms
    };
    // 33333 / 96000 s is 347.21875 ms: 100 x 0.6528 gives 65. One frame gives 99.998, which reads
    // as 99, so the result is not rounded up. Each case runs at four block sizes to show block
    // edges do not shift the held time.
    const Case cases[] = {
        {48000.0f, 1234, 12000, 75}, // 250 ms
        {48000.0f, 0, 24000, 50},    // 500 ms
        {44100.0f, 777, 11025, 75},  // 250 ms
        {44100.0f, 4095, 17640, 60}, // 400 ms
        {44100.0f, 100, 1, 99},      // a frame
        {44100.0f, 100, 44100, 0},   // the whole decay
        {96000.0f, 5000, 33333, 65}, // 347.21875 ms
        {96000.0f, 5000, 95999, 0},  // a frame short of the decay: 0.001 of the velocity
    };
    for (const Case& c : cases)
        for (const int blockSize : {1, 64, 512, 4096})
        {
            ReleaseProbe probe(c.sampleRate);
            const std::int64_t noteOff = c.noteOnFrame + c.heldFrames;
            probe.renderThrough(
                noteOff, blockSize,
                {{c.noteOnFrame, MMidiEvent{0x90, 57, 100, 0}}, {noteOff, MMidiEvent{0x80, 57, 0, 0}}});
            EXPECT_EQ(probe.releaseVelocity(), c.velocity)
                << c.heldFrames << " frames at " << c.sampleRate << " Hz in blocks of " << blockSize;
        }
}

TEST(MidiRelease, TheHeldTimeRunsOnThroughRateChangesAndBlocksTheEngineLeavesSilent)
{
    // 100 ms at 44.1 kHz, then 150 ms at 96 kHz: 50 ms rendered, 50 ms while suspended and 50 ms
    // that the host passed while the engine was left alone. 250 ms: 75.
    ReleaseProbe probe(44100.0f);
    probe.engine.queueMidiEvent(0x90, 0, 57, 100, 0);
    probe.engine.renderBlock(nullptr, 0, 4410);
    probe.engine.setSampleRate(96000.0f);
    probe.engine.renderBlock(nullptr, 0, 4800);
    probe.engine.setSuspended(true);
    probe.engine.renderBlock(nullptr, 0, 4800);
    probe.engine.passSilentBlock(4800);
    probe.engine.setSuspended(false);
    // Queued at offset 0 after resuming, so the note is held for exactly the 250 ms above.
    probe.engine.queueMidiEvent(0x80, 0, 57, 0, 0);
    probe.engine.renderBlock(nullptr, 0, 64);
    EXPECT_EQ(probe.releaseVelocity(), 75);
}

TEST_F(MidiDispatch, ChannelPressureChangesNothing)
{
    dispatch(0xB0, 20, 5);
    MInstrumentSettings before = engine.settings;
    dispatch(0xD0, 100, 100);
    // The settings are compared byte for byte. Controller 100 stays 0, controller 20 keeps 5, and
    // the program and bend target are unchanged: the pressure value is not read as any of them.
    EXPECT_EQ(std::memcmp(&before, &engine.settings, sizeof(before)), 0);
    EXPECT_EQ(Access::controllerValue(engine, 100), 0);
    EXPECT_EQ(Access::controllerValue(engine, 20), 5);
    EXPECT_EQ(Access::program(engine), 0);
    EXPECT_EQ(Access::pitchBendTarget(engine), 1.0f);
}
