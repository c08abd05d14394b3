/*
 * Path text helpers that normalise separators, test for a drive letter and cut the last component,
 * using the separator of the given style.
 */
#include "PathRules.h"

#include <algorithm>

namespace platform
{

bool hasDriveLetter(const std::string& path) noexcept
{
    return path.size() >= 2 && path[1] == ':';
}

std::string withSeparators(std::string path, PathStyle style)
{
    const char separator = separatorOf(style);
    std::replace_if(
        path.begin(), path.end(), [](char c) { return c == '/' || c == '\\'; }, separator);
    return path;
}

bool removeLastComponent(std::string& path, PathStyle style)
{
    const auto last = path.rfind(separatorOf(style));
    if (last == std::string::npos)
        return false;
    // Erases the separator too: "a/b" becomes "a".
    path.erase(last);
    return true;
}

} // namespace platform
