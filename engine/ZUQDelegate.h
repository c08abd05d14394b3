#pragma once

#include <string>

// Size of the answer buffer of ZUQDelegate::locateMissingSample, NUL included.
constexpr int kLocateAnswerBytes = 512;

// How the engine reports to its host side. The engine holds it as a non-owning pointer
// and never deletes it through this interface.
class ZUQDelegate
{
public:
    // Load thread, once per zone while a file loads; false cancels the load.
    virtual bool loadingProgress(float fraction, const std::string& groupName, const std::string& sampleName) = 0;
    // Never called by the engine.
    virtual bool reservedQuery() = 0;
    // A group joined or left the active list; on the thread that made the change.
    virtual void groupsChanged() = 0;
    // Load thread: a zone's sample cannot be opened. The answer buffer holds kLocateAnswerBytes
    // zeroed bytes; the answer is a NUL-terminated path or stays empty.
    virtual void locateMissingSample(const std::string& samplePath, char* answer) = 0;
    // End of every MInstrument::updateParameters, on the calling thread.
    virtual void parametersChanged() = 0;
    // Never called by the engine.
    virtual void reservedNotification() = 0;

protected:
    ~ZUQDelegate() = default;
};
