/*
 * Finds a replacement for a missing sample on the load thread: a search of the sample's own
 * folder, then the remembered folder, then a folder the user picks in a dialog. The load thread
 * posts the dialog to the message thread and waits on the Exchange, which takeAnswer fills under
 * its mutex before signalling the event; abort() sets the flag and signals the same event, so the
 * wait ends either way. Queued callbacks hold the Exchange by shared_ptr, so it outlives this
 * object.
 */
#include "CMissingSampleLookup.h"

#include "plugin/SampleFolderSearch.h"

#include <atomic>
#include <mutex>

// The dialog's answer, passed from the message thread to the waiting load thread.
struct CMissingSampleLookup::Exchange
{
    std::atomic<bool> aborted{false};
    juce::WaitableEvent wake;
    std::mutex lock;
    bool answered = false; // under lock
    juce::File chosen;     // under lock
};

CMissingSampleLookup::CMissingSampleLookup(juce::PropertiesFile& settingsFile, CDialogs& userDialogs)
    : settings(settingsFile), dialogs(userDialogs), exchange(std::make_shared<Exchange>())
{
}

CMissingSampleLookup::~CMissingSampleLookup()
{
    abort();
}

void CMissingSampleLookup::abort() noexcept
{
    exchange->aborted.store(true);
    exchange->wake.signal();
}

// Load thread.
void CMissingSampleLookup::locateMissingSample(const std::string& samplePath, char* answer)
{
    copyLocateAnswer(locateMissingFile(juce::String::fromUTF8(samplePath.c_str())), answer);
}

// Load thread.
juce::String CMissingSampleLookup::locateMissingFile(const juce::String& path)
{
    const MissingSample sample = describeMissingSample(path);
    // An empty name or an aborted lookup answers empty without walking any folder.
    if (sample.name.isEmpty() || exchange->aborted.load())
        return {};

    const juce::String inOwnFolder = searchFolders({sample.folder}, sample.name, exchange->aborted);
    if (inOwnFolder.isNotEmpty())
        return inOwnFolder;

    // An empty setting gives the home folder; a relative one gives an empty File, which
    // searchFolders skips.
    const juce::File remembered = rememberedFolder(settings.getValue(kMissingFolderKey));
    const juce::String inRemembered = searchFolders({remembered}, sample.name, exchange->aborted);
    // On abort the empty result is returned here, so no dialog opens.
    if (inRemembered.isNotEmpty() || exchange->aborted.load())
        return inRemembered;

    const juce::File start =
        remembered.isDirectory() ? remembered : juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    const juce::File chosen = askUser(kChooserTitlePrefix + sample.name, start);
    if (chosen.getFullPathName().isEmpty())
        return {};
    // The chosen folder is searched for the name; one without the file answers empty, although
    // takeAnswer has already remembered it.
    return searchFolders({chosen}, sample.name, exchange->aborted);
}

// Load thread. Waits without a time limit: the user may take as long as they like.
juce::File CMissingSampleLookup::askUser(const juce::String& title, const juce::File& start)
{
    if (!dialogs.canReachUser())
        return {};
    const std::shared_ptr<Exchange> shared = exchange;
    {
        const std::lock_guard<std::mutex> guard(shared->lock);
        // Reset before posting, so an answer left by an earlier dialog is not returned for this
        // one.
        shared->answered = false;
        shared->chosen = juce::File();
    }
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    // On the message thread the dialog could never run while this thread waits, so no dialog is
    // posted.
    if (messageManager == nullptr || messageManager->isThisTheMessageThread())
        return {};
    const bool posted = juce::MessageManager::callAsync(
        [this, shared, title, start]
        {
            if (!shared->aborted.load())
                showChooser(shared, title, start);
        });
    if (!posted)
        return {};

    // The flag is checked again after each wake; a signal arriving between the check and wait()
    // leaves the event set, so the wait still returns.
    while (!shared->aborted.load())
    {
        {
            const std::lock_guard<std::mutex> guard(shared->lock);
            if (shared->answered)
                return shared->chosen;
        }
        shared->wake.wait();
    }
    return {};
}

// Message thread. abort() comes before this object goes, on this same thread, so a callback
// that finds the exchange not aborted still has its lookup.
void CMissingSampleLookup::showChooser(const std::shared_ptr<Exchange>& shared, const juce::String& title,
                                       const juce::File& start)
{
    dialogs.chooseFolderUnasked(title, start,
                                [this, shared](const juce::File& folder)
                                {
                                    if (!shared->aborted.load())
                                        takeAnswer(*shared, folder);
                                });
}

// Message thread. Cancelling keeps the remembered folder.
void CMissingSampleLookup::takeAnswer(Exchange& shared, const juce::File& folder)
{
    // An empty folder is a cancel: the remembered folder stays, but answered is still set, so
    // askUser returns an empty File.
    if (folder.getFullPathName().isNotEmpty())
        settings.setValue(kMissingFolderKey, folder.getFullPathName());
    {
        const std::lock_guard<std::mutex> guard(shared.lock);
        shared.answered = true;
        shared.chosen = folder;
    }
    shared.wake.signal();
}
