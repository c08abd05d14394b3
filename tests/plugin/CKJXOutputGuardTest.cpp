// The processor's last line of defence: a block that holds a sample that is not a finite number
// reaches the host as silence, and the filter and effects start the next block from silence.
#include "PluginTestSupport.h"

#include "engine/MGroup.h"
#include "engine/MRecordEnums.h"
#include "engine/MWaveFile.h"
#include "engine/MZone.h"
#include "plugin/CKJX.h"
#include "plugin/FiniteSamples.h"
#include "support/FloatBits.h"
#include "support/ForwardingSound.h"
#include "support/TempFolder.h"
#include "support/WavWriter.h"
#include "support/ZuqWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
TEST(FiniteSamples, FindsEveryInfinityAndNaNWhereverItLiesAndPassesEveryFiniteValue)
{
    constexpr int kCount = 37; // not a multiple of any vector width: the tail is read too
    const float finite[] = {0.0f,
                            -0.0f,
                            1.0f,
                            -1.0f,
                            FLT_MAX,
                            -FLT_MAX,
                            FLT_MIN,
                            testsupport::floatFromBits(1),
                            testsupport::floatFromBits(0x807fffffu)};
    const float notFinite[] = {std::numeric_limits<float>::quiet_NaN(),
                               -std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(),
                               testsupport::floatFromBits(0x7f800001u) /* signalling NaN */,
                               testsupport::floatFromBits(0xffffffffu)};
    for (const int at : {0, 1, 17, kCount - 1})
    {
        SCOPED_TRACE(at);
        std::vector<float> block(kCount, 0.5f);
        for (const float value : finite)
        {
            block[static_cast<std::size_t>(at)] = value;
            EXPECT_TRUE(allSamplesFinite(block.data(), kCount)) << value;
        }
        for (const float value : notFinite)
        {
            block[static_cast<std::size_t>(at)] = value;
            EXPECT_FALSE(allSamplesFinite(block.data(), kCount)) << value;
            EXPECT_TRUE(allSamplesFinite(block.data(), at)) << "only the samples asked for are read";
        }
    }
}

constexpr double kRate = 48000.0;
constexpr int kBlockFrames = 512;
constexpr int kChannels = 4;
constexpr std::uint8_t kCleanNote = 60;
constexpr std::uint8_t kBrokenNote = 61;
constexpr std::uint64_t kSampleFrames = 100;

// A zone on one key that plays a float sample once.
testsupport::ZuqZone oneShotOn(std::uint8_t key, float value)
{
    testsupport::ZuqZone zone;
    zone.sampleName = "key" + std::to_string(key);
    zone.sample = testsupport::sampleFloat(1, std::vector<float>(kSampleFrames, value));
    zone.settings = testsupport::zoneSettingsFor(kSampleFrames);
    zone.settings.playMode = toInt(MPlayMode::oneShot);
    zone.settings.keyLow = zone.settings.keyHigh = key;
    zone.settings.release = 0.0f;
    return zone;
}

// A short note on the first pair that echoes on and on through the delay, and a note on the second
// pair whose sample the test reads through a source of its own.
testsupport::ZuqInstrument echoAndBrokenSample()
{
    testsupport::ZuqInstrument in;
    in.embedded = true;
    in.settings.streaming = 0;
    in.settings.use16BitBuffers = 0;
    in.settings.clipOutput = 0;
    in.settings.delayOn = 1;
    in.settings.delayTime = 0.005f;
    in.settings.delayFeedback = 0.9f;
    in.settings.delayMix = 0.5f;
    testsupport::ZuqGroup clean{"Clean", defaultGroupSettings(), {oneShotOn(kCleanNote, 0.5f)}};
    clean.settings.active = 1;
    testsupport::ZuqGroup broken{"Broken", defaultGroupSettings(), {oneShotOn(kBrokenNote, 0.25f)}};
    broken.settings.active = 1;
    broken.settings.output = 1;
    in.groups = {clean, broken};
    return in;
}

// A source that delivers one value for every float sample of the sound it reads. Samples read from
// instrument files are made playable, so it stands for any fault ahead of the guard.
class ValueSound : public testsupport::ForwardingSound
{
public:
    ValueSound(std::unique_ptr<MSoundFile> source, float valueToDeliver)
        : ForwardingSound(std::move(source)), value(valueToDeliver)
    {
    }
    std::uint64_t readFramesFloat(float* destination, std::uint64_t frames) override
    {
        const std::uint64_t got = ForwardingSound::readFramesFloat(destination, frames);
        std::fill_n(destination, got * static_cast<std::uint64_t>(getNumChannels()), value);
        return got;
    }

private:
    float value;
};

// The broken note's zone, with the settings the instrument gave it, plays a WAV file read through
// a source that delivers the value.
void deliverOnBrokenNote(MInstrument& instrument, const std::string& wavPath, float value)
{
    MZone* zone = instrument.groups.at(1)->zones.at(0);
    const MZoneSettings settings = zone->settings;
    ASSERT_TRUE(zone->openSound(std::make_unique<ValueSound>(std::make_unique<MWaveFile>(), value), wavPath,
                                nullptr, 0));
    zone->settings = settings;
    zone->clampPoints();
    zone->update();
}

float peakOf(const juce::AudioBuffer<float>& buffer)
{
    float peak = 0.0f;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float sample = buffer.getSample(c, i);
            if (!std::isfinite(sample))
                return std::numeric_limits<float>::infinity();
            peak = std::max(peak, std::fabs(sample));
        }
    return peak;
}

TEST(CKJXOutputGuard, ABlockHoldingASampleThatIsNotFiniteGoesOutSilentAndTheEffectsForgetTheirTail)
{
    struct Case
    {
        const char* what;
        float brokenValue;
        bool silenced;
    };
    const Case cases[] = {
        {"NaN", std::numeric_limits<float>::quiet_NaN(), true},
        {"infinity", std::numeric_limits<float>::infinity(), true},
        {"minus infinity", -std::numeric_limits<float>::infinity(), true},
        {"a finite sample: nothing is silenced", 0.25f, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        plugintest::ScopedTestHome home;
        testsupport::TempFolder folder;
        const std::string path = folder.file("Broken.zuq");
        const std::string wavPath = folder.file("Broken.wav");
        ASSERT_TRUE(testsupport::writeZuq(path, echoAndBrokenSample()));
        ASSERT_TRUE(testsupport::writeWav(wavPath, testsupport::rampWav(kSampleFrames)));
        CKJX processor;
        ASSERT_TRUE(plugintest::waitUntilIdle(processor));
        processor.prepareToPlay(kRate, kBlockFrames);
        ASSERT_TRUE(processor.instrument.load(path));
        deliverOnBrokenNote(processor.instrument, wavPath, c.brokenValue);

        juce::AudioBuffer<float> buffer(kChannels, kBlockFrames);
        juce::MidiBuffer midi;
        const auto play = [&](std::uint8_t note)
        {
            if (note != 0)
                midi.addEvent(juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(100)), 0);
            processor.processBlock(buffer, midi);
            return peakOf(buffer);
        };
        EXPECT_GT(play(kCleanNote), 0.0f) << "the clean note and its first echoes";
        const float brokenBlock = play(kBrokenNote);
        const float nextBlock = play(0);
        if (c.silenced)
        {
            EXPECT_EQ(brokenBlock, 0.0f) << "every channel of the block is silent";
            EXPECT_EQ(nextBlock, 0.0f) << "the delay forgot the clean note's echoes";
        }
        else
        {
            EXPECT_GT(brokenBlock, 0.0f);
            EXPECT_GT(nextBlock, 0.0f) << "the clean note still echoes";
            EXPECT_TRUE(std::isfinite(nextBlock));
        }
    }
}
} // namespace
