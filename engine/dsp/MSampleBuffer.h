#pragma once

#include <cstdint>
#include <memory>

// A circular line of floats written one frame at a time.
class MSampleBuffer
{
public:
    // Allocates a zeroed line of frames (at least 1); the write index is kept, since every use
    // reduces it modulo the size.
    void resize(std::int32_t frames);
    void clear() noexcept;
    void release() noexcept;
    // Audio thread: stores value at the write index and moves the index on.
    void write(float value) noexcept;

    std::int32_t getSize() const noexcept { return size; }
    std::int32_t getWriteIndex() const noexcept { return writeIndex; }
    float operator[](std::int32_t i) const noexcept { return data[i]; }

private:
    std::int32_t writeIndex = 0;
    std::int32_t size = 0;
    std::unique_ptr<float[]> data;
};
