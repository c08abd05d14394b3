#include "CDialogs.h"

#include <cstdlib>

namespace
{
constexpr bool kUseSystemDialog = true;
constexpr int kFolderDialogFlags =
    juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories;
constexpr int kFileDialogFlags =
    juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
} // namespace

// Message thread. Without an X display the framework's windows cannot even be measured
// (the file chooser crashes while centring itself), so the display is checked first.
bool isDisplayAvailable()
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
        return false;
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

void CSystemDialogs::chooseFolder(const juce::String& title, const juce::File& start, FileCallback done)
{
    choose(title, start, "*", kFolderDialogFlags, std::move(done));
}

void CSystemDialogs::chooseFile(const juce::String& title, const juce::File& start,
                                const juce::String& patterns, FileCallback done)
{
    choose(title, start, patterns, kFileDialogFlags, std::move(done));
}

// Message thread. A new chooser replaces the last one, which has answered by then.
void CSystemDialogs::choose(const juce::String& title, const juce::File& start, const juce::String& patterns,
                            int flags, FileCallback done)
{
    if (!isDisplayAvailable())
    {
        answerCancelled([done = std::move(done)] { done(juce::File()); });
        return;
    }
    chooser = std::make_unique<juce::FileChooser>(title, start, patterns, kUseSystemDialog);
    chooser->launchAsync(flags, [done = std::move(done)](const juce::FileChooser& dialog)
                         { done(dialog.getResult()); });
}

void CSystemDialogs::showMessage(const juce::String& title, const juce::String& text)
{
    if (isDisplayAvailable())
        juce::NativeMessageBox::showMessageBoxAsync(juce::MessageBoxIconType::NoIcon, title, text);
}

void CSystemDialogs::showMenu(const juce::PopupMenu& menu, juce::Component& target, MenuCallback done)
{
    if (!isDisplayAvailable())
    {
        answerCancelled([done = std::move(done)] { done(0); });
        return;
    }
    juce::PopupMenu(menu).showMenuAsync(
        juce::PopupMenu::Options().withTargetComponent(&target),
        [owner = std::weak_ptr<char>(lifetime), done = std::move(done)](int itemId)
        {
            if (!owner.expired())
                done(itemId);
        });
}

void CSystemDialogs::answerCancelled(std::function<void()> done)
{
    juce::MessageManager::callAsync(
        [owner = std::weak_ptr<char>(lifetime), done = std::move(done)]
        {
            if (!owner.expired())
                done();
        });
}
