#pragma once

#include <string>

namespace platform
{

// How a path text is read: Windows paths use '\' (and accept '/'), may begin with a drive
// letter and compare names without case; POSIX paths use '/' and compare names exactly.
enum class PathStyle
{
    windows,
    posix,
};

#if defined(_WIN32)
constexpr PathStyle kNativePathStyle = PathStyle::windows;
#else
constexpr PathStyle kNativePathStyle = PathStyle::posix;
#endif

constexpr char separatorOf(PathStyle style) noexcept
{
    return style == PathStyle::windows ? '\\' : '/';
}

// True when the second character is ':', as in "C:\x" or "C:x".
bool hasDriveLetter(const std::string& path) noexcept;

// The path with every '/' and '\' turned into the style's separator: instrument files store
// Windows paths, whose backslashes still mean folders on POSIX.
std::string withSeparators(std::string path, PathStyle style);

// Removes the last separator of the style and everything after it; false (path unchanged)
// when the path has no such separator.
bool removeLastComponent(std::string& path, PathStyle style);

} // namespace platform
