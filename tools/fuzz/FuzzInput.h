#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

// Helpers shared by the fuzz targets. The engine's readers open files by path, so each input
// is written to a scratch file of this process first.
namespace fuzz
{

class ScratchFile
{
public:
    ScratchFile()
        : path((std::filesystem::temp_directory_path() / ("zuq-fuzz-" + std::to_string(getpid()))).string())
    {
    }
    ~ScratchFile() { std::remove(path.c_str()); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    bool write(const std::uint8_t* data, std::size_t size) const
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr)
            return false;
        const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
        return std::fclose(f) == 0 && written;
    }

    const std::string path;
};

inline const ScratchFile& scratch()
{
    static const ScratchFile file;
    return file;
}

// Takes fixed-size values from the front of the input; bytes past its end read as zero.
class InputReader
{
public:
    InputReader(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}

    template <typename T> T take() noexcept
    {
        unsigned char bytes[sizeof(T)] = {};
        const std::size_t n = std::min(sizeof(T), size - used);
        std::memcpy(bytes, data + used, n);
        used += n;
        T value;
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }

    const std::uint8_t* rest() const noexcept { return data + used; }
    std::size_t restSize() const noexcept { return size - used; }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t used = 0;
};

// A broken promise of the code under test: stop so that the fuzzer keeps the input.
inline void require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace fuzz
