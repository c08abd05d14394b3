#include "Convolver.h"

#include <algorithm>
#include <cmath>

namespace fftconvolver
{
namespace
{
// Trailing impulse samples below this magnitude are dropped.
constexpr float kSilenceThreshold = 1e-6f;
// A run is convolved directly with the first partition while its multiply-adds stay below this
// many per point and pass of a transform pair of 2B points (measured: a vectorised multiply-add
// costs about a fifth of a transform's work per point and pass).
constexpr std::size_t kDirectWorkPerPoint = 5;

std::size_t log2Of(std::size_t power) noexcept
{
    std::size_t bits = 0;
    while ((std::size_t(1) << bits) < power)
        ++bits;
    return bits;
}

// Audio thread: out[i] += gain x in[i]; a plain loop the compiler vectorises.
void multiplyAdd(float* out, const float* in, float gain, std::size_t n) noexcept
{
    for (std::size_t i = 0; i < n; ++i)
        out[i] += gain * in[i];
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
    head.resize(blockLength);
    std::copy(impulse, impulse + std::min(blockLength, length), head.data());
    accumulator.resize(fftSize);
    directWorkLimit = kDirectWorkPerPoint * fftSize * log2Of(fftSize);

    preMultiplied.resize(spectrumSize);
    product.resize(spectrumSize);
    overlap.resize(blockLength);
    base.resize(blockLength);
    baseSpill.resize(blockLength);
    inputBlock.resize(blockLength);
    return true;
}

void Convolver::reset()
{
    blockLength = fftSize = segments = spectrumSize = 0;
    inputSpectra = std::vector<SplitSpectrum>();
    impulseSpectra = std::vector<SplitSpectrum>();
    head.resize(0);
    accumulator.resize(0);
    accumulated = 0;
    directWorkLimit = 0;
    fftBuffer.resize(0);
    fft.init(0);
    preMultiplied.resize(0);
    product.resize(0);
    overlap.resize(0);
    base.resize(0);
    baseSpill.resize(0);
    baseReady = false;
    inputBlock.resize(0);
    currentSegment = 0;
    inputFill = 0;
    completedByTransform = false;
}

// Audio thread.
void Convolver::clearMemory() noexcept
{
    for (SplitSpectrum& spectrum : inputSpectra)
        spectrum.clear();
    for (Buffer<float>* buffer : {&fftBuffer, &overlap, &base, &baseSpill, &accumulator, &inputBlock})
        buffer->clear();
    preMultiplied.clear();
    product.clear();
    baseReady = false;
    accumulated = 0;
    currentSegment = 0;
    inputFill = 0;
    completedByTransform = false;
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

// Audio thread: output = base + the block so far times partition 0. Each sample adds its
// products to the accumulator once, which leaves the block's spill into the next block there too.
void Convolver::convolveHeadDirectly(std::size_t position, std::size_t count, float* output) noexcept
{
    if (!baseReady)
        prepareBase();
    for (; accumulated < position + count; ++accumulated)
        multiplyAdd(accumulator.data() + accumulated, head.data(), inputBlock[accumulated], blockLength);
    sum(output, base.data() + position, accumulator.data() + position, count);
    completedByTransform = false;
}

// Audio thread: the older partitions' products for this block, back in the time domain.
void Convolver::prepareBase() noexcept
{
    if (segments > 1)
    {
        fft.inverse(fftBuffer.data(), preMultiplied.re(), preMultiplied.im());
        sum(base.data(), fftBuffer.data(), overlap.data(), blockLength);
        baseSpill.copyFrom(fftBuffer.data() + blockLength);
    }
    else
    {
        base.copyFrom(overlap.data());
        baseSpill.clear();
    }
    accumulator.clear();
    accumulated = 0;
    baseReady = true;
}

// Audio thread: everything for this block through one transform pair: the block so far
// (zero-padded) times partition 0, plus the older partitions' products.
void Convolver::convolveHeadByTransform(std::size_t position, std::size_t count, float* output) noexcept
{
    transformInputBlock();
    product.copyFrom(preMultiplied);
    product.multiplyAccumulate(inputSpectra[currentSegment], impulseSpectra[0]);
    fft.inverse(fftBuffer.data(), product.re(), product.im());
    sum(output, fftBuffer.data() + position, overlap.data() + position, count);
    completedByTransform = position + count == blockLength;
}

// Audio thread: the spectrum of the input block, zero-padded to 2B, into the ring.
void Convolver::transformInputBlock() noexcept
{
    std::copy_n(inputBlock.data(), blockLength, fftBuffer.data());
    std::fill_n(fftBuffer.data() + blockLength, blockLength, 0.0f);
    fft.forward(fftBuffer.data(), inputSpectra[currentSegment].re(), inputSpectra[currentSegment].im());
}

// Audio thread: the block is full. Its spill and the older blocks' spill into the next block
// become the overlap; the older partitions' products for the next block are summed.
void Convolver::completeBlock() noexcept
{
    if (completedByTransform)
    {
        overlap.copyFrom(fftBuffer.data() + blockLength);
    }
    else
    {
        transformInputBlock();
        // The block's own spill through partition 0 is in the accumulator's second half.
        sum(overlap.data(), baseSpill.data(), accumulator.data() + blockLength, blockLength);
    }
    completedByTransform = false;
    baseReady = false;

    currentSegment = currentSegment > 0 ? currentSegment - 1 : segments - 1;
    preMultiplied.clear();
    for (std::size_t i = 1; i < segments; ++i)
        preMultiplied.multiplyAccumulate(impulseSpectra[i], inputSpectra[(currentSegment + i) % segments]);
    inputBlock.clear();
    inputFill = 0;
}

} // namespace fftconvolver
