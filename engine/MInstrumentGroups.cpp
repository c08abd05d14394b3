#include "MInstrument.h"

#include "MGroup.h"

#include <algorithm>

MGroup* MInstrument::addGroup(const std::string& name)
{
    auto* group = new MGroup();
    group->name = name;
    groups.push_back(group);
    currentGroup = group;
    return group;
}

void MInstrument::deleteAllGroups()
{
    currentGroup = nullptr;
    activeGroups.clear();
    for (auto* group : groups)
        delete group;
    groups.clear();
}

MGroup* MInstrument::getGroup(int index) const noexcept
{
    return index >= 0 && index < getNumGroups() ? groups[static_cast<size_t>(index)] : nullptr;
}

void MInstrument::setCurrentGroup(int index) noexcept { currentGroup = getGroup(index); }

int MInstrument::getCurrentGroupIndex() const noexcept
{
    const auto it = std::find(groups.begin(), groups.end(), currentGroup);
    return currentGroup == nullptr || it == groups.end() ? -1 : static_cast<int>(it - groups.begin());
}

bool MInstrument::isGroupActive(const MGroup* group) const noexcept
{
    return std::find(activeGroups.begin(), activeGroups.end(), group) != activeGroups.end();
}

void MInstrument::activateGroup(MGroup* group)
{
    if (group == nullptr || isGroupActive(group))
        return;
    activeGroups.push_back(group);
    group->settings.active = 1;
    if (delegate != nullptr)
        delegate->groupsChanged();
}

void MInstrument::deactivateGroup(MGroup* group)
{
    const auto it = std::find(activeGroups.begin(), activeGroups.end(), group);
    if (it == activeGroups.end())
        return;
    activeGroups.erase(it);
    group->settings.active = 0;
    if (delegate != nullptr)
        delegate->groupsChanged();
}

void MInstrument::deactivateAllGroups()
{
    for (auto* group : activeGroups)
        group->settings.active = 0;
    activeGroups.clear();
}

// Audio thread.
void MInstrument::updateGroupActivation(const MMidiEvent& event) { (void)event; }

void MInstrument::updateGroupTrigger(MGroup* group) { (void)group; }
