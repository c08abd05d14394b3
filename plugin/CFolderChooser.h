#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// Asks the user for a folder. A seam, so that tests answer in the user's place.
class CFolderChooser
{
public:
    // The chosen folder, or juce::File() when the user cancelled.
    using Callback = std::function<void(const juce::File& folder)>;

    virtual ~CFolderChooser() = default;

    // Message thread: puts the question and returns at once; done runs later on the message
    // thread, at most once. Destroying the chooser withdraws an open question without calling
    // done.
    virtual void chooseFolder(const juce::String& title, const juce::File& start, Callback done) = 0;
};

// The system's folder dialog, shown without a modal loop (juce::FileChooser::launchAsync).
class CSystemFolderChooser final : public CFolderChooser
{
public:
    // Message thread.
    void chooseFolder(const juce::String& title, const juce::File& start, Callback done) override;

private:
    std::unique_ptr<juce::FileChooser> dialog;
};
