#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>

namespace fftconvolver
{

// An owned, zero-filled array.
template <typename T> class Buffer
{
public:
    Buffer() = default;
    explicit Buffer(std::size_t count) { resize(count); }

    // Reallocates when the size changes (no array at all for 0) and zero-fills in every case.
    void resize(std::size_t count)
    {
        if (count != length)
        {
            storage.reset(count > 0 ? new T[count] : nullptr);
            length = count;
        }
        clear();
    }

    // Audio thread.
    void clear() noexcept { std::fill_n(storage.get(), length, T()); }
    // Audio thread: copies the first size() values of source (which must hold that many).
    void copyFrom(const T* source) noexcept { std::copy_n(source, length, storage.get()); }

    T* data() noexcept { return storage.get(); }
    const T* data() const noexcept { return storage.get(); }
    std::size_t size() const noexcept { return length; }
    T& operator[](std::size_t i) noexcept { return storage[i]; }
    const T& operator[](std::size_t i) const noexcept { return storage[i]; }

    friend void swap(Buffer& a, Buffer& b) noexcept
    {
        std::swap(a.storage, b.storage);
        std::swap(a.length, b.length);
    }

private:
    std::unique_ptr<T[]> storage;
    std::size_t length = 0;
};

// Audio thread: out[i] = a[i] + b[i] for n values; out may be a or b. Inline, since the
// convolvers call it for runs of one sample as often as for whole blocks.
inline void sum(float* out, const float* a, const float* b, std::size_t n) noexcept
{
    for (std::size_t i = 0; i < n; ++i)
        out[i] = a[i] + b[i];
}

} // namespace fftconvolver
