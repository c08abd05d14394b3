/*
 * Tests the helpers used when an instrument names a sample file that cannot be opened.
 * searchFolders walks folders at any depth for a file of one exact name, preferring an exact-case
 * match, and stops when the stop flag is set. describeMissingSample splits the engine's path into
 * folder and file name. rememberedFolder chooses where a search starts. copyLocateAnswer copies an
 * answer into the fixed buffer the engine's delegate is given, refusing one that does not fit.
 */
#include "ScopedTestHome.h"
#include "support/JuceFiles.h"
#include "support/MessageLoop.h"

#include "engine/ZUQDelegate.h"
#include "plugin/SampleFolderSearch.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>

namespace
{

using plugintest::ScopedTestHome;
using namespace testsupport;

// Turns path texts into the folder list searchFolders takes.
juce::Array<juce::File> folders(std::initializer_list<juce::String> paths)
{
    juce::Array<juce::File> list;
    for (const auto& path : paths)
        list.add(juce::File(path));
    return list;
}

// The name is matched as plain text, so ';', ',', '*' and '?' are ordinary characters. "a*.wav"
// finds nothing although abc.wav exists, and "x,y.wav" is not split even though files named "x"
// and "y.wav" exist.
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
    // Never set, so each search runs until it finds a match or runs out of folders.
    const std::atomic<bool> neverStop{false};
    for (const auto& c : cases)
    {
        const juce::String expected = c.found ? toJuce(root.path() + "/deep/" + c.found) : juce::String();
        EXPECT_EQ(searchFolders(folders({toJuce(root.path())}), c.name, neverStop), expected) << c.name;
    }
}

// An exact-case match in any folder beats a different-case match in an earlier folder: "kick.wav"
// takes b/kick.wav over a/Kick.WAV once both folders are searched. With only a/Kick.WAV available,
// that match is taken. For "Snare.wav" the exact match in the first folder wins.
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
    // No match in any case gives an empty string.
    EXPECT_EQ(searchFolders(folders({a, b}), "hat.wav", neverStop), "");
}

// "back-to-top", "up" and "self" each lead to a folder already on the walk and must end it.
// "other" leads outside the tree and is followed, and the result keeps the path through the link.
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
    // Each search runs on another thread, so a walk caught in a cycle shows up as a timeout and
    // not as a hung test.
    auto search = [&](const char* name)
    {
        auto result =
            std::async(std::launch::async, [&, name] { return searchFolders(folders({tree}), name, stop); });
        const bool ended =
            result.wait_for(std::chrono::milliseconds(kGenerousWaitMs)) == std::future_status::ready;
        stop = true; // ends a walk caught in a cycle, so that a failure does not hang the suite
        EXPECT_TRUE(ended) << name;
        const juce::String found = result.get();
        // Cleared so the next search starts unstopped.
        stop = false;
        return found;
    };
    EXPECT_EQ(search("absent.wav"), "");
    EXPECT_EQ(search("linked.wav"), tree + "/sub/other/deep/linked.wav");
}

// A flag already set ends the search before any file is checked, although found.wav exists.
TEST(SampleFolderSearch, StopsAtOnceAndNeverWalksTheFileSystemRoot)
{
    TempFolder root;
    touch(root, "a/found.wav");
    const std::atomic<bool> stopped{true};
    EXPECT_EQ(searchFolders(folders({toJuce(root.path())}), "found.wav", stopped), "");

    // Anywhere else, /etc/passwd would be found.
    const std::atomic<bool> neverStop{false};
    // A folder list holding "/" is not walked at all.
    EXPECT_EQ(searchFolders(folders({"/"}), "passwd", neverStop), "");
}

// Only a path without a drive names a folder. Windows-style paths give the file name with an empty
// folder. A relative path is resolved against the current working directory. An empty path gives
// empty parts.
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

// An empty remembered value gives the home folder. An absolute value is taken whole, even with ';'
// and quotes in it. A relative value gives an empty File.
TEST(SampleFolderSearch, RemembersOneFolderOrFallsBackToTheHomeFolder)
{
    const ScopedTestHome home;
    EXPECT_EQ(rememberedFolder("").getFullPathName(), toJuce(home.home().path()));
    EXPECT_EQ(rememberedFolder("/data/a;\"b\";c").getFullPathName(), "/data/a;\"b\";c");
    EXPECT_EQ(rememberedFolder("relative/folder").getFullPathName(), "");
}

// Answers are measured in UTF-8 bytes, not characters: 255 two-byte characters plus "a" is 511
// bytes and fits, while 256 two-byte characters is 512 bytes and is refused. A refused answer
// returns false and leaves an empty string.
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
        // Starts zeroed; after every call the last byte must still be the NUL.
        std::array<char, kLocateAnswerBytes> answer{};
        EXPECT_EQ(copyLocateAnswer(c.path, answer.data()), c.fits) << c.path.length();
        const std::string expected = c.fits ? c.path.toStdString() : std::string();
        EXPECT_EQ(std::string(answer.data()), expected);
        EXPECT_EQ(answer.back(), '\0');
    }
}

} // namespace
