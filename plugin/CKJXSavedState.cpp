// CKJX: the saved state, written from the engine or answered while a job changes it, and
// restored through the loading road.

#include "CKJX.h"

void CKJX::getStateInformation(juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock(stateLock);
    // The engine is written only when no engine change is under way, the engine holds a session
    // and no restore waits; in every other case the host gets the last stateAnswer as it stands.
    if (!engineChanging && engineHoldsSession && !restorePending)
    {
        // A try-lock, so a host asking while a job holds the structure guard is not blocked; it
        // then receives the previous answer.
        const platform::EngineMutexTryLock guard(instrument.getStructureGuard());
        if (guard.owns())
            writeEngineState();
    }
    destData.append(stateAnswer.getData(), stateAnswer.getSize());
}

void CKJX::setStateInformation(const void* data, int sizeInBytes)
{
    juce::String path;
    juce::MemoryBlock settingsPart;
    if (CKJXState::split(data, sizeInBytes, path, settingsPart))
        loadInstrument(-1, path, std::move(settingsPart), true);
}

// Load thread, structure guard held.
void CKJX::applyState(const juce::MemoryBlock& settingsPart)
{
    CKJXState::apply(settingsPart, instrument);
}

void CKJX::beginEngineChange()
{
    const juce::ScopedLock lock(stateLock);
    // The engine as it stands before the change is kept, so answers given while engineChanging is
    // set describe it.
    if (engineHoldsSession && !restorePending)
        writeEngineState();
    engineChanging = true;
}

void CKJX::endEngineChange(bool succeeded, std::uint64_t serial)
{
    const juce::ScopedLock lock(stateLock);
    engineChanging = false;
    // After a failed change nothing is written from the engine until a later change succeeds.
    engineHoldsSession = succeeded;
    if (!succeeded)
        return;
    // A change with a smaller serial than the pending restore leaves the restore pending and
    // writes nothing.
    if (restorePending && serial >= pendingRestoreSerial)
        restorePending = false;
    if (!restorePending)
        writeEngineState();
}

void CKJX::writeEngineState()
{
    stateAnswer = CKJXState::write(getLoadedInstrumentPath(), instrument);
}
