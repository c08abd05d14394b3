// A busy scene through the whole render loop, pinned by a checksum of every output sample:
// memory and streaming pools, 16-bit and float buffers, every interpolation quality, steals
// whose waiting starts begin mid-block, glide, pitch bend and the LFO moving, gain and pan
// ramps, the master filter, chorus, delay and clipping, two output pairs and events at scattered
// offsets of blocks of many sizes. Any change
// to the order or precision of the per-sample arithmetic changes the checksum.
#include "engine/MEngineThread.h"
#include "engine/MGroup.h"
#include "engine/MInstrument.h"
#include "engine/MRecordEnums.h"
#include "engine/MZone.h"
#include "support/Noise.h"
#include "support/TempFolder.h"
#include "support/WavWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace testsupport;

namespace
{
constexpr int kChannels = 4; // two output pairs
constexpr int kBlocks = 64;
constexpr int kBlockSizes[] = {300, 257, 64, 1, 280, 128, 200, 33};
constexpr int kMaxBlock = 300;
// Longer than any block plays at the highest pitch used, so that no half-buffer is entered in
// the block that asked for its refill: the test waits for the engine thread between blocks.
constexpr std::int32_t kStreamFrames = 2048;
constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

struct SampleSpec
{
    int channels;
    int sampleRate;
    std::uint64_t frames;
    unsigned seed;
};

// Band-limited enough to be a sound, rough enough that every interpolation quality differs.
WavSpec noiseWav(const SampleSpec& s)
{
    const std::vector<float> noise =
        seededNoise(s.frames * static_cast<std::uint64_t>(s.channels), s.seed, 0.6f);
    WavSpec spec;
    spec.channels = s.channels;
    spec.sampleRate = s.sampleRate;
    spec.frames = s.frames;
    spec.generator = [noise, channels = s.channels](std::uint64_t frame, int channel)
    {
        const std::size_t at =
            frame * static_cast<std::uint64_t>(channels) + static_cast<std::size_t>(channel);
        const float smooth = at >= 2 ? (noise[at] + noise[at - 2]) * 0.5f : noise[at];
        return static_cast<std::int32_t>(std::lround(smooth * 32767.0f));
    };
    return spec;
}

struct Envelope
{
    float attack;  // ms
    float decay;   // ms
    float sustain; // dB
    float release; // ms
};

struct ZoneSpec
{
    int group;
    SampleSpec sample;
    int keyLow;
    int keyHigh;
    std::int32_t playMode;
    std::uint64_t loopStart;
    std::uint64_t loopEnd;
    Envelope envelope;
    float pan;
    float fineTune;
    std::int32_t exclusiveGroup;
};

constexpr std::int32_t kLoop = toInt(MPlayMode::loop);
constexpr std::int32_t kNormal = toInt(MPlayMode::normal);
// Looped and not, mono and stereo, three sample rates, loops shorter and longer than a stream
// buffer, release times from none to long, a zone short enough to end while its voice fades for
// a waiting start, and an exclusive group that chokes itself.
const ZoneSpec kZones[] = {
    {0, {1, 44100, 8000, 11}, 0, 70, kLoop, 300, 900, {3, 50, -6, 0}, -0.4f, 0, 0},
    {0, {2, 48000, 150, 12}, 50, 127, kNormal, 0, 0, {0, 0, 0, 30}, 0, 17, 0},
    {1, {2, 44100, 12000, 13}, 30, 100, kLoop, 200, 9000, {20, 0, 0, 200}, 0.5f, -9, 0},
    {1, {1, 22050, 4000, 14}, 80, 90, kLoop, 100, 400, {1, 10, -12, 15}, 0, 0, 3},
};

struct Config
{
    const char* name;
    bool streaming;
    bool sixteenBit;
    std::int32_t polyphony; // a small pool steals at almost every note
    std::uint64_t checksum;
};

class Scene
{
public:
    Scene(const TempFolder& folder, const Config& config)
    {
        engine.setSuspended(true);
        MInstrumentSettings& s = engine.settings;
        s.activeStreaming = config.streaming ? 1 : 0;
        s.active16BitBuffers = config.sixteenBit ? 1 : 0;
        s.activeStreamBufferFrames = kStreamFrames;
        s.activePolyphony = config.polyphony;
        s.lfoDepthSource = toInt(MLFOSource::modWheel);
        s.lfoRate = 6.0f;
        EXPECT_TRUE(engine.createVoices());
        MGroup* second = engine.addGroup("second");
        second->settings.output = 1;
        second->settings.tune = 0.5f;
        engine.activateGroup(second);
        int n = 0;
        for (const ZoneSpec& z : kZones)
        {
            const std::string path = folder.file("z" + std::to_string(n++) + ".wav");
            EXPECT_TRUE(writeWav(path, noiseWav(z.sample)));
            auto* zone = new MZone(&engine, path, nullptr, 0);
            EXPECT_TRUE(zone->isLoaded());
            MZoneSettings& zs = zone->settings;
            zs.rootKey = 60;
            zs.keyLow = z.keyLow;
            zs.keyHigh = z.keyHigh;
            zs.velocityHigh = 127;
            zs.playMode = z.playMode;
            zs.loopStart = z.loopStart;
            zs.loopEnd = z.loopEnd;
            zs.attack = z.envelope.attack;
            zs.decay = z.envelope.decay;
            zs.sustain = z.envelope.sustain;
            zs.release = z.envelope.release;
            zs.pan = z.pan;
            zs.fineTune = z.fineTune;
            zs.exclusiveGroup = z.exclusiveGroup;
            zone->clampPoints();
            engine.getGroup(z.group)->addZone(zone);
        }
        engine.updateParameters();
        engine.setSuspended(false);
    }

    // Settings the test changes between blocks, as the editor or the host would.
    void setPhase(int block)
    {
        MInstrumentSettings& s = engine.settings;
        s.interpolation = block % 4; // 3 is no known quality: silence between frames
        constexpr std::int32_t modes[] = {toInt(MVoiceMode::poly), toInt(MVoiceMode::legato),
                                          toInt(MVoiceMode::mono), toInt(MVoiceMode::poly)};
        s.voiceMode = modes[(block / 12) % 4];
        s.glideTime = 15.0f;
        constexpr std::int32_t targets[] = {toInt(MLFOTarget::pitch), toInt(MLFOTarget::expression),
                                            toInt(MLFOTarget::pan), toInt(MLFOTarget::pitch)};
        s.lfoTarget = targets[(block / 16) % 4];
        s.clipOutput = block >= 56 ? 1 : 0;
        // The master filter and the effects on the first pair, each over a stretch of blocks.
        s.filterType = toInt(block < 40   ? MFilterType::none
                             : block < 52 ? MFilterType::lowPass
                                          : MFilterType::highPass);
        s.filterCutoff = 0.35f;
        s.chorusOn = block >= 44 && block < 60 ? 1 : 0;
        s.chorusRate = 1.5f;
        s.chorusDepth = 0.6f;
        s.chorusMix = 0.5f;
        s.delayOn = block >= 48 ? 1 : 0;
        s.delaySyncLeft = 0;
        s.delaySyncRight = 0;
        s.delayTime = 0.004f;
        s.delayFeedback = 0.4f;
        s.delayMix = 0.3f;
        engine.updateParameters();
    }

    // A few events at random offsets of the block, queued in the order drawn (an event not yet
    // due holds back the ones queued after it).
    void queueEvents(int blockSize)
    {
        const int count = static_cast<int>(draw() % 5);
        for (int e = 0; e < count; ++e)
        {
            const int offset = static_cast<int>(draw() % static_cast<unsigned>(blockSize));
            const auto a = static_cast<int>(draw() % 128);
            const auto b = static_cast<int>(draw() % 128);
            switch (draw() % 10)
            {
            case 0:
            case 1:
            case 2:
            case 3:
                engine.queueMidiEvent(midi::kNoteOn, 0, 36 + a % 49, 20 + b % 108, offset);
                break;
            case 4:
            case 5:
                engine.queueMidiEvent(midi::kNoteOff, 0, 36 + a % 49, 0, offset);
                break;
            case 6:
                engine.queueMidiEvent(midi::kPitchBend, 0, a, b, offset);
                break;
            case 7:
                engine.queueMidiEvent(midi::kController, 0, 1, b, offset); // LFO depth
                break;
            case 8:
            {
                constexpr int controllers[] = {7, 10, 11, 64, 64, 120};
                engine.queueMidiEvent(midi::kController, 0, controllers[a % 6], b, offset);
                break;
            }
            default:
                engine.queueMidiEvent(midi::kNoteOn, 0, 80 + a % 5, 100, offset); // exclusive zone
                break;
            }
        }
    }

    // Renders the scene and returns the checksum of every sample of every channel.
    std::uint64_t render(bool& heardBothPairs)
    {
        std::vector<std::vector<float>> block(kChannels, std::vector<float>(kMaxBlock));
        float* channels[kChannels];
        for (int c = 0; c < kChannels; ++c)
            channels[c] = block[static_cast<std::size_t>(c)].data();
        std::uint64_t hash = kFnvOffset;
        bool heard[2] = {false, false};
        for (int b = 0; b < kBlocks; ++b)
        {
            const int size = kBlockSizes[b % (sizeof(kBlockSizes) / sizeof(kBlockSizes[0]))];
            setPhase(b);
            queueEvents(size);
            engine.renderBlock(channels, kChannels, size);
            waitForEngineThreadIdle();
            for (int c = 0; c < kChannels; ++c)
                for (int i = 0; i < size; ++i)
                {
                    const float v = block[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)];
                    heard[c / 2] = heard[c / 2] || v != 0.0f;
                    std::uint32_t bits = 0;
                    std::memcpy(&bits, &v, sizeof(bits));
                    hash = (hash ^ bits) * kFnvPrime;
                }
        }
        heardBothPairs = heard[0] && heard[1];
        return hash;
    }

private:
    std::uint32_t draw() { return static_cast<std::uint32_t>(generator()); }

    MInstrument engine;
    std::mt19937 generator{2024};
};
} // namespace

TEST(BusyScene, RendersTheSameSamplesAsBefore)
{
    const Config configs[] = {
        {"memory, 16-bit, 12 voices", false, true, 12, 7577061250921277445ull},
        {"memory, float, 4 voices", false, false, 4, 2899321657065503354ull},
        {"streaming, 16-bit, 4 voices", true, true, 4, 17360382698519179781ull},
        {"streaming, float, 12 voices", true, false, 12, 8294519787181328288ull},
    };
    TempFolder folder;
    for (const Config& config : configs)
    {
        SCOPED_TRACE(config.name);
        Scene scene(folder, config);
        bool heardBothPairs = false;
        EXPECT_EQ(scene.render(heardBothPairs), config.checksum);
        EXPECT_TRUE(heardBothPairs);
    }
}
