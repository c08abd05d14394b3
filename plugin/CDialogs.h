#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// Every window the plug-in opens by itself to ask or tell the user something: folder and file
// choosers, message boxes and popup menus. One seam, so that tests answer in the user's place
// and a host without a display never sees a window. Each processor owns one; its editor and
// its missing-sample lookup use it.
//
// Windows the user asks for in the editor (menus, choosers) open wherever the editor itself
// stands, menus at the pointer. Windows that come up by themselves (a load's question for a
// sample folder, a message box) open only where a user is at the display: hosts create
// plug-ins that nobody looks at.
class CDialogs
{
public:
    // The chosen file or folder, or juce::File() when the user cancelled.
    using FileCallback = std::function<void(const juce::File& chosen)>;
    // The id of the chosen menu item, or 0 when the menu was dismissed.
    using MenuCallback = std::function<void(int itemId)>;

    virtual ~CDialogs() = default;

    // Any thread: false when no question could reach a user at all (no display), so that an
    // asker on another thread answers itself instead of waiting for the message thread, which
    // a host without a display may never run.
    virtual bool canReachUser() const { return true; }

    // Message thread. Each question returns at once; its callback runs later on the message
    // thread, at most once. Destroying the dialogs withdraws an open question without calling
    // back.
    virtual void chooseFolder(const juce::String& title, const juce::File& start, FileCallback done) = 0;
    // Message thread: a folder question the user did not ask for (a load that cannot find a
    // sample); as chooseFolder, but answered as cancelled unless a user is at the display.
    virtual void chooseFolderUnasked(const juce::String& title, const juce::File& start, FileCallback done)
    {
        chooseFolder(title, start, std::move(done));
    }
    // patterns: the file patterns offered, e.g. "*.zuq".
    virtual void chooseFile(const juce::String& title, const juce::File& start, const juce::String& patterns,
                            FileCallback done) = 0;
    // Any thread: a box without an icon and with a single OK button; returns at once. Shown
    // on the message thread, and only where a user is at the display. (A host may build the
    // editor, and with it a panel whose layout fails, on a thread of its own.)
    virtual void showMessage(const juce::String& title, const juce::String& text) = 0;
    // Message thread: the menu hanging from the pointer, where the user's eyes are after a
    // click; target is the component clicked (on the screen), whose scale the menu takes.
    virtual void showMenu(const juce::PopupMenu& menu, juce::Component& target, MenuCallback done) = 0;
    // Message thread: the page in the user's web browser.
    virtual void openWebPage(const juce::URL& address) = 0;
};

// Message thread: the process reaches a display. Without one the framework's windows cannot
// even be measured (the file chooser crashes while centring itself).
bool isDisplayAvailable();

// Message thread: a window may come up by itself. The display is reachable; the framework of
// this process knows the atoms its windows name (without them, as on a virtual X server that
// no window manager ever ran on, the first window names atom 0, and a host that installed no X
// error handler of its own is ended by Xlib's default one; the plug-in never installs one, the
// handler belongs to the whole process); and a window manager runs there, so that a user can
// answer (scanners, validators and render servers run on servers without one).
bool isUserAtDisplay();

// The framework's own dialogs, boxes and menus, all shown without a modal loop. Where they may
// not open, questions are answered as cancelled (asynchronously, as a real dialog would) and
// messages are dropped.
class CSystemDialogs final : public CDialogs
{
public:
    // Any thread: the environment names a display.
    bool canReachUser() const override;
    void chooseFolder(const juce::String& title, const juce::File& start, FileCallback done) override;
    void chooseFolderUnasked(const juce::String& title, const juce::File& start, FileCallback done) override;
    void chooseFile(const juce::String& title, const juce::File& start, const juce::String& patterns,
                    FileCallback done) override;
    void showMessage(const juce::String& title, const juce::String& text) override;
    void showMenu(const juce::PopupMenu& menu, juce::Component& target, MenuCallback done) override;
    // Where a display is available, as the editor's own windows.
    void openWebPage(const juce::URL& address) override;

private:
    void choose(const juce::String& title, const juce::File& start, const juce::String& patterns, int flags,
                FileCallback done);
    // Runs done later on the message thread, unless these dialogs go first.
    void runLater(std::function<void()> done);

    std::unique_ptr<juce::FileChooser> chooser;
    // Answers still queued or menus still open find it expired once these dialogs are gone.
    std::shared_ptr<char> lifetime = std::make_shared<char>();
};
