#pragma once

#include "platform/PathRules.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// The four bytes every instrument file begins with.
constexpr char kZuqFileTag[] = "ZUQ ";
constexpr std::size_t kZuqFileTagBytes = 4;
// Oldest file version the reader accepts; no newer version changes the layout.
constexpr std::int32_t kMinimumFileVersion = 200;
// Longest text of a string item, without its NUL.
constexpr std::size_t kMaxFileString = 1024;
constexpr std::size_t kMaxLayoutString = 52428800;
// Missing samples a load asks the delegate to locate before it stops asking.
constexpr int kMaxLocateAttempts = 3;
// Bytes of the header in front of every embedded sample's frames.
constexpr std::uint64_t kEmbeddedSampleHeaderBytes = 24;

// Reads one byte at a time and stops after a NUL or after maximum + 1 bytes, whichever comes
// first; the text is the bytes before the first NUL, at most maximum of them. At the end of
// the file the missing bytes read as NUL. Load or any listing thread (file I/O).
std::string readString(std::FILE* file, std::size_t maximum);

// The path of a zone's sample from the name stored in the file and the instrument's path:
// relative names are taken from the instrument's folder, "..\" going one folder up each.
// Names with a drive letter stay as they are (a POSIX path never gets one); on POSIX both
// separators of a name mean folders, and a name beginning with one is absolute.
std::string resolveSamplePath(const std::string& sampleName, const std::string& instrumentPath,
                              platform::PathStyle style = platform::kNativePathStyle);

// The same name as the operating system resolves it, which the load tries first: the
// instrument's folder, a separator and the name with the style's separators, its ".." left to
// the system (after a linked folder, ".." climbs from the folder the link points to). Empty
// where it would be the text resolution's path anyway: a name that is not taken from the
// instrument's folder, or that does not climb.
std::string systemSamplePath(const std::string& sampleName, const std::string& instrumentPath,
                             platform::PathStyle style = platform::kNativePathStyle);
