#include "SplitSpectrum.h"

namespace fftconvolver
{

SplitSpectrum::SplitSpectrum(std::size_t count)
{
    resize(count);
}

void SplitSpectrum::resize(std::size_t count)
{
    bins = count;
    real.resize(count);
    imaginary.resize(count);
}

// Audio thread.
void SplitSpectrum::clear() noexcept
{
    real.clear();
    imaginary.clear();
}

// Audio thread.
void SplitSpectrum::copyFrom(const SplitSpectrum& other) noexcept
{
    real.copyFrom(other.re());
    imaginary.copyFrom(other.im());
}

// Audio thread.
void SplitSpectrum::multiplyAccumulate(const SplitSpectrum& a, const SplitSpectrum& b) noexcept
{
    fftconvolver::multiplyAccumulate(re(), im(), a.re(), a.im(), b.re(), b.im(), bins);
}

// Audio thread. Plain loops over contiguous arrays: the compiler runs them four or eight
// bins per step.
void multiplyAccumulate(float* re, float* im, const float* reA, const float* imA, const float* reB,
                        const float* imB, std::size_t n) noexcept
{
    for (std::size_t i = 0; i < n; ++i)
    {
        re[i] += reA[i] * reB[i] - imA[i] * imB[i];
        im[i] += reA[i] * imB[i] + imA[i] * reB[i];
    }
}

} // namespace fftconvolver
