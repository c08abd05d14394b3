#include "CFolderChooser.h"

namespace
{
constexpr bool kUseSystemDialog = true;
constexpr int kFolderDialogFlags =
    juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories;
} // namespace

// Message thread. A new dialog replaces the last one, which has answered by then.
void CSystemFolderChooser::chooseFolder(const juce::String& title, const juce::File& start, Callback done)
{
    dialog = std::make_unique<juce::FileChooser>(title, start, "*", kUseSystemDialog);
    dialog->launchAsync(kFolderDialogFlags, [done = std::move(done)](const juce::FileChooser& chooser)
                        { done(chooser.getResult()); });
}
