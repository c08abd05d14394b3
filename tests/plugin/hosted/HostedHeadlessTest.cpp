// Hosts that show nothing: a render server with no display at all, and a validator on a virtual X
// server without a window manager that installed no X error handler of its own. The test host
// runs as a program of its own in either place and plays an instrument one of whose samples the
// plug-in cannot find at once: neither host may end because of it.

#include "HostedSupport.h"

#include "support/ChildProcess.h"
#include "support/WavWriter.h"
#include "support/ZuqWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{

constexpr double kRate = 48000.0;
// The instrument's two zones: the first on the keys below kSecondZoneKey, the second on the rest.
constexpr int kFirstZoneNote = 60;
constexpr int kSecondZoneNote = 64;
constexpr int kSecondZoneKey = 63;
constexpr float kLevel = 0.25f;
constexpr int kSampleFrames = 48000;

enum class Place
{
    noDisplay,
    virtualServerWithoutWindowManager,
};

struct HeadlessCase
{
    testhost::PluginFormat format;
    Place place;
};

std::string caseName(const ::testing::TestParamInfo<HeadlessCase>& info)
{
    return std::string(info.param.format == testhost::PluginFormat::vst3 ? "VST3" : "VST2") +
           (info.param.place == Place::noDisplay ? "WithoutDisplay" : "OnXvfbWithoutWindowManager");
}

class HostedHeadless : public ::testing::TestWithParam<HeadlessCase>
{
protected:
    // Writes an instrument of two zones into `instrumentFolder`: the first plays a sample beside
    // it, the second the sample `secondSample` names (as the instrument file stores it).
    void writeInstrument(const std::string& instrumentFolder, const std::string& secondSample)
    {
        testsupport::ZuqInstrument zuq;
        zuq.settings.streaming = 0;
        testsupport::ZuqGroup group;
        group.name = "Group";
        group.settings.active = 1;
        testsupport::ZuqZone first;
        first.sampleName = "near.wav";
        first.settings = testsupport::zoneSettingsFor(kSampleFrames);
        first.settings.keyHigh = kSecondZoneKey - 1;
        testsupport::ZuqZone second = first;
        second.sampleName = secondSample;
        second.settings.keyLow = kSecondZoneKey;
        second.settings.keyHigh = 127;
        group.zones = {first, second};
        zuq.groups = {group};
        ASSERT_TRUE(testsupport::writeZuq(instrumentFolder + "/Two Zones.zuq", zuq));
        writeSample(instrumentFolder + "/near.wav");
    }

    static void writeSample(const std::string& path)
    {
        testsupport::WavSpec wav;
        wav.frames = kSampleFrames;
        wav.generator = [](std::uint64_t, int) { return static_cast<std::int32_t>(kLevel * 32767.0f); };
        ASSERT_TRUE(testsupport::writeWav(path, wav));
    }

    // The plug-in's settings name the search path, in the home folder the child host reads.
    void storeSearchPath(const std::string& instruments)
    {
        ASSERT_TRUE(plugintest::storePluginSetting(home.home().path(), plugintest::kSearchPathKey,
                                                   juce::String(instruments)));
    }

    // Plays the first zone's note, then the second zone's, through the test host in the case's
    // place. The host must end normally; the mean levels of the two notes are returned.
    void play(float& firstLevel, float& secondLevel)
    {
        const std::string wav = folder.file("out.wav");
        std::vector<std::string> command;
        if (GetParam().place == Place::virtualServerWithoutWindowManager)
            command = testsupport::onFreshVirtualDisplay();
        const std::vector<std::string> host = {
            ZUQ_TEST_HOST,
            "--plugin",
            hostedtest::modulePath(GetParam().format).toStdString(),
            "--format",
            GetParam().format == testhost::PluginFormat::vst3 ? "vst3" : "vst",
            "--no-x-error-handler",
            "--rate",
            std::to_string(static_cast<int>(kRate)),
            "--notes",
            std::to_string(kFirstZoneNote) + ":0:0.2:127," + std::to_string(kSecondZoneNote) + ":0.3:0.2:127",
            "--seconds",
            "0.6",
            "--out",
            wav,
            "--wait",
            "30",
        };
        command.insert(command.end(), host.begin(), host.end());
        const std::string log = folder.file("host.log");
        testsupport::ChildEnvironment environment;
        if (GetParam().place == Place::noDisplay)
            environment.unset = {"DISPLAY"};
        const testsupport::ChildEnd ended = testsupport::runChild(command, environment, log);
        const juce::String output = juce::File(log).loadFileAsString();
        ASSERT_EQ(ended.signal, 0) << output;
        ASSERT_EQ(ended.exitCode, 0) << output;

        juce::AudioBuffer<float> audio;
        double rate = 0.0;
        ASSERT_TRUE(testhost::readWav(juce::File(wav), audio, rate));
        firstLevel = meanLevel(audio, 0.05, 0.2);
        secondLevel = meanLevel(audio, 0.35, 0.5);
    }

    static float meanLevel(const juce::AudioBuffer<float>& audio, double from, double to)
    {
        const int begin = static_cast<int>(from * kRate);
        const int end = std::min(static_cast<int>(to * kRate), audio.getNumSamples());
        double sum = 0.0;
        for (int i = begin; i < end; ++i)
            sum += std::abs(audio.getSample(0, i));
        return end > begin ? static_cast<float>(sum / (end - begin)) : 0.0f;
    }

    plugintest::ScopedTestHome home;
    testsupport::TempFolder folder;
};

TEST_P(HostedHeadless, AnInstrumentWithAMissingSamplePlaysItsOtherZonesAndTheHostEndsNormally)
{
    const std::string instruments = folder.path() + "/Instruments";
    std::filesystem::create_directories(instruments);
    writeInstrument(instruments, "gone.wav");
    storeSearchPath(instruments);
    float first = 0.0f;
    float second = 1.0f;
    ASSERT_NO_FATAL_FAILURE(play(first, second));
    EXPECT_GT(first, kLevel / 4);
    EXPECT_EQ(second, 0.0f);
}

TEST_P(HostedHeadless, ASamplePathClimbingOutOfALinkedFolderFollowsTheLink)
{
    // The instruments folder is a link to a library kept elsewhere; "..\" climbs out of the
    // folder the link points to, as the operating system resolves it.
    const std::string library = folder.path() + "/Library";
    std::filesystem::create_directories(library + "/Instruments");
    std::filesystem::create_directories(library + "/Other/Samples");
    std::filesystem::create_directories(folder.path() + "/Links");
    const std::string linked = folder.path() + "/Links/Instruments";
    std::filesystem::create_directory_symlink(library + "/Instruments", linked);
    writeInstrument(library + "/Instruments", "..\\Other\\Samples\\far.wav");
    writeSample(library + "/Other/Samples/far.wav");
    storeSearchPath(linked);
    float first = 0.0f;
    float second = 0.0f;
    ASSERT_NO_FATAL_FAILURE(play(first, second));
    EXPECT_GT(first, kLevel / 4);
    EXPECT_GT(second, kLevel / 4);
}

INSTANTIATE_TEST_SUITE_P(
    Places, HostedHeadless,
    ::testing::Values(HeadlessCase{testhost::PluginFormat::vst3, Place::noDisplay},
                      HeadlessCase{testhost::PluginFormat::vst, Place::noDisplay},
                      HeadlessCase{testhost::PluginFormat::vst3, Place::virtualServerWithoutWindowManager},
                      HeadlessCase{testhost::PluginFormat::vst, Place::virtualServerWithoutWindowManager}),
    caseName);

} // namespace
