#pragma once

#include "FFTAbstract.h"

#include <vector>

namespace audiofft
{

// Radix-4 real FFT in double precision (split into a complex transform of N/2 points and a
// real-spectrum pass). The tables are built once per size; the work buffer is scratch.
class R4Fft final : public FFTAbstract
{
public:
    R4Fft() = default;

    void init(std::size_t size) override;
    void forward(const float* data, float* re, float* im) noexcept override;
    void inverse(float* data, const float* re, const float* im) noexcept override;

    std::size_t size() const noexcept { return n; }

private:
    // Packed real transform of the work buffer: forward gives the cosine sums in even slots,
    // the sine sums in odd slots, the N/2 term in slot 1; inverse undoes it (times N/2).
    void realTransform(bool isForward) noexcept;
    void makeTwiddleTable(int count) noexcept;
    void makeCosineTable(int count) noexcept;
    static void bitReverse(int count, int* ip, double* a) noexcept;
    void complexForward(int count, double* a) const noexcept;
    void complexInverse(int count, double* a) const noexcept;
    int radix4Passes(int count, double* a) const noexcept;
    void firstButterflies(int count, double* a) const noexcept;
    void middleButterflies(int count, int l, double* a) const noexcept;
    template <typename Update> void forEachRealPair(int count, Update update) const noexcept;
    void realForwardPass(int count, double* a) const noexcept;
    void realInversePass(int count, double* a) const noexcept;

    std::size_t n = 0;
    std::vector<int> bitReversal;  // 2 + floor(sqrt(N)) entries
    std::vector<double> trigTable; // N/2: twiddles for N/4, then the cosine table for N/4
    std::vector<double> work;      // N
    int twiddleCount = 0;
    int cosineCount = 0;
};

} // namespace audiofft
