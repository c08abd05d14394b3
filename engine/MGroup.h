#pragma once

#include "MGroupSettings.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class MInstrument;
class MZone;

// A group: its settings, name, owned zones and the note-by-velocity map of its zones.
//
// The map keeps, for every cell (note, velocity), the zones whose ranges hold it, in the
// order they were added. All cells share one flat array: a cell owns a block of it whose
// size is the next power of two of its count, and moves to a block twice as large at the
// end of the array when it fills, so adding a zone costs only its own cells.
class MGroup
{
public:
    static constexpr int kMapSize = 128; // notes and velocities 0..127

    MGroup();
    ~MGroup();
    MGroup(const MGroup&) = delete;
    MGroup& operator=(const MGroup&) = delete;

    // Load thread, while no block renders (the map's storage may move): appends the zone
    // (taking ownership), recomputes it and enters it in its cells. false: no zone given.
    bool addZone(MZone* zone);
    // Load thread, while no block renders: deletes every zone (their voices are silenced first).
    void deleteAllZones();
    // Load thread, while no block renders: refills every cell from the zones' ranges.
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
    friend class MInstrument;

    struct Cell
    {
        std::uint32_t offset = 0; // first entry of the cell's block in mapEntries
        std::uint32_t count = 0;
    };

    bool inWindow(std::uint8_t note, std::uint8_t velocity) const noexcept;
    const Cell* findCell(std::uint8_t note, std::uint8_t velocity) const noexcept;
    void enterZone(std::uint32_t index);
    void appendToCell(Cell& cell, std::uint32_t index);

    std::int32_t lastPick = 0;
    std::int32_t iterationIndex = 0;
    std::vector<Cell> mapCells;            // kMapSize x kMapSize once a zone was added, else empty
    std::vector<std::uint32_t> mapEntries; // the cells' blocks: indices into zones
    std::atomic<bool> listedActive{false}; // in the owner's active list; MInstrument keeps it
};
