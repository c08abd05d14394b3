/*
 * Searches folder trees for a file of one name for the missing-sample lookup. searchFolders walks
 * the folders in turn with one set of canonical paths shared by every walk, answers the first
 * exact-case match, and otherwise the first case-insensitive one met in any folder.
 * describeMissingSample splits a missing path into folder and name, rememberedFolder turns the
 * stored setting into a folder, and copyLocateAnswer fills the engine's fixed answer buffer.
 */
#include "SampleFolderSearch.h"

#include "engine/ZUQDelegate.h"
#include "platform/PathRules.h"

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace
{
// "C:" in front of a Windows path.
constexpr size_t kDriveLength = 2;

struct Matches
{
    juce::File exact;
    juce::File caseless;
};

bool isSet(const juce::File& file)
{
    return file.getFullPathName().isNotEmpty();
}

// Where a folder really is, so that one folder reached through several links counts once;
// empty when it cannot be resolved (gone, or no folder).
std::string realLocation(const juce::File& folder)
{
    std::error_code error;
    const auto real = std::filesystem::canonical(folder.getFullPathName().toStdString(), error);
    return error ? std::string() : real.string();
}

bool isFileSystemRoot(const std::string& realPath)
{
    return std::filesystem::path(realPath) == std::filesystem::path(realPath).root_path();
}

// Walks one folder tree; returns as soon as it holds an exact match.
void walk(const juce::File& top, const juce::String& name, const std::atomic<bool>& stop,
          std::set<std::string>& visited, Matches& matches)
{
    // A stack, so subfolders are walked depth-first, the last one found first.
    std::vector<juce::File> pending{top};
    while (!pending.empty())
    {
        const juce::File folder = pending.back();
        pending.pop_back();
        const std::string real = realLocation(folder);
        // Skipped are folders that do not resolve, a file-system root, so no whole disk is walked,
        // and folders already walked, so links never cycle or repeat a tree.
        if (real.empty() || isFileSystemRoot(real) || !visited.insert(real).second)
            continue;
        for (const auto& entry :
             juce::RangedDirectoryIterator(folder, false, "*", juce::File::findFilesAndDirectories))
        {
            // Checked for each entry, so abort ends a walk even inside a large folder.
            if (stop.load(std::memory_order_relaxed))
                return;
            const juce::File file = entry.getFile();
            if (entry.isDirectory())
            {
                pending.push_back(file);
                continue;
            }
            const juce::String fileName = file.getFileName();
            if (fileName == name)
            {
                matches.exact = file;
                return;
            }
            // Only the first case-insensitive match is kept; later ones never replace it.
            if (!isSet(matches.caseless) && fileName.equalsIgnoreCase(name))
                matches.caseless = file;
        }
    }
}
} // namespace

MissingSample describeMissingSample(const juce::String& path)
{
    if (path.isEmpty())
        return {};
    const std::string text = path.toStdString();
    // A drive-letter path on a POSIX system gives no usable folder, so only the name after the
    // last "/" is taken, once withSeparators has rewritten the rest in POSIX style.
    if (platform::kNativePathStyle == platform::PathStyle::posix && platform::hasDriveLetter(text))
    {
        const std::string afterDrive =
            platform::withSeparators(text.substr(kDriveLength), platform::PathStyle::posix);
        const juce::String name =
            juce::String::fromUTF8(afterDrive.c_str()).fromLastOccurrenceOf("/", false, false);
        return {juce::File(), name};
    }
    const juce::File file = juce::File::isAbsolutePath(path)
                                ? juce::File(path)
                                : juce::File::getCurrentWorkingDirectory().getChildFile(path);
    return {file.getParentDirectory(), file.getFileName()};
}

juce::File rememberedFolder(const juce::String& stored)
{
    if (stored.isEmpty())
        return juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    if (!juce::File::isAbsolutePath(stored))
        return {};
    return juce::File(stored);
}

juce::String searchFolders(const juce::Array<juce::File>& folders, const juce::String& name,
                           const std::atomic<bool>& stop)
{
    if (name.isEmpty())
        return {};
    Matches matches;
    std::set<std::string> visited;
    for (const auto& folder : folders)
    {
        if (!isSet(folder))
            continue;
        walk(folder, name, stop, visited, matches);
        // A stopped search answers empty even when a case-insensitive match was already found.
        if (stop.load(std::memory_order_relaxed))
            return {};
        if (isSet(matches.exact))
            return matches.exact.getFullPathName();
    }
    // Empty when no folder held even a case-insensitive match.
    return matches.caseless.getFullPathName();
}

bool copyLocateAnswer(const juce::String& path, char* answer) noexcept
{
    const size_t bytes = path.getNumBytesAsUTF8();
    // The path and its NUL must fit; a path of kLocateAnswerBytes - 1 bytes fits, and a longer one
    // leaves the buffer as it was.
    if (bytes >= static_cast<size_t>(kLocateAnswerBytes))
        return false;
    std::memcpy(answer, path.toRawUTF8(), bytes + 1);
    return true;
}
