#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plugintest
{

// An instrument file as the plug-in tests need one: every sample embedded, so that the
// instrument is one file.
struct FixtureInstrument
{
    std::string title = "Fixture";
    std::string vendor = "Fixture Vendor";
    // The constant value of every frame of the first group's one zone, as a fraction of full
    // scale: instruments tell each other apart by how loud they sound.
    float level = 0.25f;
    // Groups after the first carry no zones, unless laterGroupLevels gives them one.
    int groups = 1;
    // The level of a zone of its own for each group after the first, in order (embedded
    // samples only). Such an instrument's groups switch only by hand (manual trigger), so that
    // the one selected is the one that sounds.
    std::vector<float> laterGroupLevels;
    // Zones of the first group, each over every key and velocity.
    int zones = 1;
    // The zones name WAV files beside the instrument (this name, "-1", "-2"... and ".wav")
    // instead of embedding one. Unless writeFixtureSamples puts them there, the load asks the
    // delegate to locate each.
    std::string missingSample;
    // The player layout and panel image the file carries (none: the editor's built-in ones), and
    // the instrument's colour.
    std::string layoutXml;
    std::vector<std::uint8_t> image;
    std::uint32_t colour = 0;
};

// Frames of a fixture's sample: long enough for any note a test plays.
constexpr int kFixtureFrames = 44100 * 2;

bool writeFixtureInstrument(const std::string& path, const FixtureInstrument& instrument);
// Writes the WAV files a fixture with missingSample names into folder (created when missing),
// at the fixture's level.
bool writeFixtureSamples(const std::string& folder, const FixtureInstrument& instrument);

} // namespace plugintest
