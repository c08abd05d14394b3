#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// Every window the plug-in opens by itself to ask or tell the user something: folder and file
// choosers, message boxes and popup menus. One seam, so that tests answer in the user's place
// and a host without a display never sees a window. Each processor owns one; its editor and
// its missing-sample lookup use it.
class CDialogs
{
public:
    // The chosen file or folder, or juce::File() when the user cancelled.
    using FileCallback = std::function<void(const juce::File& chosen)>;
    // The id of the chosen menu item, or 0 when the menu was dismissed.
    using MenuCallback = std::function<void(int itemId)>;

    virtual ~CDialogs() = default;

    // Message thread. Each question returns at once; its callback runs later on the message
    // thread, at most once. Destroying the dialogs withdraws an open question without calling
    // back.
    virtual void chooseFolder(const juce::String& title, const juce::File& start, FileCallback done) = 0;
    // patterns: the file patterns offered, e.g. "*.zuq".
    virtual void chooseFile(const juce::String& title, const juce::File& start, const juce::String& patterns,
                            FileCallback done) = 0;
    // Message thread: a box without an icon and with a single OK button; returns at once.
    virtual void showMessage(const juce::String& title, const juce::String& text) = 0;
    // Message thread: the menu under target (a component on the screen).
    virtual void showMenu(const juce::PopupMenu& menu, juce::Component& target, MenuCallback done) = 0;
};

// Message thread: a window can be opened, because the process reaches a display. Scanners,
// validators and render servers run plug-ins without one.
bool isDisplayAvailable();

// The framework's own dialogs, boxes and menus, all shown without a modal loop. Where no
// display is available nothing opens: questions are answered as cancelled (asynchronously,
// as a real dialog would) and messages are dropped.
class CSystemDialogs final : public CDialogs
{
public:
    void chooseFolder(const juce::String& title, const juce::File& start, FileCallback done) override;
    void chooseFile(const juce::String& title, const juce::File& start, const juce::String& patterns,
                    FileCallback done) override;
    void showMessage(const juce::String& title, const juce::String& text) override;
    void showMenu(const juce::PopupMenu& menu, juce::Component& target, MenuCallback done) override;

private:
    void choose(const juce::String& title, const juce::File& start, const juce::String& patterns, int flags,
                FileCallback done);
    // Runs done with no answer later on the message thread, unless these dialogs go first.
    void answerCancelled(std::function<void()> done);

    std::unique_ptr<juce::FileChooser> chooser;
    // Answers still queued or menus still open find it expired once these dialogs are gone.
    std::shared_ptr<char> lifetime = std::make_shared<char>();
};
