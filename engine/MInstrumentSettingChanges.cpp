#include "MInstrument.h"

#include "MGroup.h"

// Audio thread, first thing of a block: changes made from here on wait for the block's end.
void MInstrument::beginSettingsBlock() noexcept
{
    const platform::EngineMutexLock lock(eventMutex);
    blockReadsSettings = true;
}

// Audio thread, last thing of a block: applies what waited.
void MInstrument::endSettingsBlock() noexcept
{
    const platform::EngineMutexLock lock(eventMutex);
    applySettingChanges();
    blockReadsSettings = false;
}

void MInstrument::changeSetting(const MSettingChange& change) noexcept
{
    // A job replacing groups or settings holds the guard; the change waits for the job's end.
    const platform::EngineMutexTryLock guard(structureGuard);
    const platform::EngineMutexLock lock(eventMutex);
    waitSettingChange(change);
    if (guard.owns() && !blockReadsSettings)
        applySettingChanges();
}

void MInstrument::applyWaitingSettingChanges() noexcept
{
    const platform::EngineMutexLock lock(eventMutex);
    if (!blockReadsSettings)
        applySettingChanges();
}

// Under eventMutex: a newer change of a waiting field takes the older one's place.
void MInstrument::waitSettingChange(const MSettingChange& change) noexcept
{
    for (size_t k = 0; k < waitingSettingChangeCount; ++k)
        if (waitingSettingChanges[k].sameField(change))
        {
            waitingSettingChanges[k] = change;
            return;
        }
    if (waitingSettingChangeCount == waitingSettingChanges.size())
    {
        droppedSettingChanges.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    waitingSettingChanges[waitingSettingChangeCount++] = change;
}

// Under eventMutex, while no block reads the settings, or by the audio thread at the end of a
// block: writes every waiting change, recomputes each group changed once, then derives the
// parameters again (which reports) or reports the group changes. No allocation.
void MInstrument::applySettingChanges() noexcept
{
    const size_t count = waitingSettingChangeCount;
    if (count == 0)
        return;
    waitingSettingChangeCount = 0;
    bool instrumentChanged = false;
    for (size_t k = 0; k < count; ++k)
    {
        const MSettingChange& change = waitingSettingChanges[k];
        if (change.isInstrumentChange())
        {
            change.writeInto(settings);
            instrumentChanged = true;
        }
        else if (MGroup* group = getGroup(change.group))
            change.writeInto(group->settings);
    }
    for (size_t k = 0; k < count; ++k)
    {
        const std::int32_t index = waitingSettingChanges[k].group;
        bool recomputed = false;
        for (size_t earlier = 0; earlier < k && !recomputed; ++earlier)
            recomputed = waitingSettingChanges[earlier].group == index;
        if (!recomputed && index != MSettingChange::kInstrument)
            if (MGroup* group = getGroup(index))
                group->updateZones();
    }
    if (instrumentChanged)
        updateParameters();
    else if (delegate != nullptr)
        delegate->parametersChanged();
}
