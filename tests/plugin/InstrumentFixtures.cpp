#include "InstrumentFixtures.h"

#include "support/ZuqWriter.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace plugintest
{

bool writeFixtureInstrument(const std::string& path, const FixtureInstrument& fixture)
{
    testsupport::ZuqInstrument zuq;
    zuq.embedded = fixture.missingSample.empty();
    zuq.title = fixture.title;
    zuq.vendor = fixture.vendor;
    zuq.settings.streaming = 0; // memory voices

    std::vector<testsupport::ZuqZone> zones;
    for (int z = 0; z < fixture.zones; ++z)
    {
        testsupport::ZuqZone zone;
        zone.settings = testsupport::zoneSettingsFor(kFixtureFrames);
        zone.sampleName = fixture.missingSample + "-" + std::to_string(z + 1) + ".wav";
        zones.push_back(zone);
    }
    if (zuq.embedded)
    {
        const auto value = static_cast<std::int16_t>(std::lround(fixture.level * 32767.0f));
        // Later zones share the first one's sample by name.
        zones.front().sample = testsupport::sample16(1, std::vector<std::int16_t>(kFixtureFrames, value));
    }

    for (int g = 0; g < fixture.groups; ++g)
    {
        testsupport::ZuqGroup group;
        group.name = "Group " + std::to_string(g + 1);
        group.settings.active = g == 0 ? 1 : 0;
        if (g == 0)
            group.zones = zones;
        zuq.groups.push_back(group);
    }
    return testsupport::writeZuq(path, zuq);
}

} // namespace plugintest
