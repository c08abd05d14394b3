/*
 * Maps private anonymous pages, which the system supplies zero-filled, and unmaps them on release.
 * Moves hand the mapping over and leave the source empty.
 */
#include "ZeroedMemory.h"

#include <sys/mman.h>
#include <utility>

namespace platform
{

ZeroedMemory::ZeroedMemory(std::size_t byteCount) noexcept
{
    if (byteCount == 0)
        return;
    void* mapped = mmap(nullptr, byteCount, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return;
    memory = mapped;
    bytes = byteCount;
}

ZeroedMemory::~ZeroedMemory()
{
    release();
}

ZeroedMemory::ZeroedMemory(ZeroedMemory&& other) noexcept
    : memory(std::exchange(other.memory, nullptr)), bytes(std::exchange(other.bytes, 0))
{
}

ZeroedMemory& ZeroedMemory::operator=(ZeroedMemory&& other) noexcept
{
    if (this != &other)
    {
        // Unmaps this object's own pages before taking the other's, so the old mapping is not
        // leaked.
        release();
        memory = std::exchange(other.memory, nullptr);
        bytes = std::exchange(other.bytes, 0);
    }
    return *this;
}

void ZeroedMemory::release() noexcept
{
    if (memory != nullptr)
        munmap(memory, bytes);
    memory = nullptr;
    bytes = 0;
}

} // namespace platform
