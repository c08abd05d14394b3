/*
 * Wraps POSIX calls for reading files. Paths are opened only when valid UTF-8 that fits the UTF-16
 * limit and naming a regular file. Reads go through pread at explicit 64-bit offsets, leaving the
 * stream position alone.
 */
#include "Files.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{

int utf16Length(const char* utf8) noexcept
{
    int units = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p != 0)
    {
        const unsigned char lead = *p;
        int trailing = 0;
        unsigned codePoint = 0;
        // The lead byte sets the number of continuation bytes and gives its low bits; continuation
        // bytes and 0xF8 and above cannot lead.
        if (lead < 0x80)
            codePoint = lead;
        else if ((lead & 0xE0) == 0xC0)
            trailing = 1, codePoint = lead & 0x1Fu;
        else if ((lead & 0xF0) == 0xE0)
            trailing = 2, codePoint = lead & 0x0Fu;
        else if ((lead & 0xF8) == 0xF0)
            trailing = 3, codePoint = lead & 0x07u;
        else
            return -1;

        ++p;
        for (int i = 0; i < trailing; ++i, ++p)
        {
            // A NUL inside a sequence also fails here, so reading stops at the terminator.
            if ((*p & 0xC0) != 0x80)
                return -1;
            codePoint = (codePoint << 6) | (*p & 0x3Fu);
        }

        static constexpr unsigned kSmallest[] = {0, 0x80, 0x800, 0x10000};
        // Rejects overlong forms (0xC0 0x80 decodes to 0), values past U+10FFFF and surrogates.
        if (codePoint < kSmallest[trailing] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return -1;
        // Four-byte sequences, such as U+1F600, need a surrogate pair and count 2.
        units += codePoint >= 0x10000 ? 2 : 1;
    }
    return units;
}

std::FILE* openFileUtf8(const char* path)
{
    if (path == nullptr)
        return nullptr;
    const int units = utf16Length(path);
    // The +1 is the NUL, so at most 255 units of text pass.
    if (units < 0 || units + 1 > kMaxOpenPathUnits)
        return nullptr;

    // Opened without blocking and kept only when it is a regular file: a path naming a FIFO
    // or a device must never hold a load up.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info{};
    // Clearing the flags drops O_NONBLOCK once the file is known to be regular.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || fcntl(fd, F_SETFL, 0) != 0)
    {
        ::close(fd);
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "rb");
    // On success the stream owns the descriptor; otherwise it is closed here.
    if (file == nullptr)
        ::close(fd);
    return file;
}

bool seekFile(std::FILE* file, std::uint64_t offset) noexcept
{
    if (file == nullptr || offset > static_cast<std::uint64_t>(INT64_MAX))
        return false;
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

std::size_t readFileAt(std::FILE* file, std::uint64_t offset, void* destination, std::size_t bytes) noexcept
{
    if (file == nullptr || destination == nullptr || offset > static_cast<std::uint64_t>(INT64_MAX))
        return 0;
    const int descriptor = fileno(file);
    auto* const out = static_cast<unsigned char*>(destination);
    std::size_t done = 0;
    while (done < bytes)
    {
        const std::uint64_t at = offset + done;
        // Stops before the position passes the largest signed 64-bit offset.
        if (at > static_cast<std::uint64_t>(INT64_MAX))
            break;
        const ssize_t got = pread(descriptor, out + done, bytes - done, static_cast<off_t>(at));
        // A signal retries the call; end of file or another error returns the bytes read so far.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

std::int64_t fileSize(std::FILE* file) noexcept
{
    struct stat status{};
    if (file == nullptr || fstat(fileno(file), &status) != 0)
        return -1;
    return static_cast<std::int64_t>(status.st_size);
}

std::int64_t tellFile(std::FILE* file) noexcept
{
    return file == nullptr ? -1 : static_cast<std::int64_t>(ftello(file));
}

bool raiseOpenFileLimit(int minimum) noexcept
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    const rlim_t wanted = static_cast<rlim_t>(minimum);
    // An unlimited or already sufficient soft limit is left alone.
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted)
    {
        rlimit raised = limit;
        // Capped at the hard limit: soft 1024, hard 4096, minimum 8192 gives 4096 and a false
        // result.
        raised.rlim_cur = (limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= wanted) ? wanted : limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    // Judged on the limit in force, so a refused setrlimit reports false.
    return limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted;
}

long openFileLimit() noexcept
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return -1;
    // An unlimited soft limit reads as LONG_MAX.
    return limit.rlim_cur == RLIM_INFINITY ? LONG_MAX : static_cast<long>(limit.rlim_cur);
}

std::string moduleFilePath(const void* address)
{
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr || info.dli_fname[0] == 0)
        return {};
    char resolved[PATH_MAX];
    // Falls back to the loader's recorded name when it cannot be resolved.
    if (realpath(info.dli_fname, resolved) != nullptr)
        return resolved;
    return info.dli_fname;
}

} // namespace platform
