#pragma once

#include "MGroupSettings.h"

#include <cstdint>
#include <string>
#include <vector>

class MZone;

// A group: its settings, name, owned zones and the note-by-velocity map of its zones.
class MGroup
{
public:
    MGroup();
    ~MGroup();
    MGroup(const MGroup&) = delete;
    MGroup& operator=(const MGroup&) = delete;

    // Load thread: appends the zone (taking ownership), recomputes it and enters it in the map.
    bool addZone(MZone* zone);
    // Load thread, while suspended: deletes every zone (their voices are silenced first).
    void deleteAllZones();
    void rebuildZoneMap();
    // Audio thread: one zone by the group's zone choice, or none.
    MZone* pickZone(std::uint8_t note, std::uint8_t velocity);
    // Audio thread: the next zone of the cell (stack), none at the end.
    MZone* nextZone(std::uint8_t note, std::uint8_t velocity);
    // Recomputes every zone's coefficients after a settings change.
    void updateZones();

    MGroupSettings settings;
    std::string name;
    std::vector<MZone*> zones; // owned

private:
    std::int32_t lastPick = 0;
    std::int32_t iterationIndex = 0;
};
