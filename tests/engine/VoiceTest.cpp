/*
 * Tests the voice that plays a zone's sound from memory: interpolation at fractional read
 * positions, envelope and gain stepping, the increment from notes, tuning, bend, LFO and glide,
 * loop and end handling, guards against bad settings and out-of-range points, stealing with a
 * pending start, and the match between run rendering and one frame per call. The VoiceTest fixture
 * writes a WAV into a temporary folder for each zone and keeps every zone alive for the whole
 * test. Zones are built on an instrument with streaming turned off. ProbeVoice reads and moves the
 * voice's protected state, and PeriodicSound supplies samples of any length without a file. The
 * VoicePositions tests call the voiceframes helpers directly and compare them with positions
 * summed one frame at a time.
 */
#include "engine/MGroup.h"
#include "engine/MInstrument.h"
#include "engine/MRecordEnums.h"
#include "engine/MSampleInterpolation.h"
#include "engine/MSoundFile.h"
#include "engine/MTables.h"
#include "engine/MVoice.h"
#include "engine/MVoiceRender.h"
#include "engine/MZone.h"
#include "support/Noise.h"
#include "support/TempFolder.h"
#include "support/WavWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace testsupport;

namespace
{
// 16384 out of 32768 is half of 16-bit full scale, and every frame of constantWav carries it. At
// velocity 127 with pan 0 the gains are 1, so a rendered frame at full level equals this value.
constexpr float kHalf = 0.5f; // the constant fixture's sample value
// zoneFor sets every zone's root key to this, so a voice started on kRoot with a sound at the
// output rate has an increment of 1 and reads one stored frame per rendered frame.
constexpr std::uint8_t kRoot = 60;

// A memory voice whose inner state the tests read.
class ProbeVoice : public MVoice
{
public:
    // Each accessor returns a protected member of MVoice as it stands. placeAt writes only the
    // read position, so a test can move the read point after start() and leave the increment,
    // envelope and gains as start() set them.
    double readPosition() const { return position; }
    double step() const { return increment; }
    double base() const { return baseIncrement; }
    float level() const { return envelopeLevel; }
    float glide() const { return glideRatio; }
    bool hasPending() const { return pending; }
    void placeAt(double newPosition) { position = newPosition; }
};

// Keeps the ramp spec's frame count, channel count and rate and replaces only its generator. Every
// frame of every channel then holds 16384.
WavSpec constantWav(std::uint64_t frames)
{
    WavSpec spec = rampWav(frames);
    spec.generator = [](std::uint64_t, int) { return 16384; }; // 0.5
    return spec;
}

// Frame f of the ramp fixture, with the fetch rules of a memory voice: 0 before the first
// frame, the last frame after the end.
float rampAt(std::int64_t frame, int channel, std::int64_t frames)
{
    // Example with frames = 16: frame -1 gives 0, frame 7 gives rampLevel(7), and frame 17 is
    // clamped to frame 15.
    if (frame < 0)
        return 0.0f;
    return rampLevel(static_cast<std::uint64_t>(std::min(frame, frames - 1)), channel);
}

// A source that makes its frames as they are read, as many as it is told to have: one period of
// noise repeated, so that frame f holds what frame f mod kPeriod holds. A long sample held in
// memory costs no file.
class PeriodicSound : public MSoundFile
{
public:
    // Every far position used with this source is a whole multiple of kPeriod past a near one, so
    // both read the same values.
    static constexpr std::uint64_t kPeriod = 1024;
    static constexpr int kRate = 44100;

    // The period holds kPeriod frames interleaved by channel, so it has kPeriod times the channel
    // count values. The seed is fixed, so every run of the tests gets the same noise.
    PeriodicSound(std::uint64_t frameCount, int channelCount)
        : frames(frameCount), channels(channelCount),
          period(seededNoise(kPeriod * static_cast<std::uint64_t>(channelCount), 39, 0.6f))
    {
        // After rounding, each value times 32768 is a whole number. The cast in readFrames16 is
        // then exact, and 16-bit and float buffers hold the same signal, which lets one expected
        // value serve both.
        for (float& value : period) // values a 16-bit sample holds exactly
            value = static_cast<float>(std::lround(value * 32768.0f)) / 32768.0f;
    }

    // The value a voice reads at frame f of a channel.
    float at(std::uint64_t frame, int channel) const
    {
        // Interleaved index into the period. With 2 channels, frame 1025 of channel 1 reads index
        // (1025 mod 1024) * 2 + 1 = 3.
        return period[(frame % kPeriod) * static_cast<std::uint64_t>(channels) +
                      static_cast<std::uint64_t>(channel)];
    }

    // There is no file behind this source, so opening, reopening and closing report success and do
    // nothing. No stream reader is offered.
    bool open(const std::string&, std::FILE*, std::uint64_t) override { return true; }
    bool reopen() override { return true; }
    void close() override {}
    std::unique_ptr<MSoundFile> openStreamReader() const override { return nullptr; }
    // Each value is scaled by 32768 and cast to int16. The rounding in the constructor makes this
    // exact for every value in the period.
    std::uint64_t readFrames16(std::int16_t* destination, std::uint64_t count) override
    {
        return read(destination, count, [](float v) { return static_cast<std::int16_t>(v * 32768.0f); });
    }
    std::uint64_t readFramesFloat(float* destination, std::uint64_t count) override
    {
        return read(destination, count, [](float v) { return v; });
    }
    // Sets the frame the next read starts from. Reads then go on from there.
    void seekFrame(std::uint64_t frame) override { next = frame; }
    bool isOpen() const noexcept override { return true; }
    std::int32_t getSampleRate() const noexcept override { return kRate; }
    std::int32_t getNumChannels() const noexcept override { return channels; }
    std::uint64_t getNumFrames() const noexcept override { return frames; }
    std::uint64_t getDataSize() const noexcept override
    {
        // Two bytes per sample, which matches getBytesPerSample, times frames times channels.
        return frames * static_cast<std::uint64_t>(channels) * 2;
    }
    std::int32_t getBytesPerSample() const noexcept override { return 2; }
    std::string getPath() const override { return "periodic"; }
    bool hasSamplerInfo() const noexcept override { return false; }
    bool hasLoop() const noexcept override { return false; }
    std::int64_t getLoopStart() const noexcept override { return 0; }
    std::int64_t getLoopEnd() const noexcept override { return 0; }
    std::int8_t getRootNote() const noexcept override { return 0; }

private:
    // Shared by both read overrides. It writes whole interleaved frames from the seek point,
    // converted by the given function.
    template <typename Sample, typename Convert>
    std::uint64_t read(Sample* destination, std::uint64_t count, Convert convert)
    {
        // Returns 0 once the read point is at or past the end. Otherwise it delivers no more than
        // remains. Example: with frames 10, next 8 and count 5, it delivers 2.
        const std::uint64_t delivered = next < frames ? std::min(count, frames - next) : 0;
        for (std::uint64_t f = 0; f < delivered; ++f)
            for (int c = 0; c < channels; ++c)
                *destination++ = convert(at(next + f, c));
        // Moves the read point past what was delivered, so consecutive reads continue where the
        // last one stopped.
        next += delivered;
        return delivered;
    }

    std::uint64_t frames;
    int channels;
    std::vector<float> period;
    std::uint64_t next = 0;
};

// Each test gets a fresh instrument and temporary folder. Zones made through zoneFor live until
// the fixture is destroyed.
class VoiceTest : public ::testing::Test
{
protected:
    // Streaming is turned off, so zones hold their sound in memory and play from there.
    VoiceTest() { engine.settings.activeStreaming = 0; }

    // A zone without a group on a new WAV file, root key 60, then the test's own edits.
    MZone& zoneFor(const WavSpec& spec, const std::function<void(MZoneSettings&)>& edit = {})
    {
        // The name comes from the number of zones made so far, so every call writes a new file and
        // never overwrites the sound of a zone that is still in use.
        const std::string path = folder.file("zone" + std::to_string(zones.size()) + ".wav");
        EXPECT_TRUE(writeWav(path, spec));
        // Zones are held through unique_ptr, so the vector can grow without moving any zone. The
        // references returned to tests stay valid until the fixture ends.
        zones.push_back(std::make_unique<MZone>(&engine, path, nullptr, 0));
        MZone& zone = *zones.back();
        EXPECT_TRUE(zone.isLoaded());
        // The root key is set before the edit runs, so an edit can still override it, as the glide
        // test does with 72.
        zone.settings.rootKey = kRoot;
        if (edit)
            edit(zone.settings);
        // Settings are applied only after the test's edits, so the zone's derived state reflects
        // them.
        zone.update();
        return zone;
    }

    // Frames rendered until the voice is silent, at most `limit`.
    static int framesUntilSilent(MVoice& voice, int limit)
    {
        // The count includes the call that returned false. A voice that goes silent on its first
        // call gives 1, and one still sounding after limit calls gives -1.
        float left = 0.0f;
        float right = 0.0f;
        for (int n = 1; n <= limit; ++n)
            if (!voice.renderFrame(left, right))
                return n;
        return -1;
    }

    // Advances the engine's bend and LFO by one sample, as the render loop does before voices.
    void engineSample() { engine.renderBlock(nullptr, 0, 1); }

    // The folder holds the WAV files written by zoneFor.
    TempFolder folder;
    // The instrument whose settings, sample rate, bend and LFO every voice in these tests reads.
    // Changes made in one case carry over to the next.
    MInstrument engine;
    // Owns every zone made by zoneFor, in the order they were made.
    std::vector<std::unique_ptr<MZone>> zones;
};
} // namespace

// For each quality, mono or stereo, and position, the voice's interpolate must give what
// interpolateSample gives from the four ramp frames around the position, with the same edge rules
// as rampAt.
TEST_F(VoiceTest, InterpolatesTheRampAtFractionalPositions)
{
    constexpr std::int64_t kFrames = 16;
    struct Case
    {
        MInterpolation quality;
        double position;
        int channels;
    };
    // At 0.5 and 0.75 the frame before the first is read, and rampAt gives 0 for it. At 14.5 the
    // frame after the last, 16, and at 15.5 frames 16 and 17, are read as frame 15.
    const Case cases[] = {
        {MInterpolation::low, 3.25, 1}, {MInterpolation::mid, 3.25, 2},  {MInterpolation::high, 3.25, 2},
        {MInterpolation::mid, 0.5, 1},  {MInterpolation::high, 0.75, 2}, // no frame before the first
        {MInterpolation::mid, 14.5, 2}, {MInterpolation::high, 15.5, 1}, // the last frame repeats
        {MInterpolation::low, 15.5, 2},
    };
    for (const auto& c : cases)
    {
        engine.settings.interpolation = toInt(c.quality);
        MZone& zone = zoneFor(rampWav(kFrames, c.channels));
        ProbeVoice voice;
        ASSERT_TRUE(voice.start(&zone, kRoot, 127, 0));
        // The outputs start at 9, a value the ramp does not hold there, so both must be
        // overwritten by interpolate to match.
        float left = 9.0f;
        float right = 9.0f;
        voice.interpolate(c.position, left, right);

        // Example: position 3.25 gives i = 3 and t = 0.25, and the expected value comes from
        // frames 2, 3, 4 and 5.
        const auto i = static_cast<std::int64_t>(c.position);
        const auto t = static_cast<float>(c.position - static_cast<double>(i));
        for (int channel = 0; channel < 2; ++channel)
        {
            // A mono sound feeds both outputs from its only channel.
            const int source = c.channels == 1 ? 0 : channel;
            const float expected = interpolateSample(
                t, rampAt(i - 1, source, kFrames), rampAt(i, source, kFrames), rampAt(i + 1, source, kFrames),
                rampAt(i + 2, source, kFrames), toInt(c.quality));
            EXPECT_FLOAT_EQ(channel == 0 ? left : right, expected)
                << "quality " << toInt(c.quality) << " at " << c.position << " channel " << channel;
        }
    }
}

// At a whole position, every quality, including the value 7, must give the stored frame bit for
// bit, so EXPECT_EQ is used rather than a tolerance.
TEST_F(VoiceTest, WholePositionsReadTheStoredFrameWhateverTheQuality)
{
    // Qualities 0, 1 and 2 are checked only at the whole position. The second interpolate call is
    // checked only for 7.
    for (const std::int32_t quality : {0, 1, 2, 7})
    {
        engine.settings.interpolation = quality;
        MZone& zone = zoneFor(rampWav(8, 2));
        ProbeVoice voice;
        ASSERT_TRUE(voice.start(&zone, kRoot, 127, 0));
        float left = 9.0f;
        float right = 9.0f;
        voice.interpolate(5.0, left, right);
        EXPECT_EQ(left, rampAt(5, 0, 8)) << quality;
        EXPECT_EQ(right, rampAt(5, 1, 8)) << quality;
        voice.interpolate(5.5, left, right);
        // For quality 7 the test expects silence on both channels at the fractional position 5.5,
        // even though the whole position 5.0 still gave the stored frame.
        if (quality == 7)
        {
            EXPECT_EQ(left, 0.0f);
            EXPECT_EQ(right, 0.0f);
        }
    }
}

// Each far offset is a multiple of 1024, so near and far read identical frames. Any difference
// between them comes from the precision of the position, not from the signal.
TEST_F(VoiceTest, LongSamplesPlayAsCleanlyFarIntoThemAsNearTheirStart)
{
    // A voice placed far into a long sample, and one near its start at the same fraction and the
    // same frames (whole periods before), read at a fifth above the root: from one run of frames
    // whose gains hold, then frame by frame while a pan change moves them. The near voice plays
    // what interpolation in double precision gives; the far one plays what the near one plays.
    constexpr double kNear = 1000.3;
    constexpr double kFarthest = 67108864.0; // 2^26
    constexpr int kHeldFrames = 300;
    constexpr int kMovingFrames = 60; // a gain of 1 steps to 0.5 in 50 frames
    constexpr float kKernelRounding = 1e-6f;
    // Enough frames for the farthest start plus the 360 rendered frames at about 1.5 frames each
    // and the interpolation neighbours: kNear plus about 540 frames stays below 2048.
    const auto frames = static_cast<std::uint64_t>(kFarthest) + 2 * PeriodicSound::kPeriod;
    engine.settings.activeStreaming = 0;
    for (const int channels : {1, 2})
        for (const bool sixteenBit : {true, false})
        {
            // Each combination runs once with 16-bit buffers and once with float buffers. The
            // rounding in PeriodicSound makes the expected values the same for both.
            engine.settings.active16BitBuffers = sixteenBit ? 1 : 0;
            auto owned = std::make_unique<PeriodicSound>(frames, channels);
            const PeriodicSound& sound = *owned;
            // The zone is made without a path and given the PeriodicSound through openSound. sound
            // still refers to the object handed over and gives the expected values.
            MZone zone(&engine, "", nullptr, 0);
            ASSERT_TRUE(zone.openSound(std::move(owned), "periodic", nullptr, 0));
            zone.settings.rootKey = kRoot;
            zone.update();
            for (const auto quality : {MInterpolation::low, MInterpolation::mid, MInterpolation::high})
                for (const double far : {65536.0, 1048576.0, 16777216.0, kFarthest})
                {
                    SCOPED_TRACE(::testing::Message()
                                 << channels << " channels, " << (sixteenBit ? "16-bit" : "float")
                                 << ", quality " << toInt(quality) << ", near " << far);
                    engine.settings.interpolation = toInt(quality);
                    ProbeVoice nearVoice;
                    ProbeVoice farVoice;
                    // Seven semitones above the root makes the increment non-integral, so every
                    // frame has a fraction to interpolate.
                    ASSERT_TRUE(nearVoice.start(&zone, kRoot + 7, 127, 0));
                    ASSERT_TRUE(farVoice.start(&zone, kRoot + 7, 127, 0));
                    // Both voices are moved after start, so they share the same increment and
                    // envelope and differ only in position.
                    nearVoice.placeAt(kNear);
                    farVoice.placeAt(kNear + far);

                    // out[0] and out[1] are the near voice's left and right. out[2] and out[3] are
                    // the far voice's.
                    std::vector<float> out[4];
                    for (auto& channel : out)
                        channel.assign(kHeldFrames + kMovingFrames, 0.0f);
                    const std::vector<float> bend(kHeldFrames, 1.0f);
                    const std::vector<float> lfo(kHeldFrames, 0.0f);
                    // All flags are false, so the bend never moves in the held run. The
                    // value-initialising () zero-fills the array.
                    const std::unique_ptr<bool[]> still(new bool[kHeldFrames]());
                    const MVoiceRun held{kHeldFrames, bend.data(), still.get(), lfo.data(), true};
                    // renderRun is given the whole 300-frame run from index 0, and each voice must
                    // render all of it in one call.
                    EXPECT_EQ(nearVoice.renderRun(held, 0, out[0].data(), out[1].data()), kHeldFrames);
                    EXPECT_EQ(farVoice.renderRun(held, 0, out[2].data(), out[3].data()), kHeldFrames);
                    // The pan change starts the gain steps, so the next 60 frames are rendered one
                    // at a time with moving gains. That is a second path the far voice must match.
                    zone.settings.pan = 0.5f;
                    zone.update();
                    for (int k = kHeldFrames; k < kHeldFrames + kMovingFrames; ++k)
                    {
                        const auto at = static_cast<std::size_t>(k);
                        ASSERT_TRUE(nearVoice.renderFrame(out[0][at], out[1][at]));
                        ASSERT_TRUE(farVoice.renderFrame(out[2][at], out[3][at]));
                    }
                    // The pan is reset because the zone is shared by later qualities and offsets,
                    // whose voices must start with gains of 1 again.
                    zone.settings.pan = 0.0f;
                    zone.update();

                    // Reference values are computed only for the held frames. During the moving
                    // frames the only check is that far equals near.
                    double position = kNear;
                    for (int k = 0; k < kHeldFrames + kMovingFrames; ++k)
                    {
                        const auto at = static_cast<std::size_t>(k);
                        if (k < kHeldFrames)
                        {
                            // Velocity 127 and no attack: the voice's gains are 1.
                            const auto i = static_cast<std::uint64_t>(position);
                            const double t = position - static_cast<double>(i);
                            for (int c = 0; c < 2; ++c)
                            {
                                // With one channel, both outputs are expected from source channel
                                // 0.
                                const int source = std::min(c, channels - 1);
                                const auto y = [&](std::uint64_t f)
                                { return static_cast<double>(sound.at(f, source)); };
                                const double expected =
                                    quality == MInterpolation::low ? interpolation::linear(t, y(i), y(i + 1))
                                    : quality == MInterpolation::mid
                                        ? interpolation::catmullRom(t, y(i - 1), y(i), y(i + 1), y(i + 2))
                                        : interpolation::optimalFourPoint(t, y(i - 1), y(i), y(i + 1),
                                                                          y(i + 2));
                                ASSERT_NEAR(out[c][at], expected, kKernelRounding)
                                    << "frame " << k << " channel " << c;
                            }
                            // The reference position advances by the same increment the voice
                            // uses, with the same double sum, so the two track each other frame
                            // for frame.
                            position += nearVoice.step();
                        }
                        // Covers every frame, held and moving, so the far voice must match the
                        // near one even while the gains move.
                        for (int c = 0; c < 2; ++c)
                            ASSERT_NEAR(out[2 + c][at], out[c][at], kKernelRounding)
                                << "frame " << k << " channel " << c;
                    }
                }
        }
}

// Low quality at whole positions, with root-pitch playback at increment 1, reads the stored frames
// exactly, starting at frame 10.
TEST_F(VoiceTest, TheFirstFramesPlayTheZoneFromItsStartPoint)
{
    engine.settings.interpolation = toInt(MInterpolation::low);
    // Start point 10 of a 64-frame stereo ramp. The first four rendered frames must be frames 10
    // to 13.
    MZone& zone = zoneFor(rampWav(64, 2), [](MZoneSettings& s) { s.start = 10; });
    ProbeVoice voice;
    ASSERT_TRUE(voice.start(&zone, kRoot, 127, 0));
    for (int n = 0; n < 4; ++n)
    {
        float left = 0.0f;
        float right = 0.0f;
        ASSERT_TRUE(voice.renderFrame(left, right));
        EXPECT_FLOAT_EQ(left, rampAt(10 + n, 0, 64)); // attack 0: full level from the first frame
        EXPECT_FLOAT_EQ(right, rampAt(10 + n, 1, 64));
    }
}

// Each case measures frames until the envelope level first reaches 1, then frames from the release
// until renderFrame reports silence, and checks both against the zone's times.
TEST_F(VoiceTest, EnvelopeFollowsTheZoneTimes)
{
    // Milliseconds are converted to frames at this rate: 10 ms gives 441 frames.
    constexpr float kSampleRate = 44100.0f;
    struct Case
    {
        const char* name;
        float attack, release;
        MPlayMode playMode;
        bool fast;
        float attackMilliseconds;  // time until full level; frames are checked to 1 %
        float releaseMilliseconds; // time from the release until silence
        int exactAttackFrames;     // when not 0, the exact count
        int exactReleaseFrames;
    };
    // A zero in the exact fields selects the 1 % tolerance path. A release of 0 in normal mode is
    // expected to behave like 1 ms, about 44 frames. A fast release from full level takes exactly
    // 44 frames, and a 0 ms one-shot release ends on the first call.
    const Case cases[] = {
        {"attack 0, release 0 on one-shot", 0.0f, 0.0f, MPlayMode::oneShot, false, 0.0f, 0.0f, 1, 1},
        {"one-shot release 0 fast-released", 0.0f, 0.0f, MPlayMode::oneShot, true, 0.0f, 0.0f, 1, 1},
        {"release 0 becomes 1 ms", 0.0f, 0.0f, MPlayMode::normal, false, 0.0f, 1.0f, 1, 0},
        {"10 ms attack, 100 ms release", 10.0f, 100.0f, MPlayMode::normal, false, 10.0f, 100.0f, 0, 0},
        {"100 ms attack, 250 ms release", 100.0f, 250.0f, MPlayMode::loop, false, 100.0f, 250.0f, 0, 0},
        {"fast release", 0.0f, 500.0f, MPlayMode::normal, true, 0.0f, 0.0f, 1, 44},
    };
    for (const auto& c : cases)
    {
        MZone& zone = zoneFor(constantWav(50000),
                              [&c](MZoneSettings& s)
                              {
                                  s.attack = c.attack;
                                  s.release = c.release;
                                  s.playMode = toInt(c.playMode);
                              });
        ProbeVoice voice;
        ASSERT_TRUE(voice.start(&zone, kRoot, 127, 0));
        float left = 0.0f;
        float right = 0.0f;
        int attackFrames = 0;
        // Counting stops at the first frame whose level is 1 or at 50000 frames, the length of the
        // sound. With attack 0, one frame reaches full level.
        while (voice.level() < 1.0f && attackFrames < 50000)
        {
            voice.renderFrame(left, right);
            ++attackFrames;
        }
        // Example: a 10 ms attack must take 441 frames, give or take 4.41.
        if (c.exactAttackFrames != 0)
            EXPECT_EQ(attackFrames, c.exactAttackFrames) << c.name;
        else
            EXPECT_NEAR(attackFrames, c.attackMilliseconds * kSampleRate / 1000.0f,
                        c.attackMilliseconds * kSampleRate / 1000.0f * 0.01f)
                << c.name;
        // left holds the frame that reached full level, so it must equal the sample value at gain
        // 1.
        EXPECT_FLOAT_EQ(left, kHalf) << c.name; // the sound at full level

        // fastRelease is used for the cases marked fast and noteOff for the rest. The fast
        // one-shot case shows that a one-shot with release 0 still ends at once.
        if (c.fast)
            voice.fastRelease();
        else
            voice.noteOff();
        // The release tolerance gets one extra frame because framesUntilSilent also counts the
        // silent call.
        const int releaseFrames = framesUntilSilent(voice, 50000);
        if (c.exactReleaseFrames != 0)
            EXPECT_EQ(releaseFrames, c.exactReleaseFrames) << c.name;
        else
            EXPECT_NEAR(releaseFrames, c.releaseMilliseconds * kSampleRate / 1000.0f,
                        c.releaseMilliseconds * kSampleRate / 1000.0f * 0.01f + 1.0f)
                << c.name;
        EXPECT_FALSE(voice.isActive()) << c.name;
    }
}

// With decay time D and sustain S, the level is expected to approach S exponentially with time
// constant D after an instant attack.
TEST_F(VoiceTest, DecayApproachesTheSustainLevel)
{
    struct Case
    {
        float decay, sustain;
        int frames;
        float level;
    };
    // -6 dB as a linear gain, about 0.501.
    const float sustain6 = std::pow(10.0f, -6.0f / 20.0f);
    // Each frame count is 1 plus the decay frames, because the first frame is the attack at 0 ms.
    // 441 frames is one time constant of 10 ms, and a 1 ms decay over 441 frames has settled to
    // within the tolerance.
    const Case cases[] = {
        {10.0f, -6.0f, 1 + 441, sustain6 + (1.0f - sustain6) * std::exp(-1.0f)}, // one time constant
        {10.0f, -6.0f, 1 + 44100, sustain6},
        {0.0f, -6.0f, 1 + 441, sustain6}, // a sustain below 0 dB gets a 1 ms decay
        {0.0f, 0.0f, 1 + 44100, 1.0f},    // no decay: the level holds
    };
    for (const auto& c : cases)
    {
        MZone& zone = zoneFor(constantWav(50000),
                              [&c](MZoneSettings& s)
                              {
                                  s.decay = c.decay;
                                  s.sustain = c.sustain;
                              });
        ProbeVoice voice;
        ASSERT_TRUE(voice.start(&zone, kRoot, 127, 0));
        float left = 0.0f;
        float right = 0.0f;
        // Every frame must still sound. The sound has 50000 frames, more than the longest count.
        for (int n = 0; n < c.frames; ++n)
            ASSERT_TRUE(voice.renderFrame(left, right));
        EXPECT_NEAR(voice.level(), c.level, 0.005f) << c.decay << " ms to " << c.sustain << " dB";
    }
}

// Expected gains come from the same tables the voice uses: the curve value scaled into a 48 dB
// range below 0 dB, then converted to a gain.
TEST_F(VoiceTest, VelocityAndZoneSetTheChannelGainsThroughTheTables)
{
    struct Case
    {
        const char* name;
        MVelocityCurve curve;
        int floor, top;
        std::uint8_t velocity;
        bool ignoreVelocity;
        float pan, volume;
        float left, right;
    };
    // Example: the normal curve at velocity 64 is mapped from 0..1 to -48..0 dB before
    // decibelsToGain.
    const float normal64 = decibelsToGain(velocityCurve(toInt(MVelocityCurve::normal), 64) * 48.0f - 48.0f);
    const float weak100 = decibelsToGain(velocityCurve(toInt(MVelocityCurve::weak), 100) * 48.0f - 48.0f);
    const float minus10 = decibelsToGain(-10.0f);
    const float minus6 = std::pow(10.0f, -6.0f / 20.0f);
    // The floor and top are in dB. Top 10 at full velocity on the strong curve is expected to give
    // -10 dB. Pan 0.25 scales only the left gain, to 0.75, and volume -6 dB scales both sides.
    const Case cases[] = {
        {"full velocity", MVelocityCurve::normal, -48, 0, 127, false, 0.0f, 0.0f, 1.0f, 1.0f},
        {"normal curve", MVelocityCurve::normal, -48, 0, 64, false, 0.0f, 0.0f, normal64, normal64},
        {"weak curve", MVelocityCurve::weak, -48, 0, 100, false, 0.0f, 0.0f, weak100, weak100},
        {"top 10: |10 - 48| dB above the floor", MVelocityCurve::strong, -48, 10, 127, false, 0.0f, 0.0f,
         minus10, minus10},
        {"velocity ignored", MVelocityCurve::normal, -48, 0, 1, true, 0.0f, 0.0f, 1.0f, 1.0f},
        {"pan and volume", MVelocityCurve::normal, -48, 0, 127, false, 0.25f, -6.0f, 0.75f * minus6, minus6},
    };
    for (const auto& c : cases)
    {
        engine.settings.velocityCurve = toInt(c.curve);
        engine.settings.velocityFloor = c.floor;
        engine.settings.velocityTop = c.top;
        MZone& zone = zoneFor(constantWav(100),
                              [&c](MZoneSettings& s)
                              {
                                  s.ignoreVelocity = c.ignoreVelocity ? 1 : 0;
                                  s.pan = c.pan;
                                  s.volume = c.volume;
                              });
        ProbeVoice voice;
        ASSERT_TRUE(voice.start(&zone, kRoot, c.velocity, 0));
        float left = 0.0f;
        float right = 0.0f;
        ASSERT_TRUE(voice.renderFrame(left, right));
        EXPECT_FLOAT_EQ(left, kHalf * c.left) << c.name;
        EXPECT_FLOAT_EQ(right, kHalf * c.right) << c.name;
    }
}

// A change to the zone's gains does not apply at once. Each rendered frame moves the gain by at
// most 0.01 toward the new value.
TEST_F(VoiceTest, ChannelGainsFollowAZoneChangeInSteps)
{
    MZone& zone = zoneFor(constantWav(1000));
    ProbeVoice voice;
    ASSERT_TRUE(voice.start(&zone, kRoot, 127, 0));
    // Pan 0.5 moves only the left gain. The right is checked on every frame to stay at 1.
    zone.settings.pan = 0.5f; // left gain 1 -> 0.5
    zone.update();
    std::vector<float> lefts;
    for (int n = 0; n < 52; ++n)
    {
        float left = 0.0f;
        float right = 0.0f;
        ASSERT_TRUE(voice.renderFrame(left, right));
        lefts.push_back(left / kHalf);
        EXPECT_FLOAT_EQ(right, kHalf);
    }
    // Trace: frame 0 gives 1 - 0.01 = 0.99, frame 48 gives 1 - 49 * 0.01 = 0.51, and frame 49
    // gives 0.5. The tolerances allow for float rounding of repeated steps.
    EXPECT_NEAR(lefts[0], 0.99f, 1e-6f);
    EXPECT_NEAR(lefts[48], 0.51f, 1e-5f);
    EXPECT_NEAR(lefts[49], 0.5f, 1e-6f);
    // Exact equality: the gain must sit on the target once reached, not drift around it.
    EXPECT_EQ(lefts[51], 0.5f); // snapped once less than one step away
}

// Each case checks the increment start() computes: the note's distance from the root plus tuning
// as a semitone ratio, times the sound rate over the output rate.
TEST_F(VoiceTest, IncrementFollowsNoteTuningAndSampleRates)
{
    struct Case
    {
        const char* name;
        std::uint8_t note;
        int soundRate;
        float fineTune, groupTune;
        bool fixedPitch;
        float expected;
    };
    // -50 cents on note 61 leaves +0.5 semitone. Fixed pitch ignores note 84 and keeps only the 25
    // cents. A 22050 Hz sound at 44100 Hz output halves the step. Note 100 is 40 semitones up.
    const Case cases[] = {
        {"root", 60, 44100, 0.0f, 0.0f, false, 1.0f},
        {"octave up", 72, 44100, 0.0f, 0.0f, false, semitonesToRatio(12.0f)},
        {"fine tune in cents", 61, 44100, -50.0f, 0.0f, false, semitonesToRatio(0.5f)},
        {"group tune", 60, 44100, 0.0f, -1.5f, false, semitonesToRatio(-1.5f)},
        {"fixed pitch", 84, 44100, 25.0f, 0.0f, true, semitonesToRatio(0.25f)},
        {"sound at half the rate", 60, 22050, 0.0f, 0.0f, false, 0.5f},
        {"beyond the table", 100, 44100, 0.0f, 0.0f, false, semitonesToRatio(40.0f)},
    };
    // One group is shared by every case. Only its tune changes between cases.
    MGroup group;
    for (const auto& c : cases)
    {
        group.settings.tune = c.groupTune;
        MZone& zone = zoneFor(rampWav(100, 1, c.soundRate),
                              [&c](MZoneSettings& s)
                              {
                                  s.fineTune = c.fineTune;
                                  s.fixedPitch = c.fixedPitch ? 1 : 0;
                              });
        // The zone joins the group after zoneFor has already applied the settings, and the
        // increment must still include the group tune.
        zone.setGroup(&group);
        ProbeVoice voice;
        ASSERT_TRUE(voice.start(&zone, c.note, 127, 0));
        EXPECT_FLOAT_EQ(static_cast<float>(voice.step()), c.expected) << c.name;
        // The group is a local of the test body and is destroyed before the fixture's zones, so
        // each zone is detached from it again.
        zone.setGroup(nullptr);
    }
}

// The increment is read after each engine sample and voice frame. It must follow the instrument's
// smoothed bend, then the pitch LFO on top of it.
TEST_F(VoiceTest, PitchBendAndThePitchLfoMoveTheIncrement)
{
    MZone& zone = zoneFor(rampWav(100000));
    ProbeVoice voice;
    ASSERT_TRUE(voice.start(&zone, 72, 127, 0));
    const auto base = static_cast<float>(voice.base());
    float left = 0.0f;
    float right = 0.0f;

    // Trace: after one engine sample the bend ratio is expected at 1.01. Two semitones, about
    // 1.1225, takes 13 steps, so 21 more samples are enough to settle.
    engine.setPitchBend(1.0f); // +2 semitones, reached in steps of 0.01
    engineSample();
    ASSERT_TRUE(voice.renderFrame(left, right));
    EXPECT_FLOAT_EQ(static_cast<float>(voice.step()), base * 1.01f);
    for (int n = 0; n < 20; ++n)
    {
        engineSample();
        voice.renderFrame(left, right);
    }
    // Once settled, the increment is the base times exactly the two-semitone ratio.
    EXPECT_FLOAT_EQ(static_cast<float>(voice.step()), base * semitonesToRatio(2.0f));

    engine.settings.lfoTarget = toInt(MLFOTarget::pitch);
    engine.settings.lfoDepth = 1.0f;
    for (int n = 0; n < 3000; ++n)
        engineSample();
    // 3000 engine samples must carry the LFO above 0.5, so its effect is far from zero when
    // checked.
    ASSERT_GT(engine.getLfoOutput(), 0.5f);
    voice.renderFrame(left, right);
    // With depth 1, the LFO output is taken as semitones and multiplies the bent increment.
    EXPECT_FLOAT_EQ(static_cast<float>(voice.step()),
                    base * semitonesToRatio(2.0f) * semitonesToRatio(engine.getLfoOutput()));
}

// Glide is expected to move the ratio from the last note's pitch to the new one linearly, one
// equal step per frame over the glide time, and only in mono and legato modes.
TEST_F(VoiceTest, GlideMovesInEqualStepsOverTheGlideTime)
{
    // 48000 Hz and 100 ms give 4800 frames of glide. The sound is also at 48000 Hz, so the
    // increment equals the glide ratio.
    engine.setSampleRate(48000.0f);
    engine.settings.glideTime = 100.0f;
    struct Case
    {
        MVoiceMode mode;
        int steps; // 0: no glide
    };
    for (const Case c :
         {Case{MVoiceMode::mono, 4800}, Case{MVoiceMode::legato, 4800}, Case{MVoiceMode::poly, 0}})
    {
        engine.settings.voiceMode = toInt(c.mode);
        // Root 72 and a note of 72 make the target ratio exactly 1, so the increment is the glide
        // ratio alone.
        MZone& zone = zoneFor(rampWav(20000, 1, 48000), [](MZoneSettings& s) { s.rootKey = 72; });
        ProbeVoice voice;
        ASSERT_TRUE(voice.start(&zone, 72, 127, 0)); // from the last note, 60: an octave below
        if (c.steps == 0)
        {
            EXPECT_EQ(voice.glide(), 1.0f);
            EXPECT_EQ(voice.step(), 1.0);
            continue;
        }
        // An octave below the target: the ratio starts at 0.5 and climbs by 0.5 / 4800 each frame.
        EXPECT_EQ(voice.glide(), 0.5f);
        // The step derived from the start ratio of 0.5 and the 4800 frames.
        const float step = 0.5f / 4800.0f;
        float left = 0.0f;
        float right = 0.0f;
        float previous = voice.glide();
        // The last step may be a little shorter: it lands on the target.
        for (int n = 1; n < c.steps - 1; ++n)
        {
            ASSERT_TRUE(voice.renderFrame(left, right));
            EXPECT_NEAR(voice.glide() - previous, step, 1e-6f) << n;
            EXPECT_FLOAT_EQ(static_cast<float>(voice.step()), voice.glide());
            previous = voice.glide();
        }
        EXPECT_LT(voice.glide(), 1.0f);
        // The last two frames finish the glide. The ratio and increment must then be exactly 1
        // with no rounding left.
        voice.renderFrame(left, right);
        voice.renderFrame(left, right);
        EXPECT_EQ(voice.glide(), 1.0f);
        EXPECT_EQ(voice.step(), 1.0);
    }
}

// Each case places the voice, renders one frame and checks where the position moved. The frame is
// read at the placed position, and the advanced one is stored.
TEST_F(VoiceTest, ReadPositionLoopsAndStopsAtTheEnd)
{
    struct Case
    {
        const char* name;
        MPlayMode mode;
        std::uint64_t loopStart, loopEnd;
        int soundRate; // at 44100 Hz output: 66150 gives an increment of 1.5
        double from;
        double expected; // < 0: the voice stopped
    };
    // Rates of 66150, 88200 and 44100 give increments of 1.5, 2 and 1. Traces: 199 + 1.5 = 200.5
    // reaches loop end 200 and wraps by the loop length 100 to 100.5. In the one-frame loop, 100.5
    // + 2 = 102.5 wraps twice to 100.5. Steps to 299.5 and 299 reach end 299 and stop.
    const Case cases[] = {
        {"wraps at the loop end", MPlayMode::loop, 100, 200, 66150, 199.0, 100.5},
        {"exactly at the loop end", MPlayMode::loop, 100, 200, 44100, 199.0, 100.0},
        {"inside the loop", MPlayMode::loop, 100, 200, 66150, 150.0, 151.5},
        {"a step longer than the loop", MPlayMode::loop, 100, 101, 88200, 100.5, 100.5},
        {"normal mode passes the loop", MPlayMode::normal, 100, 200, 66150, 199.0, 200.5},
        {"end point stops", MPlayMode::normal, 100, 200, 66150, 298.0, -1.0},
        {"one-shot plays to the end point", MPlayMode::oneShot, 100, 200, 44100, 298.0, -1.0},
    };
    for (const auto& c : cases)
    {
        MZone& zone = zoneFor(rampWav(300, 1, c.soundRate),
                              [&c](MZoneSettings& s)
                              {
                                  s.playMode = toInt(c.mode);
                                  s.loopStart = c.loopStart;
                                  s.loopEnd = c.loopEnd;
                                  s.end = 299;
                              });
        ProbeVoice voice;
        ASSERT_TRUE(voice.start(&zone, kRoot, 127, 0));
        voice.placeAt(c.from);
        float left = 0.0f;
        float right = 0.0f;
        // Stopped cases are checked through the return value only. Sounding cases are checked
        // through the exact new position.
        const bool sounding = voice.renderFrame(left, right);
        if (c.expected < 0.0)
            EXPECT_FALSE(sounding) << c.name;
        else
            EXPECT_DOUBLE_EQ(voice.readPosition(), c.expected) << c.name;
    }
}

// An increment larger than the loop must wrap back inside it on every frame, for 10000 frames.
TEST_F(VoiceTest, LoopVoiceKeepsPlayingInsideItsLoop)
{
    // 110250 Hz against 44100 Hz output gives 2.5 frames per rendered frame: 100 goes to 102.5,
    // which wraps to 100.5, then 103 wraps to 101 and then to 100.
    MZone& zone = zoneFor(rampWav(300, 1, 110250), // increment 2.5 over a 1-frame loop
                          [](MZoneSettings& s)
                          {
                              s.playMode = toInt(MPlayMode::loop);
                              s.loopStart = 100;
                              s.loopEnd = 101;
                          });
    ProbeVoice voice;
    ASSERT_TRUE(voice.start(&zone, kRoot, 127, 0));
    voice.placeAt(100.0);
    float left = 0.0f;
    float right = 0.0f;
    // The position stays in [100, 101) after every frame, and the voice never stops.
    for (int n = 0; n < 10000; ++n)
    {
        ASSERT_TRUE(voice.renderFrame(left, right)) << n;
        ASSERT_GE(voice.readPosition(), 100.0);
        ASSERT_LT(voice.readPosition(), 101.0);
    }
}

// Settings whose increment is infinite or not a number must make start() fail, and the voice must
// stay silent without writing any output.
TEST_F(VoiceTest, SettingsWithoutAFiniteIncrementNeverStartAVoice)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        std::function<void(MZoneSettings&)> edit;
        float outputRate;
    };
    // 1e30 cents and a root 2e9 semitones below push the ratio past the largest float. NaN
    // propagates. A 0 Hz output rate makes the sound rate over the output rate infinite.
    const Case cases[] = {
        {"huge fine tune", [](MZoneSettings& s) { s.fineTune = 1.0e30f; }, 44100.0f},
        {"root key far below", [](MZoneSettings& s) { s.rootKey = -2000000000; }, 44100.0f},
        {"fine tune not a number", [nan](MZoneSettings& s) { s.fineTune = nan; }, 44100.0f},
        {"output rate 0", [](MZoneSettings&) {}, 0.0f},
    };
    for (const auto& c : cases)
    {
        // The output rate carries over to later cases and tests, so every case sets it.
        engine.setSampleRate(c.outputRate);
        MZone& zone = zoneFor(rampWav(100), c.edit);
        ProbeVoice voice;
        EXPECT_FALSE(voice.start(&zone, kRoot, 127, 0)) << c.name;
        float left = 9.0f;
        float right = 9.0f;
        EXPECT_FALSE(voice.renderFrame(left, right)) << c.name;
        // left still holds 9, so the failed renderFrame wrote nothing.
        EXPECT_EQ(left, 9.0f) << c.name;
    }
}

// Positions past the sound's 50 frames, from start points or loops beyond it, must read only the
// last stored frame and never memory past it.
TEST_F(VoiceTest, PointsBeyondTheSampleReadOnlyItsFrames)
{
    constexpr std::uint64_t kLast = std::numeric_limits<std::uint64_t>::max();
    struct Case
    {
        const char* name;
        std::uint64_t start, end, loopStart, loopEnd;
        double from; // < 0: the start point
        bool sounding;
    };
    // Start at the largest frame number minus 1 with end at the largest is expected to return not
    // sounding on the first frame, yet the output written is still the last frame.
    const Case cases[] = {
        {"start far past the sample", 1000000, 2000000, 0, 0, -1.0, true},
        {"start at the largest frame number", kLast - 1, kLast, 0, 0, -1.0, false},
        {"loop past the sample", 0, 5000, 1000, 2000, 1999.5, true},
    };
    for (const auto quality : {MInterpolation::low, MInterpolation::high})
        for (const auto& c : cases)
        {
            engine.settings.interpolation = toInt(quality);
            MZone& zone = zoneFor(rampWav(50, 2),
                                  [&c](MZoneSettings& s)
                                  {
                                      s.start = c.start;
                                      s.end = c.end;
                                      s.playMode = toInt(c.loopEnd > 0 ? MPlayMode::loop : MPlayMode::normal);
                                      s.loopStart = c.loopStart;
                                      s.loopEnd = c.loopEnd;
                                  });
            ProbeVoice voice;
            // kRoot + 7 gives a fractional increment. When no position is placed, the first frame
            // is read at the start point, whose fraction is 0.
            ASSERT_TRUE(voice.start(&zone, kRoot + 7, 127, 0)) << c.name;
            if (c.from >= 0.0)
                voice.placeAt(c.from);
            float left = 0.0f;
            float right = 0.0f;
            // The check on what renderFrame returns comes before the output check, which also
            // covers the case that does not sound.
            EXPECT_EQ(voice.renderFrame(left, right), c.sounding) << c.name;
            // Every frame read is the last one.
            const float t = c.from >= 0.0 ? static_cast<float>(c.from - std::floor(c.from)) : 0.0f;
            // At fraction 0 the expected value is the last frame itself. Otherwise it is the
            // interpolation of four copies of it.
            for (int channel = 0; channel < 2; ++channel)
            {
                const float last = rampAt(49, channel, 50);
                const float expected =
                    t == 0.0f ? last : interpolateSample(t, last, last, last, last, toInt(quality));
                EXPECT_FLOAT_EQ(channel == 0 ? left : right, expected) << c.name;
            }
        }
}

// After a steal the voice fades out quickly and only then begins the most recent start it was
// given.
TEST_F(VoiceTest, StolenVoiceBeginsItsPendingStartWhenTheFadeEnds)
{
    MZone& first = zoneFor(constantWav(10000));
    MZone& second = zoneFor(rampWav(10000));
    MZone& third = zoneFor(rampWav(10000));
    struct Case
    {
        const char* name;
        std::function<void(ProbeVoice&)> afterSteal;
        MZone* begins;
        std::uint8_t note;
    };
    // A start during the fade is stored, not begun. A later one replaces it. A second steal keeps
    // the voice fading on note 64, and the newest start still wins.
    const Case cases[] = {
        {"the stored start", [&](ProbeVoice& v) { v.start(&second, 70, 127, 0); }, &second, 70},
        {"a later start replaces it",
         [&](ProbeVoice& v)
         {
             v.start(&second, 70, 127, 0);
             v.start(&third, 71, 127, 0);
         },
         &third, 71},
        {"a second steal keeps fading for the newest start",
         [&](ProbeVoice& v)
         {
             v.start(&second, 70, 127, 0);
             v.steal();
             EXPECT_TRUE(v.isActive());
             EXPECT_EQ(v.getNote(), 64);
             v.start(&third, 72, 127, 0);
         },
         &third, 72},
    };
    for (const auto& c : cases)
    {
        ProbeVoice voice;
        ASSERT_TRUE(voice.start(&first, 64, 127, 0));
        float left = 0.0f;
        float right = 0.0f;
        voice.renderFrame(left, right);
        // The steal comes after one rendered frame, when the attack-0 envelope is at full level.
        // That makes the fade length predictable.
        voice.steal();
        EXPECT_TRUE(voice.isReleased()) << c.name;
        c.afterSteal(voice);
        int frames = 0;
        // The note stays 64 for as long as the fade runs. The loop counts frames until the pending
        // start takes over.
        while (voice.getNote() == 64 && frames < 1000)
        {
            voice.renderFrame(left, right);
            ++frames;
        }
        // About 44 frames at 44100 Hz, the same length as the fast release in the envelope test.
        EXPECT_NEAR(frames, 44, 1) << c.name; // the fast fade from full level
        EXPECT_TRUE(voice.isActive()) << c.name;
        EXPECT_FALSE(voice.isReleased()) << c.name;
        EXPECT_FALSE(voice.hasPending()) << c.name;
        EXPECT_EQ(voice.getZone(), c.begins) << c.name;
        EXPECT_EQ(voice.getNote(), c.note) << c.name;
        // The pending start begins from level 0 rather than continuing the faded level.
        EXPECT_EQ(voice.level(), 0.0f) << c.name; // a fresh attack
    }
}

// stop() on a stolen voice begins its pending start, while silence() ends the voice and drops the
// start.
TEST_F(VoiceTest, StopBeginsAPendingStartAndSilenceDropsIt)
{
    MZone& first = zoneFor(constantWav(1000));
    MZone& second = zoneFor(rampWav(1000));
    for (const bool dropIt : {false, true})
    {
        ProbeVoice voice;
        ASSERT_TRUE(voice.start(&first, 64, 127, 0));
        voice.steal();
        // start() returns false while the voice is fading, because the start is only stored.
        EXPECT_FALSE(voice.start(&second, 70, 127, 0));
        EXPECT_TRUE(voice.isPendingFor(70, 3)); // a pending start of tag 0 answers any channel
        if (dropIt)
            voice.silence();
        else
            voice.stop();
        EXPECT_EQ(voice.isActive(), !dropIt);
        EXPECT_EQ(voice.getNote(), dropIt ? 64 : 70);
        EXPECT_FALSE(voice.isPendingFor(70, 0));
    }

    // A silent voice has nothing to fade: a steal leaves no start waiting on it.
    ProbeVoice silent;
    // A voice that was never started has nothing to fade, so the steal leaves it free.
    silent.steal();
    EXPECT_TRUE(silent.start(&second, 70, 127, 0));
    EXPECT_FALSE(silent.hasPending());
}

// In legato mode a second start on a sounding voice changes only the note and pitch. The zone,
// read position and envelope carry on.
TEST_F(VoiceTest, LegatoRestartKeepsZonePositionAndEnvelope)
{
    engine.settings.voiceMode = toInt(MVoiceMode::legato);
    MZone& first = zoneFor(rampWav(1000));
    MZone& other = zoneFor(rampWav(1000));
    ProbeVoice voice;
    ASSERT_TRUE(voice.start(&first, 60, 127, 0));
    float left = 0.0f;
    float right = 0.0f;
    for (int n = 0; n < 10; ++n)
        voice.renderFrame(left, right);
    // The new zone other is not taken: the voice keeps first.
    ASSERT_TRUE(voice.start(&other, 67, 127, 0));
    EXPECT_EQ(voice.getZone(), &first);
    EXPECT_EQ(voice.getNote(), 67);
    // Ten frames at increment 1 from position 0 give exactly 10.
    EXPECT_EQ(voice.readPosition(), 10.0);
    EXPECT_EQ(voice.level(), 1.0f);
    // Seven semitones up from 60 to 67. With no glide time, the ratio jumps straight to the
    // target.
    EXPECT_FLOAT_EQ(voice.glide(), semitonesToRatio(7.0f)); // no glide time: at once
}

// The render loop has voices render long runs, in which a voice whose gains hold reads its
// frames in blocks. Every frame must be the one the voice gives when it renders one frame per
// call: through attack, a decay that settles, loops, a moving pitch bend and release, with the
// pitch held, moved by the LFO every frame, or gliding.
TEST_F(VoiceTest, LongRunsRenderTheFramesOfSingleFrameRuns)
{
    // The 6000 frames cover attack, decay, the loop from 700 to 1900, the bend ramp, the note-off
    // at 4500 and the 20 ms release.
    constexpr int kFrames = 6000;
    constexpr int kRunFrames = 250;
    // 4500 is 18 runs of 250, so both renderings take the note-off at the same frame.
    constexpr int kNoteOffAt = 4500; // a run boundary: events fall between runs
    constexpr int kBendFrom = 2100;
    constexpr int kBendTo = 2300;
    // The bend rises by 0.0005 per frame from 1 at frame 2100, reaches about 1.0995 at 2299, and
    // holds there to the end. Frames 2100 to 2299 are flagged as moving.
    std::vector<float> bend(kFrames, 1.0f);
    const std::unique_ptr<bool[]> bendMoving(new bool[kFrames]());
    for (int k = kBendFrom; k < kBendTo; ++k)
    {
        bend[static_cast<size_t>(k)] = 1.0f + 0.0005f * static_cast<float>(k - kBendFrom);
        bendMoving[static_cast<size_t>(k)] = true;
    }
    // Every frame after the ramp holds its last value.
    for (int k = kBendTo; k < kFrames; ++k)
        bend[static_cast<size_t>(k)] = bend[kBendTo - 1];
    // A slow sine of 0.4 amplitude, given to the voice as the LFO value for each frame.
    std::vector<float> vibrato(kFrames);
    for (int k = 0; k < kFrames; ++k)
        vibrato[static_cast<size_t>(k)] = 0.4f * std::sin(static_cast<float>(k) * 0.01f);
    const bool* const moving = bendMoving.get();
    enum class Pitch
    {
        held,
        vibrato,
        glide
    };

    for (const int channels : {1, 2})
        for (const bool sixteenBit : {true, false})
            for (const auto quality : {MInterpolation::low, MInterpolation::mid, MInterpolation::high})
                for (const Pitch pitch : {Pitch::held, Pitch::vibrato, Pitch::glide})
                {
                    // The pitch LFO is active only in the vibrato mode, and the glide mode
                    // switches to legato so start() glides from the last note.
                    const std::vector<float> lfo =
                        pitch == Pitch::vibrato ? vibrato : std::vector<float>(kFrames, 0.0f);
                    engine.settings.lfoTarget = toInt(MLFOTarget::pitch);
                    engine.settings.lfoDepth = pitch == Pitch::vibrato ? 1.0f : 0.0f;
                    engine.settings.voiceMode =
                        toInt(pitch == Pitch::glide ? MVoiceMode::legato : MVoiceMode::poly);
                    engine.settings.glideTime = 30.0f;
                    engine.settings.active16BitBuffers = sixteenBit ? 1 : 0;
                    engine.settings.interpolation = toInt(quality);
                    // Each combination writes a new 3000-frame file and zone. The other settings
                    // are applied on the shared engine before the zone is made.
                    MZone& zone = zoneFor(rampWav(3000, channels),
                                          [](MZoneSettings& s)
                                          {
                                              s.playMode = toInt(MPlayMode::loop);
                                              s.loopStart = 700;
                                              s.loopEnd = 1900;
                                              s.attack = 2.0f;
                                              s.decay = 1.0f;
                                              s.sustain = -6.0f;
                                              s.release = 20.0f;
                                          });
                    ProbeVoice single;
                    ProbeVoice runs;
                    // Both voices start identically, with note 67 at velocity 100, so their gains
                    // are below 1 and the velocity path is exercised.
                    ASSERT_TRUE(single.start(&zone, 67, 100, 0));
                    ASSERT_TRUE(runs.start(&zone, 67, 100, 0));
                    std::vector<float> expected(2 * kFrames, 0.0f);
                    std::vector<float> actual(2 * kFrames, 0.0f);
                    float* singleLeft = expected.data();
                    float* singleRight = expected.data() + kFrames;
                    float* runLeft = actual.data();
                    float* runRight = actual.data() + kFrames;
                    int singleEnd = kFrames;
                    // Reference pass: every frame is a run of one frame. singleEnd becomes the
                    // frame count once the voice falls silent, which stops the loop.
                    for (int k = 0; k < kFrames && singleEnd == kFrames; ++k)
                    {
                        if (k == kNoteOffAt)
                            single.noteOff();
                        const auto at = static_cast<size_t>(k);
                        // The run uses the bend, moving flag and LFO value at frame k. Its fifth
                        // field is left at its default.
                        single.renderRun(MVoiceRun{1, &bend[at], &moving[at], &lfo[at]}, 0, singleLeft + k,
                                         singleRight + k);
                        if (!single.isActive())
                            singleEnd = k + 1;
                    }
                    // Each run is rendered through repeated renderRun calls. Each returns the
                    // index to continue from, until the run ends or the voice goes inactive.
                    for (int start = 0; start < kFrames && runs.isActive(); start += kRunFrames)
                    {
                        if (start == kNoteOffAt)
                            runs.noteOff();
                        const auto at = static_cast<size_t>(start);
                        const MVoiceRun run{kRunFrames, &bend[at], &moving[at], &lfo[at]};
                        for (int k = 0; k < kRunFrames && runs.isActive();)
                            k = runs.renderRun(run, k, runLeft + start, runRight + start);
                    }
                    const std::string name = std::to_string(channels) + " channels, " +
                                             (sixteenBit ? "16-bit" : "float") + ", quality " +
                                             std::to_string(toInt(quality)) + ", pitch " +
                                             std::to_string(static_cast<int>(pitch));
                    // The release must end inside the buffer, so the comparison also covers the
                    // silent tail after the voice stops.
                    ASSERT_LT(singleEnd, kFrames) << name << ": the release never ended";
                    EXPECT_FALSE(runs.isActive()) << name;
                    // Exact equality over both channels. Both buffers start at 0, so frames after
                    // the end must stay untouched in both.
                    for (int k = 0; k < 2 * kFrames; ++k)
                        ASSERT_EQ(actual[static_cast<size_t>(k)], expected[static_cast<size_t>(k)])
                            << name << " sample " << k;
                }
}

// growPositions stores up to kMost positions below a limit and reports the next one. advanceBelow
// moves over the same frames and can wrap the one that reaches the limit into a loop.
TEST(VoicePositions, BlocksOfPositionsAreTheSumsTakenOneByOne)
{
    // A voice's read and stream positions each add the increment to the one before, rounded as
    // a sum of doubles is. Blocks of them are taken several at a time, and a position many
    // frames on in one step; every one must be the sum taken frame by frame.
    constexpr int kMost = kFrameBlock;
    struct Case
    {
        const char* name;
        double first;
        double step;
    };
    // 2^-32: a step of 1 plus half of it lands exactly halfway between two doubles, which tests
    // the rounding of ties.
    const double spacing20 = std::ldexp(1.0, 20 - 52); // between the doubles from 2^20 to 2^21
    // Fixed cases cover ties, a crossing of 1024, a step too small to move the sum, a step of 0
    // and a start of 2^40. 200 random starts and steps follow from a fixed seed.
    std::vector<Case> cases = {
        {"from zero", 0.0, 0.918},
        {"tiny", 1e-300, 1.0},
        {"typical", 1000.25, 0.918367346938},
        {"halfway between two spacings", 1048576.0, 1.0 + spacing20 / 2},
        {"halfway, odd start", 1048576.0 + spacing20, 3.0 - spacing20 / 2},
        {"across a power of two", 1024.0 - 10 * 0.99, 0.99},
        {"below half a spacing", 1048576.0, spacing20 / 4},
        {"standing still", 5000.5, 0.0},
        {"far", 1099511627776.0, 0.5},
    };
    // Seeded, so the random cases are the same in every run.
    std::mt19937_64 random(18);
    std::uniform_real_distribution<double> firsts(0.0, 3e6);
    std::uniform_real_distribution<double> steps(0.0, 4.0);
    for (int k = 0; k < 200; ++k)
        cases.push_back({"random", firsts(random), steps(random)});

    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.name << ": " << c.first << " by " << c.step);
        std::vector<double> varying(kMost);
        for (int j = 0; j < kMost; ++j)
            varying[static_cast<std::size_t>(j)] = c.step * (1.0 + 0.01 * std::sin(j));
        for (const bool vary : {false, true})
        {
            // sums[j] is the position of frame j, built one addition at a time, and is the
            // reference for every check.
            std::vector<double> sums(kMost + 1, c.first);
            for (int j = 0; j < kMost; ++j)
                sums[static_cast<std::size_t>(j + 1)] =
                    sums[static_cast<std::size_t>(j)] +
                    (vary ? varying[static_cast<std::size_t>(j)] : c.step);
            // No limit within the block, and limits that end it after frame 0, 1, 2, ... 63.
            for (int end = 0; end <= kMost; ++end)
            {
                // A limit just below sums[end + 1] keeps frames 0 to end below it and ends the
                // block there. Example: end 2 gives 3 positions and next = sums[3].
                const double limit = end < kMost
                                         ? std::nextafter(sums[static_cast<std::size_t>(end + 1)], 0.0)
                                         : std::numeric_limits<double>::max();
                // When even the first position is not below the limit, there is nothing to test.
                // With a step of 0 this skips every limit except the one for no limit.
                if (!(c.first < limit))
                    continue;
                double positions[kMost];
                double next = 0.0;
                // The varying form reads one increment per frame from the array and ignores the
                // single step. The other form uses the step.
                const int count = vary ? voiceframes::growPositions<true>(positions, kMost, c.first,
                                                                          varying.data(), 0.0, limit, next)
                                       : voiceframes::growPositions<false>(positions, kMost, c.first, nullptr,
                                                                           c.step, limit, next);
                // The first position is always taken. The count then grows while the next sum
                // stays below the limit, up to kMost.
                int expected = 1;
                while (expected < kMost && sums[static_cast<std::size_t>(expected)] < limit)
                    ++expected;
                ASSERT_EQ(count, expected) << "limit after frame " << end;
                for (int j = 0; j < count; ++j)
                    ASSERT_EQ(positions[j], sums[static_cast<std::size_t>(j)]) << "frame " << j;
                // next is the position after the last one stored.
                ASSERT_EQ(next, sums[static_cast<std::size_t>(count)]);

                // The same frames moved over at once; the one that reaches the limit wraps into a
                // loop below it.
                const double loopStart = c.first / 2;
                // Loop start at half the first position and loop end at the limit, so a frame that
                // reaches the limit is wrapped by advancedPosition.
                double moved = c.first;
                const int frames = vary ? voiceframes::advanceBelow<true>(moved, kMost, varying.data(), 0.0,
                                                                          limit, true, loopStart, limit)
                                        : voiceframes::advanceBelow<false>(moved, kMost, nullptr, c.step,
                                                                           limit, true, loopStart, limit);
                const double reached = sums[static_cast<std::size_t>(frames)];
                ASSERT_EQ(frames, expected);
                // If no frame reached the limit, moved is the plain sum. Otherwise it equals
                // advancedPosition applied to the frame before it with that frame's increment.
                if (reached < limit)
                    ASSERT_EQ(moved, reached);
                else
                    ASSERT_EQ(moved, voiceframes::advancedPosition(
                                         sums[static_cast<std::size_t>(frames - 1)],
                                         vary ? varying[static_cast<std::size_t>(frames - 1)] : c.step, true,
                                         loopStart, limit));
            }
        }
    }
}

// noteGrowingPoints splits each position into an int64 whole frame and a float fraction taken from
// the double position.
TEST(VoicePositions, PointsAreTheWholeFrameAndTheFractionOfEachPosition)
{
    // A block of a memory voice reads each frame at the whole frame and the fraction of its
    // position in double precision, below 2^30 frames as above it, whether the pitch
    // holds (one increment) or moves (an increment for each frame, here all alike).
    constexpr double kStep = 1.4983070768766815; // a fifth up
    const std::vector<double> increments(kFrameBlock, kStep);
    for (const double first :
         {0.0, 0.6, 1000.3, 65536.3, 1048576.7, 16777216.25, 67108864.9, 2147483648.4, 1099511627776.6})
        for (const bool varying : {false, true})
            for (const int frames : {kFrameBlock, 31}) // a limit reached in the block: an odd count
            {
                SCOPED_TRACE(::testing::Message() << first << (varying ? ", varying" : ", one increment")
                                                  << ", " << frames << " frames");
                // Where the block ends without a shorter count.
                const double narrowEnd = first + kFrameBlock * kStep;
                // A block that ends below kNarrowPositions gets that constant as its limit.
                // Otherwise the limit sits one frame past the block's end, so all kFrameBlock
                // points are taken.
                double limit = narrowEnd < voiceframes::kNarrowPositions ? voiceframes::kNarrowPositions
                                                                         : narrowEnd + 1.0;
                // Example with 31 frames: the limit is first + 30.5 steps, so points 0 to 30 lie
                // below it and point 31, at 31 steps, does not.
                if (frames < kFrameBlock)
                    limit = first + (frames - 0.5) * kStep;
                MBlockPoints points;
                double position = first;
                // The increments are all kStep, so the varying and single-step forms must produce
                // the same points.
                const int count = varying
                                      ? voiceframes::noteGrowingPoints<true>(points, kFrameBlock, position,
                                                                             increments.data(), 0.0, limit)
                                      : voiceframes::noteGrowingPoints<false>(points, kFrameBlock, position,
                                                                              nullptr, kStep, limit);
                ASSERT_EQ(count, frames);
                // sum builds the positions frame by frame, as the voice adds them.
                double sum = first;
                for (int j = 0; j < count; ++j)
                {
                    const double whole = std::floor(sum);
                    EXPECT_EQ(points.frame[j], static_cast<std::int64_t>(whole)) << j;
                    EXPECT_EQ(points.fraction[j], static_cast<float>(sum - whole)) << j;
                    if (j + 1 < count)
                        sum += kStep;
                }
                // position ends at the last point's position, not one increment past it.
                EXPECT_EQ(position, sum);
            }
}
