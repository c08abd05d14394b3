#include "MGroup.h"

#include "MZone.h"

MGroup::MGroup() : settings(defaultGroupSettings()) {}

MGroup::~MGroup() { deleteAllZones(); }

bool MGroup::addZone(MZone* zone)
{
    if (zone == nullptr)
        return false;
    zones.push_back(zone);
    zone->setGroup(this);
    zone->update();
    return true;
}

void MGroup::deleteAllZones()
{
    for (auto* zone : zones)
        delete zone;
    zones.clear();
}

void MGroup::rebuildZoneMap() {}

// Audio thread.
MZone* MGroup::pickZone(std::uint8_t note, std::uint8_t velocity)
{
    (void)note;
    (void)velocity;
    return nullptr;
}

// Audio thread.
MZone* MGroup::nextZone(std::uint8_t note, std::uint8_t velocity)
{
    (void)note;
    (void)velocity;
    return nullptr;
}

void MGroup::updateZones()
{
    for (auto* zone : zones)
        zone->update();
}
