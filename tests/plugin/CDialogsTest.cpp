#include "support/ChildProcess.h"
#include "support/JuceFiles.h"
#include "support/MessageLoop.h"

#include "plugin/CDialogs.h"
#include "plugin/StandInWindowManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace testsupport;

juce::Component* findWindowTitled(const juce::String& title)
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* window = juce::TopLevelWindow::getTopLevelWindow(i); window->getName() == title)
            return window;
    return nullptr;
}

// The first component below parent, depth first, of type T that satisfies accept.
template <typename T>
T* findChild(
    juce::Component& parent, const std::function<bool(T&)>& accept = [](T&) { return true; })
{
    for (auto* child : parent.getChildren())
    {
        if (auto* typed = dynamic_cast<T*>(child); typed != nullptr && accept(*typed))
            return typed;
        if (auto* found = findChild<T>(*child, accept))
            return found;
    }
    return nullptr;
}

// Xlib's default error handler ends the process on the BadAtom that JUCE's windows draw
// from a virtual display without a window manager; a host installs its own. libX11 is the
// one JUCE has loaded already.
class ScopedNonFatalXErrors
{
public:
    ScopedNonFatalXErrors()
    {
        library = dlopen("libX11.so.6", RTLD_LAZY);
        if (library != nullptr)
            setHandler = reinterpret_cast<SetHandler>(dlsym(library, "XSetErrorHandler"));
        if (setHandler != nullptr)
            previous = setHandler(&ignore);
    }
    ~ScopedNonFatalXErrors()
    {
        if (setHandler != nullptr)
            setHandler(previous);
        if (library != nullptr)
            dlclose(library);
    }
    ScopedNonFatalXErrors(const ScopedNonFatalXErrors&) = delete;
    ScopedNonFatalXErrors& operator=(const ScopedNonFatalXErrors&) = delete;

private:
    // int (*)(Display*, XErrorEvent*), with both records left opaque.
    using Handler = int (*)(void*, void*);
    using SetHandler = Handler (*)(Handler);
    static int ignore(void*, void*) { return 0; }

    void* library = nullptr;
    SetHandler setHandler = nullptr;
    Handler previous = nullptr;
};

// The dialog as the user sees it: the window with its title, its browser and its buttons.
struct OpenDialog
{
    juce::Component* window = nullptr;
    juce::FileBrowserComponent* browser = nullptr;

    juce::Button* button(const juce::String& text) const
    {
        return findChild<juce::Button>(*window, [&](juce::Button& b) { return b.getButtonText() == text; });
    }
};

class CSystemDialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display (run-tests.sh runs the suite under xvfb-run)";
        if (juce::FileChooser::isPlatformDialogAvailable())
            GTEST_SKIP() << "the desktop's own dialog runs as a separate program";
        nonFatalXErrors = std::make_unique<ScopedNonFatalXErrors>();
    }

    // Puts the question and waits until its window shows.
    OpenDialog ask()
    {
        chooser->chooseFolder(kTitle, juce::File(toJuce(start.path())),
                              [this](const juce::File& folder) { answers.push_back(folder); });
        OpenDialog dialog;
        EXPECT_TRUE(
            serveMessagesUntil([&] { return (dialog.window = findWindowTitled(kTitle)) != nullptr; }));
        if (dialog.window != nullptr)
            dialog.browser = findChild<juce::FileBrowserComponent>(*dialog.window);
        return dialog;
    }

    static constexpr const char* kTitle = "Locate Sample Folder for x.wav";
    std::unique_ptr<ScopedNonFatalXErrors> nonFatalXErrors;
    TempFolder start;
    std::unique_ptr<CSystemDialogs> chooser = std::make_unique<CSystemDialogs>();
    std::vector<juce::File> answers;
};

TEST_F(CSystemDialogsTest, AnswersTheFolderTheUserOpensOrNothingOnCancel)
{
    const juce::String picked = makeFolder(start, "picked");
    OpenDialog dialog = ask();
    ASSERT_NE(dialog.browser, nullptr);
    EXPECT_EQ(dialog.browser->getRoot().getFullPathName(), toJuce(start.path()));
    EXPECT_FALSE(dialog.browser->isSaveMode());
    dialog.browser->setRoot(juce::File(picked));
    ASSERT_NE(dialog.button("Open"), nullptr);
    dialog.button("Open")->triggerClick();
    ASSERT_TRUE(serveMessagesUntil([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers[0].getFullPathName(), picked);

    dialog = ask();
    ASSERT_NE(dialog.button("Cancel"), nullptr);
    dialog.button("Cancel")->triggerClick();
    ASSERT_TRUE(serveMessagesUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers[1].getFullPathName(), "");
}

TEST_F(CSystemDialogsTest, AnOpenDialogGoesWithItsChooserWithoutAnswering)
{
    ask();
    chooser.reset();
    EXPECT_EQ(findWindowTitled(kTitle), nullptr);
    serveQueuedMessages();
    EXPECT_TRUE(answers.empty());
}

// Scanners and render servers run without a display: nothing opens, every question is
// answered as cancelled, later and on the message thread, and a message is dropped.
TEST(CSystemDialogsHeadless, WithoutADisplayEveryQuestionIsAnsweredAsCancelled)
{
    const char* saved = std::getenv("DISPLAY");
    const std::string display = saved != nullptr ? saved : "";
    unsetenv("DISPLAY");
    juce::Component target;
    std::vector<juce::String> answers;
    {
        CSystemDialogs dialogs;
        dialogs.chooseFolder(
            "folder", {}, [&](const juce::File& f) { answers.push_back("folder:" + f.getFullPathName()); });
        dialogs.chooseFile("file", {}, "*.zuq",
                           [&](const juce::File& f) { answers.push_back("file:" + f.getFullPathName()); });
        dialogs.showMenu(juce::PopupMenu(), target,
                         [&](int id) { answers.push_back("menu:" + juce::String(id)); });
        dialogs.showMessage("title", "text");
        EXPECT_TRUE(answers.empty());
        EXPECT_TRUE(serveMessagesUntil([&] { return answers.size() == 3; }));
        EXPECT_EQ(answers, (std::vector<juce::String>{"folder:", "file:", "menu:0"}));
        EXPECT_EQ(juce::TopLevelWindow::getNumTopLevelWindows(), 0);

        // Answers still queued when the dialogs go are dropped.
        dialogs.chooseFolder("late", {}, [&](const juce::File&) { answers.push_back("late"); });
    }
    serveQueuedMessages();
    EXPECT_EQ(answers.size(), 3u);
    if (!display.empty())
        setenv("DISPLAY", display.c_str(), 1);
}

// Set in the environment of a test that runs again on a display of its own.
constexpr const char* kOnPrivateDisplay = "ZUQ_TEST_ON_PRIVATE_DISPLAY";

// Runs the current test again as a program of its own on a fresh virtual X server, which no
// window manager ever ran on; true when this is that run.
bool onPrivateDisplay()
{
    if (std::getenv(kOnPrivateDisplay) != nullptr)
        return true;
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const TempFolder scratch;
    const std::string log = scratch.file("run.log");
    std::vector<std::string> command = onFreshVirtualDisplay();
    command.push_back(thisProgram());
    command.push_back(std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name());
    const ChildEnd end = runChild(command, {{}, {{kOnPrivateDisplay, "1"}}}, log);
    EXPECT_EQ(end.exitCode, 0) << juce::File(toJuce(log)).loadFileAsString();
    return false;
}

// A question nobody asked for, and a message, come up only where a window manager runs: never
// on a bare virtual X server (where a host without an X error handler of its own would be ended
// by the first window), and there once a window manager holds the screen.
TEST(CSystemDialogsUnasked, ComeUpOnlyWhereAWindowManagerRuns)
{
    if (!onPrivateDisplay())
        return;
    StandInWindowManager manager; // before the framework first connects, so that it finds the atoms
    ASSERT_TRUE(manager.isConnected());
    CSystemDialogs dialogs;
    std::vector<juce::File> answers;
    const auto answer = [&](const juce::File& folder) { answers.push_back(folder); };

    EXPECT_TRUE(isDisplayAvailable());
    EXPECT_FALSE(isUserAtDisplay());
    dialogs.chooseFolderUnasked("unasked", {}, answer);
    dialogs.showMessage("message", "text");
    ASSERT_TRUE(serveMessagesUntil([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers[0].getFullPathName(), "");
    EXPECT_EQ(juce::TopLevelWindow::getNumTopLevelWindows(), 0);

    ASSERT_TRUE(manager.manage());
    EXPECT_TRUE(isUserAtDisplay());
    dialogs.chooseFolderUnasked("unasked", {}, answer);
    juce::Component* window = nullptr;
    ASSERT_TRUE(serveMessagesUntil([&] { return (window = findWindowTitled("unasked")) != nullptr; }));
    auto* cancel =
        findChild<juce::Button>(*window, [](juce::Button& b) { return b.getButtonText() == "Cancel"; });
    ASSERT_NE(cancel, nullptr);
    cancel->triggerClick();
    ASSERT_TRUE(serveMessagesUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers[1].getFullPathName(), "");

    // A message from another thread (a host may build the editor, and so fail its layout,
    // there) comes up on the message thread.
    std::thread([&] { dialogs.showMessage("elsewhere", "text"); }).join();
    EXPECT_EQ(findWindowTitled("elsewhere"), nullptr);
    ASSERT_TRUE(serveMessagesUntil([&] { return (window = findWindowTitled("elsewhere")) != nullptr; }));
    auto* ok = findChild<juce::Button>(*window, [](juce::Button& b) { return b.getButtonText() == "OK"; });
    ASSERT_NE(ok, nullptr);
    ok->triggerClick();
    EXPECT_TRUE(serveMessagesUntil([&] { return findWindowTitled("elsewhere") == nullptr; }));
}

} // namespace
