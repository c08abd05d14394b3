// The framework's X11 windowing declarations, for the display check.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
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

namespace
{
bool displayNamed()
{
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != '\0';
}

#if JUCE_LINUX || JUCE_BSD
// Message thread: a window manager manages the default screen (it owns the screen's WM_Sn
// selection, or names its check window on the root window).
bool windowManagerRuns(::Display* display)
{
    const juce::XWindowSystemUtilities::ScopedXLock xLock;
    auto* x = juce::X11Symbols::getInstance();
    const int screen = x->xDefaultScreen(display);
    const juce::String selection = "WM_S" + juce::String(screen);
    const Atom manager = x->xInternAtom(display, selection.toRawUTF8(), True);
    if (manager != None && x->xGetSelectionOwner(display, manager) != None)
        return true;
    const Atom check = x->xInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None)
        return false;
    const juce::XWindowSystemUtilities::GetXProperty property(display, x->xRootWindow(display, screen), check,
                                                              0, 1, false, XA_WINDOW);
    return property.success && property.actualType == XA_WINDOW && property.numItems == 1;
}

// Message thread: the framework's windows of this process name no atom that is missing on the
// server, and a window manager runs there.
bool managedX11Display()
{
    auto* windowing = juce::XWindowSystem::getInstance();
    if (windowing == nullptr || !windowing->isX11Available() || windowing->getDisplay() == nullptr)
        return false;
    // Every window names these two; the framework looked them up, without making them, when it
    // first connected.
    const auto& atoms = windowing->getAtoms();
    if (atoms.protocols == None || atoms.state == None)
        return false;
    return windowManagerRuns(windowing->getDisplay());
}
#endif
} // namespace

// Message thread. The display is checked before anything of the framework's windowing is
// touched.
bool isDisplayAvailable()
{
    return displayNamed() && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

bool isUserAtDisplay()
{
    if (!displayNamed())
        return false;
#if JUCE_LINUX || JUCE_BSD
    if (!managedX11Display())
        return false;
#endif
    return isDisplayAvailable();
}

bool CSystemDialogs::canReachUser() const
{
    return displayNamed();
}

void CSystemDialogs::chooseFolder(const juce::String& title, const juce::File& start, FileCallback done)
{
    choose(title, start, "*", kFolderDialogFlags, std::move(done));
}

void CSystemDialogs::chooseFolderUnasked(const juce::String& title, const juce::File& start,
                                         FileCallback done)
{
    if (!isUserAtDisplay())
    {
        runLater([done = std::move(done)] { done(juce::File()); });
        return;
    }
    chooseFolder(title, start, std::move(done));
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
        runLater([done = std::move(done)] { done(juce::File()); });
        return;
    }
    chooser = std::make_unique<juce::FileChooser>(title, start, patterns, kUseSystemDialog);
    chooser->launchAsync(flags, [done = std::move(done)](const juce::FileChooser& dialog)
                         { done(dialog.getResult()); });
}

void CSystemDialogs::showMessage(const juce::String& title, const juce::String& text)
{
    if (!juce::MessageManager::existsAndIsCurrentThread())
        runLater([this, title, text] { showMessage(title, text); });
    else if (isUserAtDisplay())
        juce::NativeMessageBox::showMessageBoxAsync(juce::MessageBoxIconType::NoIcon, title, text);
}

void CSystemDialogs::showMenu(const juce::PopupMenu& menu, juce::Component& target, MenuCallback done)
{
    if (!isDisplayAvailable())
    {
        runLater([done = std::move(done)] { done(0); });
        return;
    }
    // At the pointer, where the user clicked: the target's own bounds would put the menu below
    // the whole editor, far from a click on a tall panel. The menu hangs from the pointer's
    // pixel, so that no item lies under the pointer when it opens: the release of a long
    // press that opened it would choose that item.
    const auto pointer = juce::Desktop::getMousePosition();
    juce::PopupMenu(menu).showMenuAsync(
        juce::PopupMenu::Options().withTargetComponent(&target).withTargetScreenArea(
            {pointer.x, pointer.y, 1, 1}),
        [owner = std::weak_ptr<char>(lifetime), done = std::move(done)](int itemId)
        {
            if (!owner.expired())
                done(itemId);
        });
}

void CSystemDialogs::openWebPage(const juce::URL& address)
{
    if (isDisplayAvailable())
        address.launchInDefaultBrowser();
}

void CSystemDialogs::runLater(std::function<void()> done)
{
    juce::MessageManager::callAsync(
        [owner = std::weak_ptr<char>(lifetime), done = std::move(done)]
        {
            if (!owner.expired())
                done();
        });
}
