// Sample values that are not numbers, held in an instrument's embedded float sample: a held note
// that passes such a frame again and again keeps playing every block at its level, as a host
// hears it. The output guard, which silences a whole block that holds a value that is not a
// number, never has to act for a value that came from the file.

#include "HostedSupport.h"

#include "support/ZuqWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace
{

using hostedtest::InstrumentHost;
using testhost::PluginFormat;

// A sine of whole periods over the loop, so that the clean sample plays at one level throughout.
constexpr int kSampleFrames = 3000;
constexpr int kPeriodFrames = 100;
constexpr std::uint64_t kLoopStart = 1000;
constexpr std::uint64_t kLoopEnd = 2000;
// Inside the loop, on a crest of the sine: the loudest frame the value replaces.
constexpr int kBadFrame = 1525;
constexpr float kAmplitude = 0.25f;
// A stream buffer shorter than the sample: a streaming voice reads the loop from the file while
// it plays.
constexpr std::int32_t kStreamBufferFrames = 1024;
// The loop (about 1,090 output frames at 48 kHz) passes the bad frame more than 40 times.
constexpr double kHeldSeconds = 1.0;
constexpr double kSteadyFromSeconds = 0.05;

struct VoiceCase
{
    const char* name;
    bool streaming;
    int channels;
};

const VoiceCase kVoiceCases[] = {
    {"Memory mono", false, 1},
    {"Streaming stereo", true, 2},
};

std::string titleOf(const VoiceCase& voices, bool broken)
{
    return std::string(voices.name) + (broken ? " broken" : " clean");
}

// One zone over every key whose float sample loops the sine; in the broken one the first
// channel of the bad frame is not a number.
testsupport::ZuqInstrument loopedSine(const VoiceCase& voices, bool broken)
{
    std::vector<float> frames;
    for (int i = 0; i < kSampleFrames; ++i)
        for (int c = 0; c < voices.channels; ++c)
            frames.push_back(kAmplitude * static_cast<float>(std::sin(juce::MathConstants<double>::twoPi * i /
                                                                      kPeriodFrames)));
    if (broken)
        frames[static_cast<std::size_t>(kBadFrame * voices.channels)] =
            std::numeric_limits<float>::quiet_NaN();

    auto zuq = testsupport::loopedSampleInstrument(
        titleOf(voices, broken), testsupport::sampleFloat(voices.channels, frames), kLoopStart, kLoopEnd);
    zuq.settings.use16BitBuffers = 0; // float samples play through float buffers only
    zuq.settings.streaming = voices.streaming ? 1 : 0;
    zuq.settings.streamBufferFrames = kStreamBufferFrames;
    return zuq;
}

// What a host heard of a held note on the first output.
struct HeldNoteBlocks
{
    std::vector<float> peaks; // of each block
    float level = 0.0f;       // the mean magnitude after kSteadyFromSeconds
};

class HostedSampleValues : public InstrumentHost
{
protected:
    // Holds a full-velocity note for kHeldSeconds, block by block at about the pace of a host's
    // audio thread (streaming voices are refilled meanwhile), then releases it.
    HeldNoteBlocks holdNote()
    {
        constexpr auto kPause = std::chrono::milliseconds(4);
        constexpr double kReleaseSeconds = 0.3;
        auto& plugin = session.plugin();
        juce::AudioBuffer<float> buffer(plugin.getTotalNumOutputChannels(), kBlockSize);
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(127)), 0);
        const int blocks = static_cast<int>(kHeldSeconds * kSampleRate / kBlockSize);
        const int steadyFrom = static_cast<int>(kSteadyFromSeconds * kSampleRate);
        HeldNoteBlocks heard;
        double sum = 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            plugin.processBlock(buffer, midi);
            midi.clear();
            heard.peaks.push_back(buffer.getMagnitude(0, 0, kBlockSize));
            for (int i = 0; i < kBlockSize; ++i)
                if (b * kBlockSize + i >= steadyFrom)
                    sum += std::abs(buffer.getSample(0, i));
            std::this_thread::sleep_for(kPause);
        }
        heard.level = static_cast<float>(sum / (blocks * kBlockSize - steadyFrom));
        midi.addEvent(juce::MidiMessage::noteOff(1, 60), 0);
        plugin.processBlock(buffer, midi);
        session.render({}, kReleaseSeconds);
        return heard;
    }
};

TEST_P(HostedSampleValues, AHeldNoteThatPassesANotANumberFrameAgainAndAgainPlaysEveryBlockAtItsLevel)
{
    for (const auto& voices : kVoiceCases)
        for (const bool broken : {false, true})
            addInstrument(loopedSine(voices, broken));
    storeSearchPath();
    open(session);

    for (const auto& voices : kVoiceCases)
    {
        SCOPED_TRACE(voices.name);
        ASSERT_TRUE(selectInstrument(titleOf(voices, false)));
        const HeldNoteBlocks clean = holdNote();
        ASSERT_TRUE(selectInstrument(titleOf(voices, true)));
        const HeldNoteBlocks broken = holdNote();
        const float cleanLeast = *std::min_element(clean.peaks.begin(), clean.peaks.end());
        ASSERT_GT(cleanLeast, 0.1f * kAmplitude) << "the clean sine plays in every block";

        // A block counts as silent below half the clean note's quietest block.
        int silent = 0;
        for (const float peak : broken.peaks)
            silent += peak < 0.5f * cleanLeast ? 1 : 0;
        EXPECT_EQ(silent, 0) << "silent blocks of " << broken.peaks.size() << "; block peaks at least "
                             << *std::min_element(broken.peaks.begin(), broken.peaks.end()) << ", clean "
                             << cleanLeast;
        EXPECT_TRUE(nearLevel(broken.level, clean.level))
            << "level " << broken.level << ", clean " << clean.level;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, HostedSampleValues, ::testing::Values(PluginFormat::vst3),
                         hostedtest::formatName);

} // namespace
