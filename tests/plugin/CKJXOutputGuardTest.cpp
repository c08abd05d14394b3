// The processor's last line of defence: a block that holds a sample that is not a finite number
// reaches the host as silence, and the filter and effects start the next block from silence.
#include "PluginTestSupport.h"

#include "engine/MRecordEnums.h"
#include "plugin/CKJX.h"
#include "plugin/FiniteSamples.h"
#include "support/TempFolder.h"
#include "support/ZuqWriter.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
float fromBits(std::uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

TEST(FiniteSamples, FindsEveryInfinityAndNaNWhereverItLiesAndPassesEveryFiniteValue)
{
    constexpr int kCount = 37; // not a multiple of any vector width: the tail is read too
    const float finite[] = {
        0.0f, -0.0f, 1.0f, -1.0f, FLT_MAX, -FLT_MAX, FLT_MIN, fromBits(1), fromBits(0x807fffffu)};
    const float notFinite[] = {
        std::numeric_limits<float>::quiet_NaN(),    -std::numeric_limits<float>::quiet_NaN(),
        std::numeric_limits<float>::infinity(),     -std::numeric_limits<float>::infinity(),
        fromBits(0x7f800001u) /* signalling NaN */, fromBits(0xffffffffu)};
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
// pair whose float sample holds the given value.
testsupport::ZuqInstrument echoAndBrokenSample(float brokenValue)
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
    testsupport::ZuqGroup broken{"Broken", defaultGroupSettings(), {oneShotOn(kBrokenNote, brokenValue)}};
    broken.settings.active = 1;
    broken.settings.output = 1;
    in.groups = {clean, broken};
    return in;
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
        ASSERT_TRUE(testsupport::writeZuq(path, echoAndBrokenSample(c.brokenValue)));
        CKJX processor;
        ASSERT_TRUE(plugintest::waitUntilIdle(processor));
        processor.prepareToPlay(kRate, kBlockFrames);
        ASSERT_TRUE(processor.instrument.load(path));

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
