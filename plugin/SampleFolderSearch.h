#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

// Finding a sample file by its name below folders, for samples an instrument names but that
// are no longer where it says.
//
// Names are compared as names, never as wildcard patterns: sample names may hold ';', ',',
// '*' or '?'. Linux file names differ by case, but instruments are often authored where case
// does not count, so an exact-case match wins and a match that differs only in case is the
// fallback. Every folder here is one folder: none is split as a ';'-separated list.
//
// Any thread; the walks read the file system.

// A missing sample's own folder (none when the path names no folder here) and its file name.
struct MissingSample
{
    juce::File folder;
    juce::String name;
};

// Splits the path the engine could not open. A path with a drive letter is a Windows path
// kept as the instrument stored it: on Linux only its name means something. A relative path
// counts from the working folder, as the engine opened it.
MissingSample describeMissingSample(const juce::String& path);

// The folder stored under "missing folder": the user's home folder when nothing is stored,
// none when the value is not an absolute path.
juce::File rememberedFolder(const juce::String& stored);

// Full path of a file called name below the folders, at any depth, or empty when there is
// none. An exact-case match anywhere in the folders goes before a match that differs only in
// case; among equals the earlier folder wins. Symbolic links are followed, but every real
// folder is walked once, so link cycles end; the file-system root is never walked. Answers
// empty as soon as stop is set.
juce::String searchFolders(const juce::Array<juce::File>& folders, const juce::String& name,
                           const std::atomic<bool>& stop);

// Copies path and its NUL into the engine's answer buffer of kLocateAnswerBytes bytes when
// they fit; otherwise leaves the buffer as it is and returns false.
bool copyLocateAnswer(const juce::String& path, char* answer) noexcept;
