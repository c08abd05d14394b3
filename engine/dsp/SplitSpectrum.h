#pragma once

#include "Buffer.h"

#include <cstddef>

namespace fftconvolver
{

// The non-negative-frequency half of the spectrum of a real block, with the real and the
// imaginary parts in separate arrays.
class SplitSpectrum
{
public:
    SplitSpectrum() = default;
    explicit SplitSpectrum(std::size_t bins);

    void resize(std::size_t bins);
    void clear() noexcept;
    // Copies the bins of other, which holds at least size() bins.
    void copyFrom(const SplitSpectrum& other) noexcept;
    // this += a x b, bin by bin (complex); a and b hold at least size() bins.
    void multiplyAccumulate(const SplitSpectrum& a, const SplitSpectrum& b) noexcept;

    std::size_t size() const noexcept { return bins; }
    float* re() noexcept { return real.data(); }
    float* im() noexcept { return imaginary.data(); }
    const float* re() const noexcept { return real.data(); }
    const float* im() const noexcept { return imaginary.data(); }

private:
    std::size_t bins = 0;
    Buffer<float> real;
    Buffer<float> imaginary;
};

// re += reA reB - imA imB and im += reA imB + imA reB for n bins.
void multiplyAccumulate(float* re, float* im, const float* reA, const float* imA, const float* reB,
                        const float* imB, std::size_t n) noexcept;

} // namespace fftconvolver
