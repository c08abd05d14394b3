#pragma once

#include <cstddef>

namespace audiofft
{

// A real FFT of N points: N samples in, N/2 + 1 complex bins out, and back.
class FFTAbstract
{
public:
    FFTAbstract() = default;
    virtual ~FFTAbstract() = default;
    FFTAbstract(const FFTAbstract&) = delete;
    FFTAbstract& operator=(const FFTAbstract&) = delete;

    // Prepares for transforms of size points (a power of two, at least 2); 0 frees the tables.
    // Allocates: call it before processing starts.
    virtual void init(std::size_t size) = 0;
    // Audio thread: X[k] = sum of data[n] e^(-2 pi i k n / N), unscaled, k = 0 .. N/2.
    virtual void forward(const float* data, float* re, float* im) noexcept = 0;
    // Audio thread: the real signal of the half spectrum, scaled by 1/N, so that
    // inverse(forward(x)) = x. im[0] and im[N/2] are ignored.
    virtual void inverse(float* data, const float* re, const float* im) noexcept = 0;
};

} // namespace audiofft
