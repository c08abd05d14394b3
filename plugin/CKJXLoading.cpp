// CKJX: the instrument list, the host's programs, load requests, the load and state-only jobs
// and their completion.

#include "CKJX.h"

namespace
{
// Two full paths name the same file by the file system's rule for letter case.
bool samePath(const juce::String& a, const juce::String& b)
{
    return juce::File::areFileNamesCaseSensitive() ? a == b : a.equalsIgnoreCase(b);
}
} // namespace

void CKJX::buildInstrumentList(const juce::String& folders)
{
    juce::Array<juce::File> files;
    InstrumentTitles titles(kInstrumentTitleSlots);
    scanInstruments(folders, files, titles);
    const bool found = !files.isEmpty();
    {
        const juce::ScopedLock lock(listLock);
        instrumentFiles.swapWith(files);
        instrumentTitles.swapWith(titles);
        loadedInstrumentIndex = -1;
        instrumentFolders = folders;
    }
    ++instrumentGeneration;
    if (!found)
        return;
    loadInstrument(0, {}, {}, false);
    settings->setValue(instrumentFoldersKey(), folders);
    settings->saveIfNeeded();
}

juce::String CKJX::getInstrumentFolders() const
{
    const juce::ScopedLock lock(listLock);
    return instrumentFolders;
}

void CKJX::getInstrumentList(juce::Array<juce::File>& files, juce::StringArray& titles) const
{
    const juce::ScopedLock lock(listLock);
    files = instrumentFiles;
    titles.clear();
    for (const auto& file : instrumentFiles)
        titles.add(instrumentTitles[file.getFullPathName()]);
}

juce::String CKJX::getLoadedInstrumentPath() const
{
    const juce::ScopedLock lock(listLock);
    return loadedInstrumentPath;
}

int CKJX::getLoadedInstrumentIndex() const
{
    const juce::ScopedLock lock(listLock);
    return loadedInstrumentIndex;
}

juce::String CKJX::getRequestedInstrumentPath() const
{
    const juce::ScopedLock lock(listLock);
    return requestedInstrumentPath;
}

int CKJX::getNumPrograms()
{
    const juce::ScopedLock lock(listLock);
    return instrumentFiles.size();
}

int CKJX::getCurrentProgram()
{
    const juce::ScopedLock lock(listLock);
    for (int i = 0; i < instrumentFiles.size(); ++i)
        if (instrumentFiles.getReference(i).getFullPathName() == loadedInstrumentPath)
            return i;
    return 0;
}

void CKJX::setCurrentProgram(int index)
{
    loadInstrument(index, {}, {}, false);
}

const juce::String CKJX::getProgramName(int index)
{
    const juce::ScopedLock lock(listLock);
    if (!juce::isPositiveAndBelow(index, instrumentFiles.size()))
        return {};
    return instrumentTitles[instrumentFiles.getReference(index).getFullPathName()];
}

CKJX::LoadRequest CKJX::loadInstrument(int index, juce::String path, juce::MemoryBlock state, bool restore)
{
    const juce::ScopedLock request(requestLock);
    bool isNewPath = false;
    {
        const juce::ScopedLock lock(listLock);
        if (juce::isPositiveAndBelow(index, instrumentFiles.size()) && path.isEmpty())
            path = instrumentFiles.getReference(index).getFullPathName();
        else
            for (int i = 0; i < instrumentFiles.size(); ++i)
                if (samePath(instrumentFiles.getReference(i).getFullPathName(), path))
                {
                    index = i;
                    break;
                }
        isNewPath = path.isNotEmpty() && path != requestedInstrumentPath;
        if (isNewPath)
            requestedInstrumentPath = path;
    }

    const std::uint64_t serial = nextJobSerial++;
    // Named before the job counts as queued, so that an offline block that sees the job sees
    // its serial.
    if (isNewPath || (restore && !state.isEmpty()))
        newestJobSerial.store(serial);
    if (isNewPath)
    {
        std::string scratch;
        const auto colour =
            static_cast<juce::uint32>(MInstrument::readInfo(path.toStdString(), scratch, true));
        // Counted before the queued jobs are dropped, so that isLoading never reads false.
        auto job = makeJob(
            "load",
            [this, path, index, state, serial](CLoadJob& self) { loadJob(self, path, index, state, serial); },
            restore ? &state : nullptr, path, serial);
        showLoadRequest(colour);
        loadPool.removeAllJobs(false, kRequestWaitMs);
        loadPool.addJob(job.release(), true);
        return LoadRequest::load;
    }
    if (restore && !state.isEmpty())
    {
        loadPool.addJob(makeJob(
                            "restore",
                            [this, path, state, serial](CLoadJob&) { restoreStateJob(path, state, serial); },
                            &state, path, serial)
                            .release(),
                        true);
        return LoadRequest::restoreOnly;
    }
    return LoadRequest::none;
}

std::unique_ptr<CLoadJob> CKJX::makeJob(const juce::String& name, CLoadJob::Body body,
                                        const juce::MemoryBlock* restoredState, const juce::String& path,
                                        std::uint64_t serial)
{
    // The restored state becomes the writer's answer in the same step that makes a job
    // pending, so that no writer sees the old engine as idle in between.
    const juce::ScopedLock lock(stateLock);
    if (restoredState != nullptr)
    {
        stateAnswer = CKJXState::join(path, *restoredState);
        restorePending = true;
        pendingRestoreSerial = serial;
    }
    return std::make_unique<CLoadJob>(name, queuedJobs, std::move(body));
}

// The editor is told on the message thread; a request from another thread leaves the calls
// to the link, which delivers them there.
void CKJX::showLoadRequest(juce::uint32 colour)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        editorLink.setLoadingColour(colour);
        editorLink.showLoadingOverlay(kLoadingOverlayDelayMs);
    }
    else
        editorLink.postLoadingOverlay(colour, kLoadingOverlayDelayMs);
}

// Load thread. The engine takes the structure guard itself while it loads (and lets it go
// while a missing sample is looked for); the job holds it around what it changes besides.
// The engine resumes before the state names the new instrument, so that a host that sees it
// there can play it at once: blocks rendered in real time while it is suspended drop their MIDI.
void CKJX::loadJob(CLoadJob& job, const juce::String& path, int index, const juce::MemoryBlock& state,
                   std::uint64_t serial)
{
    const bool waitCursor = editorLink.isEditorOpen();
    if (waitCursor)
        juce::MessageManager::callAsync([] { juce::MouseCursor::showWaitCursor(); });
    instrument.setSuspended(true);
    {
        const platform::EngineMutexLock guard(instrument.getStructureGuard());
        beginEngineChange();
        // Counted at both ends: the engine lets the guard go while a missing sample is looked
        // for, and may show half an instrument meanwhile.
        ++instrumentGeneration;
    }
    const bool ok = instrument.load(path.toStdString());
    lastLoadSucceeded.store(ok);
    {
        const platform::EngineMutexLock guard(instrument.getStructureGuard());
        if (ok)
        {
            {
                const juce::ScopedLock lock(listLock);
                loadedInstrumentPath = path;
                loadedInstrumentIndex = index;
            }
            applyState(state);
        }
        // Settings changed by the host or the editor while the job held the engine apply last.
        instrument.applyWaitingSettingChanges();
        instrument.setSuspended(false);
        endEngineChange(ok, serial);
        ++instrumentGeneration;
    }
    if (waitCursor)
        juce::MessageManager::callAsync([] { juce::MouseCursor::hideWaitCursor(); });
    job.finishCounting();
    // Left to the link, never waited for: a closing processor must not wait for the message
    // thread, and the link goes with the processor.
    editorLink.postLoadFinished(ok, path);
}

// Load thread. Applies only to the instrument the state names: when that load failed, the
// engine holds another instrument, and the state stays the writer's answer instead.
void CKJX::restoreStateJob(const juce::String& path, const juce::MemoryBlock& state, std::uint64_t serial)
{
    instrument.setSuspended(true);
    {
        const platform::EngineMutexLock guard(instrument.getStructureGuard());
        if (getLoadedInstrumentPath() == path)
        {
            applyState(state);
            instrument.applyWaitingSettingChanges();
            endEngineChange(true, serial);
        }
    }
    instrument.setSuspended(false);
}

// Message thread.
void CKJX::instrumentLoadFinished(bool succeeded, const juce::String& path)
{
    if (editorLink.isEditorOpen())
    {
        editorLink.hideLoadingOverlay();
        if (succeeded)
            editorLink.instrumentLoaded();
    }
    if (succeeded)
        updateHostDisplay();
    else if (editorLink.isEditorOpen())
        dialogs->showMessage(pluginName, kLoadFailedText + path);
}
