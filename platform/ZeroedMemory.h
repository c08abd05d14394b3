#pragma once

#include <cstddef>

namespace platform
{

// A block of memory that reads as zeros until written, taken from the operating system page by
// page: a large buffer costs neither clearing nor memory until it is used, and goes back to the
// system when freed. Any thread but the audio thread may create or free one.
class ZeroedMemory
{
public:
    ZeroedMemory() = default;
    // Empty when the system refuses the memory or bytes is 0.
    explicit ZeroedMemory(std::size_t bytes) noexcept;
    ~ZeroedMemory();
    ZeroedMemory(ZeroedMemory&& other) noexcept;
    ZeroedMemory& operator=(ZeroedMemory&& other) noexcept;
    ZeroedMemory(const ZeroedMemory&) = delete;
    ZeroedMemory& operator=(const ZeroedMemory&) = delete;

    void* data() const noexcept { return memory; }
    std::size_t size() const noexcept { return bytes; }
    bool empty() const noexcept { return memory == nullptr; }

private:
    void release() noexcept;

    void* memory = nullptr;
    std::size_t bytes = 0;
};

} // namespace platform
