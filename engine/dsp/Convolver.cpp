#include "Convolver.h"

#include <algorithm>
#include <cmath>

namespace fftconvolver
{
namespace
{
// Trailing impulse samples below this magnitude are dropped.
constexpr float kSilenceThreshold = 1e-6f;
// A run is convolved directly with the first partition while its multiply-adds stay below
// this many per transformed point (one forward and one inverse transform of 2B points).
constexpr std::size_t kDirectWorkPerPoint = 2;

std::size_t log2Of(std::size_t power) noexcept
{
    std::size_t bits = 0;
    while ((std::size_t(1) << bits) < power)
        ++bits;
    return bits;
}

// Audio thread. Eight running sums that the compiler keeps in vector registers.
float dot(const float* a, const float* b, std::size_t n) noexcept
{
    float partial[8] = {};
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
    {
        for (std::size_t k = 0; k < 8; ++k)
            partial[k] += a[i + k] * b[i + k];
    }
    float total = 0.0f;
    for (; i < n; ++i)
        total += a[i] * b[i];
    for (float p : partial)
        total += p;
    return total;
}
} // namespace

std::size_t nextPowerOfTwo(std::size_t value) noexcept
{
    std::size_t power = 1;
    while (power < value)
        power <<= 1;
    return power;
}

std::size_t trimmedLength(const float* impulse, std::size_t length) noexcept
{
    while (length > 0 && std::fabs(impulse[length - 1]) < kSilenceThreshold)
        --length;
    return length;
}

bool Convolver::init(std::size_t requestedBlockSize, const float* impulse, std::size_t length)
{
    reset();
    if (requestedBlockSize == 0)
        return false;
    length = trimmedLength(impulse, length);
    if (length == 0)
        return true;

    blockLength = nextPowerOfTwo(requestedBlockSize);
    fftSize = 2 * blockLength;
    segments = (length + blockLength - 1) / blockLength;
    spectrumSize = blockLength + 1;
    fft.init(fftSize);
    fftBuffer.resize(fftSize);

    inputSpectra.resize(segments);
    impulseSpectra.resize(segments);
    for (std::size_t i = 0; i < segments; ++i)
    {
        inputSpectra[i].resize(spectrumSize);
        impulseSpectra[i].resize(spectrumSize);
        fftBuffer.clear();
        const std::size_t start = i * blockLength;
        std::copy(impulse + start, impulse + std::min(start + blockLength, length), fftBuffer.data());
        fft.forward(fftBuffer.data(), impulseSpectra[i].re(), impulseSpectra[i].im());
    }
    headReversed.resize(blockLength);
    for (std::size_t i = 0; i < std::min(blockLength, length); ++i)
        headReversed[blockLength - 1 - i] = impulse[i];

    preMultiplied.resize(spectrumSize);
    product.resize(spectrumSize);
    base.resize(blockLength);
    overlap.resize(blockLength);
    inputBlock.resize(blockLength);
    return true;
}

void Convolver::reset()
{
    blockLength = fftSize = segments = spectrumSize = 0;
    inputSpectra = std::vector<SplitSpectrum>();
    impulseSpectra = std::vector<SplitSpectrum>();
    headReversed.resize(0);
    fftBuffer.resize(0);
    fft.init(0);
    preMultiplied.resize(0);
    product.resize(0);
    base.resize(0);
    overlap.resize(0);
    inputBlock.resize(0);
    currentSegment = 0;
    inputFill = 0;
    headResultReady = false;
}

// Audio thread.
void Convolver::process(const float* input, float* output, std::size_t length) noexcept
{
    if (segments == 0)
    {
        std::fill_n(output, length, 0.0f);
        return;
    }
    std::size_t done = 0;
    while (done < length)
    {
        const std::size_t position = inputFill;
        const std::size_t count = std::min(length - done, blockLength - position);
        // The input is taken before any output is written, so output may alias input.
        std::copy_n(input + done, count, inputBlock.data() + position);
        if (directIsCheaper(position, count))
            convolveHeadDirectly(position, count, output + done);
        else
            convolveHeadByTransform(position, count, output + done);
        inputFill += count;
        done += count;
        if (inputFill == blockLength)
            completeBlock();
    }
}

bool Convolver::directIsCheaper(std::size_t position, std::size_t count) const noexcept
{
    return count * (position + count) <= kDirectWorkPerPoint * fftSize * log2Of(fftSize);
}

// Audio thread: output[j] = base + the block so far times partition 0, sample by sample.
void Convolver::convolveHeadDirectly(std::size_t position, std::size_t count, float* output) const noexcept
{
    for (std::size_t j = 0; j < count; ++j)
    {
        const std::size_t q = position + j;
        output[j] = base[q] + dot(inputBlock.data(), headReversed.data() + blockLength - 1 - q, q + 1);
    }
}

// Audio thread: the block so far (zero-padded) times partition 0 through one transform pair.
void Convolver::convolveHeadByTransform(std::size_t position, std::size_t count, float* output) noexcept
{
    transformInputBlock();
    product.clear();
    product.multiplyAccumulate(inputSpectra[currentSegment], impulseSpectra[0]);
    fft.inverse(fftBuffer.data(), product.re(), product.im());
    sum(output, fftBuffer.data() + position, base.data() + position, count);
    headResultReady = position + count == blockLength;
}

// Audio thread: the spectrum of the input block, zero-padded to 2B, into the ring.
void Convolver::transformInputBlock() noexcept
{
    std::copy_n(inputBlock.data(), blockLength, fftBuffer.data());
    std::fill_n(fftBuffer.data() + blockLength, blockLength, 0.0f);
    fft.forward(fftBuffer.data(), inputSpectra[currentSegment].re(), inputSpectra[currentSegment].im());
}

// Audio thread: the block is full. Its spill through partition 0 and everything the older
// blocks contribute to the next block become that block's base.
void Convolver::completeBlock() noexcept
{
    if (!headResultReady)
    {
        transformInputBlock();
        product.clear();
        product.multiplyAccumulate(inputSpectra[currentSegment], impulseSpectra[0]);
        fft.inverse(fftBuffer.data(), product.re(), product.im());
    }
    headResultReady = false;
    sum(base.data(), fftBuffer.data() + blockLength, overlap.data(), blockLength);

    currentSegment = currentSegment > 0 ? currentSegment - 1 : segments - 1;
    if (segments > 1)
    {
        preMultiplied.clear();
        for (std::size_t i = 1; i < segments; ++i)
            preMultiplied.multiplyAccumulate(impulseSpectra[i],
                                             inputSpectra[(currentSegment + i) % segments]);
        fft.inverse(fftBuffer.data(), preMultiplied.re(), preMultiplied.im());
        sum(base.data(), base.data(), fftBuffer.data(), blockLength);
        overlap.copyFrom(fftBuffer.data() + blockLength);
    }
    inputBlock.clear();
    inputFill = 0;
}

} // namespace fftconvolver
