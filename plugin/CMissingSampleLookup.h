#pragma once

#include "plugin/CDialogs.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <string>

// A processor's answer to the engine's question for a sample file it cannot open: a file of
// the same name in the sample's own folder tree, then in the folder remembered under
// "missing folder", last in a folder the user picks, which is then remembered.
//
// The folder walks run on the asking load thread, so the host's windows stay responsive
// and closing the plug-in stops them. Only the dialog runs on the message thread, while the
// load thread waits for its answer or for abort().
class CMissingSampleLookup
{
public:
    static constexpr const char* kMissingFolderKey = "missing folder";
    static constexpr const char* kChooserTitlePrefix = "Locate Sample Folder for ";

    // Message thread. settings and dialogs must outlive this object, and so must every lookup
    // call: the owner stops its load thread before destroying it.
    CMissingSampleLookup(juce::PropertiesFile& settings, CDialogs& dialogs);
    // Message thread: aborts; an answer that comes later changes nothing.
    ~CMissingSampleLookup();

    CMissingSampleLookup(const CMissingSampleLookup&) = delete;
    CMissingSampleLookup& operator=(const CMissingSampleLookup&) = delete;

    // Load thread (ZUQDelegate::locateMissingSample). answer holds kLocateAnswerBytes zeroed
    // bytes; it receives the replacement path and its NUL when they fit, else stays empty.
    void locateMissingSample(const std::string& samplePath, char* answer);
    // Load thread: the replacement path for a missing sample, or empty. Called on the message
    // thread it searches but cannot ask the user, since the dialog needs that thread.
    juce::String locateMissingFile(const juce::String& path);

    // Any thread: a waiting lookup returns at once with no answer, every later lookup answers
    // empty without searching, and a dialog that completes afterwards changes nothing. The
    // processor calls it first when it closes.
    void abort() noexcept;

private:
    struct Exchange;

    // Load thread: the folder the user picks, or none when cancelled, aborted or impossible.
    juce::File askUser(const juce::String& title, const juce::File& start);
    // Message thread, only while not aborted.
    void showChooser(const std::shared_ptr<Exchange>& shared, const juce::String& title,
                     const juce::File& start);
    void takeAnswer(Exchange& shared, const juce::File& folder);

    juce::PropertiesFile& settings;
    CDialogs& dialogs;
    // Shared with the message-thread calls still queued or open when the lookup ends.
    const std::shared_ptr<Exchange> exchange;
};
