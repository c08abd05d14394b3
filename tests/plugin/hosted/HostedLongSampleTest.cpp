// A long sample plays as cleanly far into it as at its start: its memory and streamed twins, a
// fifth above the root, play the same sound for a hundred seconds.

#include "HostedSupport.h"

#include "engine/MRecordEnums.h"
#include "support/ZuqWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

using testhost::PluginFormat;

constexpr double kRate = 44100.0;
constexpr int kBlock = 512;
constexpr std::uint64_t kSampleFrames = std::uint64_t{1} << 23; // 190 s
constexpr double kToneHertz = 1000.0;
constexpr int kRoot = 60;
constexpr int kKey = 67;
constexpr double kHeldSeconds = 96.1;
// Where the twins are compared: 4,096 frames from each of these seconds on.
constexpr double kComparedAt[] = {1.0, 6.0, 24.0, 48.0, 96.0};
constexpr int kComparedFrames = 4096;
constexpr double kMostDifferenceDb = -90.0;

// The tone, looped over its last second; memory-held, or streamed through buffers of a second.
testsupport::ZuqInstrument longTone(bool streaming)
{
    constexpr double kTwoPi = 6.283185307179586;
    std::vector<std::int16_t> frames(kSampleFrames);
    for (std::uint64_t i = 0; i < kSampleFrames; ++i)
        frames[i] = static_cast<std::int16_t>(
            std::lround(16000.0 * std::sin(kTwoPi * kToneHertz * static_cast<double>(i) / kRate)));
    auto zuq = testsupport::loopedSampleInstrument(
        streaming ? "Long streamed" : "Long memory",
        testsupport::sample16(1, frames, static_cast<std::int32_t>(kRate)),
        kSampleFrames - static_cast<std::uint64_t>(kRate), kSampleFrames - 1);
    zuq.groups[0].zones[0].settings.rootKey = kRoot;
    zuq.settings.streaming = streaming ? 1 : 0;
    zuq.settings.streamBufferFrames = static_cast<std::int32_t>(kRate);
    return zuq;
}

class HostedLongSample : public hostedtest::InstrumentHost
{
};

TEST_P(HostedLongSample, MemoryAndStreamedTwinsPlayTheSameFarIntoTheSample)
{
    addInstrument(longTone(false));
    addInstrument(longTone(true));
    storeSearchPath();
    juce::String error;
    ASSERT_TRUE(session.load(hostedtest::modulePath(GetParam()), GetParam(), kRate, kBlock, error)) << error;
    session.setOffline(true); // the stream waits for its refills

    const std::vector<testhost::Note> note{{kKey, 0.0, kHeldSeconds, 127}};
    ASSERT_TRUE(selectInstrument("Long memory"));
    const auto memory = session.render(note, kHeldSeconds);
    ASSERT_TRUE(selectInstrument("Long streamed"));
    const auto streamed = session.render(note, kHeldSeconds);

    for (const double seconds : kComparedAt)
    {
        const int from = static_cast<int>(seconds * kRate);
        double energy = 0.0;
        double difference = 0.0;
        for (int i = from; i < from + kComparedFrames; ++i)
        {
            const double m = memory.getSample(0, i);
            const double d = streamed.getSample(0, i) - m;
            energy += m * m;
            difference += d * d;
        }
        ASSERT_GT(energy, 0.0) << seconds << " s";
        EXPECT_LT(10.0 * std::log10(difference / energy + 1e-30), kMostDifferenceDb) << seconds << " s";
    }
}

// The engine plays both formats alike; the VST3 alone keeps its outputs to the one pair played.
INSTANTIATE_TEST_SUITE_P(Formats, HostedLongSample, ::testing::Values(PluginFormat::vst3),
                         hostedtest::formatName);

} // namespace
