/*
 * Checks a real-input FFT against a direct DFT computed in double precision, and checks that its
 * inverse gives back the input samples. Each test calls init(n) before forward and inverse.
 * forward turns n real samples into n/2+1 real and imaginary bins, and inverse builds n samples
 * from those bins. The tests expect inverse to be scaled so that a forward-then-inverse pair
 * returns the original samples, and expect it to disregard the imaginary parts of bins 0 and n/2.
 */
#include "engine/dsp/R4Fft.h"

#include "support/Noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;

// X[k] by the definition, in double precision.
void directDft(const std::vector<float>& x, std::size_t k, double& re, double& im)
{
    const std::size_t n = x.size();
    re = im = 0.0;
    for (std::size_t i = 0; i < n; ++i)
    {
        // Reducing k*i modulo n before scaling keeps the angle in [0, 2π) and keeps its precision
        // for large bins; for n = 8, k = 3, i = 5 the product 15 becomes 7, giving 7π/4.
        const double angle = 2.0 * kPi * static_cast<double>((k * i) % n) / static_cast<double>(n);
        re += x[i] * std::cos(angle);
        // The minus sign matches the e^(-i·angle) kernel of the forward transform, so im holds -Σ
        // x·sin.
        im -= x[i] * std::sin(angle);
    }
}
} // namespace

// Every size from 2 to the largest block pair the convolvers use (2 x 4096).
TEST(R4Fft, MatchesTheDirectDftAndRoundTripsForEverySize)
{
    // n doubles from 2 to 8192, which is thirteen sizes, all powers of two.
    for (std::size_t n = 2; n <= 8192; n *= 2)
    {
        SCOPED_TRACE(n);
        // Seeding with n gives each size its own noise, and that noise is the same on every run.
        const auto x = testsupport::seededNoise(n, static_cast<unsigned>(n));
        audiofft::R4Fft fft;
        fft.init(n);
        // A real signal's spectrum is conjugate-symmetric, so bins 0 to n/2 (n/2+1 values) carry
        // all of it.
        std::vector<float> re(n / 2 + 1), im(n / 2 + 1), back(n);
        fft.forward(x.data(), re.data(), im.data());

        // The DC and Nyquist bins of real input are purely real, so an exact zero is required.
        EXPECT_EQ(im[0], 0.0f);
        EXPECT_EQ(im[n / 2], 0.0f);
        // Every bin for small sizes, a spread of bins and the last one for large ones.
        const std::size_t step = n <= 512 ? 1 : n / 64 + 1;
        std::vector<std::size_t> bins;
        for (std::size_t k = 0; k < n / 2; k += step)
            bins.push_back(k);
        // The loop stops below n/2, so the Nyquist bin is added separately; for n = 4096 the step
        // is 65 and the bins are 0, 65, …, 2015, then 2048.
        bins.push_back(n / 2);
        // The allowed error grows with rounding across log2(n) stages of n terms; for n = 1024 it
        // is 2e-6·32·10 = 6.4e-4, and for n = 2 it is about 2.8e-6.
        const double tolerance = 2e-6 * std::sqrt(static_cast<double>(n)) * std::log2(static_cast<double>(n));
        for (const std::size_t k : bins)
        {
            double wantRe, wantIm;
            directDft(x, k, wantRe, wantIm);
            EXPECT_NEAR(re[k], wantRe, tolerance) << "bin " << k;
            EXPECT_NEAR(im[k], wantIm, tolerance) << "bin " << k;
        }

        // The inverse is fed the forward output unchanged, and the first sample that drifts ends
        // this size's checks.
        fft.inverse(back.data(), re.data(), im.data());
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_NEAR(back[i], x[i], 1e-6) << "sample " << i;
    }
}

TEST(R4Fft, UnitImpulseHasAFlatSpectrumAndComesBack)
{
    // A unit impulse at sample 0 has X[k] = 1 for every k, with no imaginary part.
    constexpr std::size_t n = 256;
    audiofft::R4Fft fft;
    fft.init(n);
    std::vector<float> x(n, 0.0f), re(n / 2 + 1), im(n / 2 + 1), back(n);
    x[0] = 1.0f;
    fft.forward(x.data(), re.data(), im.data());
    for (std::size_t k = 0; k <= n / 2; ++k)
    {
        // EXPECT_FLOAT_EQ allows a few units in the last place, not a fixed tolerance.
        EXPECT_FLOAT_EQ(re[k], 1.0f);
        EXPECT_NEAR(im[k], 0.0f, 1e-7);
    }
    fft.inverse(back.data(), re.data(), im.data());
    EXPECT_FLOAT_EQ(back[0], 1.0f);
    for (std::size_t i = 1; i < n; ++i)
        EXPECT_NEAR(back[i], 0.0f, 1e-7);
}

TEST(R4Fft, InverseIgnoresTheImaginaryPartsOfTheRealBins)
{
    constexpr std::size_t n = 64;
    audiofft::R4Fft fft;
    fft.init(n);
    const auto x = testsupport::seededNoise(n, 7);
    std::vector<float> re(n / 2 + 1), im(n / 2 + 1), back(n);
    fft.forward(x.data(), re.data(), im.data());
    // Nonzero imaginary parts on the DC and Nyquist bins cannot come from real input; the round
    // trip must still match because inverse is expected to skip them.
    im[0] = 5.0f;
    im[n / 2] = -3.0f;
    fft.inverse(back.data(), re.data(), im.data());
    for (std::size_t i = 0; i < n; ++i)
        EXPECT_NEAR(back[i], x[i], 1e-6);
}
