/*
 * Builds instrument files and sample files for plugin tests. writeFixtureInstrument describes a
 * ZUQ instrument with the fixture's zone and group counts and writes it through writeZuq. When the
 * fixture names a missingSample, the samples are kept outside the instrument, and
 * writeFixtureSamples writes the WAV files it refers to. Every sample holds one constant value
 * derived from a level, so a test can tell from the output which sample sounded.
 */
#include "InstrumentFixtures.h"

#include "engine/MRecordEnums.h"
#include "support/WavWriter.h"
#include "support/ZuqWriter.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace plugintest
{
namespace
{
std::int16_t fixtureValue(float level)
{
    // Scales a level to 16-bit full scale: 0.5 becomes lround(16383.5), which is 16384.
    return static_cast<std::int16_t>(std::lround(level * 32767.0f));
}

std::int16_t fixtureValue(const FixtureInstrument& fixture)
{
    return fixtureValue(fixture.level);
}

// The zone of a group after the first, with a sample of its own at that group's level.
testsupport::ZuqZone laterGroupZone(int group, float level)
{
    testsupport::ZuqZone zone;
    zone.settings = testsupport::zoneSettingsFor(kFixtureFrames);
    // Group index 1 gets the sample name "group-2".
    zone.sampleName = "group-" + std::to_string(group + 1);
    zone.sample = testsupport::sample16(1, std::vector<std::int16_t>(kFixtureFrames, fixtureValue(level)));
    return zone;
}

std::string sampleFileName(const FixtureInstrument& fixture, int zone)
{
    // A missingSample of "snare" gives "snare-1.wav" for zone 0; with no name the result is
    // "-1.wav".
    return fixture.missingSample + "-" + std::to_string(zone + 1) + ".wav";
}
} // namespace

bool writeFixtureInstrument(const std::string& path, const FixtureInstrument& fixture)
{
    testsupport::ZuqInstrument zuq;
    // Samples are embedded exactly when no external sample name is given.
    zuq.embedded = fixture.missingSample.empty();
    zuq.title = fixture.title;
    zuq.vendor = fixture.vendor;
    zuq.settings.streaming = 0; // memory voices
    zuq.settings.colour = fixture.colour;
    zuq.layoutXml = fixture.layoutXml;
    zuq.image = fixture.image;

    std::vector<testsupport::ZuqZone> zones;
    for (int z = 0; z < fixture.zones; ++z)
    {
        testsupport::ZuqZone zone;
        zone.settings = testsupport::zoneSettingsFor(kFixtureFrames);
        zone.sampleName = sampleFileName(fixture, z);
        zones.push_back(zone);
    }
    if (zuq.embedded)
    {
        // Later zones share the first one's sample by name.
        zones.front().sample =
            testsupport::sample16(1, std::vector<std::int16_t>(kFixtureFrames, fixtureValue(fixture)));
    }

    // Group 0 is the only active group and holds every zone. A later group g gets a zone of its
    // own only when samples are embedded and laterGroupLevels has an entry g-1. With three groups
    // and levels {0.25}, group 1 gets a zone at 0.25 and group 2 stays empty.
    for (int g = 0; g < fixture.groups; ++g)
    {
        testsupport::ZuqGroup group;
        group.name = "Group " + std::to_string(g + 1);
        group.settings.active = g == 0 ? 1 : 0;
        if (g == 0)
            group.zones = zones;
        else if (zuq.embedded && g - 1 < static_cast<int>(fixture.laterGroupLevels.size()))
            group.zones.push_back(laterGroupZone(g, fixture.laterGroupLevels[static_cast<size_t>(g - 1)]));
        // Any later-group level switches every group, the first included, to manual triggering.
        if (!fixture.laterGroupLevels.empty())
            group.settings.trigger = toInt(MGroupTrigger::manual);
        zuq.groups.push_back(group);
    }
    return testsupport::writeZuq(path, zuq);
}

bool writeFixtureSamples(const std::string& folder, const FixtureInstrument& fixture)
{
    std::error_code error;
    // Errors from creating the folder are absorbed by the error code; a missing folder then shows
    // up as a failed writeWav.
    std::filesystem::create_directories(folder, error);
    testsupport::WavSpec wav;
    wav.frames = kFixtureFrames;
    const std::int16_t value = fixtureValue(fixture);
    // Every frame of every channel gets the same fixture value, matching the embedded sample.
    wav.generator = [value](std::uint64_t, int) { return value; };
    for (int z = 0; z < fixture.zones; ++z)
        if (!testsupport::writeWav(folder + "/" + sampleFileName(fixture, z), wav))
            return false;
    return true;
}

} // namespace plugintest
