// A release trigger fades with the time the music held its note: a host's export, rendered as
// fast as the plug-in returns its blocks and in blocks of any size, sounds the release tones at
// the level that playback in real time gives them.

#include "HostedSupport.h"

#include "engine/MRecordEnums.h"
#include "support/ZuqWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

using hostedtest::InstrumentHost;
using testhost::PluginFormat;
using Pace = testhost::Session::Pace;

constexpr int kFileRate = 44100;
constexpr int kKey = 57; // the root of both tones
constexpr int kVelocity = 100;
constexpr double kNoteStart = 0.05;
// The release tones are measured on the second output pair, from this long after the note-off
// to this long after it.
constexpr double kMeasuredFrom = 0.15;
constexpr double kMeasuredTo = 0.45;
// Long enough for every voice to end: each render starts from silence.
constexpr double kTail = 0.6;

// A tone at a frequency of whole periods per second, so that a second of it loops without a step.
testsupport::ZuqSample toneSample(double hertz, int frames)
{
    constexpr double kTwoPi = 6.283185307179586;
    std::vector<std::int16_t> values;
    for (int i = 0; i < frames; ++i)
        values.push_back(
            static_cast<std::int16_t>(std::lround(16000.0 * std::sin(kTwoPi * hertz * i / kFileRate))));
    return testsupport::sample16(1, values, kFileRate);
}

testsupport::ZuqZone toneZone(const std::string& name, double hertz, int frames, MPlayMode mode)
{
    testsupport::ZuqZone zone;
    zone.sampleName = name;
    zone.sample = toneSample(hertz, frames);
    zone.settings = testsupport::zoneSettingsFor(static_cast<std::uint64_t>(frames));
    zone.settings.rootKey = kKey;
    zone.settings.playMode = toInt(mode);
    return zone;
}

// A held group of a looped 220 Hz tone on the first pair, and a release-trigger group whose
// 880 Hz one-shot fades over a second of holding, on the second pair.
testsupport::ZuqInstrument releaseTriggerInstrument()
{
    testsupport::ZuqInstrument zuq;
    zuq.title = "Release";
    zuq.embedded = true;
    testsupport::ZuqGroup held;
    held.name = "Held";
    held.settings.active = 1;
    held.zones = {toneZone("held", 220.0, kFileRate, MPlayMode::loop)};
    testsupport::ZuqGroup release;
    release.name = "Release";
    release.settings.active = 1;
    release.settings.releaseTrigger = 1;
    release.settings.releaseDecay = 1000.0f;
    release.settings.output = 1;
    // Half a second: over before the next render.
    release.zones = {toneZone("release", 880.0, kFileRate / 2, MPlayMode::oneShot)};
    zuq.groups = {held, release};
    return zuq;
}

class HostedReleaseTrigger : public InstrumentHost
{
protected:
    // The note held `held` seconds, rendered at the session's block size.
    juce::AudioBuffer<float> play(double held, Pace pace)
    {
        return session.render({{kKey, kNoteStart, held, kVelocity}}, kNoteStart + held + kTail, pace);
    }

    // The level of the release tones in dB: the RMS of the second pair after the note-off.
    static double releaseLevel(const juce::AudioBuffer<float>& audio, double held)
    {
        const double noteOff = kNoteStart + held;
        const int from = static_cast<int>((noteOff + kMeasuredFrom) * kSampleRate);
        const int to = static_cast<int>((noteOff + kMeasuredTo) * kSampleRate);
        double sum = 0.0;
        for (int channel = 2; channel < 4; ++channel)
            for (int i = from; i < to; ++i)
                sum += audio.getSample(channel, i) * audio.getSample(channel, i);
        return 10.0 * std::log10(sum / (2.0 * (to - from)));
    }
};

TEST_P(HostedReleaseTrigger, ExportsSoundTheReleaseTonesAtThePlaybackLevel)
{
    constexpr double kSameLevelDb = 0.1;
    addInstrument(releaseTriggerInstrument());
    storeSearchPath();
    open(session);
    ASSERT_TRUE(session.waitUntilReady(kWaitLimitMs)); // the only instrument loads by itself

    // Held 250 ms the release plays at velocity 75, held 500 ms at velocity 50.
    double levels[2] = {};
    const double holds[2] = {0.25, 0.5};
    for (int h = 0; h < 2; ++h)
    {
        const double held = holds[h];
        SCOPED_TRACE(::testing::Message() << "held " << held << " s");
        session.setOffline(false);
        session.setBlockSize(512);
        levels[h] = releaseLevel(play(held, Pace::realTime), held);
        EXPECT_GT(levels[h], -60.0) << "no release tone";

        session.setOffline(true);
        for (const int block : {64, 512, 2048})
        {
            SCOPED_TRACE(::testing::Message() << "offline in blocks of " << block);
            session.setBlockSize(block);
            const auto first = play(held, Pace::asFastAsPossible);
            const auto second = play(held, Pace::asFastAsPossible);
            EXPECT_NEAR(releaseLevel(first, held), levels[h], kSameLevelDb);
            EXPECT_TRUE(hostedtest::samePair(first, second, 1));
        }
    }
    EXPECT_GT(levels[0] - levels[1], 5.0) << "a longer hold fades the release further";
}

INSTANTIATE_TEST_SUITE_P(Formats, HostedReleaseTrigger,
                         ::testing::Values(PluginFormat::vst3, PluginFormat::vst), hostedtest::formatName);

} // namespace
