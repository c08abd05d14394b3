#include "MInstrument.h"

#include "MGroup.h"

#include <chrono>
#include <thread>

namespace
{
// How often a copy asked for while a block renders looks whether the block's end made it.
constexpr std::chrono::microseconds kCopyPoll{100};
} // namespace

// Audio thread, first thing of a block: changes made from here on wait for the block's end.
void MInstrument::beginSettingsBlock() noexcept
{
    const platform::EngineMutexLock lock(eventMutex);
    blockReadsSettings = true;
}

// Audio thread, last thing of a block: applies what waited and makes a copy asked for.
void MInstrument::endSettingsBlock() noexcept
{
    const platform::EngineMutexLock lock(eventMutex);
    applySettingChanges();
    if (settingsCopyRequest != nullptr)
    {
        makeSettingsCopy(*settingsCopyRequest);
        settingsCopyRequest = nullptr;
    }
    blockReadsSettings = false;
}

void MInstrument::copySettings(MInstrumentSettings& instrumentSettings,
                               std::vector<MGroupSettings>& groupSettings)
{
    groupSettings.resize(groups.size());
    SettingsCopy copy{&instrumentSettings, groupSettings.data(), groupSettings.size()};
    const std::lock_guard<std::mutex> oneAtATime(settingsCopiers);
    {
        const platform::EngineMutexLock lock(eventMutex);
        if (!blockReadsSettings)
        {
            makeSettingsCopy(copy);
            return;
        }
        settingsCopyRequest = &copy;
    }
    while (!copy.made.load(std::memory_order_acquire))
        std::this_thread::sleep_for(kCopyPoll);
}

// Under eventMutex, while no block renders or at a block's end.
void MInstrument::makeSettingsCopy(SettingsCopy& copy) const noexcept
{
    *copy.instrument = settings;
    for (size_t g = 0; g < copy.groupCount && g < groups.size(); ++g)
        copy.groups[g] = groups[g]->settings;
    copy.made.store(true, std::memory_order_release);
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
    if (sampleRateChangedDuringJob.exchange(false))
    {
        for (auto* group : groups)
            group->updateZones();
        updateParameters();
    }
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
