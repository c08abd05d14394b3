/*
 * Allocates, zeroes and frees the line. write wraps writeIndex within 0..size - 1, and once the
 * buffer is released (size 0) writes are ignored.
 */
#include "MSampleBuffer.h"

#include <algorithm>

void MSampleBuffer::resize(std::int32_t frames)
{
    size = std::max<std::int32_t>(frames, 1);
    data.reset(new float[static_cast<std::size_t>(size)]());
}

// Audio thread.
void MSampleBuffer::clear() noexcept
{
    std::fill_n(data.get(), size, 0.0f);
}

void MSampleBuffer::release() noexcept
{
    data.reset();
    size = 0;
}

// Audio thread.
void MSampleBuffer::write(float value) noexcept
{
    if (size <= 0)
        return;
    const std::int32_t index = writeIndex % size;
    data[index] = value;
    writeIndex = (index + 1) % size;
}
