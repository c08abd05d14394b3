/*
 * Tests the instrument's voice pool. Each case writes an instrument of looping constant half-scale
 * samples to a temporary file, loads it with streaming off, and drives it with MIDI queued through
 * queueMidiEvent and dispatched by renderBlock. Voice states are read back as Slot snapshots. The
 * cases cover limits on the pool size, stealing the oldest voice and starting the stolen note only
 * when its fast fade ends, voice modes, exclusive groups, release-trigger groups, channel tags,
 * the sustain pedal, fixed velocity, and whole-pool release, stop and silence calls, including
 * calls from another thread.
 */
#include "engine/MGroup.h"
#include "engine/MInstrument.h"
#include "engine/MRecordEnums.h"
#include "engine/MTables.h"
#include "engine/MVoice.h"
#include "engine/MZone.h"
#include "support/HeldElsewhere.h"
#include "support/MInstrumentTestAccess.h"
#include "support/TempFolder.h"
#include "support/ZuqWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace testsupport;

namespace
{
using Access = MInstrumentTestAccess;

// The sample's length in frames; zoneSettingsFor gets the same count.
constexpr std::uint64_t kFrames = 20000;
// 16384 of a 32768 full scale, so a held note at full gain renders exactly 0.5.
constexpr std::int16_t kHalfScale = 16384; // 0.5
// Frames of a fast release from full level, with a margin.
constexpr int kFastFadeFrames = 50;

ZuqSample constantSample()
{
    ZuqSample s;
    s.frames = static_cast<std::int64_t>(kFrames);
    for (std::uint64_t f = 0; f < kFrames; ++f)
    {
        // Each 16-bit frame is stored low byte first.
        s.data.push_back(static_cast<std::uint8_t>(kHalfScale & 0xFF));
        s.data.push_back(static_cast<std::uint8_t>(kHalfScale >> 8));
    }
    return s;
}

// A looping zone of the constant sample on a key range.
ZuqZone zoneOn(int keyLow, int keyHigh, const std::function<void(MZoneSettings&)>& edit = {})
{
    // The counter is static, so every zone built in the test run gets its own sample name, even
    // across separate load calls.
    static int names = 0;
    ZuqZone zone;
    zone.sampleName = "c" + std::to_string(names++);
    zone.sample = constantSample();
    zone.settings = zoneSettingsFor(kFrames);
    zone.settings.keyLow = keyLow;
    zone.settings.keyHigh = keyHigh;
    // Looping keeps a held voice sounding through renders longer than the sample.
    zone.settings.playMode = toInt(MPlayMode::loop);
    if (edit)
        edit(zone.settings);
    return zone;
}

ZuqGroup groupOf(std::vector<ZuqZone> zones, const std::function<void(MGroupSettings&)>& edit = {})
{
    ZuqGroup group;
    group.name = "g";
    group.settings.active = 1;
    group.zones = std::move(zones);
    if (edit)
        edit(group.settings);
    return group;
}

// A snapshot of one voice, compared as a whole against the expected pool in the tests.
struct Slot
{
    int note; // -1: silent
    bool released;
};

bool operator==(const Slot& a, const Slot& b)
{
    // A silent slot matches whatever its released flag is, so expectations need not know that flag
    // for idle voices.
    return a.note == b.note && (a.note < 0 || a.released == b.released);
}

std::ostream& operator<<(std::ostream& out, const Slot& s)
{
    return out << "{" << s.note << (s.released ? " released}" : "}");
}

class VoicePool : public ::testing::Test
{
protected:
    // Loads an instrument of memory voices (streaming off) with a small pool.
    void load(const std::vector<ZuqGroup>& groups, int polyphony = 4,
              const std::function<void(MInstrumentSettings&)>& edit = {})
    {
        ZuqInstrument in;
        in.embedded = true;
        in.settings.streaming = 0;
        in.settings.polyphony = polyphony;
        in.settings.clipOutput = 0;
        if (edit)
            edit(in.settings);
        in.groups = groups;
        // The same path is rewritten on each call, so a test can reload the engine several times,
        // as the polyphony cases do.
        const std::string path = folder.file("i.zuq");
        ASSERT_TRUE(writeZuq(path, in));
        ASSERT_TRUE(engine.load(path));
        // Checks that the loaded engine really runs without streaming, which the pool tests
        // assume.
        ASSERT_EQ(engine.settings.activeStreaming, 0);
    }

    // Renders frames through the engine; returns the left channel of the given pair.
    std::vector<float> render(int frames, int pair = 0)
    {
        // Four channels form two stereo pairs, so pair p's left channel sits at index 2p.
        std::vector<std::vector<float>> channels(4, std::vector<float>(static_cast<size_t>(frames)));
        float* pointers[4] = {channels[0].data(), channels[1].data(), channels[2].data(), channels[3].data()};
        engine.renderBlock(pointers, 4, frames);
        return channels[static_cast<size_t>(2 * pair)];
    }

    // Queues one MIDI message and dispatches it in a one-frame block.
    void send(int status, int data1, int data2)
    {
        // Splits the status byte into message type and channel nibble; offset 0 puts the event at
        // the block's first frame.
        engine.queueMidiEvent(status & 0xF0, status & 0x0F, data1, data2, 0);
        // The one-frame render dispatches the queued event, so voice state can be checked right
        // after send returns.
        render(1);
    }

    std::vector<Slot> slots() const
    {
        std::vector<Slot> result;
        for (int i = 0; i < engine.getNumVoices(); ++i)
        {
            const MVoice* v = engine.getVoice(i);
            result.push_back({v->isActive() ? v->getNote() : -1, v->isReleased()});
        }
        return result;
    }

    MZone* zoneOfGroup(int group, int index) const
    {
        return engine.getGroup(group)->zones[static_cast<size_t>(index)];
    }

    TempFolder folder;
    MInstrument engine;
};
} // namespace

TEST_F(VoicePool, PoolSizeFollowsThePolyphonyInUse)
{
    struct Case
    {
        int polyphony;
        int voices;
    };
    // Through load, 0 and 1000 both give 32, while 1 and 256 are kept as they are.
    for (const Case c : {Case{1, 1}, Case{4, 4}, Case{256, 256}, Case{0, 32}, Case{1000, 32}})
    {
        load({groupOf({zoneOn(0, 127)})}, c.polyphony);
        EXPECT_EQ(engine.getNumVoices(), c.voices) << c.polyphony;
        EXPECT_EQ(Access::voiceSlots(engine).size(), static_cast<size_t>(c.voices)) << c.polyphony;
        EXPECT_EQ(engine.settings.activePolyphony, c.voices) << c.polyphony;
    }
    // Built directly, the count is bounded too.
    for (const Case c : {Case{0, 1}, Case{-5, 1}, Case{300, 256}})
    {
        // Set directly, the count is clamped to 1..256 instead: 0 and -5 give 1, and 300 gives
        // 256.
        engine.settings.activePolyphony = c.polyphony;
        engine.createVoices();
        EXPECT_EQ(engine.getNumVoices(), c.voices) << c.polyphony;
        EXPECT_EQ(Access::voiceSlots(engine).size(), static_cast<size_t>(c.voices)) << c.polyphony;
    }
}

TEST_F(VoicePool, MidiQueuedWithNotesPlaysOnTheGroupsOutput)
{
    // Output 1 routes the group to the second stereo pair, so pair 0 must stay silent.
    load({groupOf({zoneOn(0, 127)}, [](MGroupSettings& g) { g.output = 1; })});
    send(0x90, 60, 127);
    const auto held = render(64, 1);
    EXPECT_FLOAT_EQ(held.back(), 0.5f);
    EXPECT_EQ(render(64, 0).back(), 0.0f);

    send(0x80, 60, 0);
    EXPECT_TRUE(engine.getVoice(0)->isReleased());
    // At 44.1 kHz, 100 ms is 4410 frames. The voice must still sound after 2000 frames and be gone
    // after 4501.
    EXPECT_GT(render(2000, 1).back(), 0.0f); // a 100 ms release
    render(2500, 1);
    EXPECT_EQ(render(1, 1).back(), 0.0f);
    EXPECT_FALSE(engine.getVoice(0)->isActive());

    // All sound off fast-releases.
    send(0x90, 60, 127);
    send(0x90, 64, 127);
    // Controller 120 is all sound off; the two voices must be silent within the fast-fade margin.
    send(0xB0, 120, 0);
    render(kFastFadeFrames, 1);
    EXPECT_EQ(render(1, 1).back(), 0.0f);
}

TEST_F(VoicePool, DirectCallsStartAndReleaseVoices)
{
    load({groupOf({zoneOn(0, 127)})});
    MGroup* group = engine.getGroup(0);
    engine.noteOn(group, MMidiEvent{0x90, 62, 127, 0});
    engine.noteOn(group, MMidiEvent{0x90, 64, 127, 0});
    EXPECT_EQ(engine.getLastNote(), 64);
    EXPECT_EQ(slots(), (std::vector<Slot>{{62, false}, {64, false}, {-1, false}, {-1, false}}));
    EXPECT_EQ(engine.getVoice(1)->getZone(), zoneOfGroup(0, 0));
    // Outside a block a start takes the time of the events dispatched last: none yet.
    EXPECT_EQ(engine.getVoice(1)->getStartTime(), 0.0);

    // Voice 1 holds note 64. Once released it is no longer found for a note-off, and the next free
    // slot, 2, is allocated.
    MVoice* found = engine.findVoiceForNoteOff(64, 1);
    ASSERT_EQ(found, engine.getVoice(1));
    found->noteOff();
    EXPECT_EQ(engine.findVoiceForNoteOff(64, 1), nullptr);
    EXPECT_EQ(engine.allocateVoice(), engine.getVoice(2));
}

TEST_F(VoicePool, StealsTheOldestVoiceAndStartsTheNoteWhenItsFadeEnds)
{
    std::vector<ZuqZone> zones;
    for (int key = 60; key <= 64; ++key)
        zones.push_back(zoneOn(key, key));
    load({groupOf(zones)}, 3);
    send(0x90, 60, 127);
    engine.queueMidiEvent(0x90, 0, 61, 127, 0);
    engine.queueMidiEvent(0x90, 0, 62, 127, 0);
    render(1);
    // The pool of three is full, so note 63 fast-releases slot 0 and waits there until the fade
    // ends.
    send(0x90, 63, 127); // slot 0 is the oldest
    EXPECT_EQ(slots(), (std::vector<Slot>{{60, true}, {61, false}, {62, false}}));
    EXPECT_TRUE(engine.getVoice(0)->isPendingFor(63, 1));
    send(0x90, 64, 127); // slots 1 and 2 started at the same sample: the lower one
    EXPECT_EQ(slots(), (std::vector<Slot>{{60, true}, {61, true}, {62, false}}));

    // After the fades, slots 0 and 1 start their pending notes; zone indexes 3 and 4 are the zones
    // on keys 63 and 64.
    render(kFastFadeFrames);
    EXPECT_EQ(slots(), (std::vector<Slot>{{63, false}, {64, false}, {62, false}}));
    EXPECT_EQ(engine.getVoice(0)->getZone(), zoneOfGroup(0, 3));
    EXPECT_EQ(engine.getVoice(1)->getZone(), zoneOfGroup(0, 4));
}

TEST_F(VoicePool, VoicesStartedInOneBlockAreStolenInTheOrderOfTheirSamples)
{
    // A block whose first note takes slot 1 and whose later note takes slot 0, freed between them.
    load({groupOf({zoneOn(59, 59, [](MZoneSettings& s) { s.release = 0.0f; }), zoneOn(60, 60), zoneOn(61, 61),
                   zoneOn(62, 62), zoneOn(63, 63)})},
         3);
    // Note 59 has zero release, so its note-off at offset 10 frees slot 0 and note 61 at offset
    // 400 takes it. Slot 1, started at offset 5, is then the oldest.
    send(0x90, 59, 127);
    engine.queueMidiEvent(0x90, 0, 60, 127, 5);
    engine.queueMidiEvent(0x80, 0, 59, 0, 10); // slot 0 falls silent within a millisecond
    engine.queueMidiEvent(0x90, 0, 61, 127, 400);
    engine.queueMidiEvent(0x90, 0, 62, 127, 500);
    render(512);
    ASSERT_EQ(slots(), (std::vector<Slot>{{61, false}, {60, false}, {62, false}}));

    send(0x90, 63, 127);
    // The steal goes by start sample, not slot order, so slot 1 is released for 63.
    EXPECT_EQ(slots(), (std::vector<Slot>{{61, false}, {60, true}, {62, false}}));
    EXPECT_TRUE(engine.getVoice(1)->isPendingFor(63, 1));
}

TEST_F(VoicePool, AVoiceStolenTwiceStartsTheNewestNote)
{
    load({groupOf({zoneOn(60, 60), zoneOn(61, 61), zoneOn(62, 62)})}, 1);
    send(0x90, 60, 127);
    render(10);
    send(0x90, 61, 127); // steals the only voice
    // A second steal replaces the pending note instead of queuing a second one.
    send(0x90, 62, 127); // steals it again while it fades for 61
    EXPECT_EQ(slots(), (std::vector<Slot>{{60, true}}));
    EXPECT_FALSE(engine.getVoice(0)->isPendingFor(61, 1));
    EXPECT_TRUE(engine.getVoice(0)->isPendingFor(62, 1));

    render(kFastFadeFrames);
    EXPECT_EQ(slots(), (std::vector<Slot>{{62, false}}));
    EXPECT_EQ(engine.getVoice(0)->getZone(), zoneOfGroup(0, 2));
}

TEST_F(VoicePool, NoteOffForAPendingNoteCancelsIt)
{
    // The zone's release is long, so the voice ending within 1000 frames shows that the steal's
    // fast fade ends it.
    load({groupOf({zoneOn(0, 127, [](MZoneSettings& s) { s.release = 10.0f; })})}, 1);
    send(0x90, 60, 127);
    render(10);
    send(0x90, 61, 127);
    EXPECT_TRUE(engine.getVoice(0)->isPendingFor(61, 1));
    send(0x80, 61, 0);
    EXPECT_FALSE(engine.getVoice(0)->isPendingFor(61, 1));
    for (int n = 0; n < 1000 && engine.getVoice(0)->isActive(); ++n)
    {
        render(1);
        // The cancelled note must never start on this voice while it fades.
        ASSERT_EQ(engine.getVoice(0)->getNote(), 60);
    }
    EXPECT_FALSE(engine.getVoice(0)->isActive());
}

TEST_F(VoicePool, VoiceModesChooseTheVoice)
{
    struct Case
    {
        const char* name;
        MVoiceMode mode;
        bool releaseFirst;
        std::vector<Slot> afterSecondNote;
        std::vector<Slot> afterFade;
    };
    // Poly keeps both notes. Mono fast-releases the earlier voice and starts the new note in
    // another slot. Legato retunes a held voice in place, but steals a released voice and starts
    // the note after its fade.
    const Case cases[] = {
        {"poly",
         MVoiceMode::poly,
         false,
         {{60, false}, {64, false}, {-1, false}},
         {{60, false}, {64, false}, {-1, false}}},
        {"mono fast-releases every voice",
         MVoiceMode::mono,
         false,
         {{60, true}, {64, false}, {-1, false}},
         {{-1, false}, {64, false}, {-1, false}}},
        {"legato reuses the held voice",
         MVoiceMode::legato,
         false,
         {{64, false}, {-1, false}, {-1, false}},
         {{64, false}, {-1, false}, {-1, false}}},
        {"legato steals the released voice",
         MVoiceMode::legato,
         true,
         {{60, true}, {-1, false}, {-1, false}},
         {{64, false}, {-1, false}, {-1, false}}},
    };
    for (const auto& c : cases)
    {
        load({groupOf({zoneOn(0, 127)})}, 3, [&c](MInstrumentSettings& s) { s.voiceMode = toInt(c.mode); });
        send(0x90, 60, 127);
        render(10);
        if (c.releaseFirst)
            send(0x80, 60, 0);
        send(0x90, 64, 127);
        EXPECT_EQ(slots(), c.afterSecondNote) << c.name;
        render(kFastFadeFrames);
        EXPECT_EQ(slots(), c.afterFade) << c.name;
    }
}

TEST_F(VoicePool, ExclusiveGroupChokesEveryVoiceOfItsId)
{
    // Keys 60 and 62 share exclusive id 5, while 64 and 65 keep id 0, which chokes nothing.
    load({groupOf({zoneOn(60, 60, [](MZoneSettings& s) { s.exclusiveGroup = 5; }),
                   zoneOn(62, 62, [](MZoneSettings& s) { s.exclusiveGroup = 5; }), zoneOn(64, 64),
                   zoneOn(65, 65)})},
         5);
    send(0x90, 60, 127);
    send(0x90, 60, 127); // its own earlier note
    send(0x90, 64, 127);
    EXPECT_EQ(slots()[0], (Slot{60, true}));
    EXPECT_EQ(slots()[1], (Slot{60, false}));
    // Note 62 chokes both earlier 60s, the released one included, and takes slot 3.
    send(0x90, 62, 127);
    send(0x90, 65, 127); // id 0 cuts nothing
    const Slot silent{-1, false};
    EXPECT_EQ(slots(), (std::vector<Slot>{{60, true}, {60, true}, {64, false}, {62, false}, {65, false}}));
    render(kFastFadeFrames); // the fast rate, not the zones' 100 ms release
    EXPECT_EQ(slots(), (std::vector<Slot>{silent, silent, {64, false}, {62, false}, {65, false}}));
}

TEST_F(VoicePool, NoteOffSkipsOneShotsAndReleaseTriggerVoices)
{
    const auto releaseGroup = [](MGroupSettings& g)
    {
        g.releaseTrigger = 1;
        g.releaseDecay = 1000.0f;
    };
    // The second group is release-triggered: its two zones on key 62 split the release velocity at
    // 80/81.
    load({groupOf({zoneOn(60, 60),
                   zoneOn(61, 61, [](MZoneSettings& s) { s.playMode = toInt(MPlayMode::oneShot); })}),
          groupOf({zoneOn(62, 62,
                          [](MZoneSettings& s)
                          {
                              s.velocityLow = 0;
                              s.velocityHigh = 80;
                          }),
                   zoneOn(62, 62, [](MZoneSettings& s) { s.velocityLow = 81; })},
                  releaseGroup)},
         8);
    send(0x90, 60, 127);
    send(0x90, 61, 127);
    send(0x80, 60, 0);
    // The one-shot zone on 61 ignores its note-off.
    send(0x80, 61, 0);
    EXPECT_EQ(slots()[0], (Slot{60, true}));
    EXPECT_EQ(slots()[1], (Slot{61, false}));

    // Clears the pool so the release tests start from slot 0.
    engine.stopAllVoices();

    // Release velocity: 100 held 250 ms (11,025 frames at 44.1 kHz) of a 1000 ms decay is 75,
    // which picks the low zone.
    send(0x90, 62, 100);
    EXPECT_EQ(slots()[0].note, -1); // release groups start nothing on a note-on
    // One frame from the note-on's block plus 11,024 here puts the note-off exactly 11,025 frames
    // after the note-on.
    render(11025 - 1);
    send(0x80, 62, 0);
    ASSERT_EQ(slots()[0], (Slot{62, false}));
    EXPECT_EQ(engine.getVoice(0)->getZone(), zoneOfGroup(1, 0));
    // Held only 10 ms: 99, the high zone. The earlier release voice ignores the note-off.
    send(0x90, 62, 100);
    render(441 - 1);
    send(0x80, 62, 0);
    EXPECT_EQ(slots()[0], (Slot{62, false}));
    // The new release voice takes slot 1 because slot 0 is still sounding.
    ASSERT_EQ(slots()[1], (Slot{62, false}));
    EXPECT_EQ(engine.getVoice(1)->getZone(), zoneOfGroup(1, 1));
}

TEST_F(VoicePool, ChannelTagsLimitWhichNoteOffsRelease)
{
    load({groupOf({zoneOn(60, 60)},
                  [](MGroupSettings& g)
                  {
                      g.trigger = toInt(MGroupTrigger::channel);
                      g.triggerChannel = 3;
                  }),
          groupOf({zoneOn(62, 62)})});
    send(0x93, 60, 127);
    send(0x90, 62, 127);
    // Channel 3 on a channel-triggered group gives tag 4 (channel plus one); the untriggered
    // group's voice gets tag 0.
    EXPECT_EQ(engine.getVoice(0)->getChannel(), 4);
    EXPECT_EQ(engine.getVoice(1)->getChannel(), 0);

    // A note-off on channel 5 does not match tag 4.
    send(0x85, 60, 0);
    EXPECT_FALSE(engine.getVoice(0)->isReleased());
    send(0x83, 60, 0);
    EXPECT_TRUE(engine.getVoice(0)->isReleased());
    send(0x89, 62, 0); // tag 0: any channel
    EXPECT_TRUE(engine.getVoice(1)->isReleased());
}

TEST_F(VoicePool, PedalHoldsNoteOffsAndReleasesExactlyThoseVoices)
{
    load({groupOf({zoneOn(0, 127)})});
    // Controller 64 at 127 holds the pedal down.
    send(0xB0, 64, 127);
    send(0x90, 60, 127);
    send(0x90, 61, 127);
    send(0x80, 60, 0);
    // A repeated note-off on an already sustained note changes nothing.
    send(0x80, 60, 0);
    EXPECT_EQ(slots()[0], (Slot{60, false}));
    EXPECT_TRUE(engine.getVoice(0)->isSustained());
    EXPECT_FALSE(engine.getVoice(1)->isSustained());

    // Pedal up releases only the voice whose note-off it held; note 61 never got a note-off and
    // keeps sounding.
    send(0xB0, 64, 0);
    EXPECT_EQ(slots()[0], (Slot{60, true}));
    EXPECT_EQ(slots()[1], (Slot{61, false}));
}

TEST_F(VoicePool, FixedVelocityStartsVoicesButZonesFollowThePlayedVelocity)
{
    load({groupOf({zoneOn(60, 60, [](MZoneSettings& s) { s.velocityHigh = 63; }),
                   zoneOn(60, 60, [](MZoneSettings& s) { s.velocityLow = 64; })})},
         4,
         [](MInstrumentSettings& s)
         {
             s.fixedVelocity = 100;
             s.velocityCurve = toInt(MVelocityCurve::strong);
             s.lfoDepthSource = toInt(MLFOSource::velocity);
             s.lfoTarget = toInt(MLFOTarget::none);
         });
    // The zone is picked by the played velocity 30, which falls in zone 0's range of 0 to 63.
    send(0x90, 60, 30);
    EXPECT_EQ(engine.getVoice(0)->getZone(), zoneOfGroup(0, 0));
    // Strong curve at 100 is 100/127 ≈ 0.7874, so the level is 0.7874 × 48 − 48 ≈ −10.2 dB. With
    // no LFO target, the output is 0.5 times that gain.
    const float gain = decibelsToGain(velocityCurve(toInt(MVelocityCurve::strong), 100) * 48.0f - 48.0f);
    EXPECT_FLOAT_EQ(render(4).back(), 0.5f * gain);
    // The LFO depth follows the played velocity, 30/127, not the fixed one.
    EXPECT_FLOAT_EQ(engine.settings.lfoDepth, 30.0f / 127.0f);

    send(0x90, 90, 127); // no zone: the depth follows all the same
    EXPECT_FLOAT_EQ(engine.settings.lfoDepth, 1.0f);
}

TEST_F(VoicePool, WholePoolOperations)
{
    load({groupOf({zoneOn(60, 60), zoneOn(61, 61)})}, 1);
    const auto stolen = [this]
    {
        send(0x90, 60, 127);
        render(10);
        send(0x90, 61, 127);
        ASSERT_TRUE(engine.getVoice(0)->isPendingFor(61, 1));
    };

    stolen();
    // Stopping ends the fade at once, so the pending note 61 starts in its place.
    engine.stopAllVoices(); // the pending start begins
    EXPECT_EQ(slots(), (std::vector<Slot>{{61, false}}));
    engine.silenceAllVoices();
    EXPECT_EQ(slots(), (std::vector<Slot>{{-1, false}}));

    stolen();
    // Silencing drops the pending note as well, so nothing starts when the fade would have ended.
    engine.silenceAllVoices(); // the pending start is dropped
    render(kFastFadeFrames);
    EXPECT_EQ(slots(), (std::vector<Slot>{{-1, false}}));
}

TEST_F(VoicePool, ReleaseAllVoices)
{
    load({groupOf({zoneOn(0, 127)})});
    const auto twoNotes = [this]
    {
        engine.silenceAllVoices();
        send(0x90, 60, 127);
        send(0x90, 61, 127);
    };

    twoNotes();
    // While suspended, neither release call touches the voices, and the outside call reports
    // false.
    engine.setSuspended(true);
    engine.releaseAllVoices(false, true);
    EXPECT_FALSE(engine.releaseAllVoicesFromOutside(true));
    engine.setSuspended(false);
    EXPECT_EQ(slots()[0], (Slot{60, false}));

    // Held by a job on another thread: skipped.
    {
        // The guard is held by another thread for this scope, so the outside release gives up
        // instead of waiting.
        const HeldElsewhere job(engine.getStructureGuard());
        EXPECT_FALSE(engine.releaseAllVoicesFromOutside(true));
    }
    EXPECT_EQ(slots()[0], (Slot{60, false}));

    struct Case
    {
        bool fast;
        bool soundingAfterFastFade;
    };
    for (const Case c : {Case{false, true}, Case{true, false}})
    {
        twoNotes();
        bool done = false;
        // Run on a thread of its own, the outside release succeeds and marks both voices released.
        std::thread([&] { done = engine.releaseAllVoicesFromOutside(c.fast); }).join();
        EXPECT_TRUE(done);
        EXPECT_EQ(slots()[0], (Slot{60, true}));
        EXPECT_EQ(slots()[1], (Slot{61, true}));
        render(kFastFadeFrames);
        // A normal release still sounds after the fast-fade margin, and a fast one is already
        // silent.
        EXPECT_EQ(engine.getVoice(0)->isActive(), c.soundingAfterFastFade) << c.fast;
    }
}
