// Streaming voices: what a stream plays against the same zone played from memory, the half
// changes and refill requests of one voice, and the engine thread serving several engines.
#include "engine/MDSVoice.h"
#include "engine/MEngineThread.h"
#include "engine/MGroup.h"
#include "engine/MInstrument.h"
#include "engine/MRecordEnums.h"
#include "engine/MRecordSanitiser.h"
#include "engine/MWaveFile.h"
#include "engine/MZone.h"
#include "support/ForwardingSound.h"
#include "support/TempFolder.h"
#include "support/WavWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace testsupport;

namespace
{
// The smallest stream buffer an instrument file may ask for.
constexpr std::int32_t kHalfFrames = 256;
// Shorter than the playing time of half a buffer at every pitch used here, so that a half
// asked for in one block is refilled (the test waits for the engine thread after every block)
// before any block reads it.
constexpr int kBlockFrames = 64;
constexpr std::int32_t kPolyphony = 4;
constexpr std::uint8_t kRoot = 60;
constexpr std::uint8_t kFullVelocity = 127; // 0 dB on the default curve
constexpr std::int32_t kLoop = toInt(MPlayMode::loop);
constexpr std::int32_t kNormal = toInt(MPlayMode::normal);
// The smooth fixture: a sine whose period divides every loop length used with it, so a loop
// joins without a step.
constexpr double kSinePeriod = 100.0;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kSineAmplitude = 16384.0;

struct SampleSetup
{
    int channels = 1;
    std::uint64_t frames = 3000;
    int sampleRate = 44100;
    bool sine = false; // a sine instead of the ramp
};

struct PointSetup
{
    std::int32_t playMode = kNormal;
    std::uint64_t start = 0;
    std::uint64_t loopStart = 0;
    std::uint64_t loopEnd = 0;
};

WavSpec wavFor(const SampleSetup& sample)
{
    WavSpec spec;
    spec.channels = sample.channels;
    spec.frames = sample.frames;
    spec.sampleRate = sample.sampleRate;
    if (sample.sine)
        spec.generator = [](std::uint64_t frame, int channel)
        {
            const double phase = kTwoPi * static_cast<double>(frame) / kSinePeriod + channel;
            return static_cast<std::int32_t>(std::lround(kSineAmplitude * std::sin(phase)));
        };
    return spec;
}

float rampAt(std::uint64_t frame)
{
    return static_cast<float>(rampValue16(frame, 0)) / 32768.0f;
}

// Holds the first thread that passes it once armed, until the test opens it or, so that a
// failing test cannot hang, until kLimit has passed.
class Gate
{
public:
    static constexpr std::chrono::seconds kLimit{10};

    void arm()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        armed = true;
    }
    // The reading thread.
    void pass()
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (!armed || entered)
            return;
        entered = true;
        changed.notify_all();
        changed.wait_for(lock, kLimit, [this] { return opened; });
        left = true;
    }
    bool waitUntilEntered()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, kLimit, [this] { return entered; });
    }
    // True when the thread at the gate was still held (it did not give up waiting).
    bool open()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        opened = true;
        changed.notify_all();
        return entered && !left;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool armed = false;
    bool entered = false;
    bool opened = false;
    bool left = false;
};

// A WAV file whose frames, and those of every stream reader made from it, are read after passing
// the gate: a slow disk that the test controls.
class GatedSound : public testsupport::ForwardingSound
{
public:
    GatedSound(std::unique_ptr<MSoundFile> source, std::shared_ptr<Gate> readGate)
        : ForwardingSound(std::move(source)), gate(std::move(readGate))
    {
    }

    std::unique_ptr<MSoundFile> openStreamReader() const override
    {
        auto reader = ForwardingSound::openStreamReader();
        return reader != nullptr ? std::make_unique<GatedSound>(std::move(reader), gate) : nullptr;
    }
    std::uint64_t readFrames16(std::int16_t* destination, std::uint64_t frames) override
    {
        gate->pass();
        return ForwardingSound::readFrames16(destination, frames);
    }
    std::uint64_t readFramesFloat(float* destination, std::uint64_t frames) override
    {
        gate->pass();
        return ForwardingSound::readFramesFloat(destination, frames);
    }

private:
    std::shared_ptr<Gate> gate;
};

// A zone of the engine on a WAV file, over every key and velocity, with its root on kRoot and the
// given points (clamped to the sample, preloaded again when streaming). The file is read through
// `source` when one is given.
std::unique_ptr<MZone> makeZone(MInstrument& engine, const std::string& wavPath, const PointSetup& points,
                                std::unique_ptr<MSoundFile> source = nullptr)
{
    auto zone = std::make_unique<MZone>(&engine, source != nullptr ? std::string() : wavPath, nullptr, 0);
    if (source != nullptr)
        zone->openSound(std::move(source), wavPath, nullptr, 0);
    EXPECT_TRUE(zone->isLoaded());
    MZoneSettings& z = zone->settings;
    z.keyHigh = 127;
    z.velocityHigh = 127;
    z.rootKey = kRoot;
    z.playMode = points.playMode;
    z.start = points.start;
    z.loopStart = points.loopStart;
    z.loopEnd = points.loopEnd;
    zone->clampPoints();
    return zone;
}

// One engine whose first group holds one zone over every key and velocity, with a pool of
// streaming or memory voices. What it renders is collected block by block.
class Rig
{
public:
    Rig(const std::string& wavPath, const PointSetup& points, bool streaming, bool sixteenBit,
        MInterpolation quality = MInterpolation::high, std::int32_t polyphony = kPolyphony,
        std::unique_ptr<MSoundFile> source = nullptr, std::int32_t halfFrames = kHalfFrames)
    {
        // The pool and the zones change only while the engine thread leaves the engine alone.
        engine.setSuspended(true);
        MInstrumentSettings& s = engine.settings;
        s.activeStreaming = streaming ? 1 : 0;
        s.active16BitBuffers = sixteenBit ? 1 : 0;
        s.activeStreamBufferFrames = halfFrames;
        s.activePolyphony = polyphony;
        s.interpolation = toInt(quality);
        EXPECT_TRUE(engine.createVoices());
        engine.getGroup(0)->addZone(makeZone(engine, wavPath, points, std::move(source)).release());
        engine.setSuspended(false);
    }

    void play(std::uint8_t note) { engine.queueMidiEvent(midi::kNoteOn, 0, note, kFullVelocity, 0); }

    void renderBlock(int frames = kBlockFrames)
    {
        std::vector<float> block[2]{std::vector<float>(static_cast<std::size_t>(frames)),
                                    std::vector<float>(static_cast<std::size_t>(frames))};
        float* channels[] = {block[0].data(), block[1].data()};
        engine.renderBlock(channels, 2, frames);
        left.insert(left.end(), block[0].begin(), block[0].end());
        right.insert(right.end(), block[1].begin(), block[1].end());
    }

    // Renders as a host that renders offline does: block after block, as fast as the engine
    // returns them.
    void renderOffline(int frames, int blockFrames)
    {
        engine.setRenderingOffline(true);
        for (int done = 0; done < frames; done += blockFrames)
            renderBlock(blockFrames);
    }

    MDSVoice* streamingVoice(int index) const { return dynamic_cast<MDSVoice*>(engine.getVoice(index)); }

    MInstrument engine;
    std::vector<float> left;
    std::vector<float> right;
};

// Renders every rig block by block, all of them between two waits for the engine thread, so
// that one pass of the thread serves them all and no result depends on timing.
void renderTogether(const std::vector<Rig*>& rigs, int frames)
{
    for (int done = 0; done < frames; done += kBlockFrames)
    {
        for (Rig* rig : rigs)
            rig->renderBlock();
        waitForEngineThreadIdle();
    }
}

class StreamingTest : public ::testing::Test
{
protected:
    std::string writeSample(const SampleSetup& sample)
    {
        const std::string path = folder.file("sample" + std::to_string(++samples) + ".wav");
        EXPECT_TRUE(writeWav(path, wavFor(sample)));
        return path;
    }

    TempFolder folder;
    int samples = 0;
};

// A voice outside any pool, on a zone of a small stream buffer: the test serves its refill
// requests itself, as the engine thread would, at the moments it chooses.
class DirectVoiceTest : public StreamingTest
{
protected:
    MZone& zoneFor(std::int32_t halfFrames, bool sixteenBit, const SampleSetup& sample,
                   const PointSetup& points)
    {
        engine.settings.activeStreamBufferFrames = halfFrames;
        engine.settings.active16BitBuffers = sixteenBit ? 1 : 0;
        zones.push_back(makeZone(engine, writeSample(sample), points));
        return *zones.back();
    }

    // A voice with halves of the given frames and type, started on the zone's root.
    MDSVoice& startedVoice(MZone& zone, std::int32_t halfFrames, bool sixteenBit)
    {
        voices.push_back(std::make_unique<MDSVoice>());
        MDSVoice& voice = *voices.back();
        EXPECT_TRUE(voice.allocateBuffers(halfFrames, sixteenBit));
        EXPECT_TRUE(voice.start(&zone, kRoot, kFullVelocity, 0));
        return voice;
    }

    MInstrument engine;
    std::vector<std::unique_ptr<MZone>> zones;
    std::vector<std::unique_ptr<MDSVoice>> voices; // gone before their zones
};
} // namespace

TEST_F(StreamingTest, StreamPlaysWhatMemoryPlaysAtAnUnchangedPitch)
{
    struct Case
    {
        SampleSetup sample;
        PointSetup points;
        bool sixteenBit;
        int frames;
    };
    // A few thousand frames: many half changes of 256 frames and several passes of every loop.
    const Case cases[] = {
        {{1, 3000}, {kLoop, 0, 700, 1900}, true, 6000},     {{2, 3000}, {kLoop, 0, 700, 1900}, false, 6000},
        {{2, 3000}, {kLoop, 1000, 1000, 1100}, true, 2000}, // loop shorter than a half
        {{1, 3000}, {kLoop, 300, 900, 1157}, false, 3000},  // loop of 257 frames, one more than a half
        {{1, 3000}, {kNormal, 0, 0, 0}, false, 3500},       // plays through to the end
        {{2, 3000}, {kNormal, 500, 0, 0}, true, 3000},
    };
    // All streaming engines play at once and share the engine thread.
    std::vector<std::unique_ptr<Rig>> streamed;
    std::vector<std::unique_ptr<Rig>> fromMemory;
    std::vector<Rig*> streamedRigs;
    int longest = 0;
    for (const auto& c : cases)
    {
        const std::string path = writeSample(c.sample);
        streamed.push_back(std::make_unique<Rig>(path, c.points, true, c.sixteenBit));
        fromMemory.push_back(std::make_unique<Rig>(path, c.points, false, c.sixteenBit));
        ASSERT_NE(streamed.back()->streamingVoice(0), nullptr);
        ASSERT_EQ(fromMemory.back()->streamingVoice(0), nullptr);
        streamed.back()->play(kRoot);
        fromMemory.back()->play(kRoot);
        streamedRigs.push_back(streamed.back().get());
        longest = std::max(longest, c.frames);
    }
    renderTogether(streamedRigs, longest);

    for (std::size_t k = 0; k < streamed.size(); ++k)
    {
        SCOPED_TRACE(::testing::Message() << "case " << k);
        Rig& memory = *fromMemory[k];
        renderTogether({&memory}, longest);
        const Rig& stream = *streamed[k];
        ASSERT_EQ(stream.left.size(), memory.left.size());
        int sounding = 0;
        for (int f = 0; f < cases[k].frames; ++f)
        {
            ASSERT_EQ(stream.left[f], memory.left[f]) << "frame " << f;
            ASSERT_EQ(stream.right[f], memory.right[f]) << "frame " << f;
            sounding += memory.left[f] != 0.0f ? 1 : 0;
        }
        EXPECT_GT(sounding, cases[k].frames / 2);
    }
}

TEST_F(StreamingTest, StreamStaysCloseToMemoryAtOtherPitches)
{
    // Interpolation neighbours across a half change come from the neighbouring half; those of
    // a memory voice from the sample itself. On a smooth sample the two agree closely, while a
    // wrong neighbour would be off by a large part of the amplitude.
    constexpr float kTolerance = 1e-3f;
    struct Case
    {
        SampleSetup sample;
        std::uint8_t note;
        MInterpolation quality;
        bool sixteenBit;
    };
    const Case cases[] = {
        {{1, 3000, 44100, true}, kRoot + 7, MInterpolation::high, true},
        {{2, 3000, 44100, true}, kRoot - 5, MInterpolation::mid, false},
        {{2, 3000, 48000, true}, kRoot, MInterpolation::low, true},
        {{1, 3000, 22050, true}, kRoot + 19, MInterpolation::mid, false},
    };
    const PointSetup loop{kLoop, 0, 700, 1900};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "note " << int{c.note} << ", rate " << c.sample.sampleRate);
        const std::string path = writeSample(c.sample);
        Rig stream(path, loop, true, c.sixteenBit, c.quality);
        Rig memory(path, loop, false, c.sixteenBit, c.quality);
        stream.play(c.note);
        memory.play(c.note);
        renderTogether({&stream, &memory}, 4000);
        float largest = 0.0f;
        for (std::size_t f = 0; f < stream.left.size(); ++f)
        {
            ASSERT_TRUE(std::isfinite(stream.left[f]) && std::isfinite(stream.right[f])) << "frame " << f;
            ASSERT_NEAR(stream.left[f], memory.left[f], kTolerance) << "frame " << f;
            ASSERT_NEAR(stream.right[f], memory.right[f], kTolerance) << "frame " << f;
            largest = std::max(largest, std::fabs(stream.left[f]));
        }
        EXPECT_GT(largest, 0.4f);
    }
}

TEST_F(StreamingTest, ALoopedSampleNoLongerThanABufferPlaysFromMemoryWithoutRefills)
{
    // The zone holds the whole sample instead of repeating its loop to a whole buffer; a
    // streaming voice plays it exactly as a memory voice does, at any pitch and interpolation,
    // and asks the engine thread for nothing.
    struct Case
    {
        SampleSetup sample;
        PointSetup points;
        std::uint8_t note;
        MInterpolation quality;
        bool sixteenBit;
    };
    const Case cases[] = {
        {{2, 200}, {kLoop, 0, 20, 180}, kRoot + 7, MInterpolation::high, true},
        {{1, 256, 48000}, {kLoop, 30, 40, 250}, kRoot - 5, MInterpolation::mid, false},
        {{2, 100, 22050}, {kLoop, 0, 0, 99}, kRoot, MInterpolation::low, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.sample.frames << " frames, note " << int{c.note});
        const std::string path = writeSample(c.sample);
        Rig stream(path, c.points, true, c.sixteenBit, c.quality);
        Rig memory(path, c.points, false, c.sixteenBit, c.quality);
        ASSERT_TRUE(stream.engine.getGroup(0)->zones.front()->wholeSampleHeld());
        stream.play(c.note);
        memory.play(c.note);
        renderTogether({&stream, &memory}, 3000);
        EXPECT_TRUE(stream.streamingVoice(0)->playsFromMemory());
        EXPECT_EQ(stream.streamingVoice(0)->getStreamState().pendingRequests, 0);
        ASSERT_EQ(stream.left.size(), memory.left.size());
        int sounding = 0;
        for (std::size_t f = 0; f < stream.left.size(); ++f)
        {
            ASSERT_EQ(stream.left[f], memory.left[f]) << "frame " << f;
            ASSERT_EQ(stream.right[f], memory.right[f]) << "frame " << f;
            sounding += memory.left[f] != 0.0f ? 1 : 0;
        }
        EXPECT_GT(sounding, 2500);
    }
}

TEST_F(StreamingTest, NotesRestartedWhileTheirRefillsRunStayWhole)
{
    // Every block steals the one voice for a new note while the engine thread may still be
    // filling the halves the previous note asked for; the restart voids such a refill. The
    // notes end within the preload, and nothing waits for the engine thread, so only what holds
    // at any timing is checked.
    constexpr int kBlocks = 200;
    Rig rig(writeSample({2, 3000}), {kLoop, 0, 700, 1900}, true, true, MInterpolation::high, 1);
    for (int block = 0; block < kBlocks; ++block)
    {
        rig.play(static_cast<std::uint8_t>(kRoot + block % 5));
        rig.renderBlock();
    }
    std::size_t sounding = 0;
    for (std::size_t f = 0; f < rig.left.size(); ++f)
    {
        ASSERT_TRUE(std::fabs(rig.left[f]) <= 1.0f && std::fabs(rig.right[f]) <= 1.0f) << "frame " << f;
        sounding += rig.left[f] != 0.0f ? 1 : 0;
    }
    EXPECT_GT(sounding, rig.left.size() / 2);
    waitForEngineThreadIdle();
}

TEST_F(StreamingTest, ARestartNeverWaitsForTheDiskAndVoidsTheRefillInFlight)
{
    // The engine thread is held inside the first refill of a note (its reader waits at a gate)
    // while the audio thread steals the one voice for a note on another zone. The new note
    // starts at once; once the gate opens, the refill of the note before hands nothing back and
    // the new note's halves are filled from its own start.
    constexpr std::uint64_t kOtherStart = 1000;
    const std::string path = writeSample({1, 3000});
    auto gate = std::make_shared<Gate>();
    Rig rig(path, {}, true, true, MInterpolation::high, 1,
            std::make_unique<GatedSound>(std::make_unique<MWaveFile>(), gate));
    MGroup& group = *rig.engine.getGroup(0);
    rig.engine.setSuspended(true);
    group.zones[0]->settings.keyHigh = kRoot;
    auto other = makeZone(rig.engine, path, {kNormal, kOtherStart});
    other->settings.keyLow = kRoot + 1;
    group.addZone(other.release());
    group.rebuildZoneMap();
    rig.engine.setSuspended(false);
    MDSVoice& voice = *rig.streamingVoice(0);

    gate->arm();
    rig.play(kRoot);
    rig.renderBlock();
    ASSERT_TRUE(gate->waitUntilEntered());
    rig.play(kRoot + 2);
    // The stolen voice fades within the first of these blocks; the new note then plays its preload.
    for (int block = 0; block < 3; ++block)
        rig.renderBlock();
    const MDSVoice::StreamState during = voice.getStreamState();
    const bool heldThroughout = gate->open();
    EXPECT_TRUE(heldThroughout) << "the audio thread waited for the refill";
    EXPECT_EQ(voice.getNote(), kRoot + 2);
    EXPECT_EQ(during.pendingRequests, 1);
    EXPECT_EQ(during.readPosition, kOtherStart + kHalfFrames);

    waitForEngineThreadIdle();
    const MDSVoice::StreamState after = voice.getStreamState();
    EXPECT_EQ(after.pendingRequests, 0);
    EXPECT_EQ(after.readPosition, kOtherStart + 3 * kHalfFrames);
    float left = 0.0f;
    float right = 0.0f;
    voice.getFrame(0, left, right, true);
    EXPECT_EQ(left, rampAt(kOtherStart + kHalfFrames));
}

TEST_F(StreamingTest, ANoteStreamsOnFromTheFileItOpenedAfterThePathGoes)
{
    // The refills of a note read through the file opened for its first one: the file's path
    // going away meanwhile changes nothing of what the note plays.
    const std::string path = writeSample({2, 3000});
    const PointSetup loop{kLoop, 0, 700, 1900};
    Rig stream(path, loop, true, true);
    Rig memory(path, loop, false, true);
    stream.play(kRoot);
    memory.play(kRoot);
    renderTogether({&stream, &memory}, kBlockFrames);
    std::filesystem::remove(path);
    renderTogether({&stream, &memory}, 4000);
    ASSERT_EQ(stream.left.size(), memory.left.size());
    for (std::size_t f = 0; f < stream.left.size(); ++f)
    {
        ASSERT_EQ(stream.left[f], memory.left[f]) << "frame " << f;
        ASSERT_EQ(stream.right[f], memory.right[f]) << "frame " << f;
    }
}

TEST_F(StreamingTest, PoolKindAndHalvesFollowTheActiveSettings)
{
    struct Case
    {
        std::int32_t streaming;
        std::int32_t sixteenBit;
        std::int32_t frames;
        bool allocated;
    };
    const Case cases[] = {
        {1, 1, 300, true},
        {1, 0, 4, true},
        {0, 1, 300, true},
        {1, 1, 0, false}, // no halves: the pool still has every voice, which plays silence
    };
    MInstrument engine;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "streaming " << c.streaming << ", frames " << c.frames);
        engine.settings.activeStreaming = c.streaming;
        engine.settings.active16BitBuffers = c.sixteenBit;
        engine.settings.activeStreamBufferFrames = c.frames;
        engine.settings.activePolyphony = kPolyphony;
        engine.setSuspended(true);
        EXPECT_EQ(engine.createVoices(), c.allocated);
        engine.setSuspended(false);
        ASSERT_EQ(engine.getNumVoices(), kPolyphony);
        for (int v = 0; v < kPolyphony; ++v)
        {
            auto* voice = dynamic_cast<MDSVoice*>(engine.getVoice(v));
            EXPECT_EQ(voice != nullptr, c.streaming != 0);
            if (voice == nullptr)
                continue;
            EXPECT_EQ(voice->getHalfFrames(), c.allocated ? c.frames : 0);
            // Before any refill, the half after the preload holds zeros.
            float left = 1.0f;
            float right = 1.0f;
            voice->getFrame(0, left, right, true);
            EXPECT_EQ(left, 0.0f);
            EXPECT_EQ(right, 0.0f);
        }
    }
}

TEST_F(DirectVoiceTest, HalvesFollowThePreloadAndEachChangeAsksForTheHalfLeft)
{
    // N = 4, increment 1: preload frames 0..3, half 0 from stream position 4, half 1 from 8
    // (asking for half 0), half 0 again from 12 (asking for half 1), and so on. Every request
    // is served as soon as it is made, so each frame plays the sample's own frame.
    constexpr std::int32_t kN = 4;
    MDSVoice& voice = startedVoice(zoneFor(kN, true, {1, 40}, {}), kN, true);

    struct Expected
    {
        std::int32_t currentHalf;
        std::int32_t requestedHalf;
        std::int32_t pendingRequests;
        std::uint64_t readPosition;
    };
    const auto check = [&voice](const Expected& e, const char* when)
    {
        const MDSVoice::StreamState s = voice.getStreamState();
        EXPECT_EQ(s.currentHalf, e.currentHalf) << when;
        EXPECT_EQ(s.requestedHalf, e.requestedHalf) << when;
        EXPECT_EQ(s.pendingRequests, e.pendingRequests) << when;
        EXPECT_EQ(s.readPosition, e.readPosition) << when;
    };
    check({MDSVoice::kPreload, MDSVoice::kBothHalves, 1, 4}, "after the start");
    voice.serviceRefill();
    check({MDSVoice::kPreload, MDSVoice::kBothHalves, 0, 12}, "after both halves");

    // State after rendering the frame, before its request is served.
    const std::vector<Expected> afterFrame = {
        {-1, -1, 0, 12}, {-1, -1, 0, 12}, {-1, -1, 0, 12}, {0, -1, 0, 12}, // preload
        {0, -1, 0, 12},  {0, -1, 0, 12},  {0, -1, 0, 12},  {1, 0, 1, 12},  // half 0: frames 4..7
        {1, 0, 0, 16},   {1, 0, 0, 16},   {1, 0, 0, 16},   {0, 1, 1, 16},  // half 1: frames 8..11
        {0, 1, 0, 20},   {0, 1, 0, 20},   {0, 1, 0, 20},   {1, 0, 1, 20},  // half 0: frames 12..15
        {1, 0, 0, 24},   {1, 0, 0, 24},   {1, 0, 0, 24},   {0, 1, 1, 24},  // half 1: frames 16..19
    };
    for (std::size_t f = 0; f < afterFrame.size(); ++f)
    {
        float left = 0.0f;
        float right = 0.0f;
        ASSERT_TRUE(voice.renderFrame(left, right));
        EXPECT_EQ(left, rampAt(f)) << "frame " << f;
        EXPECT_EQ(right, left) << "frame " << f;
        const std::string when = "after frame " + std::to_string(f);
        check(afterFrame[f], when.c_str());
        voice.serviceRefill();
    }
}

TEST_F(DirectVoiceTest, HalvesNotRefilledInTimePlayWhatTheyHold)
{
    // Nobody serves the requests: after the preload the voice plays the zeroed halves, and every
    // half change still counts one more request, all in the one slot.
    constexpr std::int32_t kN = 4;
    MDSVoice& voice = startedVoice(zoneFor(kN, false, {2, 40}, {}), kN, false);
    for (std::uint64_t f = 0; f < 16; ++f)
    {
        float left = 1.0f;
        float right = 1.0f;
        ASSERT_TRUE(voice.renderFrame(left, right));
        EXPECT_EQ(left, f < 4 ? rampAt(f) : 0.0f) << "frame " << f;
    }
    // Three half changes after the preload (at 8, 12 and 16) and the start's request.
    const MDSVoice::StreamState s = voice.getStreamState();
    EXPECT_EQ(s.pendingRequests, 4);
    EXPECT_EQ(s.requestedHalf, 0);
    EXPECT_EQ(s.currentHalf, 1);

    // Each service fills the half named last, one request at a time, from where the last fill
    // ended.
    voice.serviceRefill();
    EXPECT_EQ(voice.getStreamState().pendingRequests, 3);
    EXPECT_EQ(voice.getStreamState().readPosition, 8u);
    float left = 0.0f;
    float right = 0.0f;
    voice.getFrame(0, left, right, true);
    EXPECT_EQ(left, rampAt(4));
}

TEST_F(DirectVoiceTest, TheFirstRefillFollowsThePreloadThroughTheLoop)
{
    struct Case
    {
        PointSetup points;
        std::int32_t halfFrames;
        bool forcePoints; // set after the clamp, which would normalise them
        std::uint64_t readPosition;
    };
    const Case cases[] = {
        {{kLoop, 1000, 1000, 1100}, 250, false, 1050}, // 1000 + (1000 + 250 - 1100) mod 100
        {{kLoop, 1000, 1000, 1100}, 200, false, 1000}, // whole loop passes: back at the loop start
        {{kLoop, 100, 100, 1100}, 250, false, 350},    // the preload ends before the loop end
        {{kLoop, 900, 1000, 1100}, 250, false, 1050},  // start before the loop
        {{kNormal, 1000, 1000, 1100}, 250, false, 1250},
        {{kLoop, 1000, 1050, 1050}, 250, true, 1250}, // empty loop: no wrap, no division by zero
        {{kLoop, 1000, 1100, 1000}, 250, true, 1250}, // inverted loop
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "start " << c.points.start << ", loop " << c.points.loopStart
                                          << ".." << c.points.loopEnd << ", N " << c.halfFrames);
        MZone& zone = zoneFor(c.halfFrames, true, {1, 1400}, c.points);
        if (c.forcePoints)
        {
            zone.settings.loopStart = c.points.loopStart;
            zone.settings.loopEnd = c.points.loopEnd;
            zone.settings.playMode = c.points.playMode;
        }
        MDSVoice& voice = startedVoice(zone, c.halfFrames, true);
        EXPECT_EQ(voice.getStreamState().readPosition, c.readPosition);

        // Half 0 begins with the frame at that position.
        voice.serviceRefill();
        float left = 0.0f;
        float right = 0.0f;
        voice.getFrame(0, left, right, true);
        EXPECT_EQ(left, rampAt(c.readPosition));
    }
}

TEST_F(StreamingTest, EnginesThatDoNotStreamOrAreSuspendedAreSkipped)
{
    const std::string path = writeSample({1, 3000});
    Rig served(path, {}, true, true);
    Rig notStreaming(path, {}, true, true);
    Rig suspended(path, {}, true, true);
    // The pool streams, but the instrument no longer says so.
    notStreaming.engine.settings.activeStreaming = 0;
    suspended.engine.setSuspended(true);

    std::vector<MDSVoice*> voices;
    for (Rig* rig : {&served, &notStreaming, &suspended})
    {
        MDSVoice* voice = rig->streamingVoice(0);
        ASSERT_NE(voice, nullptr);
        MZone* zone = rig->engine.getGroup(0)->zones.front();
        ASSERT_TRUE(voice->start(zone, kRoot, kFullVelocity, 0));
        voices.push_back(voice);
    }
    waitForEngineThreadIdle();
    EXPECT_EQ(voices[0]->getStreamState().pendingRequests, 0);
    EXPECT_EQ(voices[1]->getStreamState().pendingRequests, 1);
    EXPECT_EQ(voices[2]->getStreamState().pendingRequests, 1);

    notStreaming.engine.settings.activeStreaming = 1;
    suspended.engine.setSuspended(false);
    ASSERT_TRUE(signalEngineThread());
    waitForEngineThreadIdle();
    EXPECT_EQ(voices[1]->getStreamState().pendingRequests, 0);
    EXPECT_EQ(voices[2]->getStreamState().pendingRequests, 0);
}

namespace
{
// What an offline render of streaming voices plays: the notes of `notes` from the first block.
struct OfflinePlay
{
    std::vector<std::uint8_t> notes;
    int frames;
    int blockFrames;
};

std::unique_ptr<Rig> renderedOffline(const std::string& path, const PointSetup& points, bool streaming,
                                     bool sixteenBit, std::int32_t halfFrames, const OfflinePlay& play)
{
    auto rig = std::make_unique<Rig>(path, points, streaming, sixteenBit, MInterpolation::high, kPolyphony,
                                     nullptr, halfFrames);
    for (const std::uint8_t note : play.notes)
        rig->play(note);
    rig->renderOffline(play.frames, play.blockFrames);
    return rig;
}

// One streaming voice whose reads wait at the gate, armed, with a note begun on it: the note's
// first refill is held until the gate opens.
std::unique_ptr<Rig> heldStream(const std::string& path, const PointSetup& points,
                                const std::shared_ptr<Gate>& gate)
{
    auto rig = std::make_unique<Rig>(path, points, true, true, MInterpolation::high, 1,
                                     std::make_unique<GatedSound>(std::make_unique<MWaveFile>(), gate));
    gate->arm();
    rig->play(kRoot);
    return rig;
}
} // namespace

TEST_F(StreamingTest, OfflineRendersWaitForEveryRefillSoTheyMatchMemoryRunAfterRun)
{
    // Blocks of 1024 frames cross up to six halves of the smallest buffer: in real time most of
    // those halves would play before their refill came. Offline, each is waited for, so two runs
    // are the same sample for sample and both follow the memory voices to within rounding, about
    // -50 dB of the chord (each kind of voice rounds its read positions in its own way, a memory
    // voice more coarsely the further it reads into a long sample), while a half played before
    // its refill came would differ by the whole signal.
    constexpr float kTolerance = 3e-3f;
    constexpr int kRenderBlock = 1024;
    struct Case
    {
        std::int32_t halfFrames;
        bool sixteenBit;
        int channels;
        bool looped;
    };
    std::vector<Case> cases;
    for (const std::int32_t halfFrames : {kHalfFrames, 4096})
        for (const bool sixteenBit : {true, false})
            for (const int channels : {1, 2})
                for (const bool looped : {true, false})
                    cases.push_back({halfFrames, sixteenBit, channels, looped});
    // The largest buffer an instrument file may ask for.
    cases.push_back({kMaxStreamBufferFrames, true, 2, true});
    cases.push_back({kMaxStreamBufferFrames, false, 1, false});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message()
                     << "N " << c.halfFrames << (c.sixteenBit ? ", 16-bit" : ", float") << ", " << c.channels
                     << " channels" << (c.looped ? ", looped" : ", one-shot"));
        const auto n = static_cast<std::uint64_t>(c.halfFrames);
        const std::string path = writeSample({c.channels, 12 * n, 44100, true});
        // A loop of whole sine periods, so that it joins without a step.
        const std::uint64_t loopFrames = (8 * n / 100) * 100;
        const PointSetup points =
            c.looped ? PointSetup{kLoop, 0, 2 * n + 13, 2 * n + 13 + loopFrames} : PointSetup{};
        // The largest buffer plays its halves no further than 2^20 frames into the sample.
        const int halves = c.halfFrames < kMaxStreamBufferFrames ? 14 : 5;
        const OfflinePlay play{{kRoot, kRoot + 7, kRoot - 5}, halves * c.halfFrames, kRenderBlock};
        const auto first = renderedOffline(path, points, true, c.sixteenBit, c.halfFrames, play);
        const auto second = renderedOffline(path, points, true, c.sixteenBit, c.halfFrames, play);
        const auto memory = renderedOffline(path, points, false, c.sixteenBit, c.halfFrames, play);
        ASSERT_EQ(first->left, second->left);
        ASSERT_EQ(first->right, second->right);
        ASSERT_EQ(first->left.size(), memory->left.size());
        float largestLate = 0.0f; // past the preload and the first two halves
        float largestError = 0.0f;
        for (std::size_t f = 0; f < memory->left.size(); ++f)
        {
            largestError = std::max({largestError, std::fabs(first->left[f] - memory->left[f]),
                                     std::fabs(first->right[f] - memory->right[f])});
            if (f >= 3 * n)
                largestLate = std::max(largestLate, std::fabs(memory->left[f]));
        }
        EXPECT_LT(largestError, kTolerance);
        EXPECT_GT(largestLate, 0.4f);
    }
}

TEST_F(StreamingTest, EnginesRenderedOfflineOnSeveralThreadsAtOnceEachWaitForTheirOwnRefills)
{
    // Several instances of the process, each rendered offline by a thread of its own, share the
    // one engine thread: none waits for another, and each plays what memory plays.
    constexpr int kEngines = 4;
    constexpr float kTolerance = 3e-3f;
    const std::string path = writeSample({2, 12 * kHalfFrames, 44100, true});
    const PointSetup loop{kLoop, 0, 2 * kHalfFrames + 13, 2 * kHalfFrames + 13 + 1800};
    const OfflinePlay play{{kRoot, kRoot + 12, kRoot - 7}, 40 * kHalfFrames, 1024};
    const auto memory = renderedOffline(path, loop, false, true, kHalfFrames, play);
    std::unique_ptr<Rig> streamed[kEngines];
    std::vector<std::thread> hosts;
    for (auto& rig : streamed)
        hosts.emplace_back([&] { rig = renderedOffline(path, loop, true, true, kHalfFrames, play); });
    for (auto& host : hosts)
        host.join();
    for (int e = 0; e < kEngines; ++e)
    {
        SCOPED_TRACE(e);
        ASSERT_EQ(streamed[e]->left.size(), memory->left.size());
        for (std::size_t f = 0; f < memory->left.size(); ++f)
        {
            ASSERT_NEAR(streamed[e]->left[f], memory->left[f], kTolerance) << "frame " << f;
            ASSERT_NEAR(streamed[e]->right[f], memory->right[f], kTolerance) << "frame " << f;
        }
    }
}

TEST_F(StreamingTest, AnOfflineBlockWaitsForARefillHeldBackAndARealTimeBlockDoesNot)
{
    // The engine thread is held inside the first refill of a note (its reader waits at a gate).
    // Offline, the render stops at the end of the preload until the gate opens, then plays what
    // memory plays; in real time it goes on at once and plays the zeroed halves.
    constexpr int kFrames = 6 * kHalfFrames;
    constexpr auto kHeld = std::chrono::milliseconds(100);
    const std::string path = writeSample({2, 3000});
    const PointSetup loop{kLoop, 0, 700, 1900};
    Rig memory(path, loop, false, true);
    memory.play(kRoot);
    memory.renderOffline(kFrames, kBlockFrames);

    for (const bool offline : {true, false})
    {
        SCOPED_TRACE(offline ? "offline" : "real time");
        auto gate = std::make_shared<Gate>();
        const auto held = heldStream(path, loop, gate);
        Rig& stream = *held;
        std::atomic<bool> finished{false};
        std::thread audio(
            [&]
            {
                stream.engine.setRenderingOffline(offline);
                for (int done = 0; done < kFrames; done += kBlockFrames)
                    stream.renderBlock();
                finished.store(true);
            });
        ASSERT_TRUE(gate->waitUntilEntered());
        if (offline)
        {
            std::this_thread::sleep_for(kHeld);
            EXPECT_FALSE(finished.load()) << "the render went on without the refill";
        }
        else
        {
            while (!finished.load())
                std::this_thread::yield();
        }
        EXPECT_TRUE(gate->open()) << "the refill was held until the gate opened";
        audio.join();
        waitForEngineThreadIdle();

        ASSERT_EQ(stream.left.size(), memory.left.size());
        int differing = 0;
        for (std::size_t f = 0; f < memory.left.size(); ++f)
            differing += stream.left[f] != memory.left[f] || stream.right[f] != memory.right[f] ? 1 : 0;
        if (offline)
            EXPECT_EQ(differing, 0);
        else
            EXPECT_GT(differing, kHalfFrames) << "the halves played zeros";
    }
}

TEST_F(StreamingTest, AnOfflineBlockWaitingForARefillGivesWayToASuspensionAndToItsBound)
{
    // A refill that does not come: the engine thread is held inside it (its reader waits at a
    // gate, as at a disk that stalls). A load suspends the engine, waiting for the block in
    // progress, and the engine thread then serves none of its voices: the waiting block gives
    // up at once, and the blocks after it are silent. Without a suspension the render waits
    // for the block's bound once, not once for every half or block after it. Either way the
    // render ends while the refill is still held.
    const std::string path = writeSample({1, 3000});
    const PointSetup loop{kLoop, 0, 700, 1900};
    const auto bound = std::chrono::milliseconds(MInstrument::kOfflineRefillWaitMs);
    for (const bool suspend : {true, false})
    {
        SCOPED_TRACE(suspend ? "suspension" : "bound");
        auto gate = std::make_shared<Gate>();
        const auto held = heldStream(path, loop, gate);
        Rig& stream = *held;
        const auto began = std::chrono::steady_clock::now();
        std::thread audio([&] { stream.renderOffline(20 * kHalfFrames, kBlockFrames); });
        ASSERT_TRUE(gate->waitUntilEntered());
        // The suspension passes the engine thread's pass in progress last: it returns only once
        // the gate opens.
        std::thread load;
        if (suspend)
            load = std::thread([&] { stream.engine.setSuspended(true); });
        audio.join();
        const auto spent = std::chrono::steady_clock::now() - began;
        EXPECT_TRUE(gate->open()) << "the render ended only once the refill came";
        if (suspend)
        {
            load.join();
            EXPECT_LT(spent, bound);
            stream.engine.setSuspended(false);
        }
        else
        {
            EXPECT_GE(spent, bound);
        }
        waitForEngineThreadIdle();
    }
}
