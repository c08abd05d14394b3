/*
 * Computes the spectrum of n real samples and its inverse in double precision, in place in the
 * work buffer. forward copies the samples in, runs realTransform, and unpacks the packed result
 * into n/2 + 1 bins with the imaginary parts negated. inverse packs the bins the same way, runs
 * the inverse path and scales the result. realTransform chains a bit-reversal permutation, radix-4
 * complex passes that end in one radix-4 or radix-2 pass, and a real-spectrum pass that pairs bin
 * j with bin n/2 - j. init must run first: it sizes the buffers and fills trigTable, which every
 * pass reads.
 */
#include "R4Fft.h"

#include <cmath>
#include <utility>

namespace audiofft
{
namespace
{
// Audio thread: the complex arithmetic and butterflies below.
struct Complex
{
    double re;
    double im;
};

inline Complex operator+(Complex a, Complex b) noexcept
{
    return {a.re + b.re, a.im + b.im};
}
inline Complex operator-(Complex a, Complex b) noexcept
{
    return {a.re - b.re, a.im - b.im};
}
inline Complex operator*(Complex a, Complex b) noexcept
{
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
// Multiplies by i: (re, im) becomes (-im, re).
inline Complex timesI(Complex a) noexcept
{
    return {-a.im, a.re};
}
inline Complex load(const double* a, int j) noexcept
{
    return {a[j], a[j + 1]};
}
inline void store(double* a, int j, Complex c) noexcept
{
    a[j] = c.re;
    a[j + 1] = c.im;
}

struct Quad
{
    Complex y0, y1, y2, y3;
};

// Radix-4 butterfly over the complex values at j, j + l, j + 2l and j + 3l (interleaved re/im,
// so l counts doubles).
inline Quad radix4(const double* a, int j, int l) noexcept
{
    const Complex a0 = load(a, j), a1 = load(a, j + l), a2 = load(a, j + 2 * l), a3 = load(a, j + 3 * l);
    const Complex x0 = a0 + a1, x1 = a0 - a1, x2 = a2 + a3, x3 = a2 - a3;
    // y0 is the sum of all four inputs and y2 is (a0 + a1) - (a2 + a3). y1 and y3 combine the
    // differences, with x3 turned by +i or -i.
    return {x0 + x2, x1 + timesI(x3), x0 - x2, x1 - timesI(x3)};
}

inline void butterfly(double* a, int j, int l) noexcept
{
    const Quad q = radix4(a, j, l);
    store(a, j, q.y0);
    store(a, j + l, q.y1);
    store(a, j + 2 * l, q.y2);
    store(a, j + 3 * l, q.y3);
}

// The same with the three lower outputs multiplied by their twiddles.
inline void butterfly(double* a, int j, int l, Complex w1, Complex w2, Complex w3) noexcept
{
    const Quad q = radix4(a, j, l);
    store(a, j, q.y0);
    store(a, j + l, w1 * q.y1);
    store(a, j + 2 * l, w2 * q.y2);
    store(a, j + 3 * l, w3 * q.y3);
}

// Last pass of the complex transform: radix 4 when the size allows it, else radix 2; the
// inverse conjugates its outputs.
inline void lastPass(int count, int l, double* a, bool conjugate) noexcept
{
    // The last pass uses radix 4 when exactly four blocks of stride l remain, otherwise radix 2.
    // Example: 32 doubles with l = 8 take radix 4, and 16 doubles with l = 8 take radix 2.
    if ((l << 2) == count)
    {
        for (int j = 0; j < l; j += 2)
            butterfly(a, j, l);
    }
    else
    {
        for (int j = 0; j < l; j += 2)
        {
            const Complex a0 = load(a, j), a1 = load(a, j + l);
            store(a, j, a0 + a1);
            store(a, j + l, a0 - a1);
        }
    }
    if (conjugate)
    {
        // Odd indices hold the imaginary parts.
        for (int j = 1; j < count; j += 2)
            a[j] = -a[j];
    }
}

// Audio thread.
inline void swapComplex(double* a, int j, int k) noexcept
{
    std::swap(a[j], a[k]);
    std::swap(a[j + 1], a[k + 1]);
}
} // namespace

void R4Fft::init(std::size_t size)
{
    // Repeating the same size allocates nothing.
    if (size == n)
        return;
    n = size;
    // Size 0 frees every table, and forward and inverse then return at once because n is below 2.
    if (n == 0)
    {
        bitReversal = {};
        trigTable = {};
        work = {};
        twiddleCount = cosineCount = 0;
        return;
    }
    // bitReverse is handed the array from its third entry onward.
    bitReversal.assign(2 + static_cast<std::size_t>(std::sqrt(static_cast<double>(n))), 0);
    // The first n/4 entries hold the twiddles, and the cosines follow at offset twiddleCount.
    trigTable.assign(n / 2, 0.0);
    work.assign(n, 0.0);
    makeTwiddleTable(static_cast<int>(n / 4));
    makeCosineTable(static_cast<int>(n / 4));
}

// Audio thread.
void R4Fft::forward(const float* data, float* re, float* im) noexcept
{
    if (n < 2)
        return;
    for (std::size_t i = 0; i < n; ++i)
        work[i] = data[i];
    realTransform(true);
    const std::size_t half = n / 2;
    // Packed layout: work[0] is the DC bin, work[1] is the real Nyquist bin, and bins 1..n/2 - 1
    // follow as re/im pairs. Example: with n = 8, bins 1..3 come from work[2..7] and re[4] comes
    // from work[1].
    re[0] = static_cast<float>(work[0]);
    im[0] = 0.0f;
    for (std::size_t k = 1; k < half; ++k)
    {
        re[k] = static_cast<float>(work[2 * k]);
        im[k] = static_cast<float>(-work[2 * k + 1]);
    }
    re[half] = static_cast<float>(work[1]);
    im[half] = 0.0f;
}

// Audio thread.
void R4Fft::inverse(float* data, const float* re, const float* im) noexcept
{
    if (n < 2)
        return;
    const std::size_t half = n / 2;
    // Packs the bins back into the same layout and undoes the negation of the imaginary parts.
    work[0] = re[0];
    work[1] = re[half];
    for (std::size_t k = 1; k < half; ++k)
    {
        work[2 * k] = re[k];
        work[2 * k + 1] = -static_cast<double>(im[k]);
    }
    realTransform(false);
    // The factor 2/n (0.25 for n = 8) makes inverse after forward return the original samples.
    const double scale = 2.0 / static_cast<double>(n);
    for (std::size_t i = 0; i < n; ++i)
        data[i] = static_cast<float>(work[i] * scale);
}

// Audio thread.
void R4Fft::realTransform(bool isForward) noexcept
{
    const int count = static_cast<int>(n);
    double* a = work.data();
    if (isForward)
    {
        // Above four samples the full chain runs. Four samples need only a two-point complex pass,
        // and two samples need only the fold below.
        if (count > 4)
        {
            bitReverse(count, bitReversal.data() + 2, a);
            complexForward(count, a);
            realForwardPass(count, a);
        }
        else if (count == 4)
        {
            complexForward(count, a);
        }
        // Folds the first complex value into the DC bin (a0 + a1) and the Nyquist bin (a0 - a1).
        const double difference = a[0] - a[1];
        a[0] += a[1];
        a[1] = difference;
        return;
    }
    // Undoes the fold at half scale. Example: DC 6 and Nyquist 2 give a[1] = 2 and a[0] = 4.
    a[1] = 0.5 * (a[0] - a[1]);
    a[0] -= a[1];
    if (count > 4)
    {
        realInversePass(count, a);
        bitReverse(count, bitReversal.data() + 2, a);
        complexInverse(count, a);
    }
    else if (count == 4)
    {
        complexForward(count, a);
    }
}

void R4Fft::makeTwiddleTable(int count) noexcept
{
    twiddleCount = count;
    double* w = trigTable.data();
    // Sizes up to 8 never run a middle pass, so their table stays unwritten.
    if (count <= 2)
        return;
    const int half = count >> 1;
    // delta is (pi/4) / half, so the entries cover 0..pi/4 as cos/sin pairs. The mirrored slots
    // swap cos and sin for the angles up to pi/2. Example: count 8 gives (1, 0), (cos pi/8, sin
    // pi/8), (cos pi/4, cos pi/4) and (sin pi/8, cos pi/8).
    const double delta = std::atan(1.0) / half;
    w[0] = 1.0;
    w[1] = 0.0;
    w[half] = std::cos(delta * half);
    w[half + 1] = w[half];
    if (half <= 2)
        return;
    for (int j = 2; j < half; j += 2)
    {
        const double x = std::cos(delta * j);
        const double y = std::sin(delta * j);
        w[j] = x;
        w[j + 1] = y;
        w[count - j] = y;
        w[count - j + 1] = x;
    }
    // After this reordering the pair at entry 2 is cos(pi/4) twice, which is the r that
    // middleButterflies reads from w[2].
    bitReverse(count, bitReversal.data() + 2, w);
}

void R4Fft::makeCosineTable(int count) noexcept
{
    cosineCount = count;
    double* c = trigTable.data() + twiddleCount;
    if (count <= 1)
        return;
    const int half = count >> 1;
    // Since delta x count is pi/2, entry k for 1..count - 1 ends up as half the cosine of k x pi /
    // (2 x count). Example: count 8 gives c[1] = 0.5 cos(pi/16) and c[7] = 0.5 sin(pi/16).
    const double delta = std::atan(1.0) / half;
    c[0] = std::cos(delta * half);
    c[half] = 0.5 * c[0];
    for (int j = 1; j < half; ++j)
    {
        c[j] = 0.5 * std::cos(delta * j);
        c[count - j] = 0.5 * std::sin(delta * j);
    }
}

// Audio thread.
void R4Fft::bitReverse(int count, int* ip, double* a) noexcept
{
    // ip gathers bit-reversed offsets by halving l while 8m < l. Example: count 32 stops at m = 2
    // and l = 16, where 8m equals l, so the four-swap branch runs. Count 16 stops at m = 2 and l =
    // 8 and takes the two-swap loop.
    ip[0] = 0;
    int l = count;
    int m = 1;
    while ((m << 3) < l)
    {
        l >>= 1;
        for (int j = 0; j < m; ++j)
            ip[m + j] = ip[j] + l;
        m <<= 1;
    }
    const int m2 = 2 * m;
    if ((m << 3) == l)
    {
        for (int k = 0; k < m; ++k)
        {
            for (int j = 0; j < k; ++j)
            {
                int j1 = 2 * j + ip[k];
                int k1 = 2 * k + ip[j];
                swapComplex(a, j1, k1);
                j1 += m2;
                k1 += 2 * m2;
                swapComplex(a, j1, k1);
                j1 += m2;
                k1 -= m2;
                swapComplex(a, j1, k1);
                j1 += m2;
                k1 += 2 * m2;
                swapComplex(a, j1, k1);
            }
            const int j1 = 2 * k + m2 + ip[k];
            swapComplex(a, j1, j1 + m2);
        }
        return;
    }
    for (int k = 1; k < m; ++k)
    {
        for (int j = 0; j < k; ++j)
        {
            const int j1 = 2 * j + ip[k];
            const int k1 = 2 * k + ip[j];
            swapComplex(a, j1, k1);
            swapComplex(a, j1 + m2, k1 + m2);
        }
    }
}

// Audio thread. Every radix-4 pass but the last; returns the stride of the last pass.
int R4Fft::radix4Passes(int count, double* a) const noexcept
{
    // Up to 8 doubles have no passes here, and the last pass uses stride 2. Example: 64 doubles
    // run strides 2 and 8, then return 32 for a radix-2 last pass.
    int l = 2;
    if (count > 8)
    {
        firstButterflies(count, a);
        l = 8;
        while ((l << 2) < count)
        {
            middleButterflies(count, l, a);
            l <<= 2;
        }
    }
    return l;
}

// Audio thread.
void R4Fft::complexForward(int count, double* a) const noexcept
{
    lastPass(count, radix4Passes(count, a), a, false);
}

// Audio thread.
void R4Fft::complexInverse(int count, double* a) const noexcept
{
    lastPass(count, radix4Passes(count, a), a, true);
}

// Audio thread.
void R4Fft::firstButterflies(int count, double* a) const noexcept
{
    middleButterflies(count, 2, a);
}

// Audio thread.
void R4Fft::middleButterflies(int count, int l, double* a) const noexcept
{
    const double* w = trigTable.data();
    const int m = l << 2;
    for (int j = 0; j < l; j += 2)
        butterfly(a, j, l);
    // The first block needs no twiddles. The second block's twiddles are e^(i pi/4), i and e^(3i
    // pi/4), built from r = cos(pi/4).
    const double r = w[2];
    for (int j = m; j < l + m; j += 2)
        butterfly(a, j, l, {r, r}, {0.0, 1.0}, {-r, r});
    int k1 = 0;
    const int m2 = 2 * m;
    for (int k = m2; k < count; k += m2)
    {
        k1 += 2;
        const int k2 = 2 * k1;
        const Complex wk2{w[k1], w[k1 + 1]};
        Complex wk1{w[k2], w[k2 + 1]};
        // The third twiddle is derived rather than read: if wk1 = e^(i theta) and wk2 = e^(2i
        // theta), these formulas give e^(3i theta).
        Complex wk3{wk1.re - 2 * wk2.im * wk1.im, 2 * wk2.im * wk1.re - wk1.im};
        for (int j = k; j < l + k; j += 2)
            butterfly(a, j, l, wk1, wk2, wk3);
        wk1 = {w[k2 + 2], w[k2 + 3]};
        // The same derivation for the paired block, using i x wk2 in place of wk2, which is why
        // wk2.re appears where wk2.im did.
        wk3 = {wk1.re - 2 * wk2.re * wk1.im, 2 * wk2.re * wk1.re - wk1.im};
        for (int j = k + m; j < l + (k + m); j += 2)
            butterfly(a, j, l, wk1, timesI(wk2), wk3);
    }
}

// Audio thread. The real-spectrum passes pair bin j with bin N/2 - j: update gets both indices and the
// pair's weights (wkr, wki).
template <typename Update> void R4Fft::forEachRealPair(int count, Update update) const noexcept
{
    const double* c = trigTable.data() + twiddleCount;
    const int nc = cosineCount;
    const int m = count >> 1;
    // With this class's tables cosineCount is count/4, so ks is 1. Example: count 32 runs kk =
    // 1..7 and pairs doubles (2, 30) up to (14, 18). The pair weights are wki = 0.5 cos(kk x
    // pi/16) and wkr = 0.5 - 0.5 sin(kk x pi/16).
    const int ks = 2 * nc / m;
    int kk = 0;
    for (int j = 2; j < m; j += 2)
    {
        kk += ks;
        update(j, count - j, 0.5 - c[nc - kk], c[kk]);
    }
}

// Audio thread.
void R4Fft::realForwardPass(int count, double* a) const noexcept
{
    forEachRealPair(count,
                    [a](int j, int k, double wkr, double wki)
                    {
                        // The pair's difference is turned by the weights. The result is taken from
                        // bin j and added in conjugate form to bin k.
                        const double xr = a[j] - a[k];
                        const double xi = a[j + 1] + a[k + 1];
                        const double yr = wkr * xr - wki * xi;
                        const double yi = wkr * xi + wki * xr;
                        a[j] -= yr;
                        a[j + 1] -= yi;
                        a[k] += yr;
                        a[k + 1] -= yi;
                    });
}

// Audio thread.
void R4Fft::realInversePass(int count, double* a) const noexcept
{
    a[1] = -a[1];
    forEachRealPair(count,
                    [a](int j, int k, double wkr, double wki)
                    {
                        const double xr = a[j] - a[k];
                        const double xi = a[j + 1] + a[k + 1];
                        const double yr = wkr * xr + wki * xi;
                        const double yi = wkr * xi - wki * xr;
                        a[j] -= yr;
                        // The inverse writes yi minus the old value, which also conjugates both
                        // bins.
                        a[j + 1] = yi - a[j + 1];
                        a[k] += yr;
                        a[k + 1] = yi - a[k + 1];
                    });
    // Bin n/4 pairs with itself and the loop never reaches it, so only its imaginary part is
    // negated here, as a[1] was at the start.
    a[(count >> 1) + 1] = -a[(count >> 1) + 1];
}

} // namespace audiofft
