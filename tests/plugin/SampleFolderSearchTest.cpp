#include "InstrumentFixtures.h"
#include "PluginTestSupport.h"
#include "support/FakeDialogs.h"

#include "engine/MGroup.h"
#include "engine/ZUQDelegate.h"
#include "plugin/CKJX.h"
#include "plugin/CMissingSampleLookup.h"
#include "plugin/SampleFolderSearch.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <dlfcn.h>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// JUCE's message loop step; the plug-in is built without modal loops, so
// MessageManager::runDispatchLoopUntil is not there to call.
namespace juce
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace
{

using plugintest::ScopedTestHome;
using testsupport::TempFolder;

// Upper bound for anything a test waits for; only reached when the code under test hangs.
constexpr juce::uint32 kGenerousWaitMs = 10000;

// Serves the message loop on the test thread (the message thread) until done() holds.
bool serveMessagesUntil(const std::function<bool()>& done)
{
    const juce::uint32 deadline = juce::Time::getMillisecondCounter() + kGenerousWaitMs;
    while (!done())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
    }
    return true;
}

// Serves what the message queue holds now, within a bounded number of turns.
void serveQueuedMessages()
{
    constexpr int kMostTurns = 100;
    for (int turn = 0; turn < kMostTurns; ++turn)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            return;
}

juce::String toJuce(const std::string& path)
{
    return juce::String::fromUTF8(path.c_str());
}

// An empty file at folder/relative, with its folders; returns its full path.
juce::String touch(const TempFolder& folder, const std::string& relative)
{
    const juce::File file(toJuce(folder.file(relative)));
    EXPECT_TRUE(file.create().wasOk()) << relative;
    return file.getFullPathName();
}

juce::String makeFolder(const TempFolder& folder, const std::string& relative)
{
    const juce::File made(toJuce(folder.path() + "/" + relative));
    EXPECT_TRUE(made.createDirectory().wasOk()) << relative;
    return made.getFullPathName();
}

juce::Array<juce::File> folders(std::initializer_list<juce::String> paths)
{
    juce::Array<juce::File> list;
    for (const auto& path : paths)
        list.add(juce::File(path));
    return list;
}

// ---- The folder search ---------------------------------------------------------------------

TEST(SampleFolderSearch, ComparesNamesLiterallyNeverAsPatterns)
{
    TempFolder root;
    for (const char* name : {"a;b.wav", "x,y.wav", "star*.wav", "q?.wav", "abc.wav", "qz.wav", "x", "y.wav"})
        touch(root, std::string("deep/") + name);

    const struct
    {
        const char* name;
        const char* found; // under deep/, or nullptr for no match
    } cases[] = {
        {"a;b.wav", "a;b.wav"}, {"x,y.wav", "x,y.wav"}, {"star*.wav", "star*.wav"}, {"q?.wav", "q?.wav"},
        {"a*.wav", nullptr},    {"?bc.wav", nullptr},   {"z?.wav", nullptr},        {"*", nullptr},
        {"x;y.wav", nullptr},   {"x,q.wav", nullptr},
    };
    const std::atomic<bool> neverStop{false};
    for (const auto& c : cases)
    {
        const juce::String expected = c.found ? toJuce(root.path() + "/deep/" + c.found) : juce::String();
        EXPECT_EQ(searchFolders(folders({toJuce(root.path())}), c.name, neverStop), expected) << c.name;
    }
}

TEST(SampleFolderSearch, PrefersTheExactCaseAndFallsBackToAnyCase)
{
    TempFolder first;
    TempFolder second;
    const juce::String upperInFirst = touch(first, "a/Kick.WAV");
    const juce::String exactInSecond = touch(second, "b/kick.wav");
    const juce::String exactInFirst = touch(first, "c/Snare.wav");
    touch(second, "snare.wav");
    const std::atomic<bool> neverStop{false};
    const juce::String a = toJuce(first.path());
    const juce::String b = toJuce(second.path());

    EXPECT_EQ(searchFolders(folders({a}), "kick.wav", neverStop), upperInFirst);
    EXPECT_EQ(searchFolders(folders({a, b}), "kick.wav", neverStop), exactInSecond);
    EXPECT_EQ(searchFolders(folders({a, b}), "Snare.wav", neverStop), exactInFirst);
    EXPECT_EQ(searchFolders(folders({a, b}), "hat.wav", neverStop), "");
}

TEST(SampleFolderSearch, EndsOnSymbolicLinkCyclesAndStillFollowsOtherLinks)
{
    TempFolder root;
    const juce::String tree = makeFolder(root, "tree");
    touch(root, "tree/sub/keep.txt");
    touch(root, "elsewhere/deep/linked.wav");
    namespace fs = std::filesystem;
    fs::create_directory_symlink(tree.toStdString(), root.path() + "/tree/sub/back-to-top");
    fs::create_directory_symlink("..", root.path() + "/tree/sub/up");
    fs::create_directory_symlink(root.path() + "/tree/sub", root.path() + "/tree/sub/self");
    fs::create_directory_symlink(root.path() + "/elsewhere", root.path() + "/tree/sub/other");

    std::atomic<bool> stop{false};
    auto search = [&](const char* name)
    {
        auto result =
            std::async(std::launch::async, [&, name] { return searchFolders(folders({tree}), name, stop); });
        const bool ended =
            result.wait_for(std::chrono::milliseconds(kGenerousWaitMs)) == std::future_status::ready;
        stop = true; // ends a walk caught in a cycle, so that a failure does not hang the suite
        EXPECT_TRUE(ended) << name;
        const juce::String found = result.get();
        stop = false;
        return found;
    };
    EXPECT_EQ(search("absent.wav"), "");
    EXPECT_EQ(search("linked.wav"), tree + "/sub/other/deep/linked.wav");
}

TEST(SampleFolderSearch, StopsAtOnceAndNeverWalksTheFileSystemRoot)
{
    TempFolder root;
    touch(root, "a/found.wav");
    const std::atomic<bool> stopped{true};
    EXPECT_EQ(searchFolders(folders({toJuce(root.path())}), "found.wav", stopped), "");

    // Anywhere else, /etc/passwd would be found.
    const std::atomic<bool> neverStop{false};
    EXPECT_EQ(searchFolders(folders({"/"}), "passwd", neverStop), "");
}

TEST(SampleFolderSearch, TakesTheFolderAndNameOfAMissingSample)
{
    const juce::String workingFolder = juce::File::getCurrentWorkingDirectory().getFullPathName();
    const struct
    {
        const char* path;
        juce::String folder;
        const char* name;
    } cases[] = {
        {"/Samples/a.wav", "/Samples", "a.wav"},             // a Linux path: no drive in front
        {"/Samples/x;y/b,c.wav", "/Samples/x;y", "b,c.wav"}, // one folder, not a list
        {"C:\\Samples\\Kit\\d.wav", "", "d.wav"},            // a Windows path names no folder here
        {"D:f.wav", "", "f.wav"},
        {"rel/e.wav", workingFolder + "/rel", "e.wav"}, // as the engine opened it
        {"", "", ""},
    };
    for (const auto& c : cases)
    {
        const MissingSample sample = describeMissingSample(c.path);
        EXPECT_EQ(sample.folder.getFullPathName(), c.folder) << c.path;
        EXPECT_EQ(sample.name, c.name) << c.path;
    }
}

TEST(SampleFolderSearch, RemembersOneFolderOrFallsBackToTheHomeFolder)
{
    const ScopedTestHome home;
    EXPECT_EQ(rememberedFolder("").getFullPathName(), toJuce(home.home().path()));
    EXPECT_EQ(rememberedFolder("/data/a;\"b\";c").getFullPathName(), "/data/a;\"b\";c");
    EXPECT_EQ(rememberedFolder("relative/folder").getFullPathName(), "");
}

TEST(SampleFolderSearch, CopiesAnswersOfAtMost511BytesWithTheirNul)
{
    const juce::String twoByteCharacter = juce::String::fromUTF8("\xc3\xa9");
    const struct
    {
        juce::String path;
        bool fits;
    } cases[] = {
        {juce::String::repeatedString("a", 511), true},
        {juce::String::repeatedString("a", 512), false},
        {juce::String::repeatedString(twoByteCharacter, 255) + "a", true}, // 511 bytes
        {juce::String::repeatedString(twoByteCharacter, 256), false},      // 256 characters, 512 bytes
        {"", true},
    };
    for (const auto& c : cases)
    {
        std::array<char, kLocateAnswerBytes> answer{};
        EXPECT_EQ(copyLocateAnswer(c.path, answer.data()), c.fits) << c.path.length();
        const std::string expected = c.fits ? c.path.toStdString() : std::string();
        EXPECT_EQ(std::string(answer.data()), expected);
        EXPECT_EQ(answer.back(), '\0');
    }
}

// ---- The lookup ----------------------------------------------------------------------------

using Kind = DialogLog::Kind;

// One lookup on a thread of its own, as the load thread makes it; the test thread serves the
// message loop meanwhile. A lookup still waiting when the object goes is aborted.
class LoadThread
{
public:
    LoadThread(CMissingSampleLookup& l, const juce::String& path)
        : lookup(l), thread(
                         [this, path]
                         {
                             answer = lookup.locateMissingFile(path);
                             finished = true;
                         })
    {
    }
    ~LoadThread()
    {
        if (!finished)
            lookup.abort();
        thread.join();
    }
    LoadThread(const LoadThread&) = delete;
    LoadThread& operator=(const LoadThread&) = delete;

    bool waitUntilFinished() const
    {
        return serveMessagesUntil([this] { return finished.load(); });
    }
    // Once finished.
    const juce::String& result() const noexcept { return answer; }

private:
    CMissingSampleLookup& lookup;
    juce::String answer;
    std::atomic<bool> finished{false};
    std::thread thread;
};

class SampleLookupTest : public ::testing::Test
{
protected:
    juce::String path(const std::string& relative) const { return toJuce(root.path() + "/" + relative); }
    void remember(const juce::String& folder)
    {
        settings.setValue(CMissingSampleLookup::kMissingFolderKey, folder);
    }
    juce::String remembered() const { return settings.getValue(CMissingSampleLookup::kMissingFolderKey); }

    // Starts a lookup that finds nothing before it asks, and waits until it asks.
    std::unique_ptr<LoadThread> askAbout(const juce::String& missing)
    {
        const int asksBefore = log->count(Kind::folder);
        auto thread = std::make_unique<LoadThread>(*lookup, missing);
        EXPECT_TRUE(serveMessagesUntil([&] { return log->count(Kind::folder) > asksBefore; }));
        return thread;
    }

    // Answers the open question as the user would, and waits for the lookup's answer.
    juce::String answerWith(LoadThread& thread, const juce::String& folder)
    {
        log->last(Kind::folder)->fileDone(juce::File(folder));
        EXPECT_TRUE(thread.waitUntilFinished());
        return thread.result();
    }

    ScopedTestHome home;
    TempFolder root;
    juce::File settingsFile{path("settings.dat")};
    juce::PropertiesFile settings{settingsFile, CKJX::settingsOptions()};
    std::shared_ptr<DialogLog> log = std::make_shared<DialogLog>();
    FakeDialogs dialogs{log};
    std::unique_ptr<CMissingSampleLookup> lookup = std::make_unique<CMissingSampleLookup>(settings, dialogs);
};

TEST_F(SampleLookupTest, FindsASampleBelowItsOwnFolderWithoutAsking)
{
    const juce::String moved = touch(root, "kit/moved/deeper/snare.wav");
    std::array<char, kLocateAnswerBytes> answer{};
    lookup->locateMissingSample(path("kit/snare.wav").toStdString(), answer.data());
    EXPECT_EQ(toJuce(answer.data()), moved);
    EXPECT_EQ(log->count(Kind::folder), 0);
}

TEST_F(SampleLookupTest, FindsASampleInTheRememberedOrElseTheHomeFolderWithoutAsking)
{
    const juce::String inHome = touch(home.home(), "music/hat.wav");
    const juce::String inRemembered = touch(root, "library/drums/kick.wav");

    EXPECT_EQ(lookup->locateMissingFile(path("gone/hat.wav")), inHome);
    remember(path("library"));
    EXPECT_EQ(lookup->locateMissingFile(path("gone/kick.wav")), inRemembered);
    EXPECT_EQ(lookup->locateMissingFile("C:\\Samples\\kick.wav"), inRemembered);
    EXPECT_EQ(log->count(Kind::folder), 0);
}

TEST_F(SampleLookupTest, AsksForAFolderRemembersItAndFindsTheNextSampleThereWithoutAsking)
{
    const juce::String picked = makeFolder(root, "picked");
    const juce::String clap = touch(root, "picked/sub/clap.wav");
    const juce::String tom = touch(root, "picked/tom.wav");

    auto thread = askAbout(path("gone/clap.wav"));
    EXPECT_EQ(log->last(Kind::folder)->title, "Locate Sample Folder for clap.wav");
    EXPECT_EQ(log->last(Kind::folder)->start.getFullPathName(),
              toJuce(home.home().path())); // nothing remembered yet
    EXPECT_EQ(answerWith(*thread, picked), clap);
    EXPECT_EQ(remembered(), picked);

    EXPECT_EQ(lookup->locateMissingFile(path("gone/tom.wav")), tom);
    EXPECT_EQ(log->count(Kind::folder), 1);

    ASSERT_TRUE(settings.saveIfNeeded());
    const juce::PropertiesFile reopened(settingsFile, CKJX::settingsOptions());
    EXPECT_EQ(reopened.getValue(CMissingSampleLookup::kMissingFolderKey), picked);
}

TEST_F(SampleLookupTest, CancellingAnswersEmptyAndKeepsTheRememberedFolder)
{
    const juce::String before = makeFolder(root, "before");
    remember(before);

    auto cancelled = askAbout(path("gone/ride.wav"));
    EXPECT_EQ(log->last(Kind::folder)->start.getFullPathName(), before);
    EXPECT_EQ(answerWith(*cancelled, ""), "");
    EXPECT_EQ(remembered(), before);

    // A confirmed folder is remembered even when it lacks the sample.
    const juce::String empty = makeFolder(root, "empty");
    auto unlucky = askAbout(path("gone/ride.wav"));
    EXPECT_EQ(answerWith(*unlucky, empty), "");
    EXPECT_EQ(remembered(), empty);
}

TEST_F(SampleLookupTest, AnAnswerTooLongForTheEngineLeavesItsBufferEmpty)
{
    std::string deep = "kit";
    while (deep.size() < static_cast<size_t>(kLocateAnswerBytes))
        deep += "/" + std::string(100, 'd');
    const juce::String found = touch(root, deep + "/tom.wav");
    ASSERT_GE(found.getNumBytesAsUTF8(), static_cast<size_t>(kLocateAnswerBytes));

    EXPECT_EQ(lookup->locateMissingFile(path("kit/tom.wav")), found);
    std::array<char, kLocateAnswerBytes> answer{};
    lookup->locateMissingSample(path("kit/tom.wav").toStdString(), answer.data());
    EXPECT_EQ(answer, (std::array<char, kLocateAnswerBytes>{}));
}

TEST_F(SampleLookupTest, APathWithoutAFileNameAnswersEmptyWithoutAsking)
{
    for (const char* missing : {"", "C:\\Samples\\"})
    {
        LoadThread thread(*lookup, missing);
        ASSERT_TRUE(thread.waitUntilFinished()) << missing;
        EXPECT_EQ(thread.result(), "") << missing;
    }
    EXPECT_EQ(log->count(Kind::folder), 0);
}

TEST_F(SampleLookupTest, AbortWakesALookupWaitingForTheUserAndTheLateAnswerChangesNothing)
{
    const juce::String before = makeFolder(root, "before");
    remember(before);
    const juce::String picked = makeFolder(root, "picked");
    touch(root, "picked/crash.wav");

    auto thread = askAbout(path("gone/crash.wav"));
    lookup->abort();
    ASSERT_TRUE(thread->waitUntilFinished());
    EXPECT_EQ(thread->result(), "");

    const CDialogs::FileCallback lateAnswer = log->last(Kind::folder)->fileDone;
    lateAnswer(juce::File(picked));
    EXPECT_EQ(remembered(), before);
    EXPECT_EQ(lookup->locateMissingFile(path("picked/gone/crash.wav")), ""); // closing: no more searching
    EXPECT_EQ(log->count(Kind::folder), 1);

    lookup.reset();
    lateAnswer(juce::File(picked)); // the dialog outlived its lookup
    EXPECT_EQ(remembered(), before);
}

// ---- The processor's lookup ----------------------------------------------------------------

// A processor whose lookups ask the fake chooser, loading instruments whose WAV samples are not
// where the instruments say.
class ProcessorLookupTest : public ::testing::Test
{
protected:
    // Writes kit/<name>.zuq, whose zones name <name>-1.wav..., and puts those samples in
    // samplesFolder (below the test's folder) instead of beside it.
    juce::String writeMoved(const std::string& name, const std::string& samplesFolder, int zones = 1)
    {
        plugintest::FixtureInstrument fixture;
        fixture.title = name;
        fixture.missingSample = name;
        fixture.zones = zones;
        EXPECT_TRUE(plugintest::writeFixtureSamples(root.path() + "/" + samplesFolder, fixture));
        const std::string instrument = root.file("kit/" + name + ".zuq");
        EXPECT_TRUE(plugintest::writeFixtureInstrument(instrument, fixture));
        return toJuce(instrument);
    }

    juce::String path(const std::string& relative) const { return toJuce(root.path() + "/" + relative); }

    void open() { processor = std::make_unique<CKJX>(std::make_unique<FakeDialogs>(log)); }

    // Loads the instrument; true when the load ends with every zone of the first group.
    bool loads(const juce::String& instrument, int zones = 1)
    {
        processor->loadInstrument(-1, instrument, {}, false);
        return plugintest::waitUntilIdle(*processor) && processor->lastLoadSucceeded.load() &&
               zoneCount() == zones;
    }

    int zoneCount() const
    {
        const auto& groups = processor->instrument.groups;
        return groups.empty() ? 0 : static_cast<int>(groups.front()->zones.size());
    }

    // The folder the settings file holds (the processor writes it when it closes).
    static juce::String storedMissingFolder()
    {
        return juce::PropertiesFile(CKJX::settingsFile(), CKJX::settingsOptions())
            .getValue(CMissingSampleLookup::kMissingFolderKey);
    }

    static void storeMissingFolder(const juce::String& folder)
    {
        juce::PropertiesFile settings(CKJX::settingsFile(), CKJX::settingsOptions());
        settings.setValue(CMissingSampleLookup::kMissingFolderKey, folder);
        ASSERT_TRUE(settings.save());
    }

    ScopedTestHome home;
    TempFolder root;
    std::shared_ptr<DialogLog> log = std::make_shared<DialogLog>();
    std::unique_ptr<CKJX> processor;
};

TEST_F(ProcessorLookupTest, ASampleMovedBelowItsOwnFolderLoadsWithoutAsking)
{
    const juce::String instrument = writeMoved("snare", "kit/moved/deeper", 2);
    open();
    EXPECT_TRUE(loads(instrument, 2));
    EXPECT_EQ(log->count(Kind::folder), 0);
}

TEST_F(ProcessorLookupTest, TheChosenFolderIsRememberedAndAnswersTheNextInstrumentWithoutAsking)
{
    const juce::String first = writeMoved("clap", "library/claps");
    const juce::String second = writeMoved("tom", "library/toms");
    open();

    processor->loadInstrument(-1, first, {}, false);
    ASSERT_TRUE(serveMessagesUntil([&] { return log->count(Kind::folder) == 1; }));
    EXPECT_EQ(log->last(Kind::folder)->title, "Locate Sample Folder for clap-1.wav");
    log->last(Kind::folder)->fileDone(juce::File(path("library")));
    ASSERT_TRUE(plugintest::waitUntilIdle(*processor));
    EXPECT_TRUE(processor->lastLoadSucceeded.load());
    EXPECT_EQ(zoneCount(), 1);

    EXPECT_TRUE(loads(second));
    EXPECT_EQ(log->count(Kind::folder), 1);
    processor.reset();
    EXPECT_EQ(storedMissingFolder(), path("library"));
}

TEST_F(ProcessorLookupTest, ACancelLeavesTheZoneOutAndKeepsTheRememberedFolder)
{
    const juce::String instrument = writeMoved("ride", "hidden");
    const juce::String before = makeFolder(root, "before");
    storeMissingFolder(before);
    open();

    processor->loadInstrument(-1, instrument, {}, false);
    ASSERT_TRUE(serveMessagesUntil([&] { return log->count(Kind::folder) == 1; }));
    EXPECT_EQ(log->last(Kind::folder)->start.getFullPathName(), before);
    log->last(Kind::folder)->fileDone(juce::File());
    ASSERT_TRUE(plugintest::waitUntilIdle(*processor));
    EXPECT_EQ(zoneCount(), 0);
    processor.reset();
    EXPECT_EQ(storedMissingFolder(), before);
}

TEST_F(ProcessorLookupTest, ClosingWhileTheUserIsAskedEndsTheLoadAtOnce)
{
    const juce::String instrument = writeMoved("crash", "hidden", 2);
    open();
    processor->loadInstrument(-1, instrument, {}, false);
    ASSERT_TRUE(serveMessagesUntil([&] { return log->count(Kind::folder) == 1; }));
    const CDialogs::FileCallback lateAnswer = log->last(Kind::folder)->fileDone;

    // Closing waits for the running job up to its limit; a job still asking would last that long.
    const auto closing = std::chrono::steady_clock::now();
    processor.reset();
    const auto closingMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - closing);
    EXPECT_LT(closingMs.count(), CKJX::kLoadJobStopTimeoutMs);
    EXPECT_EQ(log->count(Kind::folder), 1); // the second sample was not asked for

    // The dialog answers after its processor went: nothing is stored, nothing is called.
    lateAnswer(juce::File(path("hidden")));
    serveQueuedMessages();
    EXPECT_EQ(storedMissingFolder(), "");
}

// ---- The system dialog ---------------------------------------------------------------------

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

} // namespace
