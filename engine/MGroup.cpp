/*
 * Builds and queries a group's note-by-velocity map of zones. addZone and rebuildZoneMap pass each
 * zone to enterZone, which clips its key and velocity ranges to 0..127 and appends the zone's
 * index to every covered cell through appendToCell. On the audio thread, pickZone and nextZone
 * check the group's own window, find the cell and return zones through mapEntries. lastPick and
 * iterationIndex carry group-wide state from one call to the next.
 */
#include "MGroup.h"

#include "MRecordEnums.h"
#include "MZone.h"
#include "platform/EngineRandom.h"

#include <algorithm>

namespace
{
constexpr int kHighestValue = MGroup::kMapSize - 1;

// A range read from a file, cut to the map: an empty result has low > high.
struct MapRange
{
    int low;
    int high;
};

MapRange cutToMap(std::int32_t low, std::int32_t high) noexcept
{
    // Each end is clamped separately: keys -5..200 become 0..127, while 130..140 becomes 130..127,
    // which enterZone skips as empty.
    return {std::max(low, 0), std::min(high, kHighestValue)};
}

bool isPowerOfTwo(std::uint32_t n) noexcept
{
    // This is also true for 0, so an empty cell gets its first one-entry block through this test.
    return (n & (n - 1)) == 0;
}
} // namespace

MGroup::MGroup() : settings(defaultGroupSettings()) {}

MGroup::~MGroup()
{
    deleteAllZones();
}

bool MGroup::addZone(MZone* zone)
{
    if (zone == nullptr)
        return false;
    zones.push_back(zone);
    zone->setGroup(this);
    zone->update();
    // The index stored in the map is the zone's position in zones.
    enterZone(static_cast<std::uint32_t>(zones.size() - 1));
    return true;
}

void MGroup::deleteAllZones()
{
    for (auto* zone : zones)
        delete zone;
    zones.clear();
    rebuildZoneMap();
}

void MGroup::rebuildZoneMap()
{
    // Swapping with empty vectors frees the storage, so with no zones mapCells stays empty and
    // findCell returns null.
    std::vector<Cell>().swap(mapCells);
    std::vector<std::uint32_t>().swap(mapEntries);
    for (size_t index = 0; index < zones.size(); ++index)
        enterZone(static_cast<std::uint32_t>(index));
}

void MGroup::enterZone(std::uint32_t index)
{
    const MZoneSettings& zone = zones[index]->settings;
    const MapRange keys = cutToMap(zone.keyLow, zone.keyHigh);
    const MapRange velocities = cutToMap(zone.velocityLow, zone.velocityHigh);
    if (keys.low > keys.high || velocities.low > velocities.high)
        return;
    // The 128 x 128 cells are allocated only when the first zone with a nonempty range is entered.
    if (mapCells.empty())
        mapCells.resize(static_cast<size_t>(kMapSize) * kMapSize);
    for (int note = keys.low; note <= keys.high; ++note)
        for (int velocity = velocities.low; velocity <= velocities.high; ++velocity)
            appendToCell(mapCells[static_cast<size_t>(note) * kMapSize + static_cast<size_t>(velocity)],
                         index);
}

void MGroup::appendToCell(Cell& cell, std::uint32_t index)
{
    // A block is full when the count reached its size, a power of two; move it to the end.
    if (isPowerOfTwo(cell.count))
    {
        const auto newOffset = static_cast<std::uint32_t>(mapEntries.size());
        // Counts 0, 1 and 2 move to new blocks of 1, 2 and 4 entries, copying the old entries; at
        // count 3 the index is written in place at offset + 3.
        mapEntries.resize(mapEntries.size() + std::max<size_t>(1, 2 * size_t{cell.count}));
        std::copy_n(mapEntries.begin() + cell.offset, cell.count, mapEntries.begin() + newOffset);
        cell.offset = newOffset;
    }
    mapEntries[cell.offset + cell.count] = index;
    ++cell.count;
}

// Audio thread.
bool MGroup::inWindow(std::uint8_t note, std::uint8_t velocity) const noexcept
{
    return note >= settings.keyLow && note <= settings.keyHigh && velocity >= settings.velocityLow &&
           velocity <= settings.velocityHigh;
}

// Audio thread.
const MGroup::Cell* MGroup::findCell(std::uint8_t note, std::uint8_t velocity) const noexcept
{
    if (mapCells.empty() || note > kHighestValue || velocity > kHighestValue)
        return nullptr;
    return &mapCells[static_cast<size_t>(note) * kMapSize + velocity];
}

// Audio thread.
MZone* MGroup::pickZone(std::uint8_t note, std::uint8_t velocity)
{
    const Cell* cell = inWindow(note, velocity) ? findCell(note, velocity) : nullptr;
    if (cell == nullptr || cell->count == 0)
        return nullptr;
    const auto n = static_cast<std::int32_t>(cell->count);
    std::int32_t pick = 0;
    if (settings.zoneChoice < toInt(MZoneChoice::randomRobin))
    {
        // Round robin uses lastPick, which all cells of the group share: lastPick 2 with n 3 gives
        // 0.
        pick = (lastPick + 1) % n;
    }
    else
    {
        pick = platform::engineRandom() % n;
        // randomRobin avoids a repeat by stepping one further: with n 3, a random 1 after lastPick
        // 1 becomes 2.
        if (settings.zoneChoice == toInt(MZoneChoice::randomRobin) && n > 1 && pick == lastPick)
            pick = (pick + 1) % n;
    }
    lastPick = pick;
    return zones[mapEntries[cell->offset + static_cast<std::uint32_t>(pick)]];
}

// Audio thread.
MZone* MGroup::nextZone(std::uint8_t note, std::uint8_t velocity)
{
    const Cell* cell = inWindow(note, velocity) ? findCell(note, velocity) : nullptr;
    if (cell != nullptr && iterationIndex < static_cast<std::int32_t>(cell->count))
        return zones[mapEntries[cell->offset + static_cast<std::uint32_t>(iterationIndex++)]];
    // Reached at the end of the cell or when there is no cell, so the next call starts again from
    // the first zone.
    iterationIndex = 0;
    return nullptr;
}

void MGroup::updateZones()
{
    for (auto* zone : zones)
        zone->update();
}
