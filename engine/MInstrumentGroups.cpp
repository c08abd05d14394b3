#include "MInstrument.h"

#include "MGroup.h"
#include "MRecordEnums.h"

#include <algorithm>

namespace
{
constexpr int kHighestController = 127;
} // namespace

std::vector<MInstrument::GroupCommand> MInstrument::makeCommandQueue()
{
    std::vector<GroupCommand> queue;
    queue.reserve(kGroupCommandReserve);
    return queue;
}

MGroup* MInstrument::addGroup(const std::string& name)
{
    auto* group = new MGroup();
    group->name = name;
    groups.push_back(group);
    // The dispatch adds to the active list on the audio thread: it must never grow there.
    activeGroups.reserve(groups.size());
    currentGroup.store(group, std::memory_order_release);
    return group;
}

void MInstrument::deleteAllGroups()
{
    currentGroup.store(nullptr, std::memory_order_release);
    activeGroups.clear();
    for (auto* group : groups)
        delete group;
    groups.clear();
}

MGroup* MInstrument::getGroup(int index) const noexcept
{
    return index >= 0 && index < getNumGroups() ? groups[static_cast<size_t>(index)] : nullptr;
}

void MInstrument::setCurrentGroup(int index) noexcept
{
    currentGroup.store(getGroup(index), std::memory_order_release);
}

int MInstrument::getCurrentGroupIndex() const noexcept
{
    const MGroup* current = getCurrentGroup();
    const auto it = std::find(groups.begin(), groups.end(), current);
    return current == nullptr || it == groups.end() ? -1 : static_cast<int>(it - groups.begin());
}

bool MInstrument::isGroupActive(const MGroup* group) const noexcept
{
    return group != nullptr && group->listedActive.load(std::memory_order_acquire);
}

void MInstrument::activateGroup(MGroup* group)
{
    requestGroupChange(GroupChange::activate, group);
}

void MInstrument::deactivateGroup(MGroup* group)
{
    requestGroupChange(GroupChange::deactivate, group);
}

void MInstrument::deactivateAllGroups()
{
    requestGroupChange(GroupChange::deactivateAll, nullptr);
}

// Applies the change at once unless a block is dispatching events, which would read the list
// meanwhile; then the audio thread applies it at the end of that block.
void MInstrument::requestGroupChange(GroupChange change, MGroup* group)
{
    bool changed = false;
    {
        platform::EngineMutexLock lock(eventMutex);
        if (dispatchingBlock.load(std::memory_order_acquire))
        {
            groupCommands.push_back({change, group});
            return;
        }
        changed = applyGroupChange(change, group);
    }
    reportGroupsChanged(changed ? 1 : 0);
}

// Audio thread, or another thread under eventMutex while no block dispatches. Returns whether
// the change is one to report: a group joined or left the list.
bool MInstrument::applyGroupChange(GroupChange change, MGroup* group)
{
    switch (change)
    {
    case GroupChange::activate:
        if (group == nullptr || isGroupActive(group))
            return false;
        activeGroups.push_back(group);
        setGroupListed(group, true);
        return true;
    case GroupChange::deactivate:
    {
        const auto it = std::find(activeGroups.begin(), activeGroups.end(), group);
        if (group == nullptr || it == activeGroups.end())
            return false;
        activeGroups.erase(it);
        setGroupListed(group, false);
        return true;
    }
    case GroupChange::deactivateAll:
        for (auto* active : activeGroups)
            setGroupListed(active, false);
        activeGroups.clear();
        return false;
    }
    return false;
}

// Audio thread, or as applyGroupChange.
void MInstrument::setGroupListed(MGroup* group, bool shouldBeListed)
{
    group->settings.active = shouldBeListed ? 1 : 0;
    group->listedActive.store(shouldBeListed, std::memory_order_release);
}

// Audio thread, last sample of a block: applies the changes other threads asked for while
// the block dispatched, and lets them apply their changes themselves again.
void MInstrument::finishBlockGroupChanges()
{
    if (!dispatchingBlock.load(std::memory_order_relaxed))
        return;
    int changes = 0;
    {
        platform::EngineMutexLock lock(eventMutex);
        for (const auto& command : groupCommands)
            changes += applyGroupChange(command.change, command.group) ? 1 : 0;
        groupCommands.clear();
        dispatchingBlock.store(false, std::memory_order_release);
    }
    reportGroupsChanged(changes);
}

// The thread that applied the changes.
void MInstrument::reportGroupsChanged(int count)
{
    if (delegate == nullptr)
        return;
    for (int n = 0; n < count; ++n)
        delegate->groupsChanged();
}

// Audio thread (dispatch): applies at once and reports.
void MInstrument::switchGroup(MGroup* group, bool on)
{
    if (applyGroupChange(on ? GroupChange::activate : GroupChange::deactivate, group))
        reportGroupsChanged(1);
}

// Audio thread.
void MInstrument::updateGroupActivation(const MMidiEvent& event)
{
    const int channel = event.status & midi::kChannelMask;
    const bool noteOnStatus = (event.status & midi::kKindMask) == midi::kNoteOn;
    bool keySwitched = false;
    for (auto* group : groups)
    {
        const MGroupSettings& s = group->settings;
        if (s.disabled != 0)
        {
            switchGroup(group, false);
            continue;
        }
        switch (s.trigger)
        {
        case toInt(MGroupTrigger::always):
            switchGroup(group, true);
            break;
        case toInt(MGroupTrigger::channel):
            switchGroup(group, channel == s.triggerChannel);
            break;
        case toInt(MGroupTrigger::note):
            if (noteOnStatus && event.data1 == s.triggerNote)
            {
                // A key switch empties the list once, unreported; only the activations report.
                if (!keySwitched)
                    applyGroupChange(GroupChange::deactivateAll, nullptr);
                keySwitched = true;
                switchGroup(group, true);
            }
            break;
        default:
            updateGroupTrigger(group);
            break;
        }
    }
}

// Audio thread (dispatch).
void MInstrument::updateGroupTrigger(MGroup* group)
{
    if (group == nullptr)
        return;
    const MGroupSettings& s = group->settings;
    if (s.trigger == toInt(MGroupTrigger::controller))
    {
        // A controller number that no event can carry never matches.
        const bool known = s.triggerController >= 0 && s.triggerController <= kHighestController;
        const int value = known ? controllerValues[s.triggerController] : 0;
        switchGroup(group, known && value >= s.triggerLow && value <= s.triggerHigh);
    }
    else if (s.trigger == toInt(MGroupTrigger::program))
    {
        switchGroup(group, program == s.triggerProgram);
    }
}
